// The driver event listener: the vendor driver signals jack-detection changes through a
// named event that the library creates and registers with the driver; a thread of the
// listener waits for it and turns each signal into one host callback with ControlKind 18.
//
// At most one listener exists, owned here (StartDriverEventListener). The
// EnableDriverEventCallback command (features/driver_events.cpp) and KovraUnInit create and
// destroy it on the host's thread.
#pragma once
#include <cstdint>
#include "kovra.h"
#include "platform/owners.h"
#include "platform/platform.h"

namespace kovra {

// The event the driver signals, created by the library and handed to the driver by handle.
inline constexpr const WCHAR* kJackDetectionEventName = WIDE("Global\\QzSharedJDEvent");

// The driver's device I/O controls (device type 0x22, METHOD_BUFFERED, FILE_ANY_ACCESS).
// Register: in 8 bytes, the event handle as a 64-bit value; out 4 bytes (ignored).
inline constexpr DWORD kIoctlRegisterJackEvent = 0x222400;
// Unregister: in 4 bytes of 0; out 4 bytes (ignored).
inline constexpr DWORD kIoctlUnregisterJackEvent = 0x222408;

// How long the listener lets jack-detection signals gather after a callback, and how long
// its destruction waits for the thread before it terminates it.
inline constexpr DWORD kJackEventPauseMs = 2000;
inline constexpr DWORD kListenerStopWaitMs = 1000;

// What the listener thread is given: the two events it waits on. The thread owns it.
struct ListenerThreadStart {
    HANDLE jackEvent;
    HANDLE terminateEvent;
};
DWORD WINAPI WaitJDProc(LPVOID start);

class DriverEventCallback {
public:
    // Creates the events, registers the jack-detection event with the driver at
    // `devicePath` (a device-interface path such as "\\?\hdaudio#...\ewave") and starts
    // WaitJDProc. A step that fails is logged and leaves an instance without thread.
    explicit DriverEventCallback(const WCHAR* devicePath);
    // Stops the thread (terminate event; TerminateThread only when it has not ended after
    // kListenerStopWaitMs), unregisters the event with the driver and closes every handle.
    ~DriverEventCallback();
    DriverEventCallback(const DriverEventCallback&) = delete;
    DriverEventCallback& operator=(const DriverEventCallback&) = delete;

    bool HasThread() const { return thread_.IsValid(); }

private:

    // The driver's device, opened for one control and closed with the owner.
    platform::ScopedHandle OpenDevice() const;

    platform::WString devicePath_;
    platform::ScopedHandle jackEvent_;       // manual reset, named kJackDetectionEventName
    platform::ScopedHandle terminateEvent_;  // auto reset, unnamed
    platform::ScopedHandle thread_;
};

// Destroys the listener there is and starts one on the driver at `devicePath` (a listener
// whose steps fail stays, without thread, until it is destroyed).
void StartDriverEventListener(const WCHAR* devicePath);
// True while a listener exists.
bool DriverEventListenerExists();
// Destroys the listener if one exists (EnableDriverEventCallback, KovraUnInit).
void DestroyDriverEventListener();

}  // namespace kovra
