// kovractl replay TRACE|BUNDLE [--machine FILE]: a trace of a host's calls (KOVRA_TRACE)
// issued again on a simulated machine, every call that answers differently reported with
// both values. A bundle (kovractl bundle) brings its trace and the capture to replay it on.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "commands.h"
#include "host/diagnosis.h"
#include "host/replay.h"
#include "support_commands.h"

namespace kovractl {
namespace {

bool ReadWhole(const std::string& path, std::string* text)
{
    std::ifstream stream(FilePath(path), std::ios::binary);
    if (!stream) return false;
    std::ostringstream all;
    all << stream.rdbuf();
    *text = all.str();
    return !stream.bad();
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

int RunReplay(KovraLibrary& kovra, const Options& options)
{
    const char* example = "replay panel.jsonl --machine customer.json, or replay bundle.json";
    std::string tracePath, machinePath;
    for (size_t i = 0; i < options.arguments.size(); ++i) {
        const std::string& arg = options.arguments[i];
        if (arg == "--machine" && i + 1 < options.arguments.size())
            machinePath = options.arguments[++i];
        else if (arg == "--machine")
            return Out().Usage("--machine needs a FILE", example);
        else if (tracePath.empty() && arg.rfind("--", 0) != 0)
            tracePath = arg;
        else
            return Out().Usage("replay takes no \"" + arg + "\"", example);
    }
    if (tracePath.empty()) return Out().Usage("replay needs a TRACE (a KOVRA_TRACE file) or a bundle", example);
    if (CurrentSession().started)
        return Out().Usage("replay starts the library itself, and this script has started it", "run kovractl replay on its own");
    std::string text;
    if (!ReadWhole(tracePath, &text)) return Out().Error("cannot read " + tracePath, "check the path");

    // A bundle is one JSON document holding the trace's records and the capture.
    std::vector<std::string> lines;
    std::string machineText;
    const Json bundle = Json::parse(text, nullptr, false);
    if (!bundle.is_discarded() && bundle.is_object() && bundle.value("format", "") == kBundleFormat) {
        if (!bundle.contains("trace") || !bundle["trace"].is_object())
            return Out().Error(tracePath + " holds no trace", "make the bundle with KOVRA_TRACE set for the host's run");
        for (const Json& record : bundle["trace"].value("records", Json::array())) lines.push_back(record.dump());
        if (machinePath.empty() && bundle.contains("machine") && bundle["machine"].is_object())
            machineText = bundle["machine"].dump();
    } else {
        lines = SplitLines(text);
    }
    // The machine to replay on: --machine, the bundle's capture, else the one kovractl runs on.
    std::string machineName = machinePath.empty() ? (machineText.empty() ? CurrentSession().machinePath : tracePath + " (its capture)")
                                                  : machinePath;
    if (!machinePath.empty() || !machineText.empty()) {
        std::filesystem::path temp;
        std::string path = machinePath;
        if (path.empty()) {
            temp = TemporaryLogPath("replay-machine");
            temp.replace_extension(".json");
            std::ofstream out(temp, std::ios::binary);
            out << machineText;
            if (!out) return Out().Error("cannot write the bundle's capture to " + PathText(temp), "free the temporary folder");
            path = PathText(temp);
        }
        char error[2048] = {};
        const uint32_t loaded = kovra.KovraSimLoadMachine ? kovra.KovraSimLoadMachine(path.c_str(), error, sizeof error) : 1;
        std::error_code ignored;
        if (!temp.empty()) std::filesystem::remove(temp, ignored);
        if (loaded != 0) return Out().Error("cannot load the machine " + machineName + ": " + error, "fix the file or name another");
    }
    if (machineName.empty()) machineName = "default.json (built in)";

    // Each KovraInit with the log on, so that a refusal's step can be compared.
    const auto runInit = [&kovra](const std::function<uint32_t()>& init, Json* failedCall) {
        const std::filesystem::path log = TemporaryLogPath("replay");
        if (log.empty()) return init();
        kovra.EnableLogFile(1, KovraText(PathText(log)).c_str());
        const uint32_t code = init();
        kovra.EnableLogFile(0, nullptr);
        const kovra::host::FailureWords step = kovra::host::DecodeInitLog(LogLines(PathText(log)));
        std::error_code ignored;
        std::filesystem::remove(log, ignored);
        if (code != KOVRA_OK && step.found && step.hasHr)
            *failedCall = {{"call", step.call}, {"hr", kovra::host::Hex(step.hr)}};
        return code;
    };
    const kovra::host::ReplayReport report = kovra::host::ReplayTrace(kovra, lines, runInit);
    const Json json = kovra::host::ReplayJson(report);
    for (const auto& [key, value] : json.items()) Out().Set(key, value);
    Out().Set("trace", tracePath);
    Out().Set("machine", machineName);
    if (report.start.is_object()) Out().Set("recordedBy", report.start);
    Out().Line("replayed %zu calls of %s on %s (%zu callbacks recorded, %zu events heard, %zu not issued again)",
               report.calls, tracePath.c_str(), machineName.c_str(), report.callbacks, report.events, report.skipped.size());
    for (const std::string& s : report.skipped) Out().Line("  not issued: %s", s.c_str());
    for (const kovra::host::ReplayDifference& d : report.differences) {
        const std::string where = d.record ? "record " + std::to_string(d.record) + " " : std::string();
        Out().Line("differs: %s%s %s: recorded %s, replayed %s", where.c_str(), d.call.c_str(), d.field.c_str(),
                   d.recorded.dump().c_str(), d.replayed.dump().c_str());
    }
    if (report.differences.empty()) {
        Out().Line("no difference");
        return Out().Status();
    }
    return Out().Error("the replay answers differently in " + std::to_string(report.differences.size()) + " place(s)",
                       "each is listed with the recorded and the replayed value");
}

}  // namespace kovractl
