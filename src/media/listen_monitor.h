// RunListen2Device and StopListen2Device: the host hears a capture input through a render
// device. The routing is done by the listen server, a local COM server; around a session
// the library keeps two session monitors (session_monitor.h), one on the capture device
// and one on the render device that DefaultDeviceControl last made default when the
// session started; the stop ends those two, wherever the default has moved meanwhile.
#pragma once
#include <cstdint>
#include "kovra.h"

namespace kovra {

// Capture device types that can be listened to: microphone (2), line (3), analog
// connector (5) and desktop microphone (10).
inline constexpr uint32_t kListenTypeMask = 0x42C;

uint32_t RunListen2DeviceImpl(const tDeviceIdentifier* device);
uint32_t StopListen2DeviceImpl(const tDeviceIdentifier* device);

// Ends what the records of list `dataFlow` (0 render, 1 capture) still have running, as
// the exports do right before the device lists free or rebuild that list: a capture
// record's listen session (the server's session stopped and closed, the server released,
// the caller's COM initialisation balanced, the render monitor its run started ended) and
// the session monitor of either kind of record. A monitor holds the record's device and a
// client on it, which the record's end must not leave behind. The records themselves stay.
void EndListMonitoring(uint32_t dataFlow);

struct tDeviceRecord;
// Whether the capture record is heard now: a listen session of RunListen2Device runs on it.
// The sessions (the listen server, its cookie, the COM initialisation they owe) are kept
// here, not in the record.
bool ListenSessionRuns(const tDeviceRecord& capture);

}  // namespace kovra
