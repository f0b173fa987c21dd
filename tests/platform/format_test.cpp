/*
 * Checks wide printf-style formatting and the reading of wide floats against fixed tables and,
 * outside Windows, against the C library. In the table tests, Make formats each row as the table
 * is built and ExpectAll then compares the stored UTF-8 texts. The tables pin down the Windows
 * reading of formats, such as a 32-bit l and a wide %s, which the C library's printf does not
 * share on other systems. Separate tests cover the fixed-capacity form, where truncation,
 * termination and the returned length matter. The scanning tests close the circle by reading back
 * what "%f" printed.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace platform {
namespace {

// One finished row of a table. The format and the result are owned copies, but expected is only a
// pointer, so the text behind it has to live until ExpectAll returns.
struct Case {
    std::string format;
    std::string actual;
    const char* expected;
};

// Formats with FormatWideString and keeps the format and the result as UTF-8, so a failure
// shows both readably.
template <class... Args>
Case Make(const WCHAR* format, const char* expected, Args... args) {
    // The arguments arrive by value, so string literals are passed on as pointers, as in a direct
    // call.
    return {ToUtf8(format), ToUtf8(FormatWideString(format, args...)), expected};
}

// Uses EXPECT and not ASSERT, so one wrong row does not hide the ones after it.
void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << "format: " << c.format;
}

// Some flags cancel others: "-" and an explicit precision both switch off zero padding, and "+"
// wins over a space. Neither sign flag affects unsigned conversions. A negative width from "*"
// means left alignment, as -5 with 42 gives "42   ", and a negative precision from "*" counts as
// none given.
TEST(FormatWide, Integers) {
    // Zero with precision 0 prints no digits, yet "%#.0o" still prints "0". The "0x" prefix counts
    // towards the width but not the precision: "%#010x" of 255 is ten characters in total, while
    // "%#.4x" gives four digits after the prefix. For octal, "%#.4o" of 8 is "0010", as the
    // padding already supplies the leading zero.
    ExpectAll({
        Make(WIDE("%d"), "42", 42),
        Make(WIDE("%d"), "-42", -42),
        Make(WIDE("%i"), "-2147483648", INT_MIN),
        Make(WIDE("%u"), "4294967295", 4294967295u),
        Make(WIDE("%u"), "4294967295", -1),
        Make(WIDE("%x"), "ff", 255),
        Make(WIDE("%X"), "ABCDEF", 0xABCDEF),
        Make(WIDE("%x"), "ffffffff", -1),
        Make(WIDE("%o"), "10", 8),
        Make(WIDE("%04x"), "00ab", 0xab),
        Make(WIDE("[%5d]"), "[   42]", 42),
        Make(WIDE("[%-5d]"), "[42   ]", 42),
        Make(WIDE("%05d"), "-0042", -42),
        Make(WIDE("[%-05d]"), "[7    ]", 7),
        Make(WIDE("%+d"), "+5", 5),
        Make(WIDE("%+d"), "-5", -5),
        Make(WIDE("% d"), " 5", 5),
        Make(WIDE("%+ d"), "+5", 5),
        Make(WIDE("%+u"), "5", 5u),
        Make(WIDE("% x"), "a", 10),
        Make(WIDE("%.3d"), "007", 7),
        Make(WIDE("[%8.3d]"), "[    -007]", -7),
        Make(WIDE("[%08.3d]"), "[     007]", 7),
        Make(WIDE("[%.0d]"), "[]", 0),
        Make(WIDE("[%5.0d]"), "[     ]", 0),
        Make(WIDE("[%.0x]"), "[1]", 1),
        Make(WIDE("%#x"), "0xff", 255),
        Make(WIDE("%#X"), "0XFF", 255),
        Make(WIDE("%#x"), "0", 0),
        Make(WIDE("%#010x"), "0x000000ff", 255),
        Make(WIDE("%#.4x"), "0x00ff", 255),
        Make(WIDE("%#o"), "010", 8),
        Make(WIDE("%#o"), "0", 0),
        Make(WIDE("%#.0o"), "0", 0),
        Make(WIDE("%#.4o"), "0010", 8),
        Make(WIDE("[%*d]"), "[   42]", 5, 42),
        Make(WIDE("[%*d]"), "[42   ]", -5, 42),
        Make(WIDE("%.*d"), "0042", 4, 42),
        Make(WIDE("%.*d"), "42", -1, 42),
        Make(WIDE("[%*.*d]"), "[   042]", 6, 3, 42),
        Make(WIDE("%u,%u,%u"), "1,22,333", 1u, 22u, 333u),
    });
}

// Several rows put a second conversion after the first. It prints the right value only if the
// first one consumed exactly its own argument, which a wrong width could break even when its own
// digits look right.
TEST(FormatWide, IntegerWidthsFollowWindows) {
    // 2^40 has zeros in its low 32 bits, so a 64-bit conversion that read only half would print 0.
    // In the short forms 65535 becomes -1, 65541 becomes 5 and 263 becomes 7.
    ExpectAll({
        // l is 32-bit: an int argument is read whole and the next argument follows it.
        Make(WIDE("%ld %d"), "-5 7", -5, 7),
        Make(WIDE("%lu"), "4294967295", 4294967295u),
        Make(WIDE("%lx"), "deadbeef", 0xDEADBEEFu),
        Make(WIDE("%I32d"), "-5", -5),
        // ll, I64, I, z, j, t read 64 bits.
        Make(WIDE("%lld"), "-9223372036854775808", LLONG_MIN),
        Make(WIDE("%llu"), "18446744073709551615", ULLONG_MAX),
        Make(WIDE("%llx %d"), "100000001 9", 0x100000001ULL, 9),
        Make(WIDE("%I64d"), "-1234567890123", -1234567890123LL),
        Make(WIDE("%I64X"), "123456789ABCDEF", 0x123456789ABCDEFULL),
        Make(WIDE("%Iu"), "1099511627776", static_cast<size_t>(1) << 40),
        Make(WIDE("%zu %d"), "1099511627776 3", static_cast<size_t>(1) << 40, 3),
        Make(WIDE("%jd"), "-1099511627776", -(1LL << 40)),
        Make(WIDE("%td"), "-1099511627776", static_cast<ptrdiff_t>(-(1LL << 40))),
        // h and hh truncate the promoted int.
        Make(WIDE("%hd"), "-1", 65535),
        Make(WIDE("%hu"), "5", 65536 + 5),
        Make(WIDE("%hx"), "fffe", -2),
        Make(WIDE("%hhd"), "-1", 255),
        Make(WIDE("%hhu"), "7", 256 + 7),
    });
}

// Follows the Windows convention: %s and %c take wide text, %S, %C and the h forms take narrow
// text, and l or w means wide.
TEST(FormatWide, CharactersAndStrings) {
    // Typed null pointers, so each row passes the pointer type its conversion expects. A null
    // prints as "(null)", and precision cuts that like other text: "%.3s" gives "(nu".
    const WCHAR* const null_wide = nullptr;
    const char* const null_narrow = nullptr;
    // The zero flag pads strings as well, so "%06s" of "abc" is "000abc". A precision of 1 keeps
    // the whole four-byte U+1F600 and drops the "z" after it. The byte FF cannot begin a UTF-8
    // character and turns into U+FFFD, and the "b" after it survives.
    ExpectAll({
        Make(WIDE("%s"), "abc", WIDE("abc")),
        Make(WIDE("%ls|%ws"), "abc|def", WIDE("abc"), WIDE("def")),
        Make(WIDE("%s"), "Stereo Mix \u00e9\u20ac\U0001F600", WIDE("Stereo Mix \u00e9\u20ac\U0001F600")),
        Make(WIDE("%s"), "(null)", null_wide),
        Make(WIDE("%S"), "(null)", null_narrow),
        Make(WIDE("[%.3s]"), "[(nu]", null_wide),
        Make(WIDE("%.2s"), "ab", WIDE("abcdef")),
        Make(WIDE("%.*s"), "abc", 3, WIDE("abcdef")),
        Make(WIDE("[%6s]"), "[   abc]", WIDE("abc")),
        Make(WIDE("[%-6s]"), "[abc   ]", WIDE("abc")),
        Make(WIDE("[%06s]"), "[000abc]", WIDE("abc")),
        Make(WIDE("[%*s]"), "[abc  ]", -5, WIDE("abc")),
        // Narrow texts are UTF-8; precision counts characters, not bytes.
        Make(WIDE("%S"), "caf\u00e9", "caf\xC3\xA9"),
        Make(WIDE("%hs"), "caf\u00e9", "caf\xC3\xA9"),
        Make(WIDE("%S"), "\U0001F600", "\xF0\x9F\x98\x80"),
        Make(WIDE("%.2S"), "\u00e9\u20ac", "\xC3\xA9\xE2\x82\xACx"),
        Make(WIDE("%.1S"), "\U0001F600", "\xF0\x9F\x98\x80z"),
        Make(WIDE("%S"), "a\uFFFDb", "a\xFF" "b"),
        Make(WIDE("[%5S]"), "[  caf]", "caf"),
        Make(WIDE("%c"), "A", static_cast<WCHAR>('A')),
        Make(WIDE("%c"), "\u00e9", static_cast<WCHAR>(0xE9)),
        Make(WIDE("%lc%wc"), "\u20ac\u20ac", static_cast<WCHAR>(0x20AC), static_cast<WCHAR>(0x20AC)),
        Make(WIDE("%C%hc"), "zq", 'z', 'q'),
        Make(WIDE("[%3c]"), "[  x]", static_cast<WCHAR>('x')),
        Make(WIDE("[%-3c]"), "[x  ]", static_cast<WCHAR>('x')),
    });
}

// The form is fixed: sixteen digits, no "0x", and null as zeros and not as a word. Width and left
// alignment then pad with spaces around it. The last row checks that a full pointer is consumed
// before the int.
TEST(FormatWide, PointersPrintSixteenCapitalDigits) {
    ExpectAll({
        Make(WIDE("%p"), "000000000000ABCD", reinterpret_cast<void*>(0xABCD)),
        Make(WIDE("%p"), "0000000000000000", static_cast<void*>(nullptr)),
        Make(WIDE("%p"), "123456789ABCDEF0", reinterpret_cast<void*>(0x123456789ABCDEF0ULL)),
        Make(WIDE("[%20p]"), "[    000000000000ABCD]", reinterpret_cast<void*>(0xABCD)),
        Make(WIDE("[%-18p]"), "[000000000000ABCD  ]", reinterpret_cast<void*>(0xABCD)),
        Make(WIDE("%p %d"), "0000000000000001 5", reinterpret_cast<void*>(1), 5),
    });
}

TEST(FormatWide, Floats) {
    // Infinity and NaN come out as words whose case follows the conversion letter, so %F gives
    // "INF" and %f gives "inf". The zero flag does not apply to them: "%06f" pads with spaces.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // "0.5" and 1109 zeros make 1110 decimals, matching the last row's precision. It is a named
    // string because the row keeps only its c_str() pointer.
    const std::string half_long = "0.5" + std::string(1109, '0');
    // Rounding works on the exact stored value, and a true tie goes to the even digit: 0.5 gives
    // 0, while 1.5 and 2.5 both give 2. For %g the style is chosen after rounding: 999999.5 rounds
    // at six digits to 1000000, whose exponent 6 is no longer below the precision, so it prints as
    // "1e+06".
    ExpectAll({
        Make(WIDE("%f"), "0.500000", 0.5f),
        Make(WIDE("%f"), "0.250000", 0.25f),
        Make(WIDE("%f"), "0.333333", 1.0 / 3),
        Make(WIDE("%f"), "-0.000000", -0.0),
        Make(WIDE("%f"),
             "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786"
             "37137508044786404370444383288387817694252323536043057564479218478670698284838720092"
             "65758037378302337947880900593689532349707999450811190389676408800746527427801424945"
             "79258788820056842838115669472196386865459400540160.000000",
             1e300),
        Make(WIDE("%.0f"), "0", 0.5),
        Make(WIDE("%.0f"), "2", 1.5),
        Make(WIDE("%.0f"), "2", 2.5),
        Make(WIDE("%.0f"), "-4", -3.7),
        Make(WIDE("%.2f"), "2.67", 2.675),  // 2.675 is stored slightly below
        Make(WIDE("%.3f"), "1.000", 1.0005),
        Make(WIDE("%.40f"), "0.1000000000000000055511151231257827021182", 0.1),
        Make(WIDE("%#.0f"), "3.", 3.0),
        Make(WIDE("%+.1f"), "+2.2", 2.25),
        Make(WIDE("% .1f"), " 2.2", 2.25),
        Make(WIDE("%08.2f"), "-0003.14", -3.14159),
        Make(WIDE("[%-8.2f]"), "[3.14    ]", 3.14159),
        Make(WIDE("[%8.3f]"), "[   3.142]", 3.14159),
        Make(WIDE("[%*.*f]"), "[     2.0]", 8, 1, 2.0),
        Make(WIDE("%F|%lf|%Lf"), "1.500000|1.500000|1.500000", 1.5, 1.5, 1.5),
        Make(WIDE("%e"), "1.500000e+00", 1.5),
        Make(WIDE("%E"), "1.234560E+05", 123456.0),
        Make(WIDE("%e"), "1.000000e-300", 1e-300),
        Make(WIDE("%e"), "0.000000e+00", 0.0),
        Make(WIDE("%e"), "-2.500000e-03", -0.0025),
        Make(WIDE("%.2e"), "9.99e+00", 9.995),
        Make(WIDE("%.0e"), "2e+04", 15000.0),
        Make(WIDE("%#.0e"), "3.e+00", 3.0),
        Make(WIDE("%+012.3e"), "+001.500e+00", 1.5),
        Make(WIDE("%g"), "0.0001", 0.0001),
        Make(WIDE("%g"), "1e-05", 0.00001),
        Make(WIDE("%g"), "123456", 123456.0),
        Make(WIDE("%g"), "1.23457e+06", 1234567.0),
        Make(WIDE("%g"), "1e+06", 999999.5),
        Make(WIDE("%g"), "10", 9.9999996),
        Make(WIDE("%g"), "0.5", 0.5),
        Make(WIDE("%g"), "0.333333", 1.0 / 3),
        Make(WIDE("%g"), "0", 0.0),
        Make(WIDE("%g"), "-0", -0.0),
        Make(WIDE("%.3g"), "3.14", 3.14159),
        Make(WIDE("%.0g"), "2", 2.5),
        Make(WIDE("%.17g"), "0.10000000000000001", 0.1),
        Make(WIDE("%#g"), "1.00000", 1.0),
        Make(WIDE("%#.3g"), "1.00e+03", 1000.0),
        // Rounding up to the next power of ten keeps all six digits (glibc prints "1.e+06").
        Make(WIDE("%#g"), "1.00000e+06", 999999.5),
        Make(WIDE("%#.3g"), "1.00e+03", 999.5),
        Make(WIDE("%G"), "1E-10", 1e-10),
        Make(WIDE("[%10.4g]"), "[     3.142]", 3.14159),
        Make(WIDE("%f"), "inf", inf),
        Make(WIDE("%F"), "INF", inf),
        Make(WIDE("%e"), "-inf", -inf),
        Make(WIDE("%+g"), "+inf", inf),
        Make(WIDE("%f"), "nan", nan),
        Make(WIDE("%E"), "NAN", nan),
        Make(WIDE("%G"), "-INF", -inf),
        Make(WIDE("[%06f]"), "[   inf]", inf),
        Make(WIDE("[%-6f]"), "[inf   ]", inf),
        Make(WIDE("%.1110f"), half_long.c_str(), 0.5),
    });
}

// A conversion that is not recognised is copied as written, flags and width included, and consumes
// nothing, so the next %d still gets its own argument. %n belongs to this group and stores no
// count. A specification cut off by the end of the text is copied too, while "%5%" ignores its
// width.
TEST(FormatWide, PercentAndUnknownConversions) {
    ExpectAll({
        Make(WIDE("%%"), "%"),
        Make(WIDE("100%% of %d"), "100% of 3", 3),
        Make(WIDE("%5%"), "%"),
        Make(WIDE("%k"), "%k"),
        Make(WIDE("[%-5k]"), "[%-5k]"),
        Make(WIDE("%y %d"), "%y 3", 3),  // an unknown conversion takes no argument
        Make(WIDE("%n%d"), "%n4", 4),
        Make(WIDE("abc%"), "abc%"),
        Make(WIDE("abc%-0"), "abc%-0"),
        Make(WIDE("%l"), "%l"),
        Make(WIDE("tab\there"), "tab\there"),
    });
}

TEST(FormatWide, LibraryFormats) {
    // The class id of the device enumerator: {BCDE0395-E52F-467C-8E3D-C4579291692E}.
    const GUID id = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
    WCHAR buffer[256];
    // The GUID's fields are narrower than int and are promoted when passed. The zero-padded widths
    // bring back the digits that would otherwise be lost.
    const size_t written = FormatWide(
        buffer, 256, WIDE("{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x},%d"), id.Data1, id.Data2,
        id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
        id.Data4[6], id.Data4[7], 3);
    EXPECT_EQ(ToUtf8(buffer), "{bcde0395-e52f-467c-8e3d-c4579291692e},3");
    // The returned count leaves out the terminator.
    EXPECT_EQ(written, WideLength(buffer));

    // This id is mostly zeros, so it shows the padding at work: 1 has to print as "00000001" and a
    // zero byte as "00".
    const GUID pcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    EXPECT_EQ(ToUtf8(FormatWideString(WIDE("{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x},%d"),
                                      pcm.Data1, pcm.Data2, pcm.Data3, pcm.Data4[0], pcm.Data4[1],
                                      pcm.Data4[2], pcm.Data4[3], pcm.Data4[4], pcm.Data4[5],
                                      pcm.Data4[6], pcm.Data4[7], 0)),
              "{00000001-0000-0010-8000-00aa00389b71},0");

    // Everything but the conversion, including the leading tab and the punctuation, passes through
    // unchanged.
    FormatWide(buffer, 256, WIDE("\tVantor=>GetDeviceCount:: Render Device Count is %d"), 3);
    EXPECT_EQ(ToUtf8(buffer), "\tVantor=>GetDeviceCount:: Render Device Count is 3");
}

// A nonzero value that appears in none of the expected texts, so an element still holding it was
// not written.
constexpr WCHAR kSentinel = 0x7777;

TEST(FormatWide, TruncatesToCapacityAndTerminates) {
    WString long_text;
    // The letters cycle, so text copied from a shifted position would not compare equal.
    for (int i = 0; i < 300; ++i) long_text.push_back(static_cast<WCHAR>('a' + i % 26));

    // Four elements more than the capacity passed below, to catch writes past the limit.
    std::vector<WCHAR> buffer(260, kSentinel);
    // 300 characters are cut to 255, because the terminator takes the last of the 256 places. The
    // return value is the length actually stored, not the length the full text would have had.
    EXPECT_EQ(FormatWide(buffer.data(), 256, WIDE("%s"), long_text.c_str()), 255u);
    EXPECT_EQ(buffer[255], 0);
    EXPECT_EQ(ToUtf8(WStringView(buffer.data(), 255)), ToUtf8(long_text.substr(0, 255)));
    for (size_t i = 256; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kSentinel) << i;

    // Truncation inside padding and a number.
    buffer.assign(16, kSentinel);
    // The full result is twelve characters: "ab", nine spaces and "5". Capacity 6 leaves room for
    // five, so the cut falls inside the padding and the digit never appears.
    EXPECT_EQ(FormatWide(buffer.data(), 6, WIDE("ab%10d"), 5), 5u);
    EXPECT_EQ(ToUtf8(buffer.data()), "ab   ");
    EXPECT_EQ(buffer[6], kSentinel);
    buffer.assign(16, kSentinel);
    // A number is cut like other text: the first three digits stay.
    EXPECT_EQ(FormatWide(buffer.data(), 4, WIDE("%d"), 123456), 3u);
    EXPECT_EQ(ToUtf8(buffer.data()), "123");

    // A result that exactly fits.
    buffer.assign(16, kSentinel);
    // Three characters and the terminator fill all four places, so nothing is lost. One character
    // more would be cut.
    EXPECT_EQ(FormatWide(buffer.data(), 4, WIDE("%s"), WIDE("abc")), 3u);
    EXPECT_EQ(ToUtf8(buffer.data()), "abc");

    buffer.assign(4, kSentinel);
    // With room for one element, only the terminator is stored.
    EXPECT_EQ(FormatWide(buffer.data(), 1, WIDE("abc%d"), 1), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], kSentinel);

    buffer.assign(4, kSentinel);
    // With capacity 0 not even the terminator is written, so the buffer cannot be read as a string
    // after such a call.
    EXPECT_EQ(FormatWide(buffer.data(), 0, WIDE("abc%d"), 1), 0u);
    EXPECT_EQ(buffer[0], kSentinel);

    buffer.assign(4, kSentinel);
    // A null format acts like an empty one and still terminates the buffer.
    EXPECT_EQ(FormatWide(buffer.data(), 4, nullptr), 0u);
    EXPECT_EQ(buffer[0], 0);
}

TEST(FormatWide, StringFormIsUnbounded) {
    WString long_text(300, static_cast<WCHAR>('q'));
    // The 300 characters and the two brackets all arrive, past the 256 used as the buffer size
    // above.
    EXPECT_EQ(FormatWideString(WIDE("<%s>"), long_text.c_str()).size(), 302u);
    // Width alone can make the result long: 4999 spaces and then the digit, at index 4999.
    const WString padded = FormatWideString(WIDE("%5000d"), 1);
    ASSERT_EQ(padded.size(), 5000u);
    EXPECT_EQ(padded.back(), '1');
    EXPECT_EQ(padded.find_first_not_of(static_cast<WCHAR>(' ')), 4999u);
    EXPECT_TRUE(FormatWideString(nullptr).empty());
}

#ifndef _WIN32
// For the conversions where the C standard fixes the output, glibc's printf is an
// independent reference: every combination of flags, width and precision must agree.
// (Its %#g loses the zeros when rounding carries into a new exponent, so the values here
// avoid that; the table above covers it.)
std::string Reference(const std::string& format, double value) {
    // The longest text asked for is the most negative double with 17 decimals: a sign, 309 digits,
    // a point and 17 more make 328 characters, so 512 is enough.
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format.c_str(), value);
    return buffer;
}
// The overload follows the type of the value, so a long long meets the "ll" formats and a double
// the floating ones. Mixing them would be undefined in snprintf.
std::string Reference(const std::string& format, long long value) {
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format.c_str(), value);
    return buffer;
}

std::vector<std::string> FlagCombinations() {
    const char flags[] = {'-', '+', ' ', '#', '0'};
    std::vector<std::string> out;
    // Each of the 32 masks is one subset of the five flags, with bit i standing for flags[i]. Mask
    // 0 gives no flags and mask 5, bits 0 and 2, gives "- ".
    for (int mask = 0; mask < 32; ++mask) {
        std::string set;
        for (int bit = 0; bit < 5; ++bit)
            if (mask & (1 << bit)) set.push_back(flags[bit]);
        out.push_back(set);
    }
    return out;
}

TEST(FormatWide, AgreesWithTheCLibraryOnStandardConversions) {
    // Includes both zeros, the most negative finite double, the smallest positive one, and values
    // such as 99.95 that carry into a new digit when rounded.
    const double doubles[] = {0.0, -0.0, 1.0, -1.5, 0.1, 2.5, 1.0 / 3, 123456.789, 9.9999996e-5,
                              1e-7, 6.02214076e23, -1.7976931348623157e308, 4.9e-324, 0.000123456,
                              100.0, 99.95};
    const long long integers[] = {0, 1, -1, 42, -42, 255, 4096, 2147483647, -2147483647 - 1,
                                  LLONG_MAX, LLONG_MIN, 0x123456789LL};
    const char* const widths[] = {"", "1", "12", "25"};
    // A lone "." means precision 0, which differs from no precision at all.
    const char* const precisions[] = {"", ".", ".0", ".1", ".3", ".10", ".17"};
    for (const std::string& flags : FlagCombinations()) {
        for (const char* width : widths) {
            for (const char* precision : precisions) {
                for (char conversion : std::string("feEgG")) {
                    // Flags, width, precision and conversion have to appear in this order. The
                    // same text drives both sides, so a mismatch cannot come from two differing
                    // formats.
                    const std::string format = "%" + flags + width + precision + conversion;
                    const WString wide_format = FromUtf8(format);
                    for (double value : doubles) {
                        EXPECT_EQ(ToUtf8(FormatWideString(wide_format.c_str(), value)),
                                  Reference(format, value))
                            << format << " of " << value;
                    }
                }
                for (char conversion : std::string("diuxXo")) {
                    // "ll" is 64 bits on both sides. A plain "l" would not do, as FormatWide reads
                    // 32 bits for it and the C library here may read 64.
                    const std::string format = "%" + flags + width + precision + "ll" + conversion;
                    const WString wide_format = FromUtf8(format);
                    for (long long value : integers) {
                        EXPECT_EQ(ToUtf8(FormatWideString(wide_format.c_str(), value)),
                                  Reference(format, value))
                            << format << " of " << value;
                    }
                }
            }
        }
    }
}
#endif

// Reading a number back as wide scanf's "%f" does; the library reads the "%f" text of a
// volume range this way.
TEST(ScanWideFloat, ReadsTheLongestNumberAtTheStart) {
    // The result follows scanf: 1 when a number was read, 0 when the text does not start with one,
    // and -1 when the text ends before anything but white space is found.
    struct ScanCase {
        const char* text;
        int result;
        float value;  // when result is 1
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Reading stops where the number stops being valid: in "1ex" the "e" has no digits after it,
    // so 1 is read. Values outside the range of a float still count as read: 1e40 gives infinity
    // and 1e-50 gives zero.
    const ScanCase cases[] = {
        {"-34.500000", 1, -34.5f},
        {"12.000000", 1, 12.0f},
        {" \t\n-0.250000 dB", 1, -0.25f},
        {"+1.5e3x", 1, 1500.0f},
        {"1ex", 1, 1.0f},
        {".5", 1, 0.5f},
        {"7.", 1, 7.0f},
        {"1e40", 1, inf},
        {"-1e40", 1, -inf},
        {"1e-50", 1, 0.0f},
        {"-INFINITY", 1, -inf},
        {"inf", 1, inf},
        {"-.", 0, 0},
        {"dB", 0, 0},
        {"", -1, 0},
        {"   ", -1, 0},
    };
    for (const ScanCase& c : cases) {
        // 42 is in none of the rows, so finding it afterwards proves that an unsuccessful read
        // left the output alone.
        float value = 42.0f;
        const WString text = FromUtf8(c.text);
        EXPECT_EQ(ScanWideFloat(text.c_str(), &value), c.result) << c.text;
        EXPECT_EQ(value, c.result == 1 ? c.value : 42.0f) << c.text;
    }
    float value = 42.0f;
    // NaN is not equal to itself, so it cannot be a row of the table and needs isnan.
    EXPECT_TRUE(ScanWideFloat(WIDE("nan"), &value) == 1 && std::isnan(value));
    // A null text gives the same result as an empty one.
    EXPECT_EQ(ScanWideFloat(nullptr, &value), -1);
}

// What "%f" prints, read back, is what the C library's scanf reads from the same text.
TEST(ScanWideFloat, ReadsPrintedLevelsAsTheCLibraryDoes) {
    // Some levels lose digits in "%f": 1e-7 prints as "0.000000". That is why the scanned value is
    // compared with what sscanf reads from the same text and not with the level itself.
    const float levels[] = {-96.0f, -65.25f, -46.5f, -34.5f, -17.25f, -5.0000005f, -0.1234567f, 0.0f,
                            0.375f, 1.5f, 12.0f, 30.0f, 1e-7f, -9999.0f};
    for (float level : levels) {
        const WString text = FormatWideString(WIDE("%f"), static_cast<double>(level));
        float reference = 0, scanned = 0;
        // An assertion, because without a parsed reference the comparison below would mean
        // nothing.
        ASSERT_EQ(std::sscanf(ToUtf8(text).c_str(), "%f", &reference), 1);
        EXPECT_EQ(ScanWideFloat(text.c_str(), &scanned), 1) << ToUtf8(text);
        EXPECT_EQ(scanned, reference) << ToUtf8(text);
    }
}

}  // namespace
}  // namespace platform
