/*
 * Lists ASIO drivers by walking the subkeys of one registry key and pairing each subkey's name
 * with its class id, both converted to UTF-8; off Windows the list is empty.
 */
#include "asio_registry.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kovractl::panel {

#ifdef _WIN32
namespace {

std::string Narrow(const wchar_t* text)
{
    // With length -1 the count includes the closing zero: "abc" gives 4 and a string of 3. Failure
    // (0) and empty text (1) both give an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Closes the key on every path.
struct Key {
    HKEY handle = nullptr;
    ~Key()
    {
        if (handle) RegCloseKey(handle);
    }
};

}  // namespace

std::vector<AsioEntry> InstalledAsioDrivers()
{
    std::vector<AsioEntry> drivers;
    Key asio;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ASIO", 0, KEY_READ, &asio.handle) != ERROR_SUCCESS) return drivers;
    for (DWORD index = 0; index < 256; ++index) {
        wchar_t name[256];
        // Set again on each pass, because RegEnumKeyExW overwrites it with the length of the name
        // it found.
        DWORD length = 256;
        if (RegEnumKeyExW(asio.handle, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        wchar_t classId[64] = {};
        DWORD size = sizeof classId;
        if (RegGetValueW(asio.handle, name, L"CLSID", RRF_RT_REG_SZ, nullptr, classId, &size) != ERROR_SUCCESS) continue;
        drivers.push_back({Narrow(name), Narrow(classId)});
    }
    return drivers;
}
#else
std::vector<AsioEntry> InstalledAsioDrivers() { return {}; }
#endif

}  // namespace kovractl::panel
