// kovractl driven as a user and a script drive it, over libkovra.so and the simulated
// machine: every verb's output parses, the exit status follows the library's calls, devices
// are found by any name, a script runs on one machine, names in any language survive.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "host/level_forms.h"
#include "kovractl_run.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#endif

using nlohmann::json;
using namespace kovractl_test;

namespace {

#ifndef _WIN32

Outcome Kovractl(const std::vector<std::string>& args, const std::string& input = "")
{
    // The qualified name is needed: inside this namespace the plain name finds only the
    // two-parameter helper declared here, which hides the three-parameter one that takes the
    // program to run.
    return kovractl_test::Kovractl(KovractlProgram(), args, input);
}

// A WAVE file of a 48 kHz 16-bit stereo tone, `seconds` long.
std::string ToneFile(double seconds)
{
    // The name carries the length in whole milliseconds, so 0.05 gives tone-50.wav and 20.0 gives
    // tone-20000.wav. Tests asking for the same length write the same path with the same bytes.
    const std::filesystem::path path = ScratchDirectory() / ("tone-" + std::to_string(int(seconds * 1000)) + ".wav");
    // One frame is two 16-bit samples, four bytes. For 0.05 seconds that makes 2400 frames and
    // 9600 bytes of sound.
    const uint32_t frames = static_cast<uint32_t>(48000 * seconds), bytes = frames * 4;
    std::string data;
    // The two lambdas append a number's bytes as they lie in memory. WAVE fields are
    // little-endian, so the file is right only when the test runs on a little-endian host.
    auto u32 = [&](uint32_t v) { data.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { data.append(reinterpret_cast<const char*>(&v), 2); };
    data += "RIFF";
    // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk with
    // its header and 8 for the header of the data chunk, hence 36 plus the samples. The 0.05
    // second file states 9636 and is 9644 bytes long.
    u32(36 + bytes);
    data += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    data += "data";
    u32(bytes);
    // The phase grows by 0.05 radians a frame, which at 48 kHz is a tone of about 382 Hz. The peak
    // of 8000 stays well inside the 16-bit range, so the cast cannot overflow, and both channels
    // get the same sample.
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t s = static_cast<int16_t>(8000 * std::sin(i * 0.05));
        u16(static_cast<uint16_t>(s));
        u16(static_cast<uint16_t>(s));
    }
    WriteFile(path, data);
    return path.string();
}

// The last document of a verb's JSON output: the whole output, or its last line when the
// verb streamed events first.
json LastDocument(const Outcome& run)
{
    // The whole output is tried first because a single document may be spread over many lines.
    // Several documents one after the other are not one JSON value, so parsing them throws, and
    // only then is the output taken line by line.
    try {
        return Document(run);
    } catch (const json::parse_error&) {
        return Lines(run).back();
    }
}

// A command line without --json and the exit status it must give: 0 for success, 1 for something
// that failed while the verb ran, 2 for a command line that was refused. Both table tests run the
// same cases, one with --json and one without.
struct VerbCase {
    std::vector<std::string> args;
    int status;
};

// Every verb: a success, a library call that fails and a usage error, where the verb has them.
std::vector<VerbCase> VerbCases()
{
    // A twentieth of a second of sound lets the successful play case end by itself almost at once,
    // as the two tests over this table run it twice.
    const std::string tone = ToneFile(0.05);
    const std::filesystem::path script = ScratchDirectory() / "verbs.script";
    WriteFile(script, "volume render:0 -10\nvolume render:0\n");
    // The device words carry the expected status. render:3 is listed, but its volume, mute and
    // meter calls fail, so those rows expect 1; render:9 lies past the four render devices,
    // numbered 0 to 3, so the word itself is refused with 2. In the same way capture:3 can be
    // described but not listened to, while listening to a render device is a usage error.
    return {
        {{"devices"}, 0},
        {{"devices", "--all"}, 0},
        {{"devices", "extra"}, 2},
        {{"features"}, 0},
        {{"features", "render:0"}, 0},
        {{"features", "render:9"}, 2},
        {{"get", "render:0", "GetDeviceFriendlyName"}, 0},
        {{"get", "render:3", "VolumeControl", "--arg", "0xffffffff"}, 1},
        {{"get", "render:0"}, 2},
        {{"set", "render:0", "MuteControl", "1"}, 0},
        {{"set", "render:3", "VolumeControl", "-10.0", "--arg", "0xffffffff"}, 1},
        {{"set", "render:0", "MuteControl", "one"}, 2},
        {{"names"}, 0},
        {{"names", "AAVolumeControlEx"}, 0},
        {{"names", "VolumeControll"}, 2},
        {{"names", "GetMaxVol", "GetMinVol"}, 2},
        {{"info", "render:0"}, 0},
        {{"info", "capture:3"}, 0},
        {{"info"}, 2},
        {{"volume", "render:0", "-12.5"}, 0},
        {{"volume", "render:3"}, 1},
        {{"volume", "render:0", "loud"}, 2},
        {{"mute", "render:0", "on"}, 0},
        {{"mute", "render:3"}, 1},
        {{"mute", "render:0", "maybe"}, 2},
        {{"meter", "render:0", "0.5"}, 0},
        {{"meter", "render:3", "0.5"}, 1},
        {{"meter", "render:0", "7"}, 2},
        {{"format", "render:0"}, 0},
        {{"format", "render:0", "1", "2", "3"}, 1},
        {{"format", "render:0", "48000"}, 2},
        {{"default", "render:1", "multimedia"}, 0},
        {{"default", "render:1", "boss"}, 2},
        {{"enable", "render:3"}, 0},
        {{"disable", "render:3"}, 0},
        {{"enable"}, 2},
        {{"watch", "render:0", "--seconds", "1"}, 0},
        {{"watch", "render:0", "--seconds", "1", "--jack-events", "1"}, 1},
        {{"watch", "render:9"}, 2},
        {{"plug", "render:1"}, 0},
        {{"unplug", "render:1"}, 0},
        {{"unplug", "nothing-of-that-name"}, 2},
        {{"takeover", "capture:0"}, 0},
        {{"takeover"}, 2},
        {{"sleep", "0"}, 0},
        {{"sleep", "soon"}, 2},
        {{"play", tone, "render:0"}, 0},
        {{"play", (ScratchDirectory() / "missing.wav").string(), "render:0"}, 1},
        {{"play", tone}, 2},
        {{"stop"}, 0},
        {{"stop", "now"}, 2},
        {{"asio"}, 0},
        {{"asio", "{4B6F7672-4153-494F-8000-000000000001}"}, 0},
        {{"asio", "{4B6F7672-4153-494F-8000-0000000000FF}"}, 1},
        {{"asio", "not-a-class-id"}, 2},
        {{"spectrum", "render:0", "--once"}, 0},
        {{"spectrum"}, 2},
        {{"listen", "capture:0"}, 0},
        {{"listen", "capture:3"}, 1},
        {{"listen", "render:0"}, 2},
        {{"capture"}, 0},
        {{"capture", "--bogus"}, 2},
        {{"script", script.string()}, 0},
        {{"script"}, 2},
        {{"profile", "save", (ScratchDirectory() / "verbs-profile.json").string()}, 0},
        {{"profile", "diff", (ScratchDirectory() / "no-profile.json").string()}, 1},
        {{"profile", "restore"}, 2},
        {{"completion", "zsh"}, 0},
        {{"completion"}, 2},
        {{"manual"}, 0},
        {{"manual", "extra"}, 2},
        {{"devices", "--csv", "--all"}, 2},
        {{"volume", "render:0", "3dB-"}, 0},
        {{"volume", "render:0", "+3"}, 0},
        {{"volume", "render:0", "+3+"}, 2},
        {{"mute", "render:0", "toggle"}, 0},
        {{"volme", "render:0"}, 2},
    };
}

// Joins the words with single spaces to label failure messages. Nothing is quoted, so a word that
// holds a space cannot be told from two words.
std::string Words(const std::vector<std::string>& args)
{
    std::string text;
    for (const auto& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

// Each library result as the vocabulary has it.
void ExpectResults(const json& doc, const std::string& context)
{
    // A document may hold one call under "result", a list under "results", both or neither. They
    // are gathered into one list so that the same checks serve each form; a document with neither
    // passes without a check.
    std::vector<json> results;
    if (doc.contains("result")) results.push_back(doc["result"]);
    if (doc.contains("results")) results.insert(results.end(), doc["results"].begin(), doc["results"].end());
    for (const json& r : results) {
        EXPECT_TRUE(r["call"].is_string()) << context;
        EXPECT_TRUE(r["code"].is_number_unsigned()) << context;
        EXPECT_TRUE(r["codeName"].is_string()) << context;
        // The ok flag repeats what the code says, and this keeps the two from drifting apart: a
        // code of 0 must come with true and a nonzero one with false.
        EXPECT_EQ(r["ok"], r["code"] == 0) << context;
    }
}

#endif

}  // namespace

#ifndef _WIN32

// Runs the table with --json in front of the verb. The status is checked first, then the last
// document: a success must carry no error member, and a failure must carry one whose kind agrees
// with the status.
TEST(KovractlVerbs, EveryVerbPrintsOneJsonDocumentAndExitsByItsCalls)
{
    for (const VerbCase& c : VerbCases()) {
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string context = Words(args);
        const Outcome run = Kovractl(args);
        // The output is cut to 2000 characters in the messages, since some verbs print long
        // documents. The comparison itself does not depend on the cut.
        EXPECT_EQ(run.status, c.status) << context << "\n" << run.out.substr(0, 2000) << run.err;
        json doc;
        ASSERT_NO_THROW(doc = LastDocument(run)) << context << "\n" << run.out.substr(0, 2000);
        ASSERT_TRUE(doc.is_object()) << context;
        ExpectResults(doc, context);
        if (c.status == 0) {
            // The document is not const, so indexing a missing "error" would insert a null member.
            // The streamed message is evaluated only when the expectation fails, that is when the
            // member exists.
            EXPECT_FALSE(doc.contains("error")) << context << "\n" << doc["error"].dump(2);
            continue;
        }
        ASSERT_TRUE(doc.contains("error")) << context << "\n" << run.out.substr(0, 2000);
        const json& error = doc["error"];
        EXPECT_EQ(error["kind"], c.status == 2 ? "usage" : "call") << context;
        EXPECT_FALSE(error["message"].get<std::string>().empty()) << context;
        EXPECT_FALSE(error["hint"].get<std::string>().empty()) << context;
        // Status 1 does not always come from a library call, so an error without a "call" member
        // is accepted. Where the call is named, its flag and code must both say that it failed.
        if (c.status == 1 && error.contains("call")) {
            EXPECT_FALSE(error["ok"].get<bool>()) << context;
            EXPECT_NE(error["code"], 0) << context;
        }
    }
}

// Runs the same table without --json, so both output forms are held to the same exit statuses. A
// failure must put the tool's name and a "try:" line on standard error, and a refused command line
// must add the usage as well.
TEST(KovractlVerbs, TextOutputExitsTheSameAndSaysWhatWentWrong)
{
    for (const VerbCase& c : VerbCases()) {
        const std::string context = Words(c.args);
        const Outcome run = Kovractl(c.args);
        EXPECT_EQ(run.status, c.status) << context << "\n" << run.out << run.err;
        if (c.status == 0) continue;
        EXPECT_NE(run.err.find("kovractl: "), std::string::npos) << context << "\n" << run.err;
        EXPECT_NE(run.err.find("  try: "), std::string::npos) << context << "\n" << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("usage: kovractl"), std::string::npos) << context << "\n" << run.err;
        }
    }
}

// Two verbs fail on the same device with different codes, 0xffffffff for the volume and 2 for the
// meter. A tool that reported one fixed code for a failed call would pass only one half of this
// test.
TEST(KovractlVerbs, AFailedCallIsNamedWithItsCodeInWordsAndWhatToTry)
{
    const Outcome run = Kovractl({"volume", "render:3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("PropertyControl(VolumeControl) failed: unknown name, or not supported by this device "
                           "(0xffffffff KOVRA_UNSUPPORTED)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("try: run names"), std::string::npos) << run.err;

    // The failed call has two names here: "call" is the library function that was run and
    // "command" the property name handed to it. The text form above puts them together as
    // PropertyControl(VolumeControl).
    const json doc = Document(Kovractl({"--json", "meter", "render:3", "0.5"}));
    EXPECT_EQ(doc["error"]["call"], "PropertyControl") << doc.dump(2);
    EXPECT_EQ(doc["error"]["command"], "GetPeakMeter") << doc.dump(2);
    EXPECT_EQ(doc["error"]["code"], 2) << doc.dump(2);
}

TEST(KovractlVerbs, AUsageErrorNamesTheWordAndTheClosestVerb)
{
    // The word is one letter short of "volume", close enough for a suggestion. The cases with a
    // very long word, further down, check that the suggestion is left out.
    Outcome run = Kovractl({"volme", "render:0"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no verb \"volme\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("did you mean volume?"), std::string::npos) << run.err;

    // info takes exactly one device, so the second, though a valid device by itself, is the word
    // the message must quote.
    run = Kovractl({"info", "render:0", "render:1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("\"render:1\" is one word too many"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: kovractl info DEVICE"), std::string::npos) << run.err;

    // The refusal is itself a JSON document, because --json was asked for even though the verb
    // cannot honour it.
    run = Kovractl({"--json", "demo"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(Document(run)["error"]["message"], "demo has no JSON form");
}

TEST(KovractlVerbs, HelpAndVersion)
{
    // The first element spells out its type because the loop takes the element type of the braced
    // list from it. The second list is then converted to the same vector type; with two bare lists
    // this would not compile.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"help", "volume"}, {"volume", "--help"}}) {
        const Outcome run = Kovractl(args);
        EXPECT_EQ(run.status, 0);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the output begins with this usage line and not merely that it contains it.
        EXPECT_EQ(run.out.rfind("usage: kovractl volume DEVICE [LEVEL | --scalar X] [--channel N] [--clamp]\n", 0), 0u) << run.out;
    }
    const Outcome all = Kovractl({"help"});
    for (const char* verb : {"devices", "script", "listen", "capture"})
        EXPECT_NE(all.out.find(std::string("  ") + verb), std::string::npos) << verb;
    const Outcome version = Kovractl({"--version"});
    EXPECT_EQ(version.status, 0);
    // The tool names its build as its version resource and the library's trace do.
    EXPECT_TRUE(std::regex_search(version.out, std::regex("kovractl [0-9]+\\.[0-9]+\\.[0-9]+\\.0 \\(build [0-9]+, commit ([0-9a-f]{12}|unknown)\\)")))
        << version.out;
    EXPECT_NE(version.out.find("library "), std::string::npos) << version.out;
    // The words "not found" would stand where the library's version belongs, so their absence
    // shows that the tool did reach the library.
    EXPECT_EQ(version.out.find("not found"), std::string::npos) << version.out;
    const json doc = Document(Kovractl({"--json", "--version"}));
    EXPECT_TRUE(doc["tool"].is_string());
    EXPECT_TRUE(doc["commit"].is_string());
    EXPECT_TRUE(doc["build"].is_number_unsigned());
    // The tool's full version must begin with the shorter one in "version"; the rest of it is left
    // open.
    EXPECT_EQ(doc["tool"].get<std::string>().rfind(doc["version"].get<std::string>(), 0), 0u) << doc.dump();
    EXPECT_TRUE(doc["library"].is_string());
}

TEST(KovractlVerbs, AFailedInitialisationSaysWhichStepFailedWithItsHresult)
{
    // KOVRA_MACHINE naming no file leaves the library's simulated system without an audio
    // service, so that KovraInit fails.
    const std::string missing = (ScratchDirectory() / "no-such-machine.json").string();
    // The program is started through env, which sets KOVRA_MACHINE for that one child and leaves
    // the environment of the test process, and so of later tests, untouched. The lambda hides the
    // helper of the same name, which is why the call inside it is qualified.
    const auto Kovractl = [&](const std::vector<std::string>& args) {
        std::vector<std::string> command = {"KOVRA_MACHINE=" + missing, KovractlProgram()};
        command.insert(command.end(), args.begin(), args.end());
        return kovractl_test::Kovractl("/usr/bin/env", command);
    };
    const Outcome run = Kovractl({"devices"});
    EXPECT_EQ(run.status, 1);
    // The expected text stops after "hr=0x", so the test asks for an HRESULT without fixing its
    // value.
    EXPECT_NE(run.err.find("KovraInit failed at: Vantor=>KovraInit:: CoCreateInstance(MMDeviceEnumerator) failed, hr=0x"),
              std::string::npos)
        << run.err;
    // With --log the same line is in the caller's log.
    const std::filesystem::path log = ScratchDirectory() / "init.log";
    const Outcome logged = Kovractl({"--log", log.string(), "--json", "info", "render:0"});
    EXPECT_EQ(logged.status, 1);
    EXPECT_NE(Document(logged)["error"]["message"].get<std::string>().find("CoCreateInstance(MMDeviceEnumerator)"),
              std::string::npos);
    EXPECT_NE(ReadFile(log).find("KovraInit:: CoCreateInstance(MMDeviceEnumerator) failed"), std::string::npos);
}

// Faults of the tool's own, each in one run: the exit status, what standard error says (and
// does not), and with --json that standard output is the documents asked for and no more.
TEST(KovractlVerbs, FaultsAreRefusedWithOneClearAnswer)
{
    const std::filesystem::path dir = ScratchDirectory();
    const std::string missing = (dir / "no-such-machine.json").string();
    // This is 1,048,576 characters. Linux refuses a single program argument longer than 128 KiB,
    // so the cases that use the name pass it in a script on standard input.
    const std::string longName(1 << 20, 'Q');  // far longer than any name the tool knows
    // The waits are chosen around the clock's limit. A signed 64-bit count of nanoseconds ends
    // near 9,223,372,036 seconds, so 9300000000 is just past it; 18446744073709551615 is the
    // largest unsigned 64-bit number, and 99999999999999999999 does not fit in 64 bits at all.
    // These must be refused as usage errors and not wrap to a short or negative wait.
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::vector<std::string> errHas, errLacks;
        int documents;  // JSON documents on standard output (one a line when more); -1: not JSON
    } kCases[] = {
        // A script that cannot be read: a folder, a read that fails.
        {{"script", dir.string()}, "", 1, {"cannot read the script " + dir.string(), "folder"}, {}, -1},
        {{"script", "/proc/self/mem"}, "", 1, {"cannot read the script /proc/self/mem: the read failed"}, {}, -1},
        {{"--json", "script", dir.string()}, "", 1, {}, {}, 1},
        // Help is one document with --json, in any of its forms.
        {{"--json", "help"}, "", 0, {}, {}, 1},
        {{"--json", "help", "watch"}, "", 0, {}, {}, 1},
        {{"--json", "watch", "--help"}, "", 0, {}, {}, 1},
        {{"--help", "--json"}, "", 0, {}, {}, 1},
        {{"--json", "help", "wach"}, "", 2, {}, {}, 1},
        {{"--json", "script", "-"}, "help\nvolume --help\n", 0, {}, {}, 2},
        // A wait past what the clock can hold.
        {{"watch", "--seconds", "18446744073709551615"}, "", 2, {"past what the clock can hold"}, {}, -1},
        {{"watch", "--seconds", "9300000000"}, "", 2, {"past what the clock can hold"}, {}, -1},
        {{"listen", "capture:0", "--seconds", "18446744073709551615"}, "", 2, {"past what the clock can hold"}, {}, -1},
        {{"--json", "watch", "--seconds", "99999999999999999999"}, "", 2, {}, {}, 1},
        // A name far longer than any known one gets no suggestion.
        {{"script", "-"}, "get render:0 " + longName + "\n", 2, {"no PropertyControl name"}, {"did you mean"}, -1},
        {{"script", "-"}, longName + "\n", 2, {"no verb"}, {"did you mean"}, -1},
        // A machine file that cannot be loaded: one error naming it, no blame on KovraInit.
        {{"--machine", missing, "devices"}, "", 1, {"cannot load the machine: " + missing}, {"KovraInit", "KOVRA_MACHINE"}, -1},
        {{"--machine", dir.string(), "info", "render:0"}, "", 1, {"cannot load the machine: " + dir.string()}, {"KovraInit"}, -1},
        {{"--json", "--machine", missing, "capture"}, "", 1, {}, {"KovraInit"}, 1},
    };
    for (const auto& c : kCases) {
        std::string what;
        // A word longer than 64 characters is shown by its first 8, so a failing case stays
        // readable in the messages.
        for (const std::string& a : c.args) what += (a.size() > 64 ? a.substr(0, 8) + "..." : a) + " ";
        const Outcome run = Kovractl(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << what << run.out << run.err;
        for (const std::string& has : c.errHas) EXPECT_NE(run.err.find(has), std::string::npos) << what << run.err;
        for (const std::string& lacks : c.errLacks) EXPECT_EQ(run.err.find(lacks), std::string::npos) << what << run.err;
        // An error names a missing machine file once.
        if (run.err.find(missing) != std::string::npos) {
            // The first and the last place of the path are the same only when it occurs once.
            EXPECT_EQ(run.err.find(missing), run.err.rfind(missing)) << what << run.err;
        }
        if (c.documents == 1) {
            // With exceptions switched off, malformed text gives a discarded value and not a
            // throw. Parsing the whole output also proves that nothing stands before or after the
            // one document.
            const json doc = json::parse(run.out, nullptr, false);
            ASSERT_FALSE(doc.is_discarded()) << what << run.out;
            EXPECT_EQ(doc.contains("error"), c.status != 0) << what << run.out;
            if (c.status == 0) {
                EXPECT_EQ(doc["verb"], "help") << what;
            }
        } else if (c.documents > 1) {
            // When several documents are expected they come one to a line, as from the script with
            // two help lines, so the number of lines is the number of documents.
            EXPECT_EQ(Lines(run).size(), size_t(c.documents)) << what << run.out;
        }
    }
    // The help documents say what the text says.
    const json all = Document(Kovractl({"--json", "help"}));
    EXPECT_EQ(Document(Kovractl({"--json", "help", "devices"}))["name"], "devices");
    std::set<std::string> verbs;
    for (const json& v : all["verbs"]) verbs.insert(v["name"].get<std::string>());
    for (const char* verb : {"devices", "watch", "script", "capture", "help"}) EXPECT_EQ(verbs.count(verb), 1u) << verb;
    const json one = Document(Kovractl({"--json", "volume", "--help"}));
    EXPECT_EQ(one["usage"], "kovractl volume DEVICE [LEVEL | --scalar X] [--channel N] [--clamp]");
    EXPECT_EQ(one["examples"].size(), 2u);
    // The count is taken from the tool's own table of level forms, so a row added there must also
    // appear in the help document, and this test needs no change.
    EXPECT_EQ(one["forms"].size(), std::size(kovra::host::kLevelFormRows));
}

// Names compare case folded by Unicode's rules, so any case of a name in any language finds it.
TEST(KovractlDevices, NamesMatchInAnyCaseOfAnyLanguage)
{
    const std::string machine = LanguagesMachine();
    for (const char* word : {"LAUTSPRECHER (H\xc3\x96", "lautsprecher (h\xc3\xb6hen) \xe6\x89\xac\xe5\xa3\xb0\xe5\x99\xa8",
                             "LaUtSpReChEr"}) {
        const json doc = Document(Kovractl({"--machine", machine, "--json", "volume", word}));
        EXPECT_EQ(doc["device"]["name"], "render:0") << word << doc.dump(2);
    }
    // A letter that only looks alike is another letter.
    const Outcome other = Kovractl({"--machine", machine, "volume", "Lautsprecher (Hoh"});
    // The word has a plain "o" where the name has an umlaut. Folding the case must not drop the
    // accent, so no device matches and the word is a usage error.
    EXPECT_EQ(other.status, 2) << other.out;
}

TEST(KovractlVerbs, TheLogWorksForEveryVerb)
{
    const std::filesystem::path log = ScratchDirectory() / "volume.log";
    // A log left in the directory by an earlier run would hold the lines looked for below and let
    // the test pass without any logging.
    std::filesystem::remove(log);
    EXPECT_EQ(Kovractl({"--log", log.string(), "volume", "render:0"}).status, 0);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("Vantor=>KovraInit()"), std::string::npos) << text;
    EXPECT_NE(text.find("Vantor=>CreateDeviceList:: start"), std::string::npos) << text;
}

TEST(KovractlDevices, ADeviceIsFoundByAnyOfItsNames)
{
    // A row with a device expects success and that device; a row with a null device expects a
    // usage error that holds the message. The number 4294967297 is 2 to the power 32 plus 1: cut
    // to 32 bits it would become 1 and wrongly find render:1. The word "headph" succeeds because
    // it fits one device, whereas "line" fits two and is refused.
    const struct {
        const char* word;
        int status;
        const char* device;   // the device found
        const char* message;  // or the words of the usage error
    } kCases[] = {
        {"render:0", 0, "render:0", nullptr},
        {"capture:3", 0, "capture:3", nullptr},
        {"render:4294967297", 2, nullptr, "no device render:4294967297 (the render list has 4)"},
        {"render:4", 2, nullptr, "render:3 \\\"Digital Output"},
        {"render:x", 2, nullptr, "render: takes a number"},
        {"{0.0.0.00000000}.{CF529066-33B0-4306-B4EC-0B45BDFC02D9}", 0, "render:1", nullptr},
        {"headph", 0, "render:1", nullptr},
        {"Stereo Mix (Norvane High Definition Audio)", 0, "capture:3", nullptr},
        {"line", 2, nullptr, "\\\"line\\\" names 2 devices"},
        {"default", 0, "render:0", nullptr},
        {"default:communications", 0, "render:0", nullptr},
        {"default:boss", 2, nullptr, "no role \\\"boss\\\""},
        {"default-capture", 0, "capture:0", nullptr},
        {"default-capture:communications", 0, "capture:0", nullptr},
        {"default-capture:boss", 2, nullptr, "default-capture:multimedia"},
        {"trumpet", 2, nullptr, "no device \\\"trumpet\\\""},
    };
    for (const auto& c : kCases) {
        const Outcome run = Kovractl({"--json", "info", c.word});
        EXPECT_EQ(run.status, c.status) << c.word << "\n" << run.out;
        const json doc = Document(run);
        if (c.device) {
            EXPECT_EQ(doc["device"]["name"], c.device) << c.word;
        } else {
            // The message is looked for in the serialised document, where a quotation mark is
            // written with a backslash before it. That is why the table's texts contain that
            // backslash; searching the parsed message would need them without it.
            EXPECT_NE(doc.dump().find(c.message), std::string::npos) << c.word << "\n" << doc.dump(2);
        }
    }
    // A new default is found as such.
    const std::filesystem::path script = ScratchDirectory() / "default.script";
    WriteFile(script, "default render:1 communications\ninfo default:communications\ninfo default\n"
                      "default capture:1 multimedia\ninfo default-capture:multimedia\ninfo default-capture:communications\n");
    const auto lines = Documents(Kovractl({"--json", "script", script.string()}));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1]["device"]["name"], "render:1");
    EXPECT_EQ(lines[2]["device"]["name"], "render:0");
    EXPECT_EQ(lines[4]["device"]["name"], "capture:1");
    EXPECT_EQ(lines[5]["device"]["name"], "capture:0");
}

TEST(KovractlDevices, AllListsTheEndpointsTheLibraryPassesOverWithWhy)
{
    const json doc = Document(Kovractl({"--json", "devices", "--all"}));
    ASSERT_TRUE(doc["otherEndpoints"].is_array());
    // Every endpoint of the machine is either listed or passed over, never both.
    const size_t listed = doc["devices"].size();
    // The identifiers of the listed devices are collected first so that a passed-over endpoint can
    // be looked up among them. No shared identifier, together with the equal totals below, shows
    // that the two lists divide the machine's endpoints between them.
    std::set<std::string> ids;
    for (const json& d : doc["devices"]) ids.insert(d["endpointId"].get<std::string>());
    for (const json& other : doc["otherEndpoints"]) {
        EXPECT_EQ(ids.count(other["endpointId"].get<std::string>()), 0u);
        EXPECT_FALSE(other["why"].get<std::string>().empty());
    }
    const json machine = Document(Kovractl({"--json", "capture"}));
    EXPECT_EQ(listed + doc["otherEndpoints"].size(), machine["endpoints"].get<size_t>()) << doc.dump(2);
}

TEST(KovractlScript, AScenarioRunsOnOneMachine)
{
    const std::string tone = ToneFile(0.05);
    const std::filesystem::path script = ScratchDirectory() / "scenario.script";
    WriteFile(script,
              "# set, then check\n"
              "volume render:0 -10\n"
              "get render:0 VolumeControl --arg 0xffffffff\n"
              "# unplug, then look\n"
              "unplug headphones\n"
              "devices\n"
              "# play, then stop\n"
              "play '" + tone + "' render:0 --loops 100\n"
              "sleep 0.3\n"
              "stop\n"
              "# listen, then take over\n"
              "listen capture:0\n"
              "takeover capture:0\n"
              "listen capture:0 --stop\n");
    const Outcome run = Kovractl({"--json", "script", script.string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // A streamed event is a line of its own, so events are filtered out to let the index follow
    // the script's commands. The comment lines give no document: 0 is the volume, 3 the device
    // list, 4 the play, 6 the stop, 7 the listen, 8 the takeover and 9 the end of listening.
    std::vector<json> docs;
    for (const json& line : Lines(run))
        if (!line.contains("event")) docs.push_back(line);
    ASSERT_EQ(docs.size(), 10u) << run.out;
    EXPECT_EQ(docs[0]["level"]["db"], -10.0);
    EXPECT_EQ(docs[1]["value"], -10.0);
    json headphones;
    // The device is picked by name, so its place in the list does not matter. If it is missing,
    // the value stays null and the check of its state fails.
    for (const json& d : docs[3]["devices"])
        if (d["name"] == "render:1") headphones = d;
    EXPECT_EQ(headphones["stateName"], "unplugged");
    EXPECT_EQ(docs[4]["result"]["code"], 0);
    // The tone lasts 0.05 seconds and is played 100 times, about 5 seconds in all, so it is still
    // sounding when the script stops it after a sleep of 0.3 seconds.
    EXPECT_TRUE(docs[6]["wasPlaying"].get<bool>());
    EXPECT_GT(docs[6]["playedBytes"].get<uint64_t>(), 0u);
    EXPECT_EQ(docs[7]["started"]["sessions"]["running"], 1);
    // Starting to listen initialises the monitor once, and the takeover forces it to be set up
    // again, which makes two.
    EXPECT_EQ(docs[8]["monitor"]["initialisations"], 2);
    EXPECT_EQ(docs[9]["stopped"]["sessions"]["open"], 0);

    // The same lines for people, each after its line.
    const Outcome text = Kovractl({"script", "-"}, ReadFile(script));
    EXPECT_EQ(text.status, 0);
    // The text form repeats the script's line after "> " and prints its result directly below,
    // which ties the output to the line that caused it.
    EXPECT_NE(text.out.find("> stop\nStopTestSound() = 0x00000000"), std::string::npos) << text.out;
}

// A script's capture is the machine its earlier lines changed, and that file, loaded as the
// machine, shows the same lists and devices.
TEST(KovractlScript, ItsCaptureIsTheMachineItChangedAndLoadsTheSame)
{
    const std::filesystem::path captured = ScratchDirectory() / "changed-machine.json";
    const std::string look = "devices\ninfo render:0\ninfo render:1\ninfo render:2\n";
    // The capture has to be the last of these lines, since a change made after it would be missing
    // from the file. The looks follow it in the first run and stand alone in the second.
    const std::string changes = "volume render:1 -7\n"
                                "mute render:1 on\n"
                                "format render:1 44100 16 2\n"
                                "default render:1\n"
                                "plug render:2\n"
                                "unplug render:0\n"
                                "capture --out '" + captured.string() + "'\n";
    const Outcome changed = Kovractl({"--json", "script", "-"}, changes + look);
    ASSERT_EQ(changed.status, 0) << changed.out << changed.err;
    const Outcome loaded = Kovractl({"--json", "--machine", captured.string(), "script", "-"}, look);
    ASSERT_EQ(loaded.status, 0) << loaded.out << loaded.err;

    // The documents of the four looks, without the calls that made them (the first line of a
    // script also initialises) and the line numbers.
    const auto Looks = [](const Outcome& run) {
        std::vector<json> docs;
        for (json line : Lines(run)) {
            if (line.contains("event") || (line["verb"] != "devices" && line["verb"] != "info")) continue;
            for (const char* key : {"line", "result", "results"}) line.erase(key);
            docs.push_back(line);
        }
        return docs;
    };
    const std::vector<json> before = Looks(changed), after = Looks(loaded);
    ASSERT_EQ(before.size(), 4u) << changed.out;
    ASSERT_EQ(after.size(), 4u) << loaded.out;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i], after[i]) << i;

    // What the lines changed is in the file, so the comparison is not of two default machines.
    std::map<std::string, std::string> states;
    // Without these checks the comparison would also pass if the changes had no effect and both
    // runs showed the default machine. Here render:0 must have become unplugged and render:2
    // active.
    for (const json& d : after[0]["devices"]) states[d["name"].get<std::string>()] = d["stateName"].get<std::string>();
    EXPECT_EQ(states["render:0"], "unplugged");
    EXPECT_EQ(states["render:2"], "active");
    // The looks are the device list followed by render:0, render:1 and render:2, so index 2 is the
    // device whose level, mute and format were changed.
    const json& headphones = after[2];
    EXPECT_EQ(headphones["masterLevel"]["db"], -7.0) << headphones.dump(2);
    EXPECT_EQ(headphones["muted"], true);
    EXPECT_EQ(headphones["format"]["sampleRate"], 44100);
    EXPECT_EQ(headphones["format"]["bits"], 16);
    // The script named no role when it set the default, so the device must hold all three.
    EXPECT_EQ(headphones["defaultFor"], json({"console", "multimedia", "communications"}));
}

// The events a line causes, and those that come between lines, are printed before the next
// line's output, in the order they came.
TEST(KovractlScript, EventsComeBetweenTheLinesInTheirOrder)
{
    const std::string lines = "default render:1\nwatch --seconds 1\nunplug render:2\nvolume render:0\n";
    const Outcome run = Kovractl({"--json", "script", "-"}, lines);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> order;  // "line N" and "event CODE"
    // Reducing the output to short labels lets one comparison check three things at once: which
    // events came, that none came twice and where they stand between the lines.
    for (const json& line : Lines(run))
        order.push_back(line.contains("event") ? "event " + std::to_string(line["event"]["code"].get<uint32_t>())
                                               : "line " + std::to_string(line["line"].get<int>()));
    EXPECT_EQ(order, (std::vector<std::string>{"line 1", "event 64", "event 1024", "line 2", "line 3", "event 8", "line 4"}))
        << run.out;

    const Outcome text = Kovractl({"script", "-"}, lines);
    ASSERT_EQ(text.status, 0) << text.err;
    const size_t changed = text.out.find("event: kind=7 (system) flow=0xffffffff (any) device=0xffffffff (any) event=64");
    ASSERT_NE(changed, std::string::npos) << text.out;
    EXPECT_LT(text.out.find("> default render:1"), changed);
    EXPECT_LT(changed, text.out.find("> watch --seconds 1")) << text.out;
    const size_t unplugged = text.out.find("event=8 (device unplugged)");
    // If the event is missing its position is npos, the largest value. This comparison would still
    // pass then, but the next one, which needs the position to be smaller, fails.
    EXPECT_LT(text.out.find("> unplug render:2"), unplugged);
    EXPECT_LT(unplugged, text.out.find("> volume render:0")) << text.out;

    // The lists a script builds again raise no events of the machine: only the unplug's.
    const Outcome rebuilt = Kovractl({"--json", "script", "-"}, "devices\nunplug render:1\ndevices --all\n");
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.out << rebuilt.err;
    std::vector<uint32_t> codes;
    for (const json& line : Lines(rebuilt))
        if (line.contains("event")) codes.push_back(line["event"]["code"].get<uint32_t>());
    // The second "devices" runs after the unplug and has to build the lists anew. Had that raised
    // events, further codes would stand beside the 8.
    EXPECT_EQ(codes, std::vector<uint32_t>{8}) << rebuilt.out;
}

// watch names what moved: the lists compared after each device event.
TEST(KovractlWatch, NamesTheDeviceThatChanged)
{
    // The verb table shows that watch fails when the jack events asked for do not come in time.
    // Status 0 therefore means that both were seen, and the 30 seconds are an upper limit and not
    // the length of the run.
    const Outcome run = Kovractl({"watch", "--unplug", "render:1", "--plug", "render:1", "--jack-events", "2", "--seconds", "30"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string unplugged = "change: render:1 Headphones (Norvane High Definition Audio): active \u2192 unplugged\n";
    const std::string plugged = "change: render:1 Headphones (Norvane High Definition Audio): unplugged \u2192 active\n";
    ASSERT_NE(run.out.find(unplugged), std::string::npos) << run.out;
    EXPECT_LT(run.out.find(unplugged), run.out.find(plugged)) << run.out;
    // Building the lists again raises no events of its own in the output.
    EXPECT_EQ(run.out.find("endpoint property changed"), std::string::npos) << run.out;

    // This variable hides the type alias of the same name for the rest of the test, so the lines
    // below must spell out nlohmann::json.
    const Outcome json = Kovractl({"--json", "watch", "--unplug", "render:1", "--jack-events", "1", "--seconds", "30"});
    ASSERT_EQ(json.status, 0) << json.out << json.err;
    std::vector<nlohmann::json> changes;
    for (const nlohmann::json& line : Lines(json))
        if (line.contains("change")) changes.push_back(line["change"]);
    ASSERT_EQ(changes.size(), 1u) << json.out;
    EXPECT_EQ(changes[0]["kind"], "state");
    EXPECT_EQ(changes[0]["device"]["name"], "render:1");
    EXPECT_EQ(changes[0]["from"], "active");
    EXPECT_EQ(changes[0]["to"], "unplugged");
}

TEST(KovractlScript, StopsAtTheFirstFailureUnlessToldToGoOn)
{
    // The middle line fails because render:3 refuses the volume call. The lines around it switch
    // the mute on and then off, so the last document tells whether the third line ran.
    const std::string lines = "mute render:0 on\nvolume render:3\nmute render:0 off\n";
    Outcome run = Kovractl({"--json", "script", "-"}, lines);
    EXPECT_EQ(run.status, 1);
    auto docs = Documents(run);
    // The failing line still prints its document, with the error in it, and the line after it is
    // never run.
    ASSERT_EQ(docs.size(), 2u) << run.out;
    EXPECT_EQ(docs[1]["error"]["kind"], "call");

    run = Kovractl({"--json", "script", "-", "--keep-going"}, lines);
    // Going on after a failure does not hide it: the third line succeeds and the status is still
    // 1.
    EXPECT_EQ(run.status, 1);
    docs = Documents(run);
    ASSERT_EQ(docs.size(), 3u) << run.out;
    EXPECT_EQ(docs[2]["muted"], false);

    // A usage error in a line is a usage error of the script.
    run = Kovractl({"script", "-"}, "mute render:0 on\nvolme render:0\n");
    // The script passes on the kind of failure. A bad line gives 2, as it would on the command
    // line, although the line before it succeeded.
    EXPECT_EQ(run.status, 2);
}

TEST(KovractlScript, WhatAScriptLeavesRunningIsStopped)
{
    // Two seconds of sound are longer than the script takes to reach its end, so the sound is
    // still open there and something is left to stop.
    const std::string tone = ToneFile(2.0);
    const Outcome run = Kovractl({"--json", "script", "-"}, "play '" + tone + "' render:0\nlisten capture:0\n");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::vector<json> docs;
    for (const json& line : Lines(run))
        if (!line.contains("event")) docs.push_back(line);
    // The two lines of the script give a document each; the third, with the verb "end", reports
    // the clean-up that no line asked for.
    ASSERT_EQ(docs.size(), 3u) << run.out;
    EXPECT_EQ(docs[2]["verb"], "end");
    std::vector<std::string> calls;
    for (const json& r : docs[2]["results"]) calls.push_back(r["call"].get<std::string>() + "=" + r["codeName"].get<std::string>());
    // The order is part of the check: listening ends first, then the sound is stopped, and only
    // after that is it closed.
    EXPECT_EQ(calls, (std::vector<std::string>{"StopListen2Device=KOVRA_OK", "StopTestSound=KOVRA_OK", "CloseTestSound=KOVRA_OK"}));
}

// The reference is a verb like any other in a script: one JSON line per name asked.
TEST(KovractlScript, NamesWritesOneLineOfTheScriptsDocuments)
{
    const Outcome run = Kovractl({"--json", "script", "-"}, "names GetMaxVol\nnames EQ_Slider1\n");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<json> lines = Lines(run);
    ASSERT_EQ(lines.size(), 2u) << run.out;  // no library was started, so no "end" line
    EXPECT_EQ(lines[0]["verb"], "names");
    EXPECT_EQ(lines[0]["line"], 1);
    // A property command and an effect parameter come back under different members, so a reader of
    // the output can tell the two kinds of name apart.
    EXPECT_EQ(lines[0]["command"]["name"], "GetMaxVol");
    EXPECT_EQ(lines[1]["line"], 2);
    EXPECT_EQ(lines[1]["effectParameter"]["name"], "EQ_Slider1");
}

TEST(KovractlLanguages, NamesInAnyLanguageSurviveEveryVerb)
{
    const std::string machine = LanguagesMachine();
    Outcome run = Kovractl({"--machine", machine, "devices"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(kSpeaker + "\n"), std::string::npos) << run.out;
    json doc = Document(Kovractl({"--machine", machine, "--json", "devices"}));
    EXPECT_EQ(doc["devices"][0]["friendlyName"], kSpeaker);

    run = Kovractl({"--machine", machine, "get", "render:0", "GetDeviceFriendlyName"});
    // The whole output is compared and not searched, so a damaged character or an extra line
    // anywhere would fail.
    EXPECT_EQ(run.out, kSpeaker + "\nresult 0x00000000 (success)\n");
    // The word is only the beginning of the name, in small letters and cut off inside the
    // brackets, with a letter outside ASCII in it.
    run = Kovractl({"--machine", machine, "info", "lautsprecher (h\xc3\xb6"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("name:              " + kSpeaker + "\n"), std::string::npos) << run.out;
    run = Kovractl({"--machine", machine, "spectrum", kSpeaker, "--once"});
    EXPECT_NE(run.out.find("spectrum of render:0 (" + kSpeaker + ")"), std::string::npos) << run.out;
    run = Kovractl({"--machine", machine, "script", "-"}, "mute '" + kSpeaker + "' on\n");
    EXPECT_EQ(run.status, 0) << run.err;
    doc = Document(Kovractl({"--machine", machine, "--json", "volume", kSpeaker}));
    EXPECT_EQ(doc["device"]["friendlyName"], kSpeaker);
    // A usage error names the candidates in their own words.
    run = Kovractl({"--machine", machine, "info", "render:7"});
    EXPECT_NE(run.err.find(kSpeaker), std::string::npos) << run.err;
}

TEST(KovractlLanguages, ControlCharactersOfAMachineAreEscapedInTextAndKeptInJson)
{
    const std::string machine = LanguagesMachine();
    const Outcome run = Kovractl({"--machine", machine, "devices"});
    // The expected text has a real backslash followed by x07, four printable characters in place
    // of the control character. Printed raw, the ESC sequence would change the colour of the
    // terminal.
    EXPECT_NE(run.out.find("Line Out\\x07\\x1b[31m\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.find('\x07'), std::string::npos);
    const json doc = Document(Kovractl({"--machine", machine, "--json", "info", "render:2"}));
    // After parsing, the control characters are back as single characters, so a program that reads
    // the JSON gets the name as the machine has it.
    EXPECT_EQ(doc["friendlyName"], "Line Out\x07\x1b[31m");
}

// Ctrl-C while a verb waits: it still makes its stop calls.
TEST(KovractlInterrupt, CtrlCInPlayListenAndAScriptStillStops)
{
    // The tone lasts 20 seconds and the other waits 60, all longer than the 10 second deadline
    // below. A run that ends in time has therefore been ended by the signal.
    const std::string tone = ToneFile(20.0);
    const std::filesystem::path played = ScratchDirectory() / "interrupted.wav";
    std::filesystem::remove(played);
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string started;   // printed once the verb waits
        std::string stopped;   // printed by its stop calls
    } kCases[] = {
        {{"play", tone, "render:0", "--out", played.string()}, "", "format:",
         "StopTestSound() = 0x00000000\nCloseTestSound() = 0x00000000"},
        {{"listen", "capture:0", "--seconds", "60"}, "", "running", "StopListen2Device(capture:0) = 0x00000000"},
        {{"script", "-"}, "play '" + tone + "' render:0\nsleep 60\n", "format:",
         "StopTestSound() = 0x00000000, CloseTestSound() = 0x00000000"},
    };
    const std::string program = KovractlProgram();
    for (const auto& c : kCases) {
        // One pipe carries the child's standard output to the test and the other the test's input
        // to the child. Standard error is not redirected, so the texts looked for must be on
        // standard output.
        int out[2], in[2];
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(pipe(in), 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], 1);
            dup2(in[0], 0);
            close(out[0]);
            // The child must give up its own copy of the writing end. If it kept one, its standard
            // input would never reach the end and a script read from "-" would wait for more
            // lines.
            close(in[1]);
            // The pointers refer to strings owned by the program name and the case, which live
            // until execv replaces the process. The list has to end with a null pointer.
            std::vector<char*> argv = {const_cast<char*>(program.c_str())};
            for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only if the program could not be started. _exit leaves without running the
            // test process's exit handlers or flushing its copied buffers; the parent then sees
            // the output end and reports that no signal was sent.
            _exit(127);
        }
        // While the parent holds a writing end the pipe never reports its end, and the loop below
        // could leave only by the deadline.
        close(out[1]);
        close(in[0]);
        if (!c.input.empty()) {
            // The script is a short text that fits in the pipe's buffer, so one write takes all of
            // it without waiting for the child to read.
            ASSERT_EQ(write(in[1], c.input.data(), c.input.size()), ssize_t(c.input.size()));
        }
        close(in[1]);
        std::string text;
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool signalled = false;
        for (;;) {
            pollfd p = {out[0], POLLIN, 0};
            // The wait is limited to 100 milliseconds so that the deadline is checked even when
            // the child prints nothing.
            if (poll(&p, 1, 100) > 0) {
                const ssize_t n = read(out[0], buffer, sizeof buffer);
                if (n <= 0) break;
                text.append(buffer, size_t(n));
            }
            // The search covers the text gathered so far and not the last piece alone, since the
            // marker may be split between two reads. The flag ensures that the child gets the
            // signal once, however often the marker is found again.
            if (!signalled && text.find(c.started) != std::string::npos) {
                kill(child, SIGINT);
                signalled = true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                // A child that ignores the signal is killed so that the test cannot hang. It then
                // ends by a signal and not by an exit, which the WIFEXITED check below reports.
                kill(child, SIGKILL);
                break;
            }
        }
        close(out[0]);
        int status = 0;
        // Waiting reaps the child and also guarantees that it has finished writing the recorded
        // file before that file is read.
        waitpid(child, &status, 0);
        EXPECT_TRUE(signalled) << text;
        EXPECT_TRUE(WIFEXITED(status)) << text;  // it ended by itself after the signal
        EXPECT_NE(text.find(c.stopped), std::string::npos) << text;
        if (c.args[0] == "play") {
            // The summary counts what was played up to the stop: what the recorded file holds.
            const std::string wave = ReadFile(played);
            const size_t data = wave.find("data");
            ASSERT_NE(data, std::string::npos) << wave.size();
            uint32_t bytes = 0;
            // The chunk's size is the four bytes right after its four-letter tag. They are copied
            // out because they need not be aligned for a 32-bit read.
            std::memcpy(&bytes, wave.data() + data + 4, 4);
            EXPECT_NE(text.find("; " + std::to_string(bytes) + " bytes played"), std::string::npos) << bytes << "\n" << text;
        }
    }
}

#endif  // !_WIN32

#ifndef _WIN32

TEST(KovractlTyped, ValuesAndArgumentsAreReadInTheFormTheReferenceGives)
{
    // The lines come in pairs, a set and the get that reads it back, so a value written in the
    // wrong form would show up in the second document. The last two only read and check how named
    // arguments are put together.
    const Outcome run = Kovractl({"--json", "script", "-"},
                                 "set render:0 VolumeControl -10\n"
                                 "get render:0 VolumeControl\n"
                                 "set render:0 VolumeControl -20 --arg 1\n"
                                 "get render:0 VolumeControl --arg 1\n"
                                 "set render:0 DevFormatControl u32:44100,16,2\n"
                                 "get render:0 DevFormatControl\n"
                                 "set capture:0 NR_Level 3\n"
                                 "get capture:0 NR_Level\n"
                                 "get render:0 IsSupportFormat --channels 2 --bits 24 --rate 48000\n"
                                 "get render:0 ThirdPartyFeatureControl --operation 1\n");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto docs = Documents(run);
    ASSERT_EQ(docs.size(), 10u) << run.out;
    EXPECT_EQ(docs[0]["written"], json({{"float", -10.0}}));  // a float, not the integer's bits
    EXPECT_EQ(docs[0]["argument"], json({{"arg", 0xFFFFFFFFu}}));  // the master
    EXPECT_EQ(docs[1]["value"], -10.0);
    // This is the level of channel 1. It was set after the master's -10, so reading -20 shows that
    // --arg reached both the set and the get.
    EXPECT_EQ(docs[3]["value"], -20.0);
    EXPECT_EQ(docs[5]["words"], json({44100, 16, 2}));
    EXPECT_EQ(docs[6]["written"], json({{"u32", 3}}));
    EXPECT_EQ(docs[7]["value"], 3);
    EXPECT_EQ(docs[8]["argument"], json({{"channels", 2}, {"bits", 24}, {"rate", 48000}}));
    EXPECT_TRUE(docs[8]["value"].is_number_integer());
    // Only the operation was given, so the index and the kind are filled in with 0.
    EXPECT_EQ(docs[9]["argument"], json({{"operation", 1}, {"index", 0}, {"kind", 0}}));
    EXPECT_TRUE(docs[9]["value"].is_string());
}

TEST(KovractlTyped, WhatCannotBeExpressedIsRefusedWithTheFormItWants)
{
    // The rows cover wrong kinds of value, a read-only name, arguments that are surplus, missing
    // or too large, and a misspelt name. 0.5 is refused for the mute, which takes whole numbers,
    // but offered as an example for the volume; 70000 is refused because a 16-bit field ends at
    // 65535.
    const struct {
        std::vector<std::string> args;
        const char* message;
        const char* hint;
    } kCases[] = {
        {{"set", "render:0", "MuteControl", "0.5"}, "MuteControl takes a number (12, 0x1f, -3), not \"0.5\"", "MuteControl 1"},
        {{"set", "render:0", "VolumeControl", "loud"}, "VolumeControl takes a number (-10, 0.5)", "VolumeControl -10"},
        {{"set", "render:0", "DevFormatControl", "48000"}, "takes a record as bytes:01,02,ff or u32:48000,24,2", "bytes:01,02"},
        {{"set", "render:0", "GetMaxVol", "1"}, "GetMaxVol cannot be set", "get DEVICE GetMaxVol"},
        {{"get", "render:0", "GetMaxVol", "--arg", "1"}, "GetMaxVol takes no argument, not --arg", "get DEVICE GetMaxVol"},
        {{"get", "render:0", "ThirdPartyFeatureControl"}, "--operation is missing", "--operation 4 --index 1 --kind 2"},
        {{"get", "render:0", "IsSupportFormat", "--channels", "2", "--bits", "70000", "--rate", "1"}, "--bits is a 16-bit field", "--channels 2"},
        {{"get", "render:0", "DefaultDeviceControl"}, "DefaultDeviceControl takes pointer to u32: --arg is missing", "--arg"},
        {{"get", "render:0", "volumecontrl"}, "no PropertyControl name \"volumecontrl\"", "did you mean VolumeControl?"},
        {{"set", "render:0", "MuteControl"}, "set MuteControl needs a VALUE: a number", "MuteControl VALUE"},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Kovractl(args);
        EXPECT_EQ(run.status, 2) << Words(c.args);
        // The member is copied out of the parsed document. A reference into it would be left
        // dangling, because the document is a temporary that ends with this statement.
        const json error = Document(run)["error"];
        EXPECT_NE(error["message"].get<std::string>().find(c.message), std::string::npos) << Words(c.args) << "\n" << error.dump();
        EXPECT_NE(error["hint"].get<std::string>().find(c.hint), std::string::npos) << Words(c.args) << "\n" << error.dump();
    }
}

#endif  // !_WIN32
