/*
 * Decides whether calls are traced, owns the trace file and puts a forwarder in front of the
 * host's callback. ReadSwitch finds the path, opens or closes the file, wraps or unwraps the
 * callback and last publishes the result in g_switch. Records arrive through WriteRecord, which
 * takes the lock and hands them to WriteLocked, where rollover happens. The state is shared in one
 * TraceFile; host is atomic so that the forwarder can read it without the lock.
 */
#include "trace/trace.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "frame/log.h"
#include "notify/client_callback.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "trace/build_identity.h"
#include "trace/json_line.h"
#include "trace/time_text.h"

namespace kovra::trace {
namespace {

struct TraceFile {
    std::mutex lock;  // one record, a rollover, or a switch at a time
    platform::WString path;
    FILE* file = nullptr;
    uint64_t size = 0;
    uint64_t limit = kRolloverBytes;
    // Only a regular file rolls over: a device (/dev/null, NUL) is written on and on.
    bool rolls = false;
    // The host's callback while the forwarder stands in for it.
    std::atomic<KovraCallback> host{nullptr};
};

TraceFile& TheTrace()
{
    // Never deleted, so no destructor closes the file; the flush after each record is what empties
    // the stream's buffer.
    static TraceFile* trace = new TraceFile;  // usable from static destructors too
    return *trace;
}

const WCHAR kTraceKey[] = WIDE("Software\\kovra\\Trace");
const WCHAR kTraceValue[] = WIDE("File");

// The path the switch names; empty when the trace is off.
platform::WString SwitchedPath()
{
    platform::WString path;
    if (platform::ReadEnvironment("KOVRA_TRACE", &path)) return path;
    platform::ScopedRegKey key;
    if (platform::RegOpenKeyExW(HKEY_CURRENT_USER, kTraceKey, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS)
        return {};
    WCHAR value[1024] = {};
    // Keeps the last unit of the zeroed buffer out of reach, because registry strings may be
    // stored without a terminator.
    DWORD type = 0, size = sizeof value - sizeof(WCHAR);
    if (platform::RegQueryValueExW(key.Get(), kTraceValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    return value;
}

std::string StartRecord(uint64_t limit)
{
    const platform::SystemVersion system = platform::QuerySystemVersion();
    const platform::WString image = platform::CurrentImagePath();
    JsonLine line;
    line.Open().Field("record", "start").Field("library", "kovra").Field("version", KOVRA_BUILD_VERSION);
    line.Field("commit", KOVRA_BUILD_COMMIT);
    line.Key("os").Open().Field("system", system.system.c_str()).Field("major", system.major);
    line.Field("minor", system.minor).Field("build", system.build).Field("detail", system.detail.c_str()).Close();
    line.Key("process").Open().Field("id", platform::CurrentProcessId());
    line.Key("image").Wide(image.c_str(), image.size()).Close();
    line.Key("time").String(UtcTimeText(std::chrono::system_clock::now()));
    line.Field("limitBytes", limit).Close();
    return line.Text();
}

// The caller holds trace.lock, which is not recursive, so the start record after a rollover is
// written directly and not through WriteRecord.
void WriteLocked(TraceFile& trace, const std::string& record)
{
    if (!trace.file) return;
    // The 1 counts the line end. With a limit of 1000 and 950 bytes written, a 49-byte record
    // still fits and a 50-byte one rolls over. An empty file is not moved, whatever the record's
    // size.
    if (trace.rolls && trace.size > 0 && trace.size + record.size() + 1 > trace.limit) {
        std::fclose(trace.file);
        trace.file = nullptr;
        platform::ReplaceFile(trace.path.c_str(), (trace.path + WIDE(".1")).c_str());
        trace.file = platform::OpenTextStream(trace.path.c_str(), WIDE("wb"));
        trace.size = 0;
        // With file null, this record and later ones are dropped until ReadSwitch opens the path
        // again.
        if (!trace.file) return;
        const std::string start = StartRecord(trace.limit) + "\n";
        std::fwrite(start.data(), 1, start.size(), trace.file);
        trace.size += start.size();
    }
    std::fwrite(record.data(), 1, record.size(), trace.file);
    std::fputc('\n', trace.file);
    std::fflush(trace.file);
    trace.size += record.size() + 1;
}

void KOVRA_CALL ForwardCallback(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    const auto time = std::chrono::system_clock::now();
    const auto started = std::chrono::steady_clock::now();
    // Runs without the lock, so the host may call an export that writes its own record. A host
    // unregistered in the meantime is null and is skipped.
    if (KovraCallback host = TheTrace().host.load()) host(dataFlow, deviceId, controlKind, event);
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    JsonLine line;
    line.Open().Field("record", "callback").Field("thread", uint32_t(platform::GetCurrentThreadId()));
    line.Key("time").String(UtcTimeText(time));
    line.Field("dataFlow", dataFlow).Field("deviceId", deviceId).Field("controlKind", controlKind);
    line.Field("event", event).Field("durationNs", uint64_t(took.count())).Close();
    WriteRecord(line.Text());
}

// The forwarder stands in for the registered callback while the trace is on.
void WrapCallback(TraceFile& trace, bool on)
{
    std::atomic<KovraCallback>& registered = ClientCallback().callback;
    const KovraCallback current = registered.load();
    // Without the test for ForwardCallback, a second ReadSwitch would make the forwarder its own
    // host and it would recurse without end. host is stored first, so a thread that meets the
    // forwarder finds its target.
    if (on && current && current != &ForwardCallback) {
        trace.host.store(current);
        registered.store(&ForwardCallback);
    } else if (!on && current == &ForwardCallback) {
        registered.store(trace.host.load());
    }
}

}  // namespace

void ReadSwitch()
{
    const platform::WString path = SwitchedPath();
    TraceFile& trace = TheTrace();
    std::lock_guard<std::mutex> hold(trace.lock);
    // An unchanged path keeps the file open without a new start record; an empty one differs from
    // the open path and so closes it.
    if (trace.file && path != trace.path) {
        std::fclose(trace.file);
        trace.file = nullptr;
    }
    if (!path.empty() && !trace.file) {
        trace.path = path;
        trace.file = platform::OpenTextStream(path.c_str(), WIDE("ab"));
        trace.size = 0;
        if (trace.file) {
            platform::QueryFileSize(path.c_str(), &trace.size);
            trace.rolls = platform::IsRegularFile(path.c_str());
            WriteLocked(trace, StartRecord(trace.limit));
        } else {
            LogFormatted(WIDE("Vantor=>Trace:: the trace file %s cannot be opened; the trace is off."), path.c_str());
        }
    }
    const bool on = trace.file != nullptr;
    WrapCallback(trace, on);
    g_switch.store(on ? Switch::On : Switch::Off, std::memory_order_relaxed);
}

bool On()
{
    // Two threads may both find Unread and call ReadSwitch; with the path unchanged, the second
    // leaves the open file alone.
    if (g_switch.load(std::memory_order_relaxed) == Switch::Unread) ReadSwitch();
    return g_switch.load(std::memory_order_relaxed) == Switch::On;
}

void WriteRecord(const std::string& record)
{
    TraceFile& trace = TheTrace();
    std::lock_guard<std::mutex> hold(trace.lock);
    WriteLocked(trace, record);
}

// Stores host before the registered pointer, for the same reason as WrapCallback. A null callback
// is registered as null, so the forwarder does not stand in for nothing.
void RegisterHostCallback(KovraCallback callback)
{
    TraceFile& trace = TheTrace();
    std::lock_guard<std::mutex> hold(trace.lock);
    trace.host.store(callback);
    const bool wrap = trace.file != nullptr && callback != nullptr;
    ClientCallback().callback.store(wrap ? &ForwardCallback : callback);
}

void SetRolloverBytes(uint64_t bytes)
{
    TraceFile& trace = TheTrace();
    std::lock_guard<std::mutex> hold(trace.lock);
    trace.limit = bytes ? bytes : kRolloverBytes;
}

}  // namespace kovra::trace
