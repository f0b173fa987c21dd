// The session monitors of the listen-to-device exports. A monitor is a thread that holds an
// initialised shared-mode audio client on one device and renews it when the device's audio
// session is disconnected because another application took the device in exclusive mode:
// the notification object's OnSessionDisconnected signals the restart event and waits for
// the restarted event, which the monitor signals once it has tried to renew its client.
#pragma once
#include "notify/callback_interface.h"
#include "platform/platform.h"

namespace kovra {

// Buffer duration of the monitor's client, in 100-ns units (50 ms).
inline constexpr REFERENCE_TIME kMonitorBufferDuration = 500000;
// The pause before each renewal attempt, in seconds, and the number of attempts.
inline constexpr double kMonitorRenewalPause = 0.05;
inline constexpr int kMonitorRenewalAttempts = 3;
// How long StopMonitor waits for the thread to end through its stop event.
inline constexpr DWORD kMonitorStopWaitMs = 2000;

// Starts a monitor on `record` (a tRenderDeviceInterface for a render object, a
// tCaptureDeviceInterface for a capture object): S_OK, or E_FAIL when `record` is none or
// the events or the thread cannot be created (nothing is left behind then). An object whose
// monitor already runs keeps that monitor and answers S_OK.
HRESULT StartMonitor(ICallbackInterface* object, void* record);

// Ends the object's monitor through its stop event (the thread is ended by force only when
// it does not end within kMonitorStopWaitMs) and closes its handles: S_OK, or E_OUTOFMEMORY
// when no monitor runs.
HRESULT StopMonitor(ICallbackInterface* object);

// Replaces the monitor's audio client by a newly initialised one.
HRESULT ReinitialiseClient(ICallbackInterface* object);

}  // namespace kovra
