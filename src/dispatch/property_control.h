// PropertyControl: the library's one entry point for the named settings of a device. A
// name is an effect parameter (effect_parameters.h, served by AccessEffectParameter of
// features/effect_parameter_access.h) or a command (command_table.h, served by its
// handler); one look-up in the route table
// (route_table.h) finds either. What a handler writes into the host's buffer, and how, is
// in handler/handler_kit.h.
#pragma once
#include <cstdint>

#include "handler/handler_kit.h"
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// The dispatch behind the export (see PropertyControl in kovra.h).
uint32_t DispatchPropertyControl(const tDeviceIdentifier* device, const KovraChar* name, KovraChar** buffer,
                                 uint64_t argument, uint8_t flag);

}  // namespace kovra
