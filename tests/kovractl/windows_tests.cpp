// kovractl.exe as a support engineer runs it: alone in a folder, beside kovra.dll on a real
// machine (Wine's), with words in any language.
#ifdef _WIN32
#include <gtest/gtest.h>

#include "kovractl_run.h"

using nlohmann::json;
using namespace kovractl_test;

namespace {

Outcome KovractlExe(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory = {})
{
    return kovractl_test::Kovractl(KovractlProgram(), args, "", workingDirectory);
}

}  // namespace

TEST(KovractlWindows, CaptureRunsFromAFolderThatHoldsOnlyItself)
{
    const std::filesystem::path alone = ScratchDirectory() / "alone";
    std::filesystem::remove_all(alone);
    std::filesystem::create_directories(alone);
    const std::filesystem::path program = alone / "kovractl.exe";
    std::filesystem::copy_file(KovractlProgram(), program);
    const std::filesystem::path machine = alone / "machine.json";

    Outcome run = kovractl_test::Kovractl(program.string(), {"capture", "--out", machine.string()}, "", alone);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(json::parse(ReadFile(machine))["endpoints"].is_array());

    // A verb that needs the library says where it goes.
    run = kovractl_test::Kovractl(program.string(), {"devices"}, "", alone);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("try: put kovra.dll beside kovractl.exe"), std::string::npos) << run.err;
    // The verbs that need no library run there too.
    EXPECT_EQ(kovractl_test::Kovractl(program.string(), {"names"}, "", alone).status, 0);
    EXPECT_EQ(kovractl_test::Kovractl(program.string(), {"help", "capture"}, "", alone).status, 0);
    std::filesystem::remove_all(alone);
}

TEST(KovractlWindows, WordsInAnyLanguageComeBackAsUtf8)
{
    const std::string word = "H\xc3\xb6hen\xe6\x89\xac\xe5\xa3\xb0\xe5\x99\xa8";
    Outcome run = KovractlExe({word});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no verb \"" + word + "\""), std::string::npos) << run.err;
    run = KovractlExe({"--json", word});
    EXPECT_EQ(run.status, 2);
    const json doc = json::parse(run.out);
    EXPECT_NE(doc["error"]["message"].get<std::string>().find(word), std::string::npos) << run.out;
}

// Wine has no policy-configuration object, so KovraInit fails there as it would on a broken
// Windows: the message names the step and its HRESULT from the library's own log.
TEST(KovractlWindows, AFailedInitialisationOnARealMachineNamesTheStep)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--json", "devices"}, {"--json", "watch", "--seconds", "1"}}) {
        const Outcome run = KovractlExe(args);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        const json error = json::parse(run.out)["error"];
        EXPECT_EQ(error["call"], "KovraInit");
        EXPECT_EQ(error["codeName"], "KOVRA_INIT_FAILED");
        EXPECT_NE(error["message"].get<std::string>().find("KovraInit failed at: Vantor=>KovraInit:: CoCreateInstance(PolicyConfig) failed, hr=0x80040154"),
                  std::string::npos)
            << error.dump();
    }
    const std::filesystem::path log = ScratchDirectory() / "wine-init.log";
    const Outcome run = KovractlExe({"--log", log.string(), "info", "render:0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("CoCreateInstance(PolicyConfig) failed"), std::string::npos) << run.err;
    EXPECT_FALSE(ReadFile(log).empty());
}

TEST(KovractlWindows, TheVerbsOfTheExportsRunAndThoseOfTheSimulationAreRefused)
{
    Outcome run = KovractlExe({"--json", "asio"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(json::parse(run.out)["drivers"].is_array());
    run = KovractlExe({"--json", "names"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(json::parse(run.out)["commands"].size(), 96u);
    run = KovractlExe({"meter", "render:0", "0.5"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("meter drives the simulated machine; this library runs on a real one"), std::string::npos) << run.err;
    run = KovractlExe({"watch", "--unplug", "render:1"});
    EXPECT_EQ(run.status, 2);
    // kovra.dll has no simulated machine to load: --machine is refused, whatever the verb,
    // never silently left out.
    const std::string machine = WindowsPath(LanguagesMachine());
    for (const char* verb : {"devices", "capture", "names"}) {
        run = KovractlExe({"--machine", machine, verb});
        EXPECT_EQ(run.status, 2) << verb << run.out;
        EXPECT_NE(run.err.find("--machine loads a simulated machine"), std::string::npos) << verb << run.err;
    }
    run = KovractlExe({"--json", "--machine", machine, "devices"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(json::parse(run.out)["error"]["kind"], "usage") << run.out;
    run = KovractlExe({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("library 0."), std::string::npos) << run.out;  // from kovra.dll's version resource
}

// A script, a log and a capture's --out file whose names are in any language: kovractl.exe
// opens them by their wide names.
TEST(KovractlWindows, FilesNamedInAnyLanguageAreReadAndWritten)
{
    const std::string folderName = "Aufnahme-\xc3\xa4\xe6\xb5\x8b\xe8\xaf\x95";  // Aufnahme-ä测试
    const std::filesystem::path folder =
        ScratchDirectory() / std::filesystem::path(std::u8string(folderName.begin(), folderName.end()));
    std::filesystem::create_directories(folder);
    const std::u8string folderText = folder.u8string();
    const std::string utf8Folder(folderText.begin(), folderText.end());
    {
        std::ofstream script(folder / "script.txt", std::ios::binary);
        script << "names GetMaxVol\n";
    }
    Outcome run = KovractlExe({"--json", "script", utf8Folder + "\\script.txt"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Lines(run).at(0)["command"]["name"], "GetMaxVol");

    run = KovractlExe({"capture", "--out", utf8Folder + "\\machine.json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "machine.json"));
    EXPECT_GT(std::filesystem::file_size(folder / "machine.json"), 100u);
    std::filesystem::remove_all(folder);
}

// kovractl.exe over the library built on the simulated system (kovra-sim.dll), on a machine
// whose speaker has a German and Chinese name and whose line output control characters.
TEST(KovractlWindows, NamesInAnyLanguageSurviveEveryVerb)
{
    const std::string machine = WindowsPath(LanguagesMachine());
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--lib", WindowsPath(KOVRA_SIMULATED_DLL), "--machine", machine});
        return KovractlExe(args);
    };
    Outcome out = run({"devices"});
    ASSERT_EQ(out.status, 0) << out.out << out.err;
    EXPECT_NE(out.out.find(kSpeaker + "\n"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("Line Out\\x07\\x1b[31m\n"), std::string::npos) << out.out;
    EXPECT_EQ(out.out.find('\x1b'), std::string::npos);
    json doc = json::parse(run({"--json", "devices"}).out);
    EXPECT_EQ(doc["devices"][0]["friendlyName"], kSpeaker);
    // get of a text answer: the library's UTF-16 (wchar_t here) as UTF-8.
    out = run({"get", "render:0", "GetDeviceFriendlyName"});
    EXPECT_EQ(out.out, kSpeaker + "\nresult 0x00000000 (success)\n") << out.err;
    // A device by the start of its name, typed in any language on the wide command line.
    out = run({"info", "lautsprecher (h\xc3\xb6"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_NE(out.out.find("name:              " + kSpeaker + "\n"), std::string::npos) << out.out;
    doc = json::parse(run({"--json", "volume", kSpeaker, "-10"}).out);
    EXPECT_EQ(doc["device"]["friendlyName"], kSpeaker);
    EXPECT_EQ(doc["level"]["db"], -10.0);
    out = run({"spectrum", kSpeaker, "--once"});
    EXPECT_NE(out.out.find("spectrum of render:0 (" + kSpeaker + ")"), std::string::npos) << out.out;
    out = run({"info", "render:7"});
    EXPECT_EQ(out.status, 2);
    EXPECT_NE(out.err.find(kSpeaker), std::string::npos) << out.err;
    // Any case of the name, folded as natively.
    doc = json::parse(run({"--json", "volume", "LAUTSPRECHER (H\xc3\x96"}).out);
    EXPECT_EQ(doc["device"]["name"], "render:0") << doc.dump(2);
    // The simulated library loads the machine: a file it cannot read is one error naming it.
    const std::string missing = WindowsPath((ScratchDirectory() / "no-such-machine.json").string());
    out = KovractlExe({"--lib", WindowsPath(KOVRA_SIMULATED_DLL), "--machine", missing, "devices"});
    EXPECT_EQ(out.status, 1) << out.out;
    EXPECT_NE(out.err.find("cannot load the machine: "), std::string::npos) << out.err;
    EXPECT_EQ(out.err.find("KovraInit"), std::string::npos) << out.err;
}

#endif  // _WIN32
