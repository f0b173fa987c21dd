// The vendor driver's spectrum analyser: ten band values that move while a stream plays on
// the device they analyse, read through the analyser's kernel-streaming property (a device
// I/O control on the device interface path) and through a render node's indexed values.
#pragma once
#include <cstdint>

#include "platform/platform.h"
#include "sim/driver/device_io.h"

namespace sim {

class TopologyModel;

inline constexpr uint32_t kSpectrumBands = 10;

// The next frame of an analyser: all 0 when it is off, all 1 (its floor) while nothing
// plays, and values from 1 to 100 that change with every frame while a stream plays.
void NextSpectrumFrame(bool on, bool streaming, uint64_t frame, int32_t bands[kSpectrumBands]);

// The bands a render node of `adapter` reports: the adapter's own analyser, always on,
// moving while a stream plays on an endpoint bound to the adapter.
void AdapterSpectrum(const TopologyModel& adapter, int32_t bands[kSpectrumBands]);

// IOCTL_KS_PROPERTY on a device path: the analyser's property (get: the ten values; set:
// the first data word switches it, 0 off or 1 on).
DWORD SpectrumIoControl(IoRequest& request);

// Forgets every analyser's state (done when the machine is reset).
void ClearSpectrumAnalysers();

// Whether an analyser on a device path is on (for tests); off until a host switches it.
bool SpectrumOn(platform::WStringView devicePath);

}  // namespace sim
