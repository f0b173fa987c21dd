// Why the library could not start, in words a person can act on: HRESULTs decoded, the
// system components KovraInit asks for (each named as people know it, with what the library
// needs it for), the step of KovraInit that the library's log names as failed, and what to
// do about it. One decoder for every host surface: kovractl's messages, its doctor and the
// panel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/words.h"

namespace kovra::host {

// An HRESULT's symbolic name ("REGDB_E_CLASSNOTREG", empty when unknown) and meaning in
// words ("class not registered"; "failed" when unknown).
struct HresultWords {
    const char* name;
    const char* meaning;
};
HresultWords DescribeHresult(uint32_t hr);

// A system component KovraInit creates: the platform call as the log and the trace name it,
// the component as people know it, its class id, and what the library needs it for.
struct InitComponent {
    const char* call;       // "CoCreateInstance(PolicyConfig)"
    const char* component;  // "policy configuration"
    const char* phrase;     // in a sentence: "policy-configuration component"
    const char* classId;    // "{294935CE-...}"
    const char* need;
};
const std::vector<InitComponent>& InitComponents();

// The steps of KovraInit in the order it takes them, each with the words of its log line
// when it fails.
struct InitStep {
    const char* step;     // "system notification object", "device enumerator", ...
    const char* logText;  // what the failure's log line holds: "CoCreateInstance(PolicyConfig) failed"
    const char* call;     // the platform call, or "" for one of the library's own
};
const std::vector<InitStep>& InitSteps();

// A failure of a platform call (or of a step of KovraInit, from its log line) decoded.
struct FailureWords {
    bool found = false;
    std::string step;       // InitStep::step, empty when no step matched
    std::string call;       // "CoCreateInstance(PolicyConfig)"
    std::string component;  // "policy configuration", empty for none
    uint32_t hr = 0;
    bool hasHr = false;
    std::string message;  // "class not registered: the policy-configuration component is missing"
    std::string hint;     // what to do
};
// `call` a platform call as the trace names it, `hr` its HRESULT.
FailureWords DecodeFailedCall(const std::string& call, uint32_t hr);
// A line of the library's log ("Vantor=>KovraInit:: CoCreateInstance(PolicyConfig) failed,
// hr=0x80040154, return."); found is false for a line that names no failed step.
FailureWords DecodeInitLogLine(const std::string& line);
// The last line of KovraInit's failure among a log's lines, decoded; found false when the
// log names none.
FailureWords DecodeInitLog(const std::vector<std::string>& lines);
// {"step", "call", "component", "hresult", "hresultName", "meaning"?, "message", "hint"}.
Json FailureJson(const FailureWords& failure);

// Each system component KovraInit needs, asked for as the library asks for it:
// {"summary", "checks": [{"component", "classId", "hresult", "meaning", "need", "ok"}]}.
// On Windows, call on the thread that called KovraInit; over the simulated system there
// is nothing to ask the system for: the summary and the one check are the component that
// `logLines` (the library's log of the failed KovraInit, may be empty) name as failed.
Json DiagnoseInitComponents(bool simulated, const std::vector<std::string>& logLines = {});

}  // namespace kovra::host
