// kovractl doctor: a check-up of the library on this machine, step by step: each step of
// KovraInit (read from the library's log) and of the device lists, each with its result in
// words and what to do, and the endpoints of the machine, also those the library does not
// keep and all of them when KovraInit fails.
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "host/diagnosis.h"
#include "support_commands.h"
#ifdef _WIN32
#include "capture/machine_capture.h"
#include "platform/api.h"
#endif

namespace kovractl {
namespace {

// One check of the check-up: its JSON and a line for people.
Json Check(const std::string& step, const std::string& result, const std::string& words, const std::string& hint)
{
    // The "; try: " part appears only with a hint, so passed steps end after their words.
    Out().Line("%-28s %-12s %s%s%s", step.c_str(), result.c_str(), words.c_str(), hint.empty() ? "" : "; try: ",
               hint.c_str());
    return {{"step", step}, {"result", result}, {"words", words}, {"hint", hint}};
}

// A call of the library's lists, its code in words.
Json ListCheck(const std::string& step, const char* call, uint32_t code)
{
    Out().Call(call, code, "", true);  // a check-up's failure is an answer
    // A code may have no meaning or no hint of its own: the code's name then stands in for the
    // meaning, and the hint stays empty. On success the hint is dropped even when there is one.
    const CodeWords words = DescribeCode(call, code);
    Json check = Check(step, code == KOVRA_OK ? "ok" : "failed", words.meaning ? words.meaning : CodeName(call, code),
                       code == KOVRA_OK || !words.hint ? "" : words.hint);
    check["code"] = code;
    check["codeName"] = CodeName(call, code);
    return check;
}

}  // namespace

// Takes the endpoints from one of two sources. A library with all three KovraSim functions answers
// for its simulated machine and the function returns there, so simulated and real endpoints are
// not mixed. Otherwise Windows is read through the capture, and on other platforms the list stays
// empty.
std::vector<MachineEndpoint> MachineEndpoints(KovraLibrary& kovra)
{
    std::vector<MachineEndpoint> endpoints;
    if (kovra.KovraSimEndpointCount && kovra.KovraSimEndpointId && kovra.KovraSimEndpointInfo) {
        for (uint32_t i = 0; i < kovra.KovraSimEndpointCount(); ++i) {
            char id[512] = {}, name[1024] = {};
            uint32_t flow = 0, state = 0;
            // Both calls must return 0; an endpoint that fails either one is left out, and the
            // loop goes on with the next index.
            if (kovra.KovraSimEndpointId(i, id, sizeof id) != 0 ||
                kovra.KovraSimEndpointInfo(i, &flow, &state, name, sizeof name) != 0)
                continue;
            endpoints.push_back({flow, state, id, name});
        }
        return endpoints;
    }
#ifdef _WIN32
    // The real machine, as the capture reads it: the endpoints need no KovraInit.
    kovra::capture::CaptureOptions options;
    // Each successful CoInitializeEx, also one that finds COM already initialized on this thread,
    // needs its own CoUninitialize. A failed one, such as for a thread already in another
    // apartment mode, must not be paired, hence the flag.
    const bool com = SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    const nlohmann::json machine = kovra::capture::CaptureMachine(options);
    if (com) platform::CoUninitialize();
    // The index is the state's number: 1 active, 2 disabled, 4 not present, 8 unplugged, as in the
    // Windows DEVICE_STATE values. The empty strings fill the numbers between, and the loop below
    // skips them so that an endpoint without a state word matches none of them.
    static const char* const kStates[] = {"", "active", "disabled", "", "not present", "", "", "", "unplugged"};
    for (const auto& e : machine.value("endpoints", nlohmann::json::array())) {
        MachineEndpoint m;
        // Flow 1 is capture; any other word, or none, counts as 0, render.
        m.flow = e.value("flow", "") == "capture" ? 1 : 0;
        const std::string state = e.value("state", "");
        for (uint32_t s = 0; s < std::size(kStates); ++s)
            if (*kStates[s] && state == kStates[s]) m.state = s;
        m.endpointId = e.value("id", "");
        m.friendlyName = e.value("friendlyName", "");
        endpoints.push_back(m);
    }
#endif
    return endpoints;
}

// The same reason goes into each JSON row, since without a started library no endpoint has a
// reason of its own. The rows are both set in the output and returned, so that CheckUp can put
// them in its report.
Json ListEndpointsWithoutLibrary(KovraLibrary& kovra, const std::string& why)
{
    Json others = Json::array();
    Out().Line("-- endpoints of the machine (the library keeps none: %s)", why.c_str());
    for (const MachineEndpoint& e : MachineEndpoints(kovra)) {
        others.push_back({{"flow", FlowName(e.flow)}, {"endpointId", e.endpointId}, {"friendlyName", e.friendlyName},
                          {"state", e.state}, {"stateName", DeviceStateName(e.state)}, {"why", why}});
        Out().Line("%-8s %-10s %-60s %s", FlowName(e.flow), DeviceStateName(e.state), e.endpointId.c_str(),
                   e.friendlyName.c_str());
    }
    if (others.empty()) Out().Line("(none)");
    Out().Set("otherEndpoints", others);
    return others;
}

// Calls KovraInit and KovraUnInit directly instead of going through StartLibrary, because it needs
// the log around that one call and must carry on after a failure. The report has the same
// top-level keys whether KovraInit succeeds or not, so readers can rely on them.
Json CheckUp(KovraLibrary& kovra)
{
    Json report = Json::object();
    report["library"] = {{"path", kovra.path}, {"version", LibraryVersion(kovra)}, {"simulated", kovra.simulated}};
    Out().Line("library %s (%s)", kovra.path.c_str(), LibraryVersion(kovra).c_str());

    // KovraInit with the log on, so that the failing step can be read from it.
    const std::string& userLog = CurrentSession().logPath;
    const std::filesystem::path temp = TemporaryLogPath("doctor");
    // A log the user asked for is used as it is; a temporary one is made only when there is none.
    const std::string logPath = userLog.empty() ? PathText(temp) : userLog;
    kovra.EnableLogFile(1, KovraText(logPath).c_str());
    const uint32_t init = Out().Call("KovraInit", kovra.KovraInit(), "", true);
    kovra.EnableLogFile(0, nullptr);  // closes the log: its lines can be read
    const std::vector<std::string> lines = LogLines(logPath);
    std::error_code error;
    // Removes the temporary log alone, never the user's. The error_code form does not throw, so a
    // file that cannot be deleted does not end the check-up.
    if (userLog.empty()) std::filesystem::remove(temp, error);
    // The log was closed to be read; the user's one is opened again so that the calls for the
    // device lists can be logged too.
    if (!userLog.empty()) kovra.EnableLogFile(1, KovraText(userLog).c_str());
    const kovra::host::FailureWords failure = init == KOVRA_OK ? kovra::host::FailureWords{} : kovra::host::DecodeInitLog(lines);

    Out().Line("-- KovraInit, step by step");
    Json steps = Json::array();
    // Turns false at the failed step. With steps A, B and C and a failure named at B, the rows are
    // A ok, B failed, C not reached.
    bool reached = true;
    for (const kovra::host::InitStep& s : kovra::host::InitSteps()) {
        if (!reached) {
            steps.push_back(Check(s.step, "not reached", "KovraInit stopped at an earlier step", ""));
        } else if (failure.found && failure.step == s.step) {
            Json check = Check(s.step, "failed", failure.message, failure.hint);
            check["failure"] = kovra::host::FailureJson(failure);
            steps.push_back(check);
            reached = false;
        } else if (init != KOVRA_OK && !failure.found && &s == &kovra::host::InitSteps().back()) {
            // When the log names no step, the last row carries the doubt. The test for the last
            // row compares addresses, so InitSteps must return the same container on each call.
            steps.push_back(Check(s.step, "unknown", "KovraInit failed and its log names no step", "kovractl --log FILE doctor keeps the log"));
        } else {
            steps.push_back(Check(s.step, "ok", "created", ""));
        }
    }
    Json initJson = {{"result", ResultJson("KovraInit", init)}, {"steps", steps}};
    if (init != KOVRA_OK) {
        // Null tells a reader of the JSON that KovraInit failed without a step being found in the
        // log.
        initJson["failure"] = failure.found ? kovra::host::FailureJson(failure) : Json(nullptr);
        initJson["components"] = kovra::host::DiagnoseInitComponents(kovra.simulated, lines);
    }
    report["init"] = initJson;

    Out().Line("-- the device lists");
    Json lists = Json::array();
    if (init == KOVRA_OK) {
        lists.push_back(ListCheck("CreateDeviceList", "CreateDeviceList", kovra.CreateDeviceList()));
        // Flow 0 is render and 1 is capture. The count starts at 0, so a call that fails without
        // writing it shows no devices.
        for (uint32_t flow = 0; flow < 2; ++flow) {
            uint32_t count = 0;
            Json check = ListCheck(std::string("GetDeviceCount ") + FlowName(flow), "GetDeviceCount",
                                   kovra.GetDeviceCount(flow, &count));
            check["count"] = count;
            Out().Line("%-28s %u device(s)", "", count);
            lists.push_back(check);
        }
        Json devices = Json::array();
        // Collects the ids of the kept endpoints, for ListOtherEndpoints after the loop.
        std::vector<std::string> ids;
        for (const kovra::host::ListedDevice& d : kovra::host::ReadLists(kovra, false)) {
            devices.push_back({{"flow", FlowName(d.flow)}, {"id", d.id}, {"name", kovra::host::DeviceWord(d.flow, d.id)},
                               {"endpointId", d.endpointId}, {"friendlyName", d.friendlyName},
                               {"type", d.type}, {"typeName", DeviceTypeName(d.type)},
                               {"state", d.state}, {"stateName", DeviceStateName(d.state)}});
            ids.push_back(d.endpointId);
            Out().Line("%-12s %-10s %-60s %s", kovra::host::DeviceWord(d.flow, d.id).c_str(), DeviceStateName(d.state),
                       d.endpointId.c_str(), d.friendlyName.c_str());
        }
        Out().Set("devices", devices);
        report["devices"] = devices;
        report["otherEndpoints"] = ListOtherEndpoints(kovra, ids);
    } else {
        // No list call is made after a failed KovraInit; the row says so, and devices is set to an
        // empty array so that the key is present all the same.
        lists.push_back(Check("CreateDeviceList", "not reached", "KovraInit failed", ""));
        Out().Set("devices", Json::array());
        report["devices"] = Json::array();
        report["otherEndpoints"] = ListEndpointsWithoutLibrary(kovra, "KovraInit failed" + (failure.found ? ": " + failure.message : std::string()));
    }
    report["lists"] = lists;
    // Reached on both paths, after the last call that reads the lists.
    kovra.KovraUnInit();

    const std::string summary = init == KOVRA_OK ? std::string("the library starts and lists the devices")
                                : failure.found  ? "KovraInit fails: " + failure.message + "; try: " + failure.hint
                                                 : std::string("KovraInit fails; its log names no step");
    report["summary"] = summary;
    Out().Line("-- %s", summary.c_str());
    return report;
}

int RunDoctor(KovraLibrary& kovra, const Options& options)
{
    if (!options.arguments.empty())
        return Out().Usage("doctor takes no \"" + options.arguments[0] + "\"", "kovractl doctor, or kovractl --json doctor");
    // CheckUp runs its own KovraInit and ends with KovraUnInit, which would cut across a library
    // that the script's other verbs are using.
    if (CurrentSession().started)
        return Out().Usage("doctor starts the library itself, and this script has started it", "run kovractl doctor on its own");
    const Json report = CheckUp(kovra);
    // Copies the report's keys to the top level of the verb's output. A list that was already set
    // while checking is set again here with the same value.
    for (const auto& [key, value] : report.items()) Out().Set(key, value);
    // A check-up that finds KovraInit refused says so in its status too.
    if (report["init"]["result"]["ok"] != true)
        return Out().Error(report["summary"].get<std::string>(), "the steps above say which failed and what to do");
    return Out().Status();
}

}  // namespace kovractl
