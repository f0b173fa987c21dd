// The speaker-shift conversions: the arithmetic as a table, with the inputs where it has
// no value of its own (a zero divisor, the logarithm of zero, results beyond 32 bits).
#include "features/speaker_shift_levels.h"
#include "feature_switch_fixture.h"

namespace kovra::test {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

struct ShiftCase {
    const char* command;
    uint32_t a, b;
    uint32_t expected;
    const char* text;
};

const ShiftCase kShifts[] = {
    {"GetSpeakerShiftVolumeLevel", 1, 1, 0, "-3"},
    {"GetSpeakerShiftVolumeLevel", 1, 2, 0, "-15"},    // 20·log10(0.25) − 3 = −15.04
    {"GetSpeakerShiftVolumeLevel", 2, 3, 0, "-10"},    // 20·log10(0.444) − 3 = −10.04
    {"GetSpeakerShiftVolumeLevel", 3, 1, 0, "4"},      // 9 is capped at 2.37: 4.49
    {"GetSpeakerShiftVolumeLevel", 0, 5, 0, "-2147483648"},  // log10(0): minus infinity saturates
    {"GetSpeakerShiftVolumeLevel", 5, 0, 0x10002, ""},       // no ratio without B
    {"GetSpeakerShiftVolumeLevel", 0, 0, 0x10002, ""},
    {"GetSpeakerShiftDistanceByDB", 100, uint32_t(-3), 0, "100"},
    {"GetSpeakerShiftDistanceByDB", 100, 0, 0, "84"},            // 100 / √1.4125
    {"GetSpeakerShiftDistanceByDB", 100, 100, 0, "65"},          // capped at 2.37
    {"GetSpeakerShiftDistanceByDB", 100, uint32_t(-23), 0, "316"},
    {"GetSpeakerShiftDistanceByDB", 1000, uint32_t(-43), 0, "10000"},
    {"GetSpeakerShiftDistanceByDB", 100, 0x80000000u, 0, "2147483647"},  // 10^−107374182 is 0
    {"GetSpeakerShiftDistanceByDB", 0, 0x80000000u, 0, "0"},
    {"GetSpeakerShiftDistanceByDB", 0xFFFFFFFFu, uint32_t(-3), 0, "2147483647"},  // beyond 32 bits
    {"GetSpeakerShiftDistanceByDB", 0, 0, 0, "0"},
};

class SpeakerShift : public FeatureSwitchTest {};

TEST_F(SpeakerShift, ConversionsAsATable)
{
    ASSERT_EQ(KovraInit(), KOVRA_OK);  // no device list: the identifier is ignored
    for (const ShiftCase& c : kShifts) {
        SCOPED_TRACE(testing::Message() << c.command << " A=" << c.a << " B=" << int32_t(c.b));
        Indirect<uint64_t> operands(uint64_t(c.b) << 32 | c.a);
        EXPECT_EQ(Read(tDeviceIdentifier{9, 9, 9, 9}, c.command, operands.Argument()),
                  std::make_pair(c.expected, std::string(c.text)));
    }
    for (const char* command : {"GetSpeakerShiftVolumeLevel", "GetSpeakerShiftDistanceByDB"}) {
        Indirect<uint64_t> missing = Indirect<uint64_t>::Null();
        EXPECT_EQ(Read(speakers_, command, missing.Argument()).first, 0x10002u) << command;
        EXPECT_EQ(Read(speakers_, command, 0).first, 0x10002u) << command;
    }
}

// A host keeps A and B as two 32-bit values, aligned only as those: the operands are read
// from an address that is not a multiple of 8 (the sanitizer build faults on a 64-bit load
// there).
TEST_F(SpeakerShift, OperandsNeedOnlyThirtyTwoBitAlignment)
{
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    alignas(8) uint32_t words[3] = {0, 1, 2};  // A=1, B=2 at words + 1
    const uint32_t* operands = words + 1;
    ASSERT_NE(reinterpret_cast<uintptr_t>(operands) % 8, 0u);
    const uint64_t argument = reinterpret_cast<uintptr_t>(&operands);
    EXPECT_EQ(Read(speakers_, "GetSpeakerShiftVolumeLevel", argument), std::make_pair(0u, std::string("-15")));
    EXPECT_EQ(Read(speakers_, "GetSpeakerShiftDistanceByDB", argument), std::make_pair(0u, std::string("1")));
}

TEST(SpeakerShiftArithmetic, StaysDefinedAtTheEdgesOfItsInputs)
{
    EXPECT_EQ(SpeakerShiftDistance(kMax, -3), kMax);
    EXPECT_EQ(SpeakerShiftDistance(0x80000000u, -3), kMax);
    EXPECT_EQ(SpeakerShiftDistance(1, kMin), kMax);
    EXPECT_EQ(SpeakerShiftDistance(1, kMax), 1);  // 1 / √2.37 = 0.65
    EXPECT_EQ(SpeakerShiftVolumeLevel(0xFFFFFFFFu, 1), 4);
    EXPECT_EQ(SpeakerShiftVolumeLevel(1, 0xFFFFFFFFu), -388);  // 20·log10(2^−64) − 3 = −388.3
    EXPECT_EQ(SpeakerShiftVolumeLevel(0, 0xFFFFFFFFu), kMin);
    EXPECT_EQ(SpeakerShiftVolumeLevel(7, 0), std::nullopt);
}

}  // namespace
}  // namespace kovra::test
