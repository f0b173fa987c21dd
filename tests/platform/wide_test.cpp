/*
 * Tests the wide-string helpers: counting units, folding ASCII case, copying, converting to and
 * from UTF-8, and reading and printing GUIDs as text. The larger tests walk a table of cases and
 * print the failing input. Text is compared as numbers through Units, and Make builds sequences
 * that a literal cannot spell. The two tables of UTF-16 input share the Conversion type, but only
 * the valid text is converted back, since a replacement character no longer tells which unit it
 * stood for.
 */
#include "platform/wide.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// UTF-16 units as numbers, so a mismatch prints readably.
std::vector<unsigned> Units(WStringView text) { return {text.begin(), text.end()}; }

// A lone surrogate cannot be written as a universal character name, so such text is put together
// from unit values. Each value has to fit one UTF-16 unit: U+1F600 is passed as 0xD83D, 0xDE00.
WString Make(std::initializer_list<unsigned> units) {
    WString text;
    for (unsigned unit : units) text.push_back(static_cast<WCHAR>(unit));
    return text;
}

TEST(Wide, Length) {
    EXPECT_EQ(WideLength(nullptr), 0u);
    EXPECT_EQ(WideLength(WIDE("")), 0u);
    EXPECT_EQ(WideLength(WIDE("Speakers")), 8u);
    EXPECT_EQ(WideLength(WIDE("\U0001F600")), 2u);  // one surrogate pair
}

TEST(Wide, EqualsNoCaseFoldsOnlyAsciiLetters) {
    struct Case {
        WStringView a, b;
        bool equal;
    };
    // Neither array has a terminator, so the views below carry their lengths. The three-unit view
    // must differ from the one-unit view: a comparison that stopped at the zero would call both
    // "a".
    const WCHAR with_nul[] = {'a', 0, 'b'};
    const WCHAR with_nul_upper[] = {'A', 0, 'B'};
    const Case cases[] = {
        {WIDE("Stereo Mix"), WIDE("stereo mix"), true},
        {WIDE("STEREO MIX"), WIDE("Stereo Mix"), true},
        {WIDE(""), WIDE(""), true},
        {WStringView(with_nul, 3), WStringView(with_nul_upper, 3), true},
        {WIDE("Stereo Mix"), WIDE("Stereo Mi"), false},
        {WIDE("Stereo Mi"), WIDE("Stereo Mix"), false},
        {WStringView(with_nul, 3), WStringView(with_nul, 1), false},
        {WIDE("a"), WIDE("b"), false},
        {WIDE("\u00c9"), WIDE("\u00e9"), false},  // non-ASCII letters are compared as they are
        {WIDE("@"), WIDE("`"), false},            // 0x40 and 0x60 differ only in the case bit
        {WIDE("["), WIDE("{"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideEqualsNoCase(c.a, c.b), c.equal)
            << ToUtf8(c.a) << " vs " << ToUtf8(c.b);
    }
}

TEST(Wide, ToLowerAsciiLeavesOtherUnitsAlone) {
    // Holds the neighbours of the letter ranges: @ (0x40) and [ (0x5B) stand on either side of A
    // to Z, ` (0x60) just before a. U+00C4 has a lower-case form too, which folding limited to
    // ASCII must not apply.
    WString text = WIDE("Stereo MIX [\u00c4] @Z`\U0001F600");
    WideToLowerAscii(text);
    EXPECT_EQ(Units(text), Units(WIDE("stereo mix [\u00c4] @z`\U0001F600")));
}

TEST(Wide, DuplicateMakesAnOwnedCopy) {
    EXPECT_EQ(WideDuplicate(nullptr), nullptr);

    const WCHAR source[] = WIDE("{0.0.0.00000000}.{id}");
    WCHAR* copy = WideDuplicate(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    // One more than the length, so that the terminator is compared as well.
    EXPECT_EQ(Units(WStringView(copy, WideLength(source) + 1)),
              Units(WStringView(source, WideLength(source) + 1)));
    // The copy comes from new[] and belongs to the caller.
    delete[] copy;

    // Empty text still yields an array, holding just the terminator, so it stays distinct from
    // null input.
    WCHAR* empty = WideDuplicate(WIDE(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    delete[] empty;
}

struct Conversion {
    WString utf16;
    std::string utf8;
};

// Valid text converts the same way in both directions.
TEST(Wide, ConvertsValidTextBothWays) {
    // The values lie on either side of each change in encoded length: 0x7F and 0x80, 0x7FF and
    // 0x800, 0xFFFF and U+10000. For 0x20AC the bits split into 0010, 000010 and 101100, giving
    // E2, 82 and AC.
    const Conversion cases[] = {
        {WIDE(""), ""},
        {WIDE("Speakers (2- USB Audio)"), "Speakers (2- USB Audio)"},
        {Make({0x7F}), "\x7F"},
        {Make({0x80}), "\xC2\x80"},
        {Make({0xE9}), "\xC3\xA9"},
        {Make({0x7FF}), "\xDF\xBF"},
        {Make({0x800}), "\xE0\xA0\x80"},
        {Make({0x20AC}), "\xE2\x82\xAC"},
        {Make({0xFFFD}), "\xEF\xBF\xBD"},
        {Make({0xFFFF}), "\xEF\xBF\xBF"},
        {Make({0xD800, 0xDC00}), "\xF0\x90\x80\x80"},             // U+10000
        {Make({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},             // U+1F600
        {Make({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},             // U+10FFFF
        {Make({'a', 0, 'b'}), std::string("a\0b", 3)},             // NUL is an ordinary unit
        {WIDE("Mic \u00e9\u20ac\U0001F600"), "Mic \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    };
    for (const Conversion& c : cases) {
        EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << "from " << testing::PrintToString(Units(c.utf16));
        EXPECT_EQ(Units(FromUtf8(c.utf8)), Units(c.utf16)) << "from " << testing::PrintToString(c.utf8);
    }
}

TEST(Wide, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const Conversion cases[] = {
        {Make({0xD83D}), r},
        {Make({0xDE00}), r},
        {Make({0xD83D, 'a'}), r + "a"},
        {Make({'a', 0xDE00, 'b'}), "a" + r + "b"},
        {Make({0xDE00, 0xD83D}), r + r},                          // reversed pair
        {Make({0xD83D, 0xD83D, 0xDE00}), r + "\xF0\x9F\x98\x80"},  // the second high one pairs
    };
    for (const Conversion& c : cases) {
        EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << testing::PrintToString(Units(c.utf16));
    }
}

TEST(Wide, InvalidUtf8BecomesReplacementCharacters) {
    const unsigned r = 0xFFFD;
    // Some literals are split because b and A are hex digits and would join the escape before
    // them. E2 82 is a valid start, so it gives one mark; E0 80 80 gives three, because 80 cannot
    // follow E0.
    struct Case {
        std::string utf8;
        std::vector<unsigned> units;
    };
    // Each maximal invalid subsequence gives one U+FFFD; the byte that broke a sequence
    // starts afresh.
    const Case cases[] = {
        {"\x80", {r}},
        {"a\xBF" "b", {'a', r, 'b'}},
        {"\xC3", {r}},                                // truncated at the end
        {"\xE2\x82", {r}},
        {"\xE2\x82" "A", {r, 'A'}},
        {"\xF0\x9F\x98", {r}},
        {"\xC0\xAF", {r, r}},                         // overlong '/'
        {"\xE0\x80\x80", {r, r, r}},                  // overlong NUL
        {"\xF0\x8F\xBF\xBF", {r, r, r, r}},           // overlong U+FFFF
        {"\xED\xA0\x80", {r, r, r}},                  // an encoded surrogate
        {"\xF4\x90\x80\x80", {r, r, r, r}},           // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", {r, r, r, r, r}},
        {"\xFF\xFE", {r, r}},
        {"\xC3\xA9\xC3", {0xE9, r}},
        {"\xC3\xC3\xA9", {r, 0xE9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Units(FromUtf8(c.utf8)), c.units) << testing::PrintToString(c.utf8);
    }
}

TEST(Wide, GuidTextIsReadBackInEitherCase) {
    // The last eight bytes print in their stored order: 80 00 is the fourth group and the other
    // six the fifth.
    const GUID id{0x4B6F7672, 0x4153, 0x494F, {0x80, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF}};
    const std::string text = "{4B6F7672-4153-494F-8000-000000ABCDEF}";
    ASSERT_EQ(GuidText(id), text);
    for (const char* form : {"{4B6F7672-4153-494F-8000-000000ABCDEF}", "{4b6f7672-4153-494f-8000-000000abcdef}"}) {
        GUID read{};
        ASSERT_TRUE(ParseGuidText(form, &read)) << form;
        EXPECT_EQ(std::memcmp(&read, &id, sizeof id), 0) << form;
    }
    // Rows such as the one without braces keep the full 38 characters, so length alone cannot
    // refuse them; the sign and the space are forms that strtoul would accept.
    const char* const refused[] = {
        "",
        "{4B6F7672-4153-494F-8000-000000ABCDEF",    // no closing brace
        "4B6F7672-4153-494F-8000-000000ABCDEF00",   // no braces
        "{4B6F7672-4153-494F-8000-00000ABCDEF}",    // a digit short
        "{4B6F7672-4153-494F-8000-000000ABCDEF0}",  // a digit over
        "{4B6F76724-153-494F-8000-000000ABCDEF}",   // a dash out of place
        "{4B6F7672-4153-494F-8000-000000ABCDEG}",   // no hex digit
        "{+B6F7672-4153-494F-8000-000000ABCDEF}",   // a sign
        "{ B6F7672-4153-494F-8000-000000ABCDEF}",   // a space
        "{4B6F7672-4153-494F-8000-000000ABCDEF}x",  // something after
    };
    for (const char* form : refused) {
        GUID read{};
        EXPECT_FALSE(ParseGuidText(form, &read)) << form;
    }
}

}  // namespace
}  // namespace platform
