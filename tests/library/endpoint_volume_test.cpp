// The endpoint's own volume control through PropertyControl: range, master and channel
// levels in dB and as scalars, mute, channel count and peak meter, over the default machine
// (speakers at -20.25 dB on both channels, range -65.25 to 0 dB in 0.75 dB steps).
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "endpoint_command_fixture.h"
#include "handler/handler_kit.h"
#include "notify/client_callback.h"

namespace kovra::test {
namespace {

// Drives the endpoint's level, mute, range, count and meter commands by name and compares three
// things: the returned code, the text left in the host's buffer and the live state of the
// simulated machine. A test first calls Start, with a bend of the machine description where it
// needs one, because devices are looked up in the lists that Start builds. A set carries its value
// in the first four bytes of the same buffer in which a get leaves its text, so one buffer serves
// both directions. Failure cases end by reading the levels back, which shows that a refused
// command changed nothing. The AnswerFloat test stands apart: it needs no machine and checks the
// number formatting that the expected texts rely on.
class EndpointVolumeTest : public EndpointCommandTest {
protected:
    // Nothing after the set's four bytes was touched: the command wrote no text.
    static bool WroteNothing(const HostBuffer& buffer)
    {
        // Two units are the four bytes of the set's value. The scan runs on through the guard
        // units, so an overrun shows as well. It means something only if the buffer held kFill
        // before the command.
        return std::all_of(buffer.units + 2, buffer.units + HostBuffer::kUnits + HostBuffer::kGuardUnits,
                           [](KovraChar u) { return u == HostBuffer::kFill; });
    }
};

// A level's answer is "%f" of the value, digit for digit, whichever way it is made: at the
// ties where rounding goes to even, at the edges of the range the answer makes itself, for
// the tiny, the negative and the non-finite, and for levels of every size.
TEST(AnswerFloat, WritesWhatTheFormattersFixedSixWrites)
{
    // The list mixes signs of zero, values next to a rounding step and values around 1e9. For
    // example, 999999999.9999995 rounds up, and the carry runs through the whole number to
    // 1000000000.000000.
    std::vector<double> values = {0.0, -0.0, 0.5, -20.25, -65.25, 0.75, 1.0 / 3, 2.0 / 3, 0.0000005, 0.0000015,
                                  0.0000025, -0.0000005, 0.00000049999999999999, 0.1, 0.7, 999999999.9999995,
                                  999999999.999999, 1e9, -1e9, 1e9 - 1e-7, 123456789.1234565, 4.0000005, 1e-300,
                                  -1e-320, std::numeric_limits<double>::denorm_min(), 1e15, -3.4e38,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // With k = 7 the value is 3/128 = 0.0234375, exactly halfway between 0.023437 and 0.023438,
    // and the even last digit gives 0.023438. Smaller k need no rounding at six decimals.
    for (int k = 0; k < 64; ++k) values.push_back(std::ldexp(1.0, -k) * 3);  // binary fractions: exact ties
    // The fixed seed makes the engine repeat its sequence, so a value that fails comes back on the
    // next run.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Random bits rather than random numbers: they spread over signs and exponents alike, so
        // subnormals, huge values, infinities and NaNs can turn up.
        uint32_t bits = static_cast<uint32_t>(random());
        float level = 0;
        // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a
        // pointer cast would.
        std::memcpy(&level, &bits, sizeof level);
        values.push_back(level);  // every size a float level has
        // These doubles lie in the span of ordinary decibel levels but carry more digits than a
        // float can hold.
        values.push_back(std::uniform_real_distribution<double>(-100.0, 100.0)(random));
    }
    for (double value : values) {
        // The largest float magnitudes take 48 units: a sign, 39 digits, the point, six decimals
        // and the terminator. Both arrays must have room for that.
        KovraChar answer[kHostBufferUnits];
        // AnswerFloat takes the address of a pointer, and the address of the array itself would
        // have another type. The comparison below reads the array, so the text must land where
        // this pointer started.
        KovraChar* pointer = answer;
        AnswerFloat(&pointer, value);
        KovraChar expected[kHostBufferUnits];
        platform::FormatWide(expected, kHostBufferUnits, WIDE("%f"), value);
        // An assertion, not an expectation, so the loop stops at the first mismatch instead of
        // reporting thousands. The hexfloat form identifies the exact double that failed.
        ASSERT_EQ(platform::ToUtf8(answer), platform::ToUtf8(expected)) << std::hexfloat << value;
    }
}

// Flag 1 is normally a set, yet these three commands answer it with the same text as a get. The
// meter and count commands, by contrast, refuse it.
TEST_F(EndpointVolumeTest, RangeCommandsReportTheRangeOnAGetAndOnASet)
{
    Start();
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {{"GetMaxVol", "0.000000"}, {"GetMinVol", "-65.250000"}, {"GetVolStep", "0.750000"}};
    for (const Case& c : cases) {
        for (uint8_t flag : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + " flag " + std::to_string(flag));
            HostBuffer buffer;
            EXPECT_EQ(Call(Device(kRender, 0), c.name, buffer, flag), KOVRA_OK);
            EXPECT_EQ(buffer.Text(), c.text);
            EXPECT_TRUE(buffer.GuardIntact());
        }
    }
}

TEST_F(EndpointVolumeTest, VolumeControlReadsTheMasterAndEachChannel)
{
    // Different levels on the two channels show whether the channel argument is honoured; with
    // equal levels a mix-up would pass unseen.
    Start([](sim::MachineDescription& d) { d.endpoints[0].volume.levelsDb = {-20.25f, -30.0f}; });
    struct Case {
        uint32_t channel;
        const char* decibel;
        const char* scalar;
    };
    // Scalars lie linearly in dB across the range: (level + 65.25) / 65.25.
    const Case cases[] = {{kMaster, "-20.250000", "0.689655"}, {0, "-20.250000", "0.689655"},
                          {1, "-30.000000", "0.540230"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        Indirect<uint32_t> channel(c.channel);
        HostBuffer buffer;
        EXPECT_EQ(Get(Device(kRender, 0), "VolumeControl", buffer, channel.Argument()), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), c.decibel);
        EXPECT_EQ(Get(Device(kRender, 0), "VolumeScalarControl", buffer, channel.Argument()), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), c.scalar);
    }
}

TEST_F(EndpointVolumeTest, ASetTakesTheLevelFromTheBuffersFirstFourBytes)
{
    Start();
    Indirect<uint32_t> master(kMaster);
    HostBuffer buffer;
    buffer.Fill(HostBuffer::kFill);
    // Read as 0xC1200000: the sign bit is set, the exponent 130 - 127 = 3 and the significand
    // 1.25, so -1.25 * 8 = -10. Spelling out the bytes pins the layout that a host sends.
    const uint8_t minusTen[4] = {0x00, 0x00, 0x20, 0xC1};  // -10.0f, little-endian
    // The bytes behind these four keep the fill, which WroteNothing relies on.
    std::memcpy(buffer.units, minusTen, sizeof minusTen);
    EXPECT_EQ(Call(Device(kRender, 0), "VolumeControl", buffer, 1, master.Argument()), KOVRA_OK);
    EXPECT_FLOAT_EQ(Volume(kRender, 0).levelsDb[0], -10.0f);
    EXPECT_TRUE(WroteNothing(buffer));

    Indirect<uint32_t> second(1);
    EXPECT_EQ(Set(Device(kRender, 0), "VolumeControl", -12.5f, buffer, second.Argument()), KOVRA_OK);
    EXPECT_FLOAT_EQ(Volume(kRender, 0).levelsDb[1], -12.5f);
    EXPECT_FLOAT_EQ(Volume(kRender, 0).levelsDb[0], -10.0f) << "a channel set leaves the other channel";
    EXPECT_EQ(Get(Device(kRender, 0), "VolumeControl", buffer, second.Argument()), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "-12.500000");

    // On the linear scale 0.5 stands for -32.625 dB, the middle of the range. Reading it back as a
    // scalar checks both conversions at once.
    EXPECT_EQ(Set(Device(kRender, 0), "VolumeScalarControl", 0.5f, buffer, master.Argument()), KOVRA_OK);
    EXPECT_TRUE(WroteNothing(buffer));
    EXPECT_EQ(Get(Device(kRender, 0), "VolumeScalarControl", buffer, master.Argument()), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "0.500000");
    // Scalar 1.0 is the top of the range, so the second channel must end at 0 dB.
    EXPECT_EQ(Set(Device(kRender, 0), "VolumeScalarControl", 1.0f, buffer, second.Argument()), KOVRA_OK);
    EXPECT_FLOAT_EQ(Volume(kRender, 0).levelsDb[1], 0.0f);
}

TEST_F(EndpointVolumeTest, TheEndpointRefusesAChannelBeyondItsCountAndALevelOutOfRange)
{
    Start();
    // Channels count from zero: the speakers have 0 and 1, so 2 is the first index out of range.
    Indirect<uint32_t> third(2);
    Indirect<uint32_t> master(kMaster);
    HostBuffer buffer;
    EXPECT_EQ(Set(Device(kRender, 0), "VolumeControl", -3.0f, buffer, third.Argument()), KOVRA_WRITE_FAILED);
    EXPECT_EQ(Set(Device(kRender, 0), "VolumeScalarControl", 0.5f, buffer, third.Argument()), KOVRA_WRITE_FAILED);
    EXPECT_EQ(Get(Device(kRender, 0), "VolumeControl", buffer, third.Argument()), KOVRA_READ_FAILED);
    EXPECT_TRUE(buffer.Cleared()) << "no partial text on a failure";
    EXPECT_EQ(Get(Device(kRender, 0), "VolumeScalarControl", buffer, third.Argument()), KOVRA_READ_FAILED);
    // 6 dB lies above the 0 dB maximum and 1.5 above the scalar maximum of 1.0. Both are refused,
    // not clamped to the maximum.
    EXPECT_EQ(Set(Device(kRender, 0), "VolumeControl", 6.0f, buffer, master.Argument()), KOVRA_WRITE_FAILED);
    EXPECT_EQ(Set(Device(kRender, 0), "VolumeScalarControl", 1.5f, buffer, master.Argument()), KOVRA_WRITE_FAILED);
    // Still the starting levels, so none of the refused sets changed a channel, not even in part.
    EXPECT_EQ(Volume(kRender, 0).levelsDb, (std::vector<float>{-20.25f, -20.25f}));
}

// Where device and argument are both bad, the returned code reveals which check came first.
// Swapping the two checks in either command would change the code a host sees.
TEST_F(EndpointVolumeTest, TheArgumentIsTestedAfterTheLookupForDecibelsAndBeforeItForScalars)
{
    Start();
    struct Case {
        const char* name;
        tDeviceIdentifier device;
        bool innerNull;  // else the argument itself is null
        uint32_t expected;
    };
    const tDeviceIdentifier speakers = Device(kRender, 0);
    const tDeviceIdentifier noSuchId = Unlisted(kRender, 99);
    // Flow 2 is neither render (0) nor capture (1), so the lookup fails on the flow itself and not
    // on the id.
    const tDeviceIdentifier flowTwo = Unlisted(2, 0);
    const Case cases[] = {
        {"VolumeControl", noSuchId, false, KOVRA_NO_DEVICE},
        {"VolumeControl", flowTwo, false, KOVRA_NO_DEVICE},
        {"VolumeControl", speakers, false, KOVRA_NULL_ARGUMENT},
        {"VolumeControl", speakers, true, KOVRA_NULL_ARGUMENT},
        {"VolumeScalarControl", noSuchId, false, KOVRA_NULL_ARGUMENT},
        {"VolumeScalarControl", flowTwo, true, KOVRA_NULL_ARGUMENT},
        {"VolumeScalarControl", speakers, true, KOVRA_NULL_ARGUMENT},
    };
    for (const Case& c : cases) {
        for (uint8_t flag : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + " id " + std::to_string(c.device.Id) + " flag " + std::to_string(flag));
            // Two ways to be null: the argument can be null, or it can be valid and lead to a null
            // inner pointer. Both must give the same code.
            Indirect<uint32_t> inner = Indirect<uint32_t>::Null();
            HostBuffer buffer;
            EXPECT_EQ(Call(c.device, c.name, buffer, flag, c.innerNull ? inner.Argument() : 0), c.expected);
        }
    }
    EXPECT_EQ(Volume(kRender, 0).levelsDb, (std::vector<float>{-20.25f, -20.25f}));
}

TEST_F(EndpointVolumeTest, MuteControlPassesTheValueOnAndTakesAnUnchangedStateAsSuccess)
{
    Start();
    HostBuffer buffer;
    EXPECT_EQ(Get(Device(kRender, 0), "MuteControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "0");
    // The value 2 mutes like 1 does, and the state reads back as 1, not as the number that was
    // passed.
    EXPECT_EQ(Set(Device(kRender, 0), "MuteControl", 2u, buffer), KOVRA_OK);
    EXPECT_TRUE(Volume(kRender, 0).muted);
    EXPECT_EQ(Set(Device(kRender, 0), "MuteControl", 1u, buffer), KOVRA_OK) << "already muted: S_FALSE is success";
    EXPECT_EQ(Get(Device(kRender, 0), "MuteControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "1");
    EXPECT_EQ(Set(Device(kRender, 0), "MuteControl", 0u, buffer), KOVRA_OK);
    EXPECT_FALSE(Volume(kRender, 0).muted);
}

TEST_F(EndpointVolumeTest, CountsAndThePeakMeter)
{
    Start([](sim::MachineDescription& d) { d.endpoints[0].volume.levelsDb = {-20.0f, -20.0f, -20.0f}; });
    // The highest peak sits on the middle channel, so an answer taken from the first or last
    // channel would not match 0.750000.
    ASSERT_TRUE(sim::Machine::Current().SetMeterPeaks(EndpointOf(kRender, 0), {0.25f, 0.75f, 0.5f}));
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {{"GetVolumeChannelCount", "3"}, {"GetMeterChannelCount", "3"}, {"GetPeakMeter", "0.750000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostBuffer buffer;
        EXPECT_EQ(Get(Device(kRender, 0), c.name, buffer), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), c.text);
        EXPECT_EQ(Call(Device(kRender, 0), c.name, buffer, 2), KOVRA_OK) << "only flag 1 is a set";
        EXPECT_EQ(buffer.Text(), c.text);
        EXPECT_EQ(Set(Device(kRender, 0), c.name, 7u, buffer), KOVRA_UNSUPPORTED) << "a set is refused";
        EXPECT_TRUE(WroteNothing(buffer));
        // Refused before the device is looked up.
        EXPECT_EQ(Set(Unlisted(2, 0), c.name, 7u, buffer), KOVRA_UNSUPPORTED);
    }
}

TEST_F(EndpointVolumeTest, ADeviceThatIsNotThereAndOneWithoutItsInterfaces)
{
    // Headphones without endpoint volume and meter; S/PDIF out is disabled (no interface record).
    Start([](sim::MachineDescription& d) {
        d.endpoints[1].volume.present = false;
        d.endpoints[1].hasMeter = false;
    });
    const char* commands[] = {"GetMaxVol",   "GetMinVol",    "GetVolStep",           "VolumeControl",
                              "VolumeScalarControl", "MuteControl", "GetVolumeChannelCount", "GetPeakMeter",
                              "GetMeterChannelCount"};
    // Passed to each command, also to those that need no channel, so that VolumeControl and
    // VolumeScalarControl get past their null check and the device decides the code.
    Indirect<uint32_t> master(kMaster);
    for (const char* name : commands) {
        SCOPED_TRACE(name);
        HostBuffer buffer;
        // For the disabled S/PDIF out the peak meter reports a missing device where the other
        // commands report an unsupported one; the headphones give the same code for both.
        const bool peak = std::string(name) == "GetPeakMeter";
        EXPECT_EQ(Get(Device(kRender, 1), name, buffer, master.Argument()), KOVRA_UNSUPPORTED);
        EXPECT_EQ(Get(Device(kRender, 3), name, buffer, master.Argument()), peak ? KOVRA_NO_DEVICE : KOVRA_UNSUPPORTED);
        EXPECT_EQ(Get(Unlisted(kCapture, 42), name, buffer, master.Argument()), KOVRA_NO_DEVICE);
        EXPECT_EQ(Get(Unlisted(2, 0), name, buffer, master.Argument()), KOVRA_NO_DEVICE);
        EXPECT_TRUE(buffer.Cleared());
    }
}

TEST_F(EndpointVolumeTest, AFailingPlatformCallGivesTheCommandsCode)
{
    Start();
    struct Case {
        const char* name;
        uint8_t flag;
        uint32_t channel;
        const char* checkpoint;
        int32_t code;
        uint32_t expected;
    };
    // The codes are E_FAIL and S_FALSE. S_FALSE is a success code to COM, but the commands differ
    // on it: the range, the peak value and SetMute accept it, while the level calls, GetMute and
    // GetChannelCount treat it as a failure.
    constexpr int32_t kFail = static_cast<int32_t>(0x80004005), kFalse = 1;
    const Case cases[] = {
        {"GetMaxVol", 0, kMaster, "IAudioEndpointVolume::GetVolumeRange", kFail, KOVRA_READ_FAILED},
        {"GetVolStep", 1, kMaster, "IAudioEndpointVolume::GetVolumeRange", kFail, KOVRA_READ_FAILED},
        {"GetMinVol", 0, kMaster, "IAudioEndpointVolume::GetVolumeRange", kFalse, KOVRA_OK},
        {"VolumeControl", 0, kMaster, "IAudioEndpointVolume::GetMasterVolumeLevel", kFail, KOVRA_READ_FAILED},
        {"VolumeControl", 0, kMaster, "IAudioEndpointVolume::GetMasterVolumeLevel", kFalse, KOVRA_READ_FAILED},
        {"VolumeControl", 0, 1, "IAudioEndpointVolume::GetChannelVolumeLevel", kFail, KOVRA_READ_FAILED},
        {"VolumeControl", 1, kMaster, "IAudioEndpointVolume::SetMasterVolumeLevel", kFalse, KOVRA_WRITE_FAILED},
        {"VolumeControl", 1, 1, "IAudioEndpointVolume::SetChannelVolumeLevel", kFail, KOVRA_WRITE_FAILED},
        {"VolumeScalarControl", 0, kMaster, "IAudioEndpointVolume::GetMasterVolumeLevelScalar", kFail,
         KOVRA_READ_FAILED},
        {"VolumeScalarControl", 0, 0, "IAudioEndpointVolume::GetChannelVolumeLevelScalar", kFalse, KOVRA_READ_FAILED},
        {"VolumeScalarControl", 1, kMaster, "IAudioEndpointVolume::SetMasterVolumeLevelScalar", kFail,
         KOVRA_WRITE_FAILED},
        {"VolumeScalarControl", 1, 0, "IAudioEndpointVolume::SetChannelVolumeLevelScalar", kFalse,
         KOVRA_WRITE_FAILED},
        {"MuteControl", 0, kMaster, "IAudioEndpointVolume::GetMute", kFalse, KOVRA_READ_FAILED},
        {"MuteControl", 1, kMaster, "IAudioEndpointVolume::SetMute", kFail, KOVRA_WRITE_FAILED},
        {"MuteControl", 1, kMaster, "IAudioEndpointVolume::SetMute", kFalse, KOVRA_OK},
        {"GetVolumeChannelCount", 0, kMaster, "IAudioEndpointVolume::GetChannelCount", kFalse, KOVRA_READ_FAILED},
        {"GetPeakMeter", 0, kMaster, "IAudioMeterInformation::GetPeakValue", kFail, KOVRA_READ_FAILED},
        {"GetPeakMeter", 0, kMaster, "IAudioMeterInformation::GetPeakValue", kFalse, KOVRA_OK},
        {"GetMeterChannelCount", 0, kMaster, "IAudioMeterInformation::GetMeteringChannelCount", kFail,
         KOVRA_READ_FAILED},
    };
    const tDeviceIdentifier speakers = Device(kRender, 0);  // before any fault
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " flag " + std::to_string(c.flag) + " " + c.checkpoint + " " +
                     std::to_string(c.code));
        sim::ScopedFaultPlan plan;
        sim::FaultPlan::FailCall(c.checkpoint, 1, c.code);
        Indirect<uint32_t> channel(c.channel);
        HostBuffer buffer;
        // For the set rows zero means 0 dB, scalar 0 or unmuted. As a level it differs from the
        // starting -20.25 dB, so a set that got through would show in the check after the loop.
        buffer.Put(0);
        EXPECT_EQ(Call(speakers, c.name, buffer, c.flag, channel.Argument()), c.expected);
        // Proves that the command reached the named call. Without it, the rows expecting KOVRA_OK
        // would also pass if the fault never struck.
        EXPECT_EQ(sim::FaultPlan::LastInjected(), c.checkpoint);
        if (c.flag == 0 && c.expected != KOVRA_OK) {
            EXPECT_TRUE(buffer.Cleared());
        }
    }
    EXPECT_EQ(Volume(kRender, 0).levelsDb, (std::vector<float>{-20.25f, -20.25f}));
}

TEST_F(EndpointVolumeTest, OwnChangesReachNoCallbackAndAnotherApplicationsDo)
{
    Start();
    Indirect<uint32_t> master(kMaster);
    Indirect<uint32_t> first(0);
    HostBuffer buffer;
    EXPECT_EQ(Set(Device(kRender, 0), "VolumeControl", -9.0f, buffer, master.Argument()), KOVRA_OK);
    EXPECT_EQ(Set(Device(kRender, 0), "VolumeScalarControl", 0.25f, buffer, first.Argument()), KOVRA_OK);
    EXPECT_EQ(Set(Device(kRender, 0), "MuteControl", 1u, buffer), KOVRA_OK);
    EXPECT_TRUE(Volume(kRender, 0).muted) << "the changes were made";
    // Flushing before reading gives pending notifications the chance to arrive, so an empty list
    // is not just a matter of timing.
    EXPECT_EQ(EventsAfterFlush(), std::vector<Event>{});

    const Event changed{kRender, 0, kKindEndpointVolume, kEventChanged};
    ASSERT_TRUE(sim::Machine::Current().ChangeEndpointVolumeFromAnotherApplication(EndpointOf(kRender, 0), -30.0f));
    EXPECT_EQ(EventsAfterFlush(), std::vector<Event>{changed});
    // The recorder accumulates, so the first event must go before the next comparison with a
    // single one.
    EventRecorder::Instance().Clear();
    // Unmuting is a real change only because the test muted the speakers above. Level and mute
    // changes arrive as the same event, which does not tell them apart.
    ASSERT_TRUE(sim::Machine::Current().ChangeEndpointMuteFromAnotherApplication(EndpointOf(kRender, 0), false));
    EXPECT_EQ(EventsAfterFlush(), std::vector<Event>{changed});
}

}  // namespace
}  // namespace kovra::test
