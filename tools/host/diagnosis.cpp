/*
 * Turns a failed start of the library into words: which step failed, what the HRESULT means and
 * what to do. The steps and components are two tables joined by the text of the call, and
 * DecodeFailedCall combines them with the code and hint tables. Log lines reach it through
 * DecodeInitLog and DecodeInitLogLine. DiagnoseInitComponents creates the components itself on
 * Windows and elsewhere relies on the log; both variants return the same JSON shape, a summary and
 * a list of checks.
 */
#include "host/diagnosis.h"

#include "host/device.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>

#include "platform/guid_text.h"
#endif

namespace kovra::host {
namespace {

// Searched from the top by exact code. A code without a row still gets a general meaning from
// DescribeHresult, so the table need not be complete.
const struct {
    uint32_t code;
    HresultWords words;
} kHresults[] = {
    {0x00000000, {"S_OK", "available"}},
    {0x80040154, {"REGDB_E_CLASSNOTREG", "class not registered"}},
    {0x80004002, {"E_NOINTERFACE", "the class does not offer the interface"}},
    {0x800401F0, {"CO_E_NOTINITIALIZED", "COM is not initialised on this thread"}},
    {0x80010106, {"RPC_E_CHANGED_MODE", "COM was initialised on this thread in another mode"}},
    {0x80070005, {"E_ACCESSDENIED", "access denied"}},
    {0x80040110, {"CLASS_E_NOAGGREGATION", "the class refuses aggregation"}},
    {0x80080005, {"CO_E_SERVER_EXEC_FAILURE", "the component's server could not be started"}},
    {0x800706BA, {"RPC_S_SERVER_UNAVAILABLE", "the service does not answer"}},
    {0x80070422, {"ERROR_SERVICE_DISABLED", "the service is disabled"}},
    {0x8007000E, {"E_OUTOFMEMORY", "out of memory"}},
    {0x80004005, {"E_FAIL", "unspecified failure"}},
    {0x80070057, {"E_INVALIDARG", "an invalid argument"}},
    {0x80070490, {"E_NOTFOUND", "element not found"}},
    {0x88890004, {"AUDCLNT_E_DEVICE_INVALIDATED", "the audio endpoint was removed or disabled"}},
    {0x8889000A, {"AUDCLNT_E_DEVICE_IN_USE", "the device is in exclusive use by another application"}},
    {0x88890008, {"AUDCLNT_E_UNSUPPORTED_FORMAT", "the format is not supported"}},
    {0x88890010, {"AUDCLNT_E_SERVICE_NOT_RUNNING", "the audio service is not running"}},
};

// What to do, by the kind of failure; the component fills in "%s".
const struct {
    // Each hint is used as a printf format with one string argument. It may hold at most one %s,
    // and a literal percent sign must be doubled. Hints without %s ignore the argument.
    uint32_t code;
    const char* hint;
} kHints[] = {
    {0x80040154, "this system has no %s (Wine has none): run on Windows 10 or 11 (64-bit), where the audio system registers it"},
    {0x80080005, "start the Windows Audio service (net start audiosrv) and try again"},
    {0x800706BA, "start the Windows Audio service (net start audiosrv) and try again"},
    {0x80070422, "enable the Windows Audio service (services.msc, Windows Audio: Automatic) and start it"},
    {0x88890010, "start the Windows Audio service (net start audiosrv) and try again"},
    {0x80070005, "run as a user the audio service serves (not a service account), or as an administrator"},
    {0x80010106, "the host initialised COM as multithreaded on this thread: call KovraInit from a thread of its own"},
    {0x800401F0, "call KovraInit on the thread that makes the library's other calls"},
    {0x8007000E, "close other programs and try again"},
};

// Null for a call that creates none of the components; DecodeFailedCall then uses the call's own
// text. The pointer refers to the static table and stays valid.
const InitComponent* ComponentOf(const std::string& call)
{
    for (const InitComponent& c : InitComponents())
        if (call == c.call) return &c;
    return nullptr;
}

}  // namespace

// The top bit of an HRESULT marks failure, so an unlisted 0x80001234 is "failed" and 0x00000001
// "succeeded". The name is then an empty string, not null, so callers can test its first
// character.
HresultWords DescribeHresult(uint32_t hr)
{
    for (const auto& h : kHresults)
        if (h.code == hr) return h.words;
    return {"", (hr & 0x80000000u) ? "failed" : "succeeded"};
}

// Built once, on first use. The call text must match the one in InitSteps character for character,
// because that is how a step finds its component.
const std::vector<InitComponent>& InitComponents()
{
    static const std::vector<InitComponent> components = {
        {"CoCreateInstance(MMDeviceEnumerator)", "device enumerator", "device enumerator",
         "{BCDE0395-E52F-467C-8E3D-C4579291692E}", "the library lists the audio endpoints with it"},
        {"CoCreateInstance(PolicyConfig)", "policy configuration", "policy-configuration component",
         "{294935CE-F637-4E7C-A41B-AB255460B862}",
         "the library reads and sets device formats and default devices with it; KovraInit refuses without it"},
    };
    return components;
}

// The second text is what DecodeInitLogLine searches for in the log, so it has to follow the
// library's wording. An empty call marks a step that has no HRESULT to decode.
const std::vector<InitStep>& InitSteps()
{
    static const std::vector<InitStep> steps = {
        {"system notification object", "creating the system notification object failed", ""},
        {"device enumerator", "CoCreateInstance(MMDeviceEnumerator) failed", "CoCreateInstance(MMDeviceEnumerator)"},
        {"policy configuration", "CoCreateInstance(PolicyConfig) failed", "CoCreateInstance(PolicyConfig)"},
    };
    return steps;
}

// Sets `found` and `hasHr` whatever the code is, so the caller decides whether the call failed. A
// call that matches no step or component leaves those fields at their defaults.
FailureWords DecodeFailedCall(const std::string& call, uint32_t hr)
{
    FailureWords f;
    f.found = true;
    f.call = call;
    f.hr = hr;
    f.hasHr = true;
    for (const InitStep& s : InitSteps())
        if (call == s.call) f.step = s.step;
    const InitComponent* component = ComponentOf(call);
    if (component) f.component = component->component;
    const HresultWords words = DescribeHresult(hr);
    // The readable phrase when the component is known, otherwise the call itself.
    const std::string what = component ? std::string("the ") + component->phrase : call;
    // An unregistered class is worded as a missing component: "class not registered: the
    // policy-configuration component is missing", then the code in brackets. Other codes name the
    // call, as in "CoCreateInstance(PolicyConfig) failed: access denied", followed by the code
    // and, if known, its name.
    if (hr == 0x80040154)
        f.message = std::string(words.meaning) + ": " + what + " is missing";
    else
        f.message = call + " failed: " + words.meaning + " (" + Hex(hr) + (*words.name ? std::string(" ") + words.name : "") + ")";
    if (hr == 0x80040154) f.message += " (" + Hex(hr) + ")";
    for (const auto& h : kHints)
        if (h.code == hr) {
            // snprintf cuts a hint that would not fit and still terminates it, so a long call text
            // cannot overrun the buffer.
            char text[512];
            std::snprintf(text, sizeof text, h.hint, component ? component->phrase : call.c_str());
            f.hint = text;
        }
    // Codes without a row in the hint table get this general advice, so the hint is not left
    // empty.
    if (f.hint.empty()) f.hint = "the library's log (--log FILE) and kovractl doctor tell more";
    return f;
}

// The first step whose text occurs in the line decides. A line that matches none returns a result
// with `found` false.
FailureWords DecodeInitLogLine(const std::string& line)
{
    for (const InitStep& s : InitSteps()) {
        if (line.find(s.logText) == std::string::npos) continue;
        const size_t at = line.find("hr=");
        // Both a call and a code are needed to decode further. The notification object has no
        // call, and a line may lack "hr="; either case goes on to the general message below.
        if (*s.call && at != std::string::npos) {
            // The 3 skips "hr=". Base 16 accepts the digits with or without 0x and stops at the
            // first character that is no hex digit, so text after the code does no harm.
            FailureWords f = DecodeFailedCall(s.call, uint32_t(std::strtoul(line.c_str() + at + 3, nullptr, 16)));
            f.step = s.step;
            return f;
        }
        FailureWords f;
        f.found = true;
        f.step = s.step;
        f.message = std::string("the library could not create its ") + s.step;
        f.hint = "close other programs (memory is short) and try again";
        return f;
    }
    return {};
}

// A later match replaces an earlier one, so a log with several failures reports the last. An empty
// log gives `found` false.
FailureWords DecodeInitLog(const std::vector<std::string>& lines)
{
    FailureWords found;
    for (const std::string& line : lines) {
        FailureWords f = DecodeInitLogLine(line);
        if (f.found) found = f;
    }
    return found;
}

// Every key is present whatever is known: missing text stays as it is in the struct, and a missing
// code is null.
Json FailureJson(const FailureWords& f)
{
    Json j = {{"step", f.step}, {"call", f.call}, {"component", f.component}};
    j["hresult"] = f.hasHr ? Json(Hex(f.hr)) : Json(nullptr);
    const HresultWords words = DescribeHresult(f.hr);
    // Null both when there was no code and when the code has no known name.
    j["hresultName"] = f.hasHr && *words.name ? Json(words.name) : Json(nullptr);
    j["message"] = f.message;
    j["hint"] = f.hint;
    return j;
}

#ifdef _WIN32
// Both parameters are unused here, since the real components can be asked directly.
Json DiagnoseInitComponents(bool, const std::vector<std::string>&)
{
    Json checks = Json::array();
    std::string summary;
    // The result is kept because only a successful call, S_FALSE included, must be balanced by
    // CoUninitialize. If the thread already runs COM in another mode this call fails, but COM is
    // still usable for the checks.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (const InitComponent& c : InitComponents()) {
        CLSID id{};
        platform::ParseGuidText(c.classId, &id);
        IUnknown* object = nullptr;
        // Asks for IUnknown only, so the check shows whether the class can be created, not whether
        // it offers a particular interface. The object is released at once.
        const HRESULT hr = CoCreateInstance(id, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (object) object->Release();
        // Also built when creation succeeded; its hint is read only in the failure branch below.
        const FailureWords f = DecodeFailedCall(c.call, uint32_t(hr));
        checks.push_back({{"component", c.component}, {"classId", c.classId}, {"hresult", Hex(uint32_t(hr))},
                          {"meaning", DescribeHresult(uint32_t(hr)).meaning}, {"need", c.need}, {"ok", SUCCEEDED(hr)}});
        // Each component gets a row in the checks, but only the first failure is put into the
        // summary.
        if (FAILED(hr) && summary.empty())
            summary = "The system has no " + std::string(c.component) + " class (" + c.classId + ", CoCreateInstance answered " +
                      Hex(uint32_t(hr)) + ": " + DescribeHresult(uint32_t(hr)).meaning + "); " + c.need + "; " + f.hint +
                      ".";
    }
    if (SUCCEEDED(com)) CoUninitialize();
    if (summary.empty())
        summary = "Every system component the library asks for at initialisation answers; KovraInit refused for "
                  "another reason (a failed COM initialisation or device enumerator registration).";
    return {{"summary", summary}, {"checks", checks}};
}
#else
// Creates nothing: what is known comes from the log lines alone. The checks hold one row when the
// log names a component's call, and stay empty for the notification object or a log without a
// known failure.
Json DiagnoseInitComponents(bool simulated, const std::vector<std::string>& logLines)
{
    // The simulated machine fails where its description says a component is missing; the
    // log names the step.
    const FailureWords f = DecodeInitLog(logLines);
    Json checks = Json::array();
    // Only the component the log names as failed is known; the others were not asked for.
    for (const InitComponent& c : InitComponents())
        if (f.found && f.call == c.call)
            checks.push_back({{"component", c.component}, {"classId", c.classId}, {"hresult", Hex(f.hr)},
                              {"meaning", DescribeHresult(f.hr).meaning}, {"need", c.need}, {"ok", false}});
    // The log's message and hint come first. Without them, a simulated machine gets the likely
    // causes in its description, and otherwise only the refusal can be stated.
    std::string summary;
    if (f.found)
        summary = f.message + "; " + f.hint + ".";
    else
        summary = simulated ? "The simulated machine could not be started: its description (KOVRA_MACHINE, "
                              "or --machine FILE) did not load, or describes a missing component; the library wrote "
                              "why on standard error or in its log."
                            : "KovraInit refused.";
    return {{"summary", summary}, {"checks", checks}};
}
#endif

}  // namespace kovra::host
