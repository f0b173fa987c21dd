// DefaultDeviceControl: whether an endpoint is the system's default device for a role
// (0 console, 1 multimedia, 2 communications), and making it so. The argument is the
// address of a pointer to the u32 role.
#pragma once
#include <cstdint>

#include "kovra.h"

namespace kovra {

uint32_t DefaultDeviceControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
