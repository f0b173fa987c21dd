/*
 * Fills the machine's DirectX version from the DxDiag provider and its list of ASIO drivers from
 * the registry. The two halves run one after the other and share nothing but the notes and the
 * machine, so a refusal in the first does not keep the second from running. A DxDiag class that is
 * not registered is recorded as a fact about the machine, without a note, while later failures
 * become notes and leave the version unset.
 */
#include "capture/system_capture.h"

#include <string>

#include "platform/dxdiag_ids.h"
#include "platform/guid_text.h"
#include "platform/ids.h"
#include "platform/owners.h"
#include "platform/wide.h"

namespace kovra::capture {
namespace {

using platform::ComPtr;
using platform::WString;

void CaptureDiagnostics(Notes& notes, sim::MachineDescription* machine)
{
    ComPtr<IDxDiagProvider> provider;
    HRESULT hr = platform::CoCreateInstance(platform::ids::CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER,
                                            platform::IidOf<IDxDiagProvider>(), provider.ReceiveVoid());
    if (hr == REGDB_E_CLASSNOTREG) {
        machine->diagnostics.present = false;
        return;
    }
    // The provider checks the structure's size and header version, so both are set before
    // Initialize is called.
    DXDIAG_INIT_PARAMS params{};
    params.dwSize = sizeof params;
    params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
    params.bAllowWHQLChecks = TRUE;
    ComPtr<IDxDiagContainer> root, systemInfo;
    platform::ScopedVariant value;
    // The call that failed, for the machine that loads the file.
    const char* call = "CoCreateInstance";
    // The steps run while hr is still a success, and the comma sets call together with its step,
    // so after the chain call names the last step tried. If GetRootContainer fails, the two steps
    // after it are skipped and the note names GetRootContainer.
    if (SUCCEEDED(hr) && provider) hr = provider->Initialize(&params), call = "IDxDiagProvider::Initialize";
    if (SUCCEEDED(hr) && provider) hr = provider->GetRootContainer(root.Receive()), call = "IDxDiagProvider::GetRootContainer";
    if (SUCCEEDED(hr) && root)
        hr = root->GetChildContainer(WIDE("DxDiag_SystemInfo"), systemInfo.Receive()), call = "IDxDiagContainer::GetChildContainer";
    if (SUCCEEDED(hr) && systemInfo)
        hr = systemInfo->GetProp(WIDE("szDirectXVersionLongEnglish"), value.Receive()), call = "IDxDiagContainer::GetProp";
    if (FAILED(hr) || !systemInfo || value.Get().vt != VT_BSTR || !value.Get().bstrVal) {
        const char* what = "DirectX version";
        const char* where = "the DirectX diagnostics";
        if (!FAILED(hr))
            notes.Refused(what, where, E_UNEXPECTED);  // an answer without the value
        else if (call == std::string("CoCreateInstance"))
            notes.Failed(what, where, hr, call, platform::GuidText(platform::ids::CLSID_DxDiagProvider));
        else
            notes.Failed(what, where, hr, call);
        return;
    }
    // A BSTR carries its own length, so the text is taken by that length and not up to the first
    // null.
    const BSTR text = value.Get().bstrVal;
    machine->diagnostics.directXVersion = WString(text, platform::SysStringLen(text));
}

// A string value of an open key; false when absent or not text.
bool ReadString(HKEY key, const WCHAR* name, WString* out)
{
    // The buffer starts zeroed and size leaves out its last character, so text stored without a
    // terminator still ends in one. More than 2046 bytes is an error from the registry and reads
    // as absent.
    WCHAR text[1024] = {};
    DWORD type = 0, size = sizeof text - sizeof(WCHAR);
    if (platform::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    *out = text;
    return true;
}

void CaptureAsio(Notes& notes, sim::MachineDescription* machine)
{
    platform::ScopedRegKey root;
    if (platform::RegOpenKeyExW(HKEY_LOCAL_MACHINE, WIDE("software\\asio"), 0, KEY_READ, root.Receive()) != ERROR_SUCCESS)
        return;  // no ASIO driver installed
    // The index moves on after a continue too, so a driver that is refused is passed over and not
    // met again.
    for (DWORD index = 0;; ++index) {
        WCHAR name[256] = {};
        // The call overwrites length with the length of the name found, so it is set anew for each
        // key.
        DWORD length = 255;
        LSTATUS status = platform::RegEnumKeyExW(root.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            notes.Refused("ASIO driver key " + std::to_string(index), "HKLM\\SOFTWARE\\ASIO", HRESULT_FROM_WIN32(status));
            break;
        }
        platform::ScopedRegKey driverKey;
        std::string where = "HKLM\\SOFTWARE\\ASIO\\" + platform::ToUtf8(name);
        if ((status = platform::RegOpenKeyExW(root.Get(), name, 0, KEY_READ, driverKey.Receive())) != ERROR_SUCCESS) {
            notes.Refused("ASIO driver", where, HRESULT_FROM_WIN32(status));
            continue;
        }
        WString clsid, file;
        sim::AsioDriverDescription driver;
        driver.name = name;
        if (!ReadString(driverKey.Get(), WIDE("clsid"), &clsid)) {
            notes.Refused("ASIO driver class id", where, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
            continue;
        }
        if (!platform::ParseGuidText(platform::WStringView(clsid), &driver.classId)) {
            notes.Refused("ASIO driver class id (not a class id)", where, HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
            continue;
        }
        ReadString(driverKey.Get(), WIDE("description"), &driver.description);
        platform::ScopedRegKey server;
        WString path = WIDE("CLSID\\") + clsid + WIDE("\\InprocServer32");
        // A driver whose class has no server key is still listed, with registerClass false.
        if (platform::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, server.Receive()) != ERROR_SUCCESS)
            driver.registerClass = false;
        else if (ReadString(server.Get(), WIDE(""), &file))
            driver.serverFile = platform::ToUtf8(file);
        machine->asioDrivers.push_back(std::move(driver));
    }
}

}  // namespace

void CaptureSystem(Notes& notes, sim::MachineDescription* machine)
{
    CaptureDiagnostics(notes, machine);
    CaptureAsio(notes, machine);
}

}  // namespace kovra::capture
