// kovractl's text layer: UTF-16 to UTF-8 and back, control characters escaped for a
// terminal, a driver's answer typed, numbers read whole.
#include <gtest/gtest.h>

#include "commands.h"
#include "output.h"

using namespace kovractl;

// Each text goes to UTF-16 through KovraText and back through Narrow, and must come out byte for
// byte the same.
TEST(KovractlText, Utf8AndTheLibrarysUtf16RoundTrip)
{
    // ASCII, characters of two and three UTF-8 bytes, one of four bytes that needs a surrogate
    // pair, and the empty text.
    const char* const kTexts[] = {
        "Speakers", "Lautsprecher (H\xc3\xb6hen) \xe6\x89\xac\xe5\xa3\xb0\xe5\x99\xa8",
        "\xf0\x9d\x84\x9e clef (outside the basic plane)", "",
    };
    for (const char* text : kTexts) {
        const KovraString wide = KovraText(text);
        EXPECT_EQ(Narrow(wide.c_str()), text);
    }
    // One UTF-16 unit a character of the basic plane, a surrogate pair beyond it.
    EXPECT_EQ(KovraText("H\xc3\xb6").size(), 2u);
    EXPECT_EQ(KovraText("\xf0\x9d\x84\x9e").size(), 2u);
    // U+1D11E less 0x10000 is 0xD11E; its upper ten bits are 0x34, and 0xD800 + 0x34 gives the
    // high surrogate 0xD834, which comes first.
    EXPECT_EQ(static_cast<uint16_t>(KovraText("\xf0\x9d\x84\x9e")[0]), 0xD834);
}

TEST(KovractlText, BrokenTextBecomesTheReplacementCharacter)
{
    const KovraChar lone[] = {'a', static_cast<KovraChar>(0xD800), 'b', 0};
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the b
    // would become part of \xbd.
    EXPECT_EQ(Narrow(lone), "a\xef\xbf\xbd" "b");
    // A lead byte without its continuation, and a stray continuation byte.
    EXPECT_EQ(Narrow(KovraText("x\xc3").c_str()), "x\xef\xbf\xbd");
    EXPECT_EQ(Narrow(KovraText("\x80y").c_str()), "\xef\xbf\xbdy");
}

TEST(KovractlText, ControlCharactersAreEscapedForATerminal)
{
    const struct {
        const char* in;
        const char* out;
    } kCases[] = {
        {"plain", "plain"},
        {"bell\x07", "bell\\x07"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"tab\tstays", "tab\tstays"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b", "c1 \\x9b"},
        {"back\\slash", "back\\slash"},  // a backslash is no control character: paths print as they are
        {"\\\\?\\hdaudio#func_01\\ewave", "\\\\?\\hdaudio#func_01\\ewave"},
        {"H\xc3\xb6hen \xe6\x89\xac", "H\xc3\xb6hen \xe6\x89\xac"},  // not controls
    };
    for (const auto& c : kCases) EXPECT_EQ(EscapeControls(c.in), c.out) << c.in;
}

TEST(KovractlText, AnswersAreTypedAndNumbersReadWhole)
{
    EXPECT_EQ(TypedText("48000"), Json(48000));
    EXPECT_EQ(TypedText("-20"), Json(-20));
    EXPECT_EQ(TypedText("-20.250000"), Json(-20.25));
    EXPECT_EQ(TypedText("DirectX 12"), Json("DirectX 12"));
    // A list is no single number, and JSON has no value for NaN, so both stay text.
    EXPECT_EQ(TypedText("1,2,3"), Json("1,2,3"));
    EXPECT_EQ(TypedText("nan"), Json("nan"));
    EXPECT_EQ(TypedText(""), Json(""));

    uint32_t word = 0;
    EXPECT_TRUE(ParseU32("4294967295", &word));
    EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_FALSE(ParseU32("4294967297", &word));  // no wrap to 1
    EXPECT_FALSE(ParseU32("-1", &word));
    EXPECT_FALSE(ParseU32("12abc", &word));
    float f = 0;
    EXPECT_TRUE(ParseFloat("-10", &f));
    EXPECT_EQ(f, -10.0f);
    // Hexadecimal is refused, though strtof would read it as 16.
    EXPECT_FALSE(ParseFloat("0x10", &f));
    EXPECT_FALSE(ParseFloat("ten", &f));
}

TEST(KovractlText, AResultCarriesItsCodeNameAndWhetherItSucceeded)
{
    const Json ok = ResultJson("KovraInit", 0);
    EXPECT_EQ(ok, Json({{"call", "KovraInit"}, {"code", 0}, {"codeName", "KOVRA_OK"}, {"ok", true}}));
    // 0x00010001 is 65537, the number the JSON carries; the optional third argument becomes the
    // "command" member.
    const Json failed = ResultJson("PropertyControl", 0x00010001, "VolumeControl");
    EXPECT_EQ(failed["command"], "VolumeControl");
    EXPECT_EQ(failed["code"], 65537);
    EXPECT_EQ(failed["codeName"], "KOVRA_NOT_FOUND");
    EXPECT_EQ(failed["ok"], false);
    // The same code means another thing from another call.
    EXPECT_EQ(ResultJson("GetDeviceById", 1)["codeName"], "KOVRA_LIST_EMPTY");
    EXPECT_EQ(ResultJson("CreateDeviceList", 1)["codeName"], "KOVRA_ENUM_NOT_STARTED");
    EXPECT_EQ(ResultJson("KovraSimSetPeak", 1)["codeName"], "KOVRA_SIM_REFUSED");
}
