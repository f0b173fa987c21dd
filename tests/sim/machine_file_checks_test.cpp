// What the machine-file reader refuses beyond the format itself: values the simulated
// system would turn into something else (infinities, meaningless steps, names cut at a
// NUL), states Windows never shows (a render endpoint on an input connector, more speakers
// than channels, a default that is not active), nesting that no machine has, and messages
// that must stay on one line whatever the file holds.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "machine_format/machine_file.h"

namespace {

using sim::MachineDescription;

const char kMachine[] = R"json({
  "adapters": [{"name": "topo", "deviceId": "{2}.\\\\?\\x#y#z#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo",
    "parts": [
      {"id": 1, "kind": "connector", "subType": "speaker", "name": "Speaker", "dataFlow": "out"},
      {"id": 2, "subType": "volume", "name": "Volume",
       "controls": [{"kind": "volume", "levelsDb": [-6], "minDb": -65.25, "maxDb": 0, "stepDb": 0.75}]},
      {"id": 3, "subType": "dev_specific", "name": "Switch",
       "controls": [{"kind": "device_specific", "value": 0, "minimum": 0, "maximum": 1, "stepping": 1}]},
      {"id": 5, "kind": "connector", "subType": "microphone", "name": "Mic", "dataFlow": "in"},
      {"id": 6, "kind": "connector", "subType": "line_connector", "name": "Line Out", "dataFlow": "out"}],
    "links": [[2, 3, 1]]}],
  "endpoints": [
    {"id": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}", "flow": "render", "state": "active",
     "friendlyName": "Speakers", "adapter": "topo", "connector": 1,
     "format": {"channels": 2, "sampleRate": 48000, "bitsPerSample": 16, "channelMask": "0x3"}},
    {"id": "{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}", "flow": "capture", "state": "active",
     "adapter": "topo", "connector": 5}],
  "deviceInterfaces": [{"class": "kscategory_audio", "path": "\\\\?\\x#y#z#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo"}],
  "defaults": {"render": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}",
               "capture": "{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}"}
})json";

// kMachine with the only occurrence of `find` replaced.
std::string Edited(const std::string& find, const std::string& replace)
{
    std::string text = kMachine;
    size_t at = text.find(find);
    if (at == std::string::npos || text.find(find, at + 1) != std::string::npos)
        throw std::runtime_error("not exactly once in the machine: " + find);
    return text.replace(at, find.size(), replace);
}

// True when `message` holds something a terminal acts on: a C0 control, DEL, a C1 control
// (U+0080..U+009F) or the line and paragraph separators.
bool HoldsRawControls(const std::string& message)
{
    for (size_t i = 0; i < message.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(message[i]);
        unsigned char next = i + 1 < message.size() ? static_cast<unsigned char>(message[i + 1]) : 0;
        unsigned char third = i + 2 < message.size() ? static_cast<unsigned char>(message[i + 2]) : 0;
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F) ||
            (c == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)))
            return true;
    }
    return false;
}

// Parses `text`, expecting a refusal: returns the message.
std::string Refusal(const std::string& text)
{
    MachineDescription machine;
    std::string error;
    EXPECT_FALSE(sim::ParseMachineDescription(text, "m.json", &machine, &error));
    EXPECT_TRUE(machine.endpoints.empty()) << "the output changed on failure";
    EXPECT_FALSE(HoldsRawControls(error)) << "raw controls in: " << error;
    return error;
}

TEST(MachineFileChecks, TheMachineOfTheCasesLoads)
{
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(kMachine, "m.json", &machine, &error)) << error;
    ASSERT_EQ(machine.endpoints.size(), 2u);
    EXPECT_EQ(machine.endpoints[0].format.dwChannelMask, 0x3u);
}

struct RefusedCase {
    const char* what;
    const char* find;
    const char* replace;
    const char* place;
    const char* problem;  // part of the message
};

class RefusedValueTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedValueTest, IsRefusedOnOneLineWithThePlaceAndTheProblem)
{
    const RefusedCase& c = GetParam();
    std::string error = Refusal(Edited(c.find, c.replace));
    std::string prefix = std::string("m.json: ") + c.place + ": ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
}

const char kLevel[] = "/adapters/0/parts/1/controls/0";
const RefusedCase kRefusedCases[] = {
    {"level beyond the float range", R"("minDb": -65.25)", R"("minDb": -3.5e38)", "/adapters/0/parts/1/controls/0/minDb",
     "must be within the range of a float (+-3.4e38), got -3.5e+38"},
    {"maximum beyond the float range", R"("maxDb": 0)", R"("maxDb": 1e39)", "/adapters/0/parts/1/controls/0/maxDb",
     "must be within the range of a float"},
    {"step 0", R"("stepDb": 0.75)", R"("stepDb": 0)", kLevel, "stepDb must be greater than 0"},
    {"denormal step", R"("stepDb": 0.75)", R"("stepDb": 1e-40)", kLevel, "stepDb must be a normal number, got 1e-40"},
    {"step too fine to count", R"("stepDb": 0.75)", R"("stepDb": 1e-30)", kLevel,
     "stepDb divides minDb..maxDb into more than 4294967295 steps"},
    {"denormal endpoint volume step", R"("friendlyName": "Speakers",)", R"("friendlyName": "Speakers", "volume": {"stepDb": 1e-41},)",
     "/endpoints/0/volume", "stepDb must be a normal number"},
    {"stepping 0", R"("stepping": 1)", R"("stepping": 0)", "/adapters/0/parts/2/controls/0/stepping", "must be at least 1, got 0"},
    {"NUL in a name", R"("friendlyName": "Speakers")", R"("friendlyName": "Spea\u0000kers")", "/endpoints/0/friendlyName",
     R"(holds a NUL character at byte 4, got "Spea\u0000kers")"},
    {"NUL in an adapter id", R"("deviceId": "{2}.)", R"("deviceId": "{2}\u0000.)", "/adapters/0/deviceId",
     "holds a NUL character at byte 3"},
    {"NUL in an adapter name", R"("name": "topo")", R"("name": "to\u0000po")", "/adapters/0/name", "holds a NUL character"},
    {"NUL in a device path", R"("path": ")", R"("path": "\u0000)", "/deviceInterfaces/0/path", "holds a NUL character at byte 0"},
    {"render endpoint on an input connector", R"("adapter": "topo", "connector": 1,)", R"("adapter": "topo", "connector": 5,)",
     "/endpoints/0/connector", R"(a render endpoint needs a connector of data flow out, connector 5 of adapter "topo" is in)"},
    {"capture endpoint on an output connector", R"("adapter": "topo", "connector": 5})", R"("adapter": "topo", "connector": 6})",
     "/endpoints/1/connector", "a capture endpoint needs a connector of data flow in, connector 6 of adapter \"topo\" is out"},
    {"more speakers than channels", R"("channelMask": "0x3")", R"("channelMask": "0x7")", "/endpoints/0/format/channelMask",
     "names 3 speakers for 2 channels"},
    {"disabled default", R"("flow": "render", "state": "active")", R"("flow": "render", "state": "disabled")", "/defaults/render",
     R"(endpoint "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}" is disabled; only an active endpoint can be the default)"},
    {"unplugged default", R"("flow": "capture", "state": "active")", R"("flow": "capture", "state": "unplugged")",
     "/defaults/capture", "is unplugged; only an active endpoint can be the default"},
    {"key with a line break and an escape sequence", R"("defaults":)", R"("bad\nkey\u001b[31m": 1, "defaults":)",
     R"(/"bad\nkey\u001B[31m")", "unknown key"},
    {"key with a C1 control", R"("defaults":)", R"("\u009b2J": 1, "defaults":)", R"(/"\u009B2J")", "unknown key"},
    {"key with a pointer's own escapes", R"("defaults":)", R"("a/b~c": 1, "defaults":)", "/a~1b~0c", "unknown key"},
    {"duplicate key with a line separator", R"("name": "Mic",)", R"("name": "Mic", "x\u2028": 1, "x\u2028": 2,)",
     R"(/adapters/0/parts/3/"x\u2028")", "duplicate key"},
    {"value with a line break", R"("flow": "render", "state": "active")", R"("flow": "render", "state": "on\r\noff")",
     "/endpoints/0/state", R"(got "on\r\noff")"},
    {"adapter reference with controls", R"("adapter": "topo", "connector": 1,)", R"("adapter": "to\u0007po", "connector": 1,)",
     "/endpoints/0/adapter", R"(no adapter named "to\u0007po")"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedValueTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ? *p : '_';
                             return name;
                         });

TEST(MachineFileChecks, FewerSpeakersThanChannelsIsAllowedAsWindowsAllowsIt)
{
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(Edited(R"("channelMask": "0x3")", R"("channelMask": "0x4")"), "m.json", &machine,
                                             &error))
        << error;
    EXPECT_EQ(machine.endpoints[0].format.dwChannelMask, 0x4u);
}

TEST(MachineFileChecks, LongEchoedTextsAreCutAtACharacterBoundary)
{
    std::string name(200, 'a');
    name.replace(75, 2, "\xC3\xA9");  // a two-byte character across the cut
    std::string error = Refusal(Edited(R"("adapter": "topo", "connector": 1,)", "\"adapter\": \"" + name + "\", \"connector\": 1,"));
    EXPECT_NE(error.find("no adapter named \"" + name.substr(0, 75) + "\xC3\xA9...\""), std::string::npos) << error;
}

// The parser's own messages echo what it read last; that stays on the line too.
TEST(MachineFileChecks, SyntaxErrorsEchoNothingRaw)
{
    const char* const texts[] = {
        "{\"about\": \x7f\x7f}",          // DEL
        "{\"about\": \xff}",              // no UTF-8
        "{\"about\": \xc2\x9b" "2J}",     // a C1 control (CSI)
        "{\"about\": \"a\x1b[31m\"}",    // ESC inside a string
        "{\"about\": \"a\nb\"}",         // a line break inside a string
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string error = Refusal(text);
        EXPECT_EQ(error.rfind("m.json:", 0), 0u) << error;
        EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
    }
}

// An adapter whose `count` parts are linked in one chain, 1 -> 2 -> ... -> count, and back
// to 1 when `closed`.
std::string Chain(uint32_t count, bool closed)
{
    std::string parts, chain;
    for (uint32_t id = 1; id <= count; ++id) {
        parts += (id > 1 ? ", " : "") + std::string("{\"id\": ") + std::to_string(id) + ", \"subType\": \"volume\"}";
        chain += (id > 1 ? ", " : "") + std::to_string(id);
    }
    if (closed) chain += ", 1";
    return "{\"adapters\": [{\"name\": \"a\", \"deviceId\": \"x\", \"parts\": [" + parts + "], \"links\": [[" + chain + "]]}]}";
}

// The cycle check walks the links with a stack of its own: a chain of 60000 links used to
// overflow the thread's stack.
TEST(MachineFileChecks, LongChainsOfLinksAreCheckedForCycles)
{
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(Chain(60000, false), "m.json", &machine, &error)) << error;
    EXPECT_EQ(machine.adapters.at(0).links.size(), 59999u);

    error = Refusal(Chain(4, true));
    EXPECT_EQ(error, "m.json: /adapters/0/links: the links make a cycle: 1 -> 2 -> 3 -> 4 -> 1");
    EXPECT_EQ(Refusal(Chain(60000, true)).rfind("m.json: /adapters/0/links: the links make a cycle: 1 -> 2 -> ", 0), 0u);
}

// A file of `depth` nested containers (arrays, or objects under the key "k") under "about".
std::string Nested(size_t depth, bool objects)
{
    std::string open = objects ? "{\"k\": " : "[", close = objects ? "}" : "]";
    std::string text = "{\"about\": ";
    for (size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (size_t i = 0; i < depth; ++i) text += close;
    return text + "}";
}

// Deep nesting is refused where it passes the limit, before the rest of the file is read:
// a 400 KB file of 200000 levels used to take tens of GB of JSON pointers.
TEST(MachineFileChecks, NestingIsRefusedWhereItPassesTheLimit)
{
    struct Case {
        bool objects;
        const char* token;
    };
    for (const Case& c : {Case{false, "/0"}, Case{true, "/k"}}) {
        SCOPED_TRACE(c.token);
        std::string place = "/about";
        for (int level = 2; level < 33; ++level) place += c.token;  // the root and "about" are the first two
        std::string expected = "m.json: " + place + ": nested deeper than 32 levels";
        EXPECT_EQ(Refusal(Nested(200000, c.objects)), expected);
        EXPECT_EQ(Refusal(Nested(32, c.objects)), expected) << "one level past the limit";
    }
}

TEST(MachineFileChecks, NestingUpToTheLimitIsReadAsUsual)
{
    EXPECT_EQ(Refusal(Nested(31, false)), "m.json: /about: expected a string, got an array");
    EXPECT_EQ(Refusal(Nested(31, true)), "m.json: /about: expected a string, got an object");
}

}  // namespace
