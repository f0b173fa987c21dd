// The vendor driver's jack-detection event. A client registers an event of its own with the
// driver through a device I/O control on one of the driver's device-interface paths; the
// driver takes a reference on the event (the handle stays the client's) and signals it
// whenever a jack of the machine is plugged or unplugged, until the client unregisters it on
// that path.
#pragma once
#include <cstddef>
#include <vector>

#include "sim/driver/device_io.h"

namespace sim {

// The two controls (device type 0x22, METHOD_BUFFERED, FILE_ANY_ACCESS).
inline constexpr DWORD kIoctlRegisterJackEvent = 0x222400;    // in: the event handle, 64 bits
inline constexpr DWORD kIoctlUnregisterJackEvent = 0x222408;  // in: 4 bytes (0)

// Handlers of the controls, for the table of device_io.cpp. Both answer
// ERROR_INVALID_FUNCTION on a path that is no vendor driver's, ERROR_INVALID_PARAMETER for a
// short input or an output shorter than 4 bytes; register answers ERROR_INVALID_HANDLE
// (or ERROR_ACCESS_DENIED) for a handle that names no event it may signal. A second
// registration on the same path replaces the first. Both write 4 bytes of 0.
DWORD RegisterJackEvent(IoRequest& request);
DWORD UnregisterJackEvent(IoRequest& request);

// A jack bound to these device-interface paths (an endpoint's symbolic link and its adapter)
// changed: signals the events registered on any of them.
void SignalJackEvents(const std::vector<platform::WString>& paths);

// Registrations held now (tests), and forgetting all of them (Machine::Reset).
size_t JackEventRegistrationCount();
void ClearJackEventRegistrations();

// The device-interface path in a device id or symbolic-link property: the text after the
// first '.', lower-cased ("{2}.\\?\HDAUDIO#...\eTopo" → "\\?\hdaudio#...\etopo").
platform::WString InterfacePathOf(platform::WStringView deviceId);

}  // namespace sim
