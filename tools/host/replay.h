// A trace of a host's calls (the library's KOVRA_TRACE file, JSON lines) issued again, in
// order, on a library over another machine, and what answered differently: every export
// call's result code and output compared with the recorded ones, and the host callback's
// events compared by kind, flow and device: an event of a kind, flow and device that one
// side heard and the other did not (how often it came depends on when the library's
// threads ran, and is shown, not compared).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/library.h"
#include "host/words.h"

namespace kovra::host {

struct ReplayDifference {
    size_t record = 0;       // the record's line in the trace (1 the first)
    std::string call;        // "PropertyControl(VolumeControl get)", "callback"
    std::string field;       // "code", "output", "events"
    Json recorded, replayed;
};

struct ReplayReport {
    size_t calls = 0;          // export calls issued again
    size_t callbacks = 0;      // callback records of the trace
    size_t events = 0;         // events the replay's callback heard
    std::vector<std::string> skipped;  // calls not issued again, each with why
    std::vector<ReplayDifference> differences;
    Json start;  // the trace's start record (null without one)
};

// Parses the trace's lines (an empty line or one that is no JSON document is skipped and
// said so in `skipped`). Issues every "call" record again on `kovra` (which runs over the
// machine to compare with and is not initialised): the identifiers, names, arguments and
// set values as recorded. The host callback is registered and unregistered as the trace
// did, and after each call the simulated machine delivers what it raised. Test sounds, the
// log file and DirectShowNotifyProc are not issued again (they name files and windows of the
// machine that recorded), each listed in `skipped`.
// `runInit`, when given, makes each KovraInit and KovraInitWithGUID call (`init`) and tells which platform call failed
// ({"call", "hr"} as the trace writes it, from the library's log), so that a refusal is
// compared by its step and HRESULT as well as its code.
using InitRunner = std::function<uint32_t(const std::function<uint32_t()>& init, Json* failedCall)>;
ReplayReport ReplayTrace(const Exports& kovra, const std::vector<std::string>& lines, const InitRunner& runInit = {});

// {"calls", "callbacks", "events", "skipped", "differences": [{record, call, field, recorded, replayed}]}.
Json ReplayJson(const ReplayReport& report);

}  // namespace kovra::host
