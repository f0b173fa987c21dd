// EndpointEnableControl: whether an endpoint is active, and showing or hiding it
// (IPolicyConfigVista::SetEndpointVisibility). The argument is the address of a pointer to
// the u32 visibility value, needed on a get as on a set.
#pragma once
#include <cstdint>

#include "kovra.h"

namespace kovra {

uint32_t EndpointEnableControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
