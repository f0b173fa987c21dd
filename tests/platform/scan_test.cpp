/*
 * Runs ScanWide over a table of texts and scanf-style patterns, comparing both the return value
 * and the stored fields. Each row is widened with FromUtf8 and scanned into three outputs that
 * start from a filler value, so the test also shows which outputs a scan left untouched.
 */
#include "platform/scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform {
namespace {

// Only the first result entries of fields are compared, so a row lists just those. A result of 0
// means the text did not match, while -1 means it ended before the first conversion.
struct ScanCase {
    const char* text;
    const char* pattern;
    int result;
    uint32_t fields[3];
};

TEST(ScanWide, ReadsTheConversionsAsTheWideScanfFamilyDoes)
{
    const ScanCase cases[] = {
        {"ven_10ab&dev_2c3d", "ven_%x&dev_%x", 2, {0x10ab, 0x2c3d}},
        {"VEN_10AB", "VEN_%X", 1, {0x10ab}},
        {"rev_3", "rev_%x", 1, {3}},
        {"ven_0x1f", "ven_%x", 1, {0x1f}},
        {"ven_zz", "ven_%x", 0, {}},                        // no digit: the scan ends
        {"ven_10ab&dev", "ven_%x&dev_%x", 1, {0x10ab}},     // the text runs out at a literal
        {"pci\\ven_8086", "hdaudio\\func_%x", 0, {}},       // a literal differs
        {"", "ven_%x", -1, {}},                             // ends before the first conversion
        {"ven_", "ven_%x", -1, {}},
        {"12 34", "%u %u", 2, {12, 34}},
        {"12    34", "%u%u", 2, {12, 34}},                  // numbers skip white space
        {"-5", "%d", 1, {0xfffffffbu}},
        {"0x10 010 10", "%i %i %i", 3, {16, 8, 10}},
        {"123456", "%3u%u", 2, {123, 456}},                 // a width
        {"7 8", "%*u %u", 1, {8}},                          // suppressed
        {"100%5", "100%%%u", 1, {5}},
        {"1ffffffff", "%x", 1, {0xffffffffu}},              // the low 32 bits
        {"func_01&ven_2", "func_%x&ven_%x&dev_%x", 2, {1, 2}},
    };
    for (const ScanCase& c : cases) {
        uint32_t f[3] = {0xdead, 0xdead, 0xdead};
        const WString text = FromUtf8(c.text), pattern = FromUtf8(c.pattern);
        // Three pointers are passed whatever the pattern holds, and surplus ones must stay unused.
        // A suppressed conversion takes no pointer: "%*u %u" on "7 8" puts 8 in f[0].
        EXPECT_EQ(ScanWide(text.c_str(), pattern.c_str(), &f[0], &f[1], &f[2]), c.result) << c.text << " / " << c.pattern;
        for (int i = 0; i < 3; ++i) {
            // A result of -1 counts as zero stored fields, so the three outputs must then still
            // hold 0xdead.
            const uint32_t expected = i < (c.result > 0 ? c.result : 0) ? c.fields[i] : 0xdead;
            EXPECT_EQ(f[i], expected) << c.text << " / " << c.pattern << ": field " << i;
        }
    }
}

}  // namespace
}  // namespace platform
