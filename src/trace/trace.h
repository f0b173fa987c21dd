// The call trace: a file of JSON lines that records every export call and every host
// callback, switched on from outside the host (so that a support engineer can trace any
// control panel) and written beside the log, never instead of it.
//
// The switch, read at the first export call of the process and again at every KovraInit
// and KovraInitWithGUID:
//   1. the environment variable KOVRA_TRACE=FILE, or else
//   2. the per-user registry value HKEY_CURRENT_USER\Software\kovra\Trace, "File" (REG_SZ,
//      the path of the file), read through the platform's registry (the simulated
//      registry over the simulated system).
// An empty value, or neither, is off.
//
// The file (UTF-8, one JSON document a line, appended to):
//   {"record":"start", "library", "version", "commit", "os": {system, major, minor, build,
//    detail}, "process": {id, image}, "time", "limitBytes"}
//   {"record":"call", "thread", "time", "export", "inputs": {...}, "code", "codeName",
//    "output": {...}, "failedCall": {call, hr}, "durationNs"}     (one per export call)
//   {"record":"callback", "thread", "time", "dataFlow", "deviceId", "controlKind",
//    "event", "durationNs"}                                         (one per host callback)
// A record that would take the file past kRolloverBytes first moves it to FILE.1
// (replacing an older FILE.1) and starts FILE again with a start record; the trace never
// holds more than twice that (a trace to a device, the null device say, does not roll over).
// Records are written whole, one at a time, and flushed.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra::trace {

inline constexpr uint64_t kRolloverBytes = 16u * 1024u * 1024u;

enum class Switch : uint8_t { Unread, Off, On };
inline std::atomic<Switch> g_switch{Switch::Unread};

// Whether an export must take the traced path: the switch is on, or not read yet. The
// one relaxed load the untraced path pays.
inline bool MayTrace() { return g_switch.load(std::memory_order_relaxed) != Switch::Off; }

// Reads the switch again, opens or closes the file (a file newly opened gets its start
// record) and wraps or unwraps the host callback accordingly.
void ReadSwitch();
// Reads the switch if it has not been read yet; whether the trace is on.
bool On();

// Appends one record (a complete JSON document without its line end), rolling the file
// over first when it would grow past the limit.
void WriteRecord(const std::string& record);

// The host callback as RegisterCallbackFunction registers it: the trace's forwarder stands
// in for a non-null callback while the trace is on.
void RegisterHostCallback(KovraCallback callback);

// For the tests: the rollover size (kRolloverBytes when 0).
void SetRolloverBytes(uint64_t bytes);

}  // namespace kovra::trace
