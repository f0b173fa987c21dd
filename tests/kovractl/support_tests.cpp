// The support loop as a support engineer runs it: the doctor's check-up, a host's trace
// replayed on its machine's capture, and the bundle that carries both.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "kovractl_run.h"

using nlohmann::json;
using namespace kovractl_test;

#ifndef _WIN32
namespace support_tests {

std::filesystem::path Scratch(const std::string& name) { return ScratchDirectory() / name; }

std::string Beside(const std::string& program)
{
    return (std::filesystem::path(KovractlProgram()).parent_path() / program).string();
}

// kovractl with the environment's additions first ("KOVRA_TRACE=...").
Outcome RunWith(const std::vector<std::string>& environment, const std::vector<std::string>& args, const std::string& input = "")
{
    std::vector<std::string> command = environment;
    command.push_back(KovractlProgram());
    command.insert(command.end(), args.begin(), args.end());
    return kovractl_test::Kovractl("/usr/bin/env", command, input);
}

// The default machine with the policy-configuration class missing, as on Wine.
std::filesystem::path MachineWithout(const std::string& cls, const std::string& name)
{
    json machine = json::parse(ReadFile(std::string(KOVRA_MACHINES_DIR) + "/default.json"));
    machine["failures"] = json::array({{{"call", "CoCreateInstance"}, {"class", cls}}});
    const std::filesystem::path path = Scratch(name);
    WriteFile(path, machine.dump(1));
    return path;
}

std::filesystem::path Capture(const std::vector<std::string>& global, const std::string& name)
{
    const std::filesystem::path path = Scratch(name);
    std::vector<std::string> args = global;
    args.insert(args.end(), {"capture", "--out", path.string()});
    const Outcome run = RunWith({}, args);
    EXPECT_EQ(run.status, 0) << run.err;
    return path;
}

// The capture with every level of its first two endpoints moved: one setting changed.
std::filesystem::path WithLevelsChanged(const std::filesystem::path& capture, const std::string& name)
{
    json machine = json::parse(ReadFile(capture));
    for (int i = 0; i < 2; ++i)
        for (auto& level : machine["endpoints"][i]["volume"]["levelsDb"]) level = -33.0;
    const std::filesystem::path path = Scratch(name);
    WriteFile(path, machine.dump(1));
    return path;
}

json Replay(const std::string& trace, const std::filesystem::path& machine, int status)
{
    std::vector<std::string> args = {"--json", "replay", trace};
    if (!machine.empty()) args.insert(args.end(), {"--machine", machine.string()});
    const Outcome run = RunWith({}, args);
    EXPECT_EQ(run.status, status) << run.out << run.err;
    return kovractl_test::Document(run);
}

}  // namespace support_tests
using namespace support_tests;

TEST(Doctor, NamesEachStepOfKovraInitAndTheMissingComponent)
{
    const Outcome fine = RunWith({}, {"--json", "doctor"});
    EXPECT_EQ(fine.status, 0) << fine.err;
    const json ok = kovractl_test::Document(fine);
    for (const json& step : ok["init"]["steps"]) EXPECT_EQ(step["result"], "ok") << step;
    EXPECT_FALSE(ok["devices"].empty());
    EXPECT_EQ(ok["lists"][0]["result"], "ok");

    const std::filesystem::path machine = MachineWithout("policy_config", "no-policy.json");
    const Outcome refused = RunWith({}, {"--machine", machine.string(), "--json", "doctor"});
    EXPECT_EQ(refused.status, 1);
    const json doc = kovractl_test::Document(refused);
    std::vector<std::string> results;
    for (const json& step : doc["init"]["steps"]) results.push_back(step["result"]);
    EXPECT_EQ(results, (std::vector<std::string>{"ok", "ok", "failed"}));
    const json& failure = doc["init"]["failure"];
    EXPECT_EQ(failure["call"], "CoCreateInstance(PolicyConfig)");
    EXPECT_EQ(failure["hresult"], "0x80040154");
    EXPECT_NE(failure["message"].get<std::string>().find("class not registered: the policy-configuration component is missing"),
              std::string::npos)
        << failure;
    EXPECT_FALSE(failure["hint"].get<std::string>().empty());
    EXPECT_EQ(doc["lists"][0]["result"], "not reached");
    // Every endpoint of the machine is still shown.
    const json file = json::parse(ReadFile(machine));
    EXPECT_EQ(doc["otherEndpoints"].size(), file["endpoints"].size());
}

TEST(Doctor, TheRefusalOfDevicesSaysWhatIsMissingAndDevicesAllListsTheEndpoints)
{
    const std::filesystem::path machine = MachineWithout("policy_config", "no-policy-devices.json");
    const Outcome run = RunWith({}, {"--machine", machine.string(), "--json", "devices", "--all"});
    EXPECT_EQ(run.status, 1);
    const json doc = kovractl_test::Document(run);
    EXPECT_NE(doc["error"]["message"].get<std::string>().find("class not registered: the policy-configuration component is missing"),
              std::string::npos)
        << doc;
    const json file = json::parse(ReadFile(machine));
    ASSERT_EQ(doc["otherEndpoints"].size(), file["endpoints"].size());
    std::set<std::string> ids;
    for (const json& e : doc["otherEndpoints"]) ids.insert(e["endpointId"]);
    for (const json& e : file["endpoints"]) EXPECT_EQ(ids.count(e["id"]), 1u) << e["id"];
}

// A trace of the example host and one of a script, each replayed on the capture of the
// machine it ran on: no difference; on the capture with one setting changed: that one.
TEST(Replay, FindsNoDifferenceOnTheCaptureAndTheChangedSetting)
{
    const std::filesystem::path capture = Capture({}, "default-capture.json");
    const std::filesystem::path changed = WithLevelsChanged(capture, "default-changed.json");

    const std::string hostTrace = Scratch("host.jsonl").string();
    std::filesystem::remove(hostTrace);
    const Outcome host = kovractl_test::Kovractl("/usr/bin/env", {"KOVRA_TRACE=" + hostTrace, Beside("kovra_example_host")});
    ASSERT_EQ(host.status, 0) << host.out << host.err;

    const std::string scriptTrace = Scratch("script.jsonl").string();
    std::filesystem::remove(scriptTrace);
    const Outcome script = RunWith({"KOVRA_TRACE=" + scriptTrace}, {"script", "-"},
                               "get render:1 VolumeControl\nvolume render:0 -10\nmute render:0 on\ninfo capture:0\n");
    ASSERT_EQ(script.status, 0) << script.err;

    for (const std::string& trace : {hostTrace, scriptTrace}) {
        const json same = Replay(trace, capture, 0);
        EXPECT_GT(same["calls"].get<int>(), 10) << trace;
        EXPECT_TRUE(same["differences"].empty()) << same["differences"];

        const json other = Replay(trace, changed, 1);
        bool level = false;
        for (const json& d : other["differences"])
            if (d["call"].get<std::string>().find("VolumeControl get") != std::string::npos && d["field"] == "output") {
                level = true;
                EXPECT_NE(d["recorded"], d["replayed"]);
                EXPECT_EQ(d["replayed"]["text"], "-33.000000") << d;
            }
        EXPECT_TRUE(level) << trace << ": " << other["differences"];
    }
}

// Where KovraInit is refused, the same refusal at the same step is no difference; a refusal
// at another step is one.
TEST(Replay, ComparesARefusalByItsStep)
{
    const std::filesystem::path machine = MachineWithout("policy_config", "no-policy-replay.json");
    const std::filesystem::path capture = Capture({"--machine", machine.string()}, "no-policy-capture.json");
    EXPECT_NE(ReadFile(capture).find("\"failures\""), std::string::npos);

    const std::string trace = Scratch("refused.jsonl").string();
    std::filesystem::remove(trace);
    const Outcome host = kovractl_test::Kovractl("/usr/bin/env", {"KOVRA_TRACE=" + trace, "KOVRA_MACHINE=" + machine.string(),
                                                   Beside("kovra_example_host")});
    ASSERT_EQ(host.status, 1) << host.out;
    ASSERT_NE(ReadFile(trace).find("CoCreateInstance(PolicyConfig)"), std::string::npos);

    const json same = Replay(trace, capture, 0);
    EXPECT_TRUE(same["differences"].empty()) << same["differences"];

    const json elsewhere = Replay(trace, MachineWithout("mm_device_enumerator", "no-enumerator.json"), 1);
    ASSERT_EQ(elsewhere["differences"].size(), 1u) << elsewhere["differences"];
    EXPECT_EQ(elsewhere["differences"][0]["field"], "failedCall");
    EXPECT_EQ(elsewhere["differences"][0]["recorded"]["call"], "CoCreateInstance(PolicyConfig)");
    EXPECT_EQ(elsewhere["differences"][0]["replayed"]["call"], "CoCreateInstance(MMDeviceEnumerator)");

    // Replaying on a machine that starts is the refusal's difference in the code.
    const json starts = Replay(trace, Capture({}, "starting-capture.json"), 1);
    EXPECT_EQ(starts["differences"][0]["field"], "code");
}

// The bundle: redacted, with the trace and the log redacted alike, and replayable as it is.
TEST(Bundle, HoldsTheRedactedCaptureTraceLogAndCheckUpAndReplaysWithoutDifference)
{
    // The trace under a user's folder: the user's name is not in the bundle.
    const std::filesystem::path home = Scratch("home") / "jorgm";
    std::filesystem::create_directories(home);
    const std::string trace = (home / "bundle.jsonl").string();
    std::filesystem::remove(trace);
    const Outcome script = RunWith({"KOVRA_TRACE=" + trace}, {"script", "-"}, "get render:1 GetExtraInfo\nvolume render:0 -12\n");
    ASSERT_EQ(script.status, 0) << script.err;
    const std::filesystem::path bundlePath = Scratch("bundle.json");
    const std::filesystem::path log = Scratch("bundle.log");
    const Outcome made = RunWith({"KOVRA_TRACE=" + trace}, {"--log", log.string(), "--json", "bundle", "--out", bundlePath.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string text = ReadFile(bundlePath);
    const json bundle = json::parse(text);
    EXPECT_EQ(bundle["format"], "kovra-bundle");
    EXPECT_EQ(bundle["formatVersion"], 1);
    for (const char* key : {"tool", "library", "os", "doctor", "machine"}) EXPECT_TRUE(bundle.contains(key)) << key;
    EXPECT_FALSE(bundle["trace"]["records"].empty());
    EXPECT_FALSE(bundle["log"]["lines"].empty());
    EXPECT_EQ(bundle["doctor"]["summary"], "the library starts and lists the devices");

    // None of the machine's endpoint GUIDs is left anywhere: capture, trace, log, check-up.
    const json original = json::parse(ReadFile(std::string(KOVRA_MACHINES_DIR) + "/default.json"));
    for (const json& e : original["endpoints"]) {
        const std::string id = e["id"];
        const std::string guid = id.substr(id.rfind('{') + 1, 36);
        EXPECT_EQ(text.find(guid), std::string::npos) << guid;
    }
    EXPECT_EQ(text.find("jorgm"), std::string::npos);
    EXPECT_NE(bundle["trace"]["file"].get<std::string>().find("/home/"), std::string::npos) << bundle["trace"]["file"];
    // The trace's GetExtraInfo answer names the endpoint by its placeholder, as the capture does.
    const json replayed = Replay(bundlePath.string(), {}, 0);
    EXPECT_TRUE(replayed["differences"].empty()) << replayed["differences"];
    EXPECT_GT(replayed["calls"].get<int>(), 10);
}
#else
namespace support_tests_windows {

// A path as UTF-8 text, as kovractl_test::Kovractl takes it.
std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// kovractl.exe and kovra.dll copied into a folder whose name is not ASCII ("Jörg Müller").
std::filesystem::path NonAsciiFolder()
{
    const std::filesystem::path folder = ScratchDirectory() / L"J\u00f6rg M\u00fcller";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path built = std::filesystem::path(KovractlProgram()).parent_path();
    for (const char* file : {"kovractl.exe", "kovra.dll"}) std::filesystem::copy_file(built / file, folder / file);
    return folder;
}

}  // namespace support_tests_windows
using namespace support_tests_windows;

// The tool in a folder of any name: its path and the library's come out as UTF-8, in the
// JSON and in the text; the doctor and the bundle run there on Wine's machine, where
// KovraInit is refused for want of the policy-configuration component.
TEST(SupportWindows, RunsFromAFolderWithANonAsciiName)
{
    const std::filesystem::path folder = NonAsciiFolder();
    const std::string program = Utf8(folder / "kovractl.exe");
    const std::string name = "J\xc3\xb6rg M\xc3\xbcller";

    Outcome run = kovractl_test::Kovractl(program, {"--json", "--version"}, "", folder);
    EXPECT_EQ(run.status, 0) << run.err;
    const json version = json::parse(run.out, nullptr, false);
    ASSERT_FALSE(version.is_discarded()) << run.out;
    EXPECT_NE(version["library"].get<std::string>().find(name), std::string::npos) << run.out;
    run = kovractl_test::Kovractl(program, {"--version"}, "", folder);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(name), std::string::npos) << run.out;

    // Wine's endpoints as the capture reads them: the doctor and devices --all list each.
    run = kovractl_test::Kovractl(program, {"capture"}, "", folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t endpoints = json::parse(run.out)["endpoints"].size();

    run = kovractl_test::Kovractl(program, {"--json", "doctor"}, "", folder);
    EXPECT_EQ(run.status, 1) << run.err;
    const json doctor = json::parse(run.out);
    EXPECT_EQ(doctor["init"]["failure"]["call"], "CoCreateInstance(PolicyConfig)");
    EXPECT_NE(doctor["init"]["failure"]["message"].get<std::string>().find(
                  "class not registered: the policy-configuration component is missing"),
              std::string::npos)
        << doctor["init"];
    EXPECT_EQ(doctor["otherEndpoints"].size(), endpoints) << run.out;  // though KovraInit failed

    run = kovractl_test::Kovractl(program, {"--json", "devices", "--all"}, "", folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(json::parse(run.out)["otherEndpoints"].size(), endpoints) << run.out;

    const std::filesystem::path bundle = folder / "bundle.json";
    run = kovractl_test::Kovractl(program, {"bundle", "--out", Utf8(bundle)}, "", folder);
    EXPECT_EQ(run.status, 0) << run.err;
    const json file = json::parse(ReadFile(bundle));
    EXPECT_EQ(file["format"], "kovra-bundle");
    EXPECT_EQ(file["os"]["system"], "Windows");
    EXPECT_FALSE(file["machine"]["failures"].empty());
    EXPECT_EQ(file["doctor"]["init"]["failure"]["hresult"], "0x80040154");
    std::filesystem::remove_all(folder);
}

// The loop of a field engineer under Wine: the example host traced where KovraInit is
// refused, the bundle from a folder with a non-ASCII name, and its trace replayed on its
// capture by the simulated library: the same refusal at the same step, no difference.
TEST(SupportWindows, ATraceOfARefusedInitReplaysOnTheBundlesCaptureWithoutDifference)
{
    const std::filesystem::path folder = NonAsciiFolder();
    const std::filesystem::path built = std::filesystem::path(KovractlProgram()).parent_path();
    std::filesystem::copy_file(built / "kovra_example_host.exe", folder / "kovra_example_host.exe");
    const std::filesystem::path trace = folder / "trace.jsonl";
    SetEnvironmentVariableW(L"KOVRA_TRACE", trace.wstring().c_str());
    Outcome run = kovractl_test::Kovractl(Utf8(folder / "kovra_example_host.exe"), {}, "", folder);
    EXPECT_EQ(run.status, 1) << run.out;
    const std::filesystem::path bundle = folder / "bundle.json";
    run = kovractl_test::Kovractl(Utf8(folder / "kovractl.exe"), {"bundle", "--out", Utf8(bundle)}, "", folder);
    SetEnvironmentVariableW(L"KOVRA_TRACE", nullptr);
    ASSERT_EQ(run.status, 0) << run.err;
    const json file = json::parse(ReadFile(bundle));
    ASSERT_TRUE(file["trace"].is_object()) << run.out;
    EXPECT_NE(file["trace"].dump().find("CoCreateInstance(PolicyConfig)"), std::string::npos);

    std::string simulated = KOVRA_SIMULATED_DLL;  // the build's path; Wine maps / to drive Z:
    if (!simulated.empty() && simulated[0] == '/') simulated = "Z:" + simulated;
    std::replace(simulated.begin(), simulated.end(), '/', '\\');
    run = kovractl_test::Kovractl(KovractlProgram(), {"--lib", simulated, "--json", "replay", Utf8(bundle)});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const json replay = json::parse(run.out);
    EXPECT_EQ(replay["calls"], 3) << run.out;  // RegisterCallbackFunction, KovraInit, KovraUnInit
    EXPECT_TRUE(replay["differences"].empty()) << run.out;
    std::filesystem::remove_all(folder);
}
#endif
