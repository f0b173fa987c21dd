#include "platform/wide.h"
#include "platform/guid_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// UTF-16 units as numbers, so a mismatch prints readably.
std::vector<unsigned> Units(WStringView text) { return {text.begin(), text.end()}; }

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
    EXPECT_EQ(Units(WStringView(copy, WideLength(source) + 1)),
              Units(WStringView(source, WideLength(source) + 1)));
    delete[] copy;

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


// The one GUID codec: written upper case by default (lower case on request, as the
// registry's effect-property names are), read in either case and in nothing but the
// 38-character form.
constexpr GUID kSample = {0x0BD341FF, 0x9FD1, 0x4ED4, {0x81, 0x59, 0x79, 0x99, 0xD5, 0x46, 0xEA, 0x8A}};

TEST(GuidText, WritesEachFieldInItsOrderAndCase) {
    EXPECT_EQ(GuidText(kSample), "{0BD341FF-9FD1-4ED4-8159-7999D546EA8A}");
    EXPECT_EQ(GuidText(kSample, GuidCase::Lower), "{0bd341ff-9fd1-4ed4-8159-7999d546ea8a}");
    EXPECT_EQ(ToUtf8(WideGuidText(kSample)), GuidText(kSample));
    EXPECT_EQ(ToUtf8(WideGuidText(kSample, GuidCase::Lower)), GuidText(kSample, GuidCase::Lower));
    EXPECT_EQ(GuidText(GUID{}), "{00000000-0000-0000-0000-000000000000}");
    const GUID ones = {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    EXPECT_EQ(GuidText(ones), "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}");
}

TEST(GuidText, ReadsWhatItWritesInEitherCase) {
    for (GuidCase letters : {GuidCase::Upper, GuidCase::Lower}) {
        GUID read{};
        ASSERT_TRUE(ParseGuidText(GuidText(kSample, letters), &read));
        EXPECT_EQ(read, kSample);
        GUID wide{};
        ASSERT_TRUE(ParseGuidText(WideGuidText(kSample, letters), &wide));
        EXPECT_EQ(wide, kSample);
    }
    GUID mixed{};
    ASSERT_TRUE(ParseGuidText("{0bD341fF-9Fd1-4eD4-8159-7999d546Ea8A}", &mixed));
    EXPECT_EQ(mixed, kSample);
}

TEST(GuidText, RefusesEveryOtherTextAndLeavesTheGuid) {
    const char* const refused[] = {
        "",
        "0BD341FF-9FD1-4ED4-8159-7999D546EA8A",      // no braces
        "{0BD341FF-9FD1-4ED4-8159-7999D546EA8A",     // no closing brace
        "{0BD341FF-9FD1-4ED4-8159-7999D546EA8A}x",   // a character after it
        "{0BD341FF-9FD1-4ED4-8159-7999D546EA8}",     // a digit short
        "{0BD341FF9-FD1-4ED4-8159-7999D546EA8A}",    // a dash out of place
        "{0BD341FF-9FD1-4ED4-8159+7999D546EA8A}",    // not a dash
        "{0BD341FG-9FD1-4ED4-8159-7999D546EA8A}",    // not a hex digit
        "{ 0BD341F-9FD1-4ED4-8159-7999D546EA8A}",    // a space for a digit
        "(0BD341FF-9FD1-4ED4-8159-7999D546EA8A)",    // other brackets
    };
    for (const char* text : refused) {
        GUID kept = kSample;
        EXPECT_FALSE(ParseGuidText(text, &kept)) << text;
        EXPECT_EQ(kept, kSample) << text;
        EXPECT_FALSE(ParseGuidText(FromUtf8(text), &kept)) << text;
        EXPECT_EQ(kept, kSample) << text;
    }
}

// Constant tables quote GUIDs as text: the reader runs in constant evaluation.
constexpr GUID ReadAtCompileTime(const char* text) {
    GUID g{};
    return ParseGuidText(std::string_view(text, kGuidTextLength), &g) ? g : GUID{};
}
static_assert(ReadAtCompileTime("{0BD341FF-9FD1-4ED4-8159-7999D546EA8A}").Data1 == 0x0BD341FF);
static_assert(ReadAtCompileTime("{0BD341FF-9FD1-4ED4-8159-7999D546EA8A}").Data4[7] == 0x8A);

}  // namespace
}  // namespace platform
