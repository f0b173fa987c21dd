// Switches that the driver's hook reads from the user's registry:
// HKEY_CURRENT_USER\SOFTWARE\Norvane\Hook, values "EnableEX" and "EnableGFS" (REG_DWORD).
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "notify/client_callback.h"

namespace kovra {
namespace {

constexpr const WCHAR* kHookKeyPath = WIDE("SOFTWARE\\Norvane\\Hook");

uint32_t HookSwitch(const WCHAR* valueName, KovraChar** buffer, uint8_t flag)
{
    platform::ScopedRegKey key;
    if (platform::RegCreateKeyExW(HKEY_CURRENT_USER, kHookKeyPath, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                  nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        return KOVRA_NOT_FOUND;
    if (IsSet(flag)) {
        DWORD value = BufferValue<uint32_t>(buffer);
        if (platform::RegSetValueExW(key.Get(), valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                     sizeof value) != ERROR_SUCCESS)
            return KOVRA_WRITE_FAILED;
        NotifyClient(0, 0, kKindFeatureSwitch, kEventDefaultMultimedia);
        return KOVRA_OK;
    }
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (platform::RegQueryValueExW(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        size != sizeof value)
        return KOVRA_READ_FAILED;
    AnswerInt(buffer, static_cast<int32_t>(value));
    return KOVRA_OK;
}

}  // namespace

// The device identifier is ignored. A get answers "%d" of the value; a set writes the
// buffer's first four bytes and tells the host (data flow 0, device 0, kind 10, event 64).
uint32_t EXControl(tDeviceIdentifier, KovraChar** buffer, uint64_t, uint8_t flag)
{
    return HookSwitch(WIDE("EnableEX"), buffer, flag);
}

uint32_t GFSControl(tDeviceIdentifier, KovraChar** buffer, uint64_t, uint8_t flag)
{
    return HookSwitch(WIDE("EnableGFS"), buffer, flag);
}

}  // namespace kovra
