// The verbs of kovractl and what they share: the session (one library instance, kept
// started across the lines of a script), device words, text conversion.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/arguments.h"
#include "host/device.h"
#include "host/device_lists.h"
#include "host/events.h"
#include "host/session.h"
#include "library_loader.h"
#include "output.h"

namespace kovractl {

struct Options {
    std::string logPath;  // --log FILE: the library's log, for every verb
    bool json = false;
    std::vector<std::string> arguments;  // what follows the verb
};

// One library instance over one machine. A single verb starts the library and tears it
// down; a script keeps it started from its first verb that needs it to its end, so each
// line sees what the lines before it did.
struct Session {
    bool script = false;
    bool started = false;
    // The library's start and teardown (host/session.h), over the library loaded first.
    std::unique_ptr<kovra::host::LibrarySession> library;
    std::string logPath;
    std::string machinePath;                  // --machine FILE, built by the library once it is loaded
    std::string statePath;                    // --state FILE, captured back after the verb
    bool playing = false;                     // a test sound was started and not yet closed
    std::vector<tDeviceIdentifier> listening;  // capture devices a listen left running
    std::string initFailure;                   // why KovraInit failed, in words (devices --all)
};
Session& CurrentSession();

// KovraInit (with the log when --log names one) and CreateDeviceList, unless the session
// has them; on failure reports the call (and the step of KovraInit that failed, read from
// the library's log) and returns false.
bool StartLibrary(KovraLibrary& kovra);
// KovraUnInit, unless a script keeps the library; a sound or a listen a script left running
// is stopped first.
void EndLibrary(KovraLibrary& kovra);
void EndSession(KovraLibrary& kovra);

// Ctrl-C: verbs that wait poll this and then make their stop calls.
bool Interrupted();
void ClearInterrupt();

// DEVICE: render:N, capture:N, an endpoint id, a unique case-insensitive prefix of a friendly
// name, default or default:ROLE (the render default of a role), default-capture or
// default-capture:ROLE (the capture default). The library must be started.
// False after reporting a usage error that names the candidates.
bool ResolveDevice(KovraLibrary& kovra, const std::string& word, tDeviceIdentifier* device);
// Both lists as the library holds them, each device with the roles it is the default of
// (host/device_lists.h compares two of them).
std::vector<kovra::host::ListedDevice> ReadListedDevices(KovraLibrary& kovra);
// Both lists without the default roles, each GetDeviceCount and GetDeviceById in the verb's
// results.
std::vector<kovra::host::ListedDevice> ReadRecordedLists(KovraLibrary& kovra);
// A device of the started library (host/device.h) whose every call goes into the verb's
// results, a probe's as a probe.
kovra::host::Device RecordedDevice(KovraLibrary& kovra, const tDeviceIdentifier& device);
// The device as the JSON vocabulary names it: flow, id, name, endpointId, friendlyName.
Json DeviceJson(KovraLibrary& kovra, const tDeviceIdentifier& device);
// "render:0".
std::string DeviceWord(const tDeviceIdentifier& device);

// devices --all: the endpoints of the machine the library did not keep, each with why (the
// step of the enumeration that passed it over, read from the library's log), under
// "otherEndpoints" (also returned).
Json ListOtherEndpoints(KovraLibrary& kovra, const std::vector<std::string>& listedEndpointIds);

int RunDemo(KovraLibrary& kovra, const Options& options);
int RunDevices(KovraLibrary& kovra, const Options& options);
int RunFeatures(KovraLibrary& kovra, const Options& options);
// features DEVICE: one device's feature words decoded and its feature commands' values.
int RunDeviceFeatures(KovraLibrary& kovra, const Options& options);
int RunGet(KovraLibrary& kovra, const Options& options);
int RunSet(KovraLibrary& kovra, const Options& options);
int RunNames(KovraLibrary& kovra, const Options& options);
int RunInfo(KovraLibrary& kovra, const Options& options);
int RunVolume(KovraLibrary& kovra, const Options& options);
int RunMute(KovraLibrary& kovra, const Options& options);
int RunMeter(KovraLibrary& kovra, const Options& options);
int RunFormat(KovraLibrary& kovra, const Options& options);
int RunDefault(KovraLibrary& kovra, const Options& options);
int RunEnable(KovraLibrary& kovra, const Options& options);
int RunDisable(KovraLibrary& kovra, const Options& options);
int RunWatch(KovraLibrary& kovra, const Options& options);
int RunPlug(KovraLibrary& kovra, const Options& options);
int RunUnplug(KovraLibrary& kovra, const Options& options);
int RunTakeover(KovraLibrary& kovra, const Options& options);
int RunSleep(KovraLibrary& kovra, const Options& options);

// The session's host callback, registered while the library is started: every event is
// queued in arrival order, and printed ("event: " and DescribeEvent, a JSON event line with
// --json) by PrintQueuedEvents, or at once while a verb streams them.
void KOVRA_CALL SessionCallback(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event);
// Prints every event queued so far (after the simulated machine delivered what it raised),
// oldest first. A script calls it before each line and at its end.
void PrintQueuedEvents(KovraLibrary& kovra);
// While a verb streams (watch, listen, demo), events are printed as they come; the queued
// ones are printed first. Streaming ends with the verb.
void StreamEvents(KovraLibrary& kovra, bool on);
// Streams events for as long as it lives.
class EventStream {
public:
    explicit EventStream(KovraLibrary& kovra) : kovra_(kovra) { StreamEvents(kovra_, true); }
    ~EventStream() { StreamEvents(kovra_, false); }
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

private:
    KovraLibrary& kovra_;
};
// A verb's own look at every event, on the thread of the callback (a count, a flag); null
// for none.
using EventHook = void (*)(const kovra::host::Event& event);
void SetEventHook(EventHook hook);
// CreateDeviceList again (watch's look at what moved, a script's devices): the property
// notifications it raises itself (each device's feature words stored again) are not events
// of the machine and are let pass (on the simulated machine until they are all delivered).
uint32_t RebuildLists(KovraLibrary& kovra);
// Prints one event now (text line or JSON event line).
void PrintEvent(const kovra::host::Event& event);
int RunPlay(KovraLibrary& kovra, const Options& options);
int RunStop(KovraLibrary& kovra, const Options& options);
int RunAsio(KovraLibrary& kovra, const Options& options);
int RunListen(KovraLibrary& kovra, const Options& options);
int RunSpectrum(KovraLibrary& kovra, const Options& options);
// capture [--out FILE] [--redact]: the machine as a machine file.
int RunCapture(KovraLibrary& kovra, const Options& options);

// A result code in words ("no such device, or a platform query failed").
const char* ResultMeaning(uint32_t rc);

// Numbers read whole (host/arguments.h).
using kovra::host::ParseFloat;
using kovra::host::ParseNumber;
using kovra::host::ParseU32;
// SECONDS of an option that waits (--seconds): a number the clock can hold from now; false
// after a usage error that names the option.
bool ParseWaitSeconds(const std::string& option, const std::string& text, uint64_t* seconds);

// A path the user typed (UTF-8) as the file system's path: on Windows the wide path, so that
// a script, log or --out file may have a name in any language.
std::filesystem::path FilePath(const std::string& utf8);
// The other way: a path as UTF-8 text.
std::string PathText(const std::filesystem::path& path);

// The library's log as ASCII lines: it is UTF-16 on Windows (a text stream of wide
// characters) and UTF-8 here, so NULs and carriage returns are dropped.
std::vector<std::string> LogLines(const std::string& path);
// A log file of this process in the temporary folder ("kovractl-PURPOSE-PID.log"); empty
// when there is no temporary folder.
std::filesystem::path TemporaryLogPath(const std::string& purpose);

// A driver's answer as a JSON value (host/device.h).
using kovra::host::TypedText;

// The endpoint id and friendly name of a listed device: from the simulation's control when
// the library runs over the simulated system, else from the device's own commands.
void DeviceEndpoint(KovraLibrary& kovra, const tDeviceIdentifier& device, std::string* endpointId,
                    std::string* friendlyName);

// The tool's version and the library's (from its file: the version resource of kovra.dll,
// the version suffix of libkovra.so's file name).
extern const char kToolVersion[];
std::string LibraryVersion(const KovraLibrary& kovra);

}  // namespace kovractl
