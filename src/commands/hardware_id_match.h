// Whether a device of the system is the hardware of an endpoint: its first hardware id
// (e.g. hdaudio\func_01&ven_10ec&dev_0897&subsys_1043874f&rev_1000) against the
// endpoint's device instance id (e.g. hdaudio\func_01&ven_10ec&dev_0897&subsys_1043874f&
// rev_1000\4&2f1a6a5a&0&0001), both lower-cased. Three bus rules are tried in order
// (USB, HD audio, PCI); the first whose substring tests all hold is the only one tried, and
// it matches when both texts parse completely and the identifying fields agree.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace kovra {

// Which USB interfaces count. The firmware revision is read only from the audio
// function's interfaces mi_00, mi_01 and mi_04, and a USB device with another interface
// is not tried against the other rules; the driver's key is found from any interface
// (mi_ anything), and a USB hardware id without an interface marker goes on to the
// HD-audio and PCI rules.
enum class MatchPurpose { Firmware, Driver };

// The hardware revision (rev_ field of the hardware id) when the device matches.
std::optional<uint32_t> MatchHardwareId(const WCHAR* hardwareId, const WCHAR* instanceId, MatchPurpose purpose);

}  // namespace kovra
