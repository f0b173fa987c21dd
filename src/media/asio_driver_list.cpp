#include "media/asio_driver_list.h"

namespace kovra {
namespace {

using platform::WString;

constexpr const WCHAR* kAsioKey = WIDE("software\\asio");
constexpr size_t kNameCapacity = 256;

// A string value of an open key, without its terminator; empty when absent or not text.
WString ReadRegistryString(HKEY key, const WCHAR* name)
{
    DWORD type = 0, size = 0;
    // The first query passes no data buffer and only learns the type and size.
    if (platform::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return {};
    // One unit more than reported: "abc" stored with its terminator is 8 bytes, giving 5 units
    // here. The second query returns 8 bytes, the text shrinks to 4 units, and the loop drops the
    // terminator to leave 3.
    WString text(size / sizeof(WCHAR) + 1, 0);
    DWORD got = DWORD(text.size() * sizeof(WCHAR));
    if (platform::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&text[0]), &got) !=
        ERROR_SUCCESS)
        return {};
    text.resize(std::min<size_t>(got / sizeof(WCHAR), text.size()));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

// The file of the class's in-process server, when the class is registered with one.
WString ServerOf(const WString& classText)
{
    platform::ScopedRegKey key;
    WString path = WIDE("CLSID\\") + classText + WIDE("\\InprocServer32");
    if (platform::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return {};
    return ReadRegistryString(key.Get(), WIDE(""));
}

bool FileExists(const WString& path)
{
    if (path.empty()) return false;
    // Access 0 asks for neither reading nor writing, so the test works without read permission on
    // the file.
    platform::ScopedHandle file(platform::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsValid();
}

}  // namespace

bool ParseClassId(const WString& text, CLSID* id) { return platform::ParseGuidText(platform::ToUtf8(text), id); }

AsioDriverList::AsioDriverList()
{
    platform::ScopedRegKey root;
    if (platform::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAsioKey, 0, KEY_READ, root.Receive()) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kNameCapacity] = {};
        // Enumeration overwrites the length with that of the name found, so it is reset for each
        // subkey.
        DWORD length = kNameCapacity;
        LSTATUS status = platform::RegEnumKeyExW(root.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue;  // a name no driver list would show
        if (status != ERROR_SUCCESS) break;
        platform::ScopedRegKey driverKey;
        if (platform::RegOpenKeyExW(root.Get(), name, 0, KEY_READ, driverKey.Receive()) != ERROR_SUCCESS) continue;
        AsioDriverEntry entry;
        WString classText = ReadRegistryString(driverKey.Get(), WIDE("clsid"));
        if (!ParseClassId(classText, &entry.classId)) continue;
        entry.serverPath = ServerOf(classText);
        if (!FileExists(entry.serverPath)) continue;
        entry.keyName = name;
        entry.description = ReadRegistryString(driverKey.Get(), WIDE("description"));
        if (entry.description.empty()) entry.description = entry.keyName;
        // Numbered after the filters, so numbers are consecutive and equal the position in the
        // list: if the second of three subkeys is skipped, the third gets 1.
        entry.number = uint32_t(entries_.size());
        entries_.push_back(std::move(entry));
    }
    // S_FALSE, for a thread already initialised, also counts as success and needs its own
    // CoUninitialize; a failure, such as a different threading model, must not be balanced.
    if (!entries_.empty()) comInitialised_ = SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

AsioDriverList::~AsioDriverList()
{
    entries_.clear();  // the driver objects go before COM does
    if (comInitialised_) platform::CoUninitialize();
}

}  // namespace kovra
