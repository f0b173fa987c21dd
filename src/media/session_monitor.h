// The session monitors of the listen-to-device exports. A monitor is a thread that holds an
// initialised shared-mode audio client on one device and renews it when the device's audio
// session is disconnected because another application took the device in exclusive mode:
// the notification object's OnSessionDisconnected runs the monitor's takeover handler, which
// signals the restart event and waits for the restarted event, which the monitor signals
// once it has tried to renew its client.
//
// A monitor's events, its reference to the device and its client belong to one monitor
// object, shared by the notification object (as its takeover handler), the monitor thread
// (as its start block) and StopMonitor. The last holder closes the events, so no takeover
// signals or waits on a handle that is closed meanwhile, and a thread stopped by force reads
// nothing that the device record's owner frees.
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
// How long a takeover waits for a running monitor to reopen its client.
inline constexpr DWORD kMonitorRestartWaitMs = 3000;

// Starts a monitor on `record` (a tRenderDeviceInterface for a render object, a
// tCaptureDeviceInterface for a capture object): S_OK, or E_FAIL when `record` is none or
// the events or the thread cannot be created (nothing is left behind then). The monitor
// takes its own reference to the record's device and reads the record no more. An object
// whose monitor already runs keeps that monitor and answers S_OK.
HRESULT StartMonitor(ICallbackInterface* object, void* record);

// Ends the object's monitor: the object lets go of it first, so no later takeover reaches
// it; then its stop event (manual-reset) releases the thread and any takeover waiting on the
// monitor at once. The thread is ended by force only when it does not end within
// kMonitorStopWaitMs. S_OK, or E_OUTOFMEMORY when no monitor runs.
HRESULT StopMonitor(ICallbackInterface* object);

// Whether a monitor runs on the object.
bool MonitorRunning(const ICallbackInterface* object);

// Replaces the monitor's audio client by a newly initialised one: E_OUTOFMEMORY when no
// monitor runs or it holds no client.
HRESULT ReinitialiseClient(ICallbackInterface* object);

}  // namespace kovra
