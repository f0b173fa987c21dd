// Switches that the driver's hook reads from the user's registry:
// HKEY_CURRENT_USER\SOFTWARE\Norvane\Hook, values "EnableEX" and "EnableGFS" (REG_DWORD).
#pragma once
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// The device identifier is ignored. A get answers "%d" of the value; a set writes the
// buffer's first four bytes and tells the host (data flow 0, device 0, kind 10, event 64).
uint32_t EXControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GFSControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

inline constexpr const WCHAR* kHookKeyPath = WIDE("SOFTWARE\\Norvane\\Hook");

}  // namespace kovra
