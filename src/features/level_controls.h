// Amplifier, equaliser, boost and automatic-gain levels, served by the standard control
// interfaces of topology parts that discovery stored in the device's interface record
// (features/level_controls.cpp; the commands are declared in handler/command_handlers.h).
#pragma once
#include "platform/platform.h"

namespace kovra {

// The event context of the changes these commands (and the capture multiplexer's
// selection) make: {C54782E0-34FA-45C7-8B5B-CB26ADD0F269}.
inline constexpr GUID kFeatureLevelContext{0xc54782e0, 0x34fa, 0x45c7, {0x8b, 0x5b, 0xcb, 0x26, 0xad, 0xd0, 0xf2, 0x69}};

}  // namespace kovra
