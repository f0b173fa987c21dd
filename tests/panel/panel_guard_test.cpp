// The checks every panel request passes before the API sees it, and the vocabulary's words.
#include <gtest/gtest.h>

#include "json_words.h"
#include "request_guard.h"

namespace kovractl::panel {
namespace {

// Builds a guard by hand, so the cases below can spell out matching and near-miss values as
// literals. The token has 32 characters, which the 31 and 33 character cases further down rely on.
Guard MakeGuard()
{
    Guard g;
    g.port = 8123;
    g.token = "0123456789abcdef0123456789abcdef";
    return g;
}

TEST(PanelGuard, HostMustNameThisServer)
{
    const Guard g = MakeGuard();
    const struct {
        const char* host;
        bool allowed;
    } kCases[] = {
        {"127.0.0.1:8123", true},      {"localhost:8123", true},    {"127.0.0.1:8124", false},
        {"127.0.0.1", false},          {"evil.example:8123", false}, {"localhost.evil.example:8123", false},
        {"127.0.0.1:8123.evil", false}, {"", false},                {"LOCALHOST:8123 ", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(g.HostAllowed(c.host), c.allowed) << "Host: " << c.host;
}

// Absent and empty are different answers here: no Origin passes, while an Origin that is present
// but empty is refused. The scheme counts as well, so https on the right host and port does not
// match, and neither does the literal text "null".
TEST(PanelGuard, OriginMayBeAbsentOrThisServer)
{
    const Guard g = MakeGuard();
    EXPECT_TRUE(g.OriginAllowed(std::nullopt));
    const struct {
        const char* origin;
        bool allowed;
    } kCases[] = {
        {"http://127.0.0.1:8123", true}, {"http://localhost:8123", true}, {"https://127.0.0.1:8123", false},
        {"http://127.0.0.1:8124", false}, {"http://evil.example", false},  {"null", false}, {"", false},
    };
    // The string_view makes the argument a present value even for "", so that row tests an empty
    // header and not a missing one.
    for (const auto& c : kCases) EXPECT_EQ(g.OriginAllowed(std::string_view(c.origin)), c.allowed) << "Origin: " << c.origin;
}

TEST(PanelGuard, TokenFromHeaderOrQuery)
{
    const Guard g = MakeGuard();
    // The wrong token keeps the right length and differs only in its first character, so a check
    // of length alone would not catch it.
    std::map<std::string, std::string> none, right = {{"token", g.token}}, wrong = {{"token", "x" + g.token.substr(1)}};
    EXPECT_TRUE(g.TokenAllowed(g.token, none));
    EXPECT_TRUE(g.TokenAllowed(std::nullopt, right));
    EXPECT_FALSE(g.TokenAllowed(std::nullopt, none));
    EXPECT_FALSE(g.TokenAllowed(std::nullopt, wrong));
    // One character short and one character long are both refused, so the comparison can stop
    // neither at the end of the given token nor at the end of the expected one.
    EXPECT_FALSE(g.TokenAllowed(std::string_view(g.token).substr(0, 31), none));
    EXPECT_FALSE(g.TokenAllowed(g.token + "0", none));
    // A header, once given, decides: a right query does not make up for a wrong header.
    EXPECT_FALSE(g.TokenAllowed(std::string_view("nope"), right));
    // A guard without a token refuses every request, the empty token included.
    Guard empty;
    // Only the port is set. The token stays empty, so a plain equality test would accept the empty
    // token given here.
    empty.port = 8123;
    EXPECT_FALSE(empty.TokenAllowed(std::string_view(""), {{"token", ""}}));
}

TEST(PanelGuard, TokensAreFreshHexadecimal)
{
    // Thirty-two hexadecimal digits hold 128 bits, so two random tokens matching by chance is no
    // practical cause of failure in the last check.
    const std::string a = NewToken(), b = NewToken();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}

TEST(PanelGuard, TargetsSplitAndDecode)
{
    std::string path;
    std::map<std::string, std::string> query;
    // One target covers the decoding rules: "%3A" becomes a colon, "+" becomes a space, and a key
    // without "=" is still recorded. That last one is checked with count, because reading it with
    // [] would insert the key and hide its absence.
    ASSERT_TRUE(SplitTarget("/api/device?device=render%3A1&token=ab+c&flag", &path, &query));
    EXPECT_EQ(path, "/api/device");
    EXPECT_EQ(query["device"], "render:1");
    EXPECT_EQ(query["token"], "ab c");
    EXPECT_EQ(query.count("flag"), 1u);
    // The same path and query objects are reused, so this also shows that SplitTarget drops the
    // entries of the earlier call and does not add to them.
    ASSERT_TRUE(SplitTarget("/", &path, &query));
    EXPECT_EQ(path, "/");
    EXPECT_TRUE(query.empty());
    // Refused in turn: an empty target, one without a leading slash, an absolute URL, an escape
    // cut short, an escape with non-hexadecimal digits, an encoded zero byte, and a lone percent
    // sign in a key.
    for (const char* bad : {"", "api/state", "http://evil/api/state", "/api?x=%4", "/api?x=%zz", "/a%00b", "/api?%"})
        EXPECT_FALSE(SplitTarget(bad, &path, &query)) << bad;
}

// The word before the colon gives the flow, render as 0 and capture as 1, and the rest is a plain
// decimal 32-bit id. 4294967295 is the largest accepted; 4294967296 is refused and does not wrap
// to 0. Signs, a hexadecimal prefix, capitals, trailing spaces and a long run of leading zeros are
// refused too.
TEST(PanelGuard, DeviceWords)
{
    const struct {
        const char* text;
        bool ok;
        uint32_t flow, id;
    } kCases[] = {
        {"render:0", true, 0, 0},          {"capture:12", true, 1, 12},    {"render:4294967295", true, 0, 0xFFFFFFFFu},
        {"render:4294967296", false, 0, 0}, {"render:", false, 0, 0},      {"render:-1", false, 0, 0},
        {"render:0x1", false, 0, 0},       {"Render:0", false, 0, 0},      {"render:1 ", false, 0, 0},
        {"capture:00000000001", false, 0, 0}, {"speaker:0", false, 0, 0}, {"", false, 0, 0},
    };
    for (const auto& c : kCases) {
        auto d = ParseDeviceWord(c.text);
        // The assertion ends the test on a mismatch, so the reads below happen only for a word
        // that was meant to parse. In refused rows the flow and id are placeholders and are not
        // compared.
        ASSERT_EQ(d.has_value(), c.ok) << c.text;
        if (d) {
            EXPECT_EQ(d->flow, c.flow) << c.text;
            EXPECT_EQ(d->id, c.id) << c.text;
        }
    }
}

// A number has no meaning without its call: 1 is an empty list for GetDeviceById but an
// enumeration not started for CreateDeviceList.
TEST(PanelWords, SharedCodesAreNamedForTheirCall)
{
    EXPECT_EQ(CodeName("GetDeviceById", 1), "KOVRA_LIST_EMPTY");
    EXPECT_EQ(CodeName("CreateDeviceList", 1), "KOVRA_ENUM_NOT_STARTED");
    EXPECT_EQ(CodeName("GetDeviceById", 2), "KOVRA_NO_DEVICE");
    EXPECT_EQ(CodeName("CreateDeviceList", 2), "KOVRA_ENUM_FAILED");
    EXPECT_EQ(CodeName("PropertyControl", 0x00010001), "KOVRA_NOT_FOUND");
    EXPECT_EQ(CodeName("PropertyControl", 0xFFFFFFFFu), "KOVRA_UNSUPPORTED");
    EXPECT_EQ(CodeName("PropertyControl", 0x1234), "0x00001234");  // a code no row knows
    // The code goes out as a decimal number next to its name: 0x00010001 is 65537. Comparing whole
    // documents also catches extra keys.
    const Json r = ResultDocument("PropertyControl", 0x00010001, "VolumeControl");
    EXPECT_EQ(r, Json::parse(R"({"call": "PropertyControl", "command": "VolumeControl", "code": 65537,
                                 "codeName": "KOVRA_NOT_FOUND", "ok": false})"));
    // Without a command argument the key is left out, not written as null or as an empty string.
    EXPECT_FALSE(ResultDocument("KovraInit", 0).contains("command"));
}

TEST(PanelWords, EventsInTheVocabulary)
{
    // The arguments are flow, device id, control kind and code, in that order. The words for a
    // code depend on the kind: code 0 reads as a jack change for kind 18, a finished test sound
    // for kind 8 and "changed" for kind 10.
    EXPECT_EQ(EventDocument(0, 0, 18, 0), Json::parse(R"({"event": {"dataFlow": 0, "flow": "render", "deviceId": 0,
        "controlKind": 18, "controlKindName": "jack detection", "code": 0, "codeName": "a jack was plugged or unplugged"}})"));
    // All bits set stands for no particular flow, which is named "any".
    const Json system = EventDocument(0xFFFFFFFFu, 0xFFFFFFFFu, 7, 8)["event"];
    EXPECT_EQ(system["flow"], "any");
    EXPECT_EQ(system["codeName"], "device unplugged");
    EXPECT_EQ(EventDocument(1, 0, 16, 512)["event"]["codeName"], "exclusive-mode takeover");
    EXPECT_EQ(EventDocument(1, 0, 99, 5)["event"]["controlKindName"], "unknown");
    EXPECT_EQ(EventDocument(0, 0, 8, 0)["event"]["codeName"], "the test sound has played");
    EXPECT_EQ(EventDocument(0xFFFFFFFFu, 0xFFFFFFFFu, 7, 512)["event"]["codeName"], "exclusive-mode takeover");
    EXPECT_EQ(EventDocument(0, 3, 10, 0)["event"]["codeName"], "changed");
    // A code with no words of its own for this kind falls back to plain "event".
    EXPECT_EQ(EventDocument(0, 3, 7, 3)["event"]["codeName"], "event");
}

// The command line's event lines and the panel's documents take the same words.
TEST(PanelWords, TheCommandLineSaysWhatThePanelSays)
{
    const Json e = EventDocument(0xFFFFFFFFu, 0xFFFFFFFFu, 7, 512)["event"];
    const std::string line = DescribeEvent(0xFFFFFFFFu, 0xFFFFFFFFu, 7, 512);
    // Each word is looked for inside parentheses, so a match elsewhere in the line does not count.
    // The order of the words in the line is left open.
    for (const char* field : {"flow", "controlKindName", "codeName"})
        EXPECT_NE(line.find("(" + e[field].get<std::string>() + ")"), std::string::npos) << field << ": " << line;
    EXPECT_EQ(std::string(DeviceStateName(16)), "unknown");
    EXPECT_EQ(std::string(DeviceTypeName(99)), "unknown");
}

TEST(PanelWords, Utf16TextBecomesUtf8)
{
    // The units cover each UTF-8 length: one byte for L, two for U+00E9, three for U+20AC, and
    // four for the surrogate pair D83D DD0A, which joins to U+1F50A. The DC00 after it has no high
    // half and becomes U+FFFD, the bytes EF BF BD.
    const KovraChar text[] = {u'L', 0x00E9, 0x20AC, 0xD83D, 0xDD0A, 0xDC00, 0};
    EXPECT_EQ(Narrow(text), "L\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8A\xEF\xBF\xBD");
    EXPECT_EQ(Narrow(nullptr), "");
}

}  // namespace
}  // namespace kovractl::panel
