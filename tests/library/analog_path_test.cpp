// The analog-path controls through PropertyControl over the default machine: the microphone
// and line-in paths mixed into the speakers, each with a volume part (-12 dB on both
// channels, range -34.5 to +12 dB in 1.5 dB steps) and a mute part (muted). The capture side
// reaches them through capture:0 (microphone: parts 41, 42) and capture:2 (line in: parts
// 44, 45); the render side through render:0 and a selector of input and output type.
#include <algorithm>
#include <cmath>

#include "endpoint_command_fixture.h"
#include "notify/client_callback.h"

namespace kovra::test {
namespace {

using Kind = sim::ControlDescription::Kind;

constexpr uint32_t kMicVolume = 41, kMicMute = 42, kLineVolume = 44, kLineMute = 45;

// The argument of the Ex commands: the type pair picks one path of the render device, and Channel
// a channel of it or kMaster. Three 32-bit values without padding make the 12 bytes asserted
// below.
struct Selector {
    uint32_t InputType, OutputType, Channel;
};
static_assert(sizeof(Selector) == 12, "the selector's layout");

// 10^(dB/20) and back, in double.
double Lin(double db) { return std::pow(10.0, db / 20.0); }
// Needs an amplitude above zero: for zero or less the logarithm gives no finite level, so the
// tables below write -34.5 where a computed amplitude would vanish.
double Db(double lin) { return 20.0 * std::log10(lin); }

// Tests can change the machine's description in Start, send commands through the capture or the
// render device, and read the simulated part back directly. The command's answer and the state it
// left are thereby checked apart, so a get and a set that are wrong in the same way do not hide
// each other.
class AnalogPathTest : public EndpointCommandTest {
protected:
    // The microphone's path volume moves continuously (no steps), so that a test sees the
    // exact level a command computed.
    static void ContinuousMicVolume(sim::MachineDescription& d, std::vector<float> levels)
    {
        // Counts on the volume control being the part's first control. The number of levels given
        // is also its number of channels.
        sim::ControlDescription& c = PartOf(d, kMicVolume).controls.front();
        c.stepDb = 0.0f;
        c.levelsDb = std::move(levels);
    }
    std::vector<float> MicLevels() const { return Control(kMicVolume, Kind::VolumeLevel).levelsDb; }

    static const Selector kMicToSpeaker, kLineToSpeaker;
};
const Selector AnalogPathTest::kMicToSpeaker{kTypeMicrophone, kTypeSpeaker, 0};
const Selector AnalogPathTest::kLineToSpeaker{kTypeLine, kTypeSpeaker, 0};

// The capture command reads the microphone's part through capture:0, the Ex command the line
// input's part through render:0. One text serves both because the two parts have the same range.
TEST_F(AnalogPathTest, RangeCommandsOfBothSidesReportThePathsVolumeRange)
{
    Start();
    struct Case {
        const char* capture;
        const char* render;
        const char* text;
    };
    const Case cases[] = {{"GetAAMaxVol", "GetAAMaxVolEx", "12.000000"},
                          {"GetAAMinVol", "GetAAMinVolEx", "-34.500000"},
                          {"GetAAVolStep", "GetAAVolStepEx", "1.500000"}};
    Indirect<Selector> line(kLineToSpeaker);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture);
        HostBuffer buffer;
        EXPECT_EQ(Get(Device(kCapture, 0), c.capture, buffer), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), c.text);
        EXPECT_EQ(Get(Device(kRender, 0), c.render, buffer, line.Argument()), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), c.text);
        // A set is refused, on either side.
        EXPECT_EQ(Set(Device(kCapture, 0), c.capture, 0u, buffer), KOVRA_UNSUPPORTED);
        EXPECT_EQ(Set(Device(kRender, 0), c.render, 0u, buffer, line.Argument()), KOVRA_UNSUPPORTED);
    }
}

// The rows fix the order of the checks. A capture command refuses the render data flow before it
// looks the device up, so an unknown render id gives KOVRA_UNSUPPORTED, while data flow 2 passes
// that test and fails in the look-up with KOVRA_NO_DEVICE. An Ex command refuses the capture data
// flow, then a null argument, then an unknown device, and last a type pair without an entry.
TEST_F(AnalogPathTest, EachSideRefusesTheOtherDataFlowAndChecksItsLookUpInOrder)
{
    Start();
    Indirect<Selector> mic(kMicToSpeaker);
    Indirect<Selector> nothingMatches(Selector{kTypeLine, kTypeMicrophone, 0});
    Indirect<Selector> innerNull = Indirect<Selector>::Null();
    struct Case {
        const char* what;
        tDeviceIdentifier device;
        uint64_t argument;
        uint32_t capture;  // GetAAMaxVol, AAMuteControl
        uint32_t render;   // GetAAMaxVolEx, AAMuteControlEx
    };
    const Case cases[] = {
        {"a render device", Device(kRender, 0), mic.Argument(), KOVRA_UNSUPPORTED, KOVRA_OK},
        {"a capture device", Device(kCapture, 0), mic.Argument(), KOVRA_OK, KOVRA_UNSUPPORTED},
        {"data flow 2", Unlisted(2, 0), mic.Argument(), KOVRA_NO_DEVICE, KOVRA_NO_DEVICE},
        {"no such render id", Unlisted(kRender, 9), mic.Argument(), KOVRA_UNSUPPORTED, KOVRA_NO_DEVICE},
        {"no such capture id", Unlisted(kCapture, 9), mic.Argument(), KOVRA_NO_DEVICE, KOVRA_UNSUPPORTED},
        {"null selector", Unlisted(kRender, 9), 0, KOVRA_UNSUPPORTED, KOVRA_NULL_ARGUMENT},
        {"null behind the selector", Unlisted(2, 0), innerNull.Argument(), KOVRA_NO_DEVICE, KOVRA_NULL_ARGUMENT},
        {"no matching entry", Device(kRender, 0), nothingMatches.Argument(), KOVRA_UNSUPPORTED, KOVRA_UNSUPPORTED},
        {"a capture device without path", Device(kCapture, 1), mic.Argument(), KOVRA_UNSUPPORTED, KOVRA_UNSUPPORTED},
        {"a render device without path", Device(kRender, 2), mic.Argument(), KOVRA_UNSUPPORTED, KOVRA_UNSUPPORTED},
        {"no interface record", Device(kRender, 3), mic.Argument(), KOVRA_UNSUPPORTED, KOVRA_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostBuffer buffer;
        EXPECT_EQ(Get(c.device, "GetAAMaxVol", buffer), c.capture);
        EXPECT_EQ(Get(c.device, "AAMuteControl", buffer), c.capture);
        EXPECT_EQ(Get(c.device, "GetAAMaxVolEx", buffer, c.argument), c.render);
        EXPECT_EQ(Get(c.device, "AAMuteControlEx", buffer, c.argument), c.render);
        // The four calls share one buffer and a successful get leaves its text there, so only a
        // row in which both sides fail can expect it cleared.
        if (c.render != KOVRA_OK && c.capture != KOVRA_OK) {
            EXPECT_TRUE(buffer.Cleared());
        }
    }
}

// The argument is tested after the data flow and before the look-up: with a null argument an
// unknown capture id gives KOVRA_NULL_ARGUMENT, while a render device makes a capture command
// answer KOVRA_UNSUPPORTED. The argument counts as null both when it is 0 and when the pointer it
// leads to is null.
TEST_F(AnalogPathTest, LevelCommandsNeedTheirArgumentAfterTheDataFlowTest)
{
    Start();
    Indirect<uint32_t> channelNull = Indirect<uint32_t>::Null();
    Indirect<Selector> selectorNull = Indirect<Selector>::Null();
    struct Case {
        const char* name;
        tDeviceIdentifier device;
        uint64_t argument;
        uint32_t expected;
    };
    const Case cases[] = {
        {"AAVolumeControl", Device(kCapture, 0), 0, KOVRA_NULL_ARGUMENT},
        {"AAVolumeControl", Unlisted(kCapture, 9), channelNull.Argument(), KOVRA_NULL_ARGUMENT},
        {"AAVolumeControl", Device(kRender, 0), 0, KOVRA_UNSUPPORTED},
        {"AAVolumeScalarControl", Device(kCapture, 0), channelNull.Argument(), KOVRA_NULL_ARGUMENT},
        {"AAVolumeControlEx", Unlisted(kRender, 9), 0, KOVRA_NULL_ARGUMENT},
        {"AAVolumeControlEx", Device(kRender, 0), selectorNull.Argument(), KOVRA_NULL_ARGUMENT},
        {"AAVolumeControlEx", Device(kCapture, 0), 0, KOVRA_UNSUPPORTED},
        {"AAVolumeScalarControlEx", Device(kRender, 0), 0, KOVRA_NULL_ARGUMENT},
    };
    for (const Case& c : cases) {
        for (uint8_t flag : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + " flag " + std::to_string(flag));
            HostBuffer buffer;
            EXPECT_EQ(Call(c.device, c.name, buffer, flag, c.argument), c.expected);
        }
    }
}

TEST_F(AnalogPathTest, AMasterGetReadsTheLouderChannel)
{
    // Both levels lie on the 1.5 dB grid from -34.5 (10 and 16 steps up), so the part can hold
    // them unrounded. The louder one is channel 1, so a master answer taken from channel 0 would
    // show.
    Start([](sim::MachineDescription& d) { PartOf(d, kMicVolume).controls.front().levelsDb = {-19.5f, -10.5f}; });
    struct Case {
        uint32_t channel;
        const char* text;
    };
    const Case cases[] = {{kMaster, "-10.500000"}, {0, "-19.500000"}, {1, "-10.500000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        Indirect<uint32_t> channel(c.channel);
        Indirect<Selector> selector(Selector{kTypeMicrophone, kTypeSpeaker, c.channel});
        HostBuffer buffer;
        EXPECT_EQ(Get(Device(kCapture, 0), "AAVolumeControl", buffer, channel.Argument()), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), c.text);
        EXPECT_EQ(Get(Device(kRender, 0), "AAVolumeControlEx", buffer, selector.Argument()), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), c.text);
    }
}

// A master set takes the loudest channel to the requested level and shifts the others by the same
// difference in amplitude, not in dB. From -10/-20 to -6 dB: the loudest goes from 0.316 to 0.501,
// so 0.100 becomes 0.285, which is about -10.9 dB. A shift in dB would have given -16.
TEST_F(AnalogPathTest, AMasterSetMovesTheLoudestChannelThereAndKeepsTheBalanceInAmplitude)
{
    struct Case {
        std::vector<float> levels;
        float requested;
        std::vector<double> expected;
    };
    const double offset = Lin(-10) - Lin(-6);
    // In the third row 0.1 - (1 - 0.1) is -0.8, which no level can express; in the fourth 0.211 -
    // (0.708 - 0.501) leaves about 0.005, under the 0.019 of -34.5 dB. Both end at the minimum.
    const Case cases[] = {
        {{-10.0f, -20.0f}, -6.0f, {-6.0, Db(Lin(-20) - offset)}},   // about -10.9 dB
        {{-20.0f, -10.0f}, -6.0f, {Db(Lin(-20) - offset), -6.0}},   // the louder one need not be first
        {{0.0f, -20.0f}, -20.0f, {-20.0, -34.5}},                   // the quieter amplitude vanishes: minimum
        {{-3.0f, -13.5f}, -6.0f, {-6.0, -34.5}},                    // about -46.6 dB: below the minimum
        {{-10.0f, -20.0f}, -34.5f, {-34.5, -34.5}},                 // exactly the minimum: every channel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.levels[0] << "/" << c.levels[1] << " to " << c.requested);
        Start([&](sim::MachineDescription& d) { ContinuousMicVolume(d, c.levels); });
        Indirect<uint32_t> master(kMaster);
        HostBuffer buffer;
        EXPECT_EQ(Set(Device(kCapture, 0), "AAVolumeControl", c.requested, buffer, master.Argument()), KOVRA_OK);
        const std::vector<float> levels = MicLevels();
        ASSERT_EQ(levels.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            // The minimum must be written as it is, not computed through amplitude and back, so it
            // is compared exactly.
            if (c.expected[i] == -34.5) {
                EXPECT_EQ(levels[i], -34.5f) << "channel " << i << " takes the minimum itself";
            } else {
                EXPECT_NEAR(levels[i], c.expected[i], 1e-4) << "channel " << i;
            }
        }
        KovraUnInit();
    }
    EXPECT_NEAR(Db(Lin(-20) - offset), -10.9, 0.05);
}

TEST_F(AnalogPathTest, TheRenderSideSetsTheMasterOfTheSelectedPathOnly)
{
    Start([](sim::MachineDescription& d) { ContinuousMicVolume(d, {-10.0f, -20.0f}); });
    Indirect<Selector> micMaster(Selector{kTypeMicrophone, kTypeSpeaker, kMaster});
    HostBuffer buffer;
    EXPECT_EQ(Set(Device(kRender, 0), "AAVolumeControlEx", -6.0f, buffer, micMaster.Argument()), KOVRA_OK);
    EXPECT_NEAR(MicLevels()[0], -6.0, 1e-4);
    EXPECT_NEAR(MicLevels()[1], Db(Lin(-20) - (Lin(-10) - Lin(-6))), 1e-4);
    EXPECT_EQ(Control(kLineVolume, Kind::VolumeLevel).levelsDb, (std::vector<float>{-12.0f, -12.0f}));
}

// The channel number is not held against the part's count first: channel 2 of a two-channel part
// goes through, and the part's refusal comes back as KOVRA_WRITE_FAILED or KOVRA_READ_FAILED. A
// level above +12 dB is likewise refused, not clamped.
TEST_F(AnalogPathTest, AChannelSetGoesToThePartWhichRefusesAChannelItLacks)
{
    Start();
    Indirect<uint32_t> second(1), third(2);
    HostBuffer buffer;
    EXPECT_EQ(Set(Device(kCapture, 2), "AAVolumeControl", -3.0f, buffer, second.Argument()), KOVRA_OK);
    EXPECT_EQ(Control(kLineVolume, Kind::VolumeLevel).levelsDb, (std::vector<float>{-12.0f, -3.0f}));
    EXPECT_EQ(Set(Device(kCapture, 2), "AAVolumeControl", -3.0f, buffer, third.Argument()), KOVRA_WRITE_FAILED);
    EXPECT_EQ(Get(Device(kCapture, 2), "AAVolumeControl", buffer, third.Argument()), KOVRA_READ_FAILED);
    EXPECT_TRUE(buffer.Cleared());
    EXPECT_EQ(Set(Device(kCapture, 2), "AAVolumeControl", 20.0f, buffer, second.Argument()), KOVRA_WRITE_FAILED)
        << "above the range";
}

// With no channel to compare, a master get still answers KOVRA_OK, with -9999 as the level; a
// caller must know that number, for the code does not tell. A master set has no loudest channel to
// move and is refused.
TEST_F(AnalogPathTest, APartWithoutChannels)
{
    Start([](sim::MachineDescription& d) { PartOf(d, kMicVolume).controls.front().levelsDb = {}; });
    Indirect<uint32_t> master(kMaster);
    HostBuffer buffer;
    EXPECT_EQ(Get(Device(kCapture, 0), "AAVolumeControl", buffer, master.Argument()), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "-9999.000000");
    EXPECT_EQ(Set(Device(kCapture, 0), "AAVolumeControl", -6.0f, buffer, master.Argument()), KOVRA_UNSUPPORTED);
    // The range is not read; the range commands report zero.
    EXPECT_EQ(Get(Device(kCapture, 0), "GetAAMinVol", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "0.000000");
}

// The two commands scale differently. AAVolumeScalarControl runs from the minimum's amplitude to
// the maximum's: 0.5 gives 0.0188 + 0.5 * (3.9811 - 0.0188) = 2.0000, or 6.020 dB. The Ex command
// takes a share of the maximum alone: 0.5 * 3.9811 = 1.9905, or 5.979 dB. The tolerance of 1e-4 dB
// tells them apart.
TEST_F(AnalogPathTest, ScalarsMapOntoTheRangeInAmplitude)
{
    Start([](sim::MachineDescription& d) { ContinuousMicVolume(d, {-12.0f, -12.0f}); });
    Indirect<uint32_t> first(0);
    Indirect<Selector> firstEx(Selector{kTypeMicrophone, kTypeSpeaker, 0});
    const double minLin = Lin(-34.5), maxLin = Lin(12);
    struct Case {
        const char* name;
        uint32_t flow;
        uint64_t argument;
        float scalar;
        double level;
        const char* readBack;
    };
    // For the Ex command scalar 0 is amplitude 0, which has no level in dB, so the minimum is
    // written. It reads back as 0, although 0.0188 / 3.9811 would be 0.0047: the get treats the
    // minimum as zero.
    const Case cases[] = {
        {"AAVolumeScalarControl", kCapture, first.Argument(), 0.0f, -34.5, "0.000000"},
        {"AAVolumeScalarControl", kCapture, first.Argument(), 1.0f, 12.0, "1.000000"},
        {"AAVolumeScalarControl", kCapture, first.Argument(), 0.5f, Db(minLin + 0.5 * (maxLin - minLin)), "0.500000"},
        {"AAVolumeScalarControlEx", kRender, firstEx.Argument(), 0.0f, -34.5, "0.000000"},
        {"AAVolumeScalarControlEx", kRender, firstEx.Argument(), 0.5f, Db(0.5 * maxLin), "0.500000"},  // max - 6.02
        {"AAVolumeScalarControlEx", kRender, firstEx.Argument(), 1.0f, 12.0, "1.000000"},
    };
    // The rows run on one machine, each overwriting channel 0. Neighbouring rows ask for different
    // levels, so a set that did nothing would show.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << c.scalar);
        HostBuffer buffer;
        EXPECT_EQ(Set(Device(c.flow, 0), c.name, c.scalar, buffer, c.argument), KOVRA_OK);
        EXPECT_NEAR(MicLevels()[0], c.level, 1e-4);
        EXPECT_EQ(MicLevels()[1], -12.0f) << "one channel only";
        EXPECT_EQ(Get(Device(c.flow, 0), c.name, buffer, c.argument), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), c.readBack);
    }
    EXPECT_NEAR(Db(0.5 * maxLin), 12.0 - 6.02, 0.01);
}

TEST_F(AnalogPathTest, TheRangeIsTakenAsTheSixDecimalTextTheRangeCommandsReport)
{
    // -5.0000005 is no float: the part's minimum is the float below -5 (-5.00000048), which
    // "%f" prints as -5.000000.
    const float minimum = -5.0000005f;
    // Were the constant rounded to -5, the range and its text would agree and the test would show
    // nothing.
    ASSERT_NE(minimum, -5.0f);
    Start([&](sim::MachineDescription& d) {
        sim::ControlDescription& c = PartOf(d, kMicVolume).controls.front();
        // Minimum as above, maximum 0 dB and no steps, so that the part can hold -5.0 exactly;
        // -5.0 lies just above the true minimum and is accepted.
        c = {sim::ControlDescription::Kind::VolumeLevel, {-1.0f, -2.0f}, minimum, 0.0f, 0.0f};
    });
    Indirect<uint32_t> first(0), master(kMaster);
    HostBuffer buffer;
    EXPECT_EQ(Get(Device(kCapture, 0), "GetAAMinVol", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "-5.000000");
    // Scalar 0 writes the minimum as read from that text.
    EXPECT_EQ(Set(Device(kCapture, 0), "AAVolumeScalarControl", 0.0f, buffer, first.Argument()), KOVRA_OK);
    EXPECT_EQ(MicLevels()[0], -5.0f);
    // A master set of -5 is a set of exactly that minimum: both channels take it.
    EXPECT_EQ(Set(Device(kCapture, 0), "AAVolumeControl", -5.0f, buffer, master.Argument()), KOVRA_OK);
    EXPECT_EQ(MicLevels(), (std::vector<float>{-5.0f, -5.0f}));
    // A level equal to that minimum reads as scalar 0.
    EXPECT_EQ(Get(Device(kCapture, 0), "AAVolumeScalarControl", buffer, first.Argument()), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "0.000000");
}

// The scalar commands give kMaster no meaning of its own: it goes to the part as a channel number,
// the part refuses it, and both levels stay as they were.
TEST_F(AnalogPathTest, AScalarCommandHasNoMasterAndPassesTheChannelNumberOn)
{
    Start();
    Indirect<uint32_t> master(kMaster);
    HostBuffer buffer;
    EXPECT_EQ(Set(Device(kCapture, 0), "AAVolumeScalarControl", 0.5f, buffer, master.Argument()), KOVRA_WRITE_FAILED);
    EXPECT_EQ(Get(Device(kCapture, 0), "AAVolumeScalarControl", buffer, master.Argument()), KOVRA_READ_FAILED);
    EXPECT_EQ(MicLevels(), (std::vector<float>{-12.0f, -12.0f}));
}

// The mute value is passed on as a truth value: 2 mutes as 1 does, and the get then reports 1. The
// line input is unmuted first, since it starts muted and the effect of the 2 would not show
// otherwise.
TEST_F(AnalogPathTest, MuteOnBothSidesPassesTheValueOn)
{
    Start();
    HostBuffer buffer;
    EXPECT_EQ(Get(Device(kCapture, 0), "AAMuteControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "1");
    EXPECT_EQ(Set(Device(kCapture, 0), "AAMuteControl", 0u, buffer), KOVRA_OK);
    EXPECT_FALSE(Control(kMicMute, Kind::Mute).enabled);
    EXPECT_EQ(Get(Device(kCapture, 0), "AAMuteControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "0");

    Indirect<Selector> line(kLineToSpeaker);
    EXPECT_EQ(Set(Device(kRender, 0), "AAMuteControlEx", 0u, buffer, line.Argument()), KOVRA_OK);
    EXPECT_FALSE(Control(kLineMute, Kind::Mute).enabled);
    EXPECT_EQ(Set(Device(kRender, 0), "AAMuteControlEx", 2u, buffer, line.Argument()), KOVRA_OK);
    EXPECT_TRUE(Control(kLineMute, Kind::Mute).enabled);
    EXPECT_EQ(Get(Device(kRender, 0), "AAMuteControlEx", buffer, line.Argument()), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "1");
    EXPECT_FALSE(Control(kMicMute, Kind::Mute).enabled) << "the other path keeps its state";
}

// Five calls are logged: a set, a get, an unknown id, a device of the wrong data flow, and a set
// whose SetMute fails. The first two and the last write their end record; the two refused before
// the part is reached stop without one.
TEST_F(AnalogPathTest, AAMuteControlLogsItsSteps)
{
    Start();
    const std::filesystem::path log = TempFile("aamute.log");
    ASSERT_EQ(EnableLogFile(1, Wide(log).c_str()), KOVRA_OK);
    HostBuffer buffer;
    EXPECT_EQ(Set(Device(kCapture, 0), "AAMuteControl", 0u, buffer), KOVRA_OK);
    EXPECT_EQ(Get(Device(kCapture, 0), "AAMuteControl", buffer), KOVRA_OK);
    EXPECT_EQ(Get(Unlisted(kCapture, 9), "AAMuteControl", buffer), KOVRA_NO_DEVICE);
    EXPECT_EQ(Get(Device(kRender, 0), "AAMuteControl", buffer), KOVRA_UNSUPPORTED);
    {
        sim::ScopedFaultPlan plan;
        const tDeviceIdentifier microphone = Device(kCapture, 0);
        sim::FaultPlan::FailCall("IAudioMute::SetMute");
        EXPECT_EQ(Set(microphone, "AAMuteControl", 1u, buffer), KOVRA_WRITE_FAILED);
    }
    EnableLogFile(0, nullptr);
    // Records end in CR LF, which the C run time's text mode on Windows widens further: compare
    // without the CRs.
    std::string text = ReadAll(log);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const char* expected[] = {
        "\tVantor=>AAMuteControl:: start\n",
        "\t\tVantor=>AAMuteControl:: Getting IPart...\n",
        "\t\tVantor=>AAMuteControl:: Activating IAudioMute...\n",
        "\t\tVantor=>AAMuteControl:: Activate IAudioMute OK.\n",
        "\t\tVantor=>AAMuteControl:: SetMute()...\n",
        "\t\tVantor=>AAMuteControl:: SetMute() OK\n",
        "\tVantor=>AAMuteControl:: end\n\n",
        "\tVantor=>AAMuteControl:: start\n",
        "\t\tVantor=>AAMuteControl:: Getting IPart...\n",
        "\t\tVantor=>AAMuteControl:: Activating IAudioMute...\n",
        "\t\tVantor=>AAMuteControl:: Activate IAudioMute OK.\n",
        "\t\tVantor=>AAMuteControl:: GetMute()...\n",
        "\t\tVantor=>AAMuteControl:: GetMute() OK\n",
        "\tVantor=>AAMuteControl:: end\n\n",
        "\tVantor=>AAMuteControl:: start\n",
        "\tVantor=>AAMuteControl:: GetDevListPosById failed, return.\n",
        "\tVantor=>AAMuteControl:: start\n",  // data flow 0: refused without a further line
        "\tVantor=>AAMuteControl:: start\n",
        "\t\tVantor=>AAMuteControl:: Getting IPart...\n",
        "\t\tVantor=>AAMuteControl:: Activating IAudioMute...\n",
        "\t\tVantor=>AAMuteControl:: Activate IAudioMute OK.\n",
        "\t\tVantor=>AAMuteControl:: SetMute()...\n",
        "\t\tVantor=>AAMuteControl:: failed in SetMute()\n",
        "\tVantor=>AAMuteControl:: end\n\n",
    };
    // Each record is the time, a tab and the message: the messages follow one another.
    size_t at = 0;
    // The search goes on behind the last match, so a message listed several times must occur that
    // often and in this order.
    for (const char* line : expected) {
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, in order: " << line << "\n" << text;
        at = found + std::strlen(line);
    }
    // The ordered search would pass over extra records; the total count catches them.
    EXPECT_EQ(Count(text, "Vantor=>AAMuteControl::"), std::size(expected));
}

// Before GetAANum has run, GetAAInfo is refused, so the order of the two calls is part of the
// interface. An entry is complete when it has both a volume and a mute node; only complete ones
// are counted and written. The incomplete one stands first, in the middle and last in turn, so a
// skipped entry must not leave a gap in the records.
TEST_F(AnalogPathTest, GetAANumCountsCompleteEntriesAndGetAAInfoWritesThemSkippingTheOthers)
{
    for (size_t incompleteAt : {0u, 1u, 2u}) {
        SCOPED_TRACE(incompleteAt);
        Start();
        // A third entry, the CD input, that lacks its mute node.
        std::vector<tAAPathEntry>& path = GetDevListPosById(kRender, 0)->RenderInterface->AAPath;
        tAAPathEntry cd;
        cd.InputType = kTypeCd;
        cd.OutputType = kTypeSpeaker;
        // Shares the microphone's volume node and leaves the mute node unset. It is copied before
        // the insert, which can move path[0].
        cd.Volume.Node = path[0].Volume.Node;
        path.insert(path.begin() + static_cast<std::ptrdiff_t>(incompleteAt), std::move(cd));

        HostBuffer buffer;
        EXPECT_EQ(Get(Device(kRender, 0), "GetAAInfo", buffer), KOVRA_UNSUPPORTED) << "GetAANum comes first";
        EXPECT_TRUE(buffer.Cleared());
        EXPECT_EQ(Get(Device(kRender, 0), "GetAANum", buffer), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), "2");
        EXPECT_EQ(Get(Device(kRender, 0), "GetAAInfo", buffer), KOVRA_OK);
        const uint32_t expected[6] = {kTypeMicrophone, kTypeSpeaker, 0, kTypeLine, kTypeSpeaker, 0};
        EXPECT_EQ(std::memcmp(buffer.Bytes(), expected, sizeof expected), 0);
        EXPECT_TRUE(std::all_of(buffer.Bytes() + sizeof expected, buffer.Bytes() + HostBuffer::kUnits * 2,
                                [](uint8_t b) { return b == 0; }));
        // The incomplete entry is still selected by its types.
        Indirect<Selector> cdSelector(Selector{kTypeCd, kTypeSpeaker, 0});
        // GetAANum and GetAAInfo pass over the entry, but a selector finds it: its volume node
        // answers, and the mute command, whose node it lacks, is refused.
        EXPECT_EQ(Get(Device(kRender, 0), "GetAAMinVolEx", buffer, cdSelector.Argument()), KOVRA_OK);
        EXPECT_EQ(Get(Device(kRender, 0), "AAMuteControlEx", buffer, cdSelector.Argument()), KOVRA_UNSUPPORTED);
        KovraUnInit();
    }
}

// Without entries GetAAInfo succeeds with an empty answer even before GetAANum, unlike on a device
// that has complete entries. It is called on both sides of GetAANum to show that the count changes
// nothing here.
TEST_F(AnalogPathTest, GetAANumAndGetAAInfoWithoutPaths)
{
    Start();
    struct Case {
        const char* what;
        tDeviceIdentifier device;
        uint8_t flag;
        uint32_t num, info;
    };
    const Case cases[] = {
        {"no entries", Device(kRender, 2), 0, KOVRA_OK, KOVRA_OK},
        {"no interface record", Device(kRender, 3), 0, KOVRA_OK, KOVRA_OK},
        {"a set", Device(kRender, 0), 1, KOVRA_UNSUPPORTED, KOVRA_UNSUPPORTED},
        {"a capture device", Device(kCapture, 0), 0, KOVRA_UNSUPPORTED, KOVRA_UNSUPPORTED},
        {"data flow 2", Unlisted(2, 0), 0, KOVRA_NO_DEVICE, KOVRA_NO_DEVICE},
        {"no such id", Unlisted(kRender, 9), 0, KOVRA_NO_DEVICE, KOVRA_NO_DEVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostBuffer buffer;
        buffer.Put(0);
        EXPECT_EQ(Call(c.device, "GetAAInfo", buffer, c.flag), c.info);
        if (c.flag == 0) {
            EXPECT_TRUE(buffer.Cleared());
        }
        EXPECT_EQ(Call(c.device, "GetAANum", buffer, c.flag), c.num);
        if (c.num == KOVRA_OK) {
            EXPECT_EQ(buffer.Text(), "0");
        }
        EXPECT_EQ(Call(c.device, "GetAAInfo", buffer, c.flag), c.info);
    }
}

// The count and the records have different limits: GetAANum reports all 90 entries, while 1024
// bytes hold 85 records of 12 bytes (1020), and the last 4 bytes stay zero since no partial record
// is written.
TEST_F(AnalogPathTest, GetAAInfoWritesNoMoreRecordsThanTheBufferHolds)
{
    Start();
    std::vector<tAAPathEntry>& path = GetDevListPosById(kRender, 0)->RenderInterface->AAPath;
    for (uint32_t i = 0; i < 88; ++i) {
        tAAPathEntry entry;
        // Distinct types tell the records apart. The two existing entries come first, so the
        // record at index 84 is the added entry 82, with type 182.
        entry.InputType = 100 + i;
        entry.OutputType = kTypeSpeaker;
        entry.Volume.Node = path[0].Volume.Node;
        entry.Mute.Node = path[0].Mute.Node;
        path.push_back(std::move(entry));
    }
    HostBuffer buffer;
    EXPECT_EQ(Get(Device(kRender, 0), "GetAANum", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "90");
    EXPECT_EQ(Get(Device(kRender, 0), "GetAAInfo", buffer), KOVRA_OK);
    uint32_t last[3];
    std::memcpy(last, buffer.Bytes() + 84 * 12, sizeof last);
    EXPECT_EQ(last[0], 100u + 82) << "the 85th record";
    EXPECT_TRUE(std::all_of(buffer.Bytes() + 85 * 12, buffer.Bytes() + 1024, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(buffer.GuardIntact());
}

// Each row fails one call by name and count: a failed activation gives KOVRA_NOT_FOUND, a failed
// read KOVRA_READ_FAILED, a failed write KOVRA_WRITE_FAILED. The count shows the calls made on the
// way: a get of one channel calls GetLevel at least three times, though it reports one level.
TEST_F(AnalogPathTest, AFailingPlatformCallGivesTheCommandsCode)
{
    Start();
    Indirect<uint32_t> master(kMaster), first(0);
    struct Case {
        const char* name;
        uint8_t flag;
        uint64_t argument;
        const char* checkpoint;
        uint32_t nth;
        int32_t code;
        uint32_t expected;
    };
    // 1 is S_FALSE, which COM counts as a success; the rows that use it expect an error all the
    // same, so the commands must compare with zero and not merely test the sign.
    constexpr int32_t kFail = static_cast<int32_t>(0x80004005), kFalse = 1;
    const Case cases[] = {
        {"GetAAMaxVol", 0, 0, "IPart::Activate", 1, kFail, KOVRA_NOT_FOUND},
        {"GetAAMinVol", 0, 0, "IAudioVolumeLevel::GetChannelCount", 1, kFail, KOVRA_READ_FAILED},
        {"GetAAVolStep", 0, 0, "IAudioVolumeLevel::GetLevelRange", 1, kFail, KOVRA_READ_FAILED},
        {"AAVolumeControl", 0, master.Argument(), "IPart::Activate", 1, kFail, KOVRA_NOT_FOUND},
        {"AAVolumeControl", 0, master.Argument(), "IPart::Activate", 3, kFail, KOVRA_NOT_FOUND},  // the minimum's
        {"AAVolumeControl", 1, master.Argument(), "IAudioVolumeLevel::GetLevelRange", 2, kFail, KOVRA_READ_FAILED},
        {"AAVolumeControl", 0, master.Argument(), "IAudioVolumeLevel::GetChannelCount", 3, kFail, KOVRA_READ_FAILED},
        {"AAVolumeControl", 1, master.Argument(), "IAudioVolumeLevel::GetLevel", 2, kFail, KOVRA_READ_FAILED},
        {"AAVolumeControl", 0, first.Argument(), "IAudioVolumeLevel::GetLevel", 3, kFalse, KOVRA_READ_FAILED},
        {"AAVolumeControl", 1, master.Argument(), "IAudioVolumeLevel::SetLevelAllChannels", 1, kFalse,
         KOVRA_WRITE_FAILED},
        {"AAVolumeControl", 1, first.Argument(), "IAudioVolumeLevel::SetLevel", 1, kFail, KOVRA_WRITE_FAILED},
        {"AAVolumeScalarControl", 0, first.Argument(), "IPart::Activate", 1, kFail, KOVRA_NOT_FOUND},
        {"AAVolumeScalarControl", 0, first.Argument(), "IAudioVolumeLevel::GetLevel", 1, kFalse, KOVRA_READ_FAILED},
        {"AAVolumeScalarControl", 1, first.Argument(), "IAudioVolumeLevel::SetLevel", 1, kFalse, KOVRA_WRITE_FAILED},
        {"AAMuteControl", 0, 0, "IPart::Activate", 1, kFail, KOVRA_NOT_FOUND},
        {"AAMuteControl", 0, 0, "IAudioMute::GetMute", 1, kFalse, KOVRA_READ_FAILED},
        {"AAMuteControl", 1, 0, "IAudioMute::SetMute", 1, kFalse, KOVRA_WRITE_FAILED},
    };
    // GetDeviceById reads the jack, through IPart::Activate: the identifier comes first.
    const tDeviceIdentifier microphone = Device(kCapture, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " flag " << int(c.flag) << " " << c.checkpoint << " #" << c.nth);
        sim::ScopedFaultPlan plan;
        sim::FaultPlan::FailCall(c.checkpoint, c.nth, c.code);
        HostBuffer buffer;
        buffer.Put(0);  // a set's value: 0.0 dB, scalar 0, unmuted
        EXPECT_EQ(Call(microphone, c.name, buffer, c.flag, c.argument), c.expected);
        // Shows that the fault struck where the row says; otherwise the expected code could come
        // from another cause.
        EXPECT_EQ(sim::FaultPlan::LastInjected(), c.checkpoint);
        if (c.flag == 0) {
            EXPECT_TRUE(buffer.Cleared());
        }
    }
    // One machine served every row: none of the failed sets moved a level or the mute, though each
    // asked for a value other than the one held.
    EXPECT_EQ(MicLevels(), (std::vector<float>{-12.0f, -12.0f}));
    EXPECT_TRUE(Control(kMicMute, Kind::Mute).enabled);
}

// Every platform call a command makes, failed in turn: the command answers one of its codes,
// changes nothing when it reports a failure, and (the fixture's check) holds no reference.
TEST_F(AnalogPathTest, EveryFailingCallEndsInOneOfTheCommandsCodes)
{
    Indirect<uint32_t> master(kMaster), first(0);
    struct Case {
        const char* name;
        uint8_t flag;
        uint64_t argument;
        uint32_t value;  // the set's four bytes
        std::vector<uint32_t> codes;
    };
    // The scalar set alone may also succeed: a range it cannot read counts as 0 dB and the set
    // goes on. The volume set needs its range and gives up.
    const Case cases[] = {
        {"AAVolumeControl", 1, master.Argument(), 0xC1200000u /* -10.0 */,
         {KOVRA_NOT_FOUND, KOVRA_READ_FAILED, KOVRA_WRITE_FAILED}},
        {"AAVolumeControl", 0, first.Argument(), 0, {KOVRA_NOT_FOUND, KOVRA_READ_FAILED}},
        {"AAVolumeScalarControl", 1, first.Argument(), 0x3F000000u /* 0.5 */,
         {KOVRA_OK, KOVRA_NOT_FOUND, KOVRA_WRITE_FAILED}},
        {"AAMuteControl", 1, 0, 0, {KOVRA_NOT_FOUND, KOVRA_WRITE_FAILED}},
    };
    for (const Case& c : cases) {
        // A clean run counts the checkpoints the command passes.
        Start();
        // Taken once and used after each restart too, so that its own platform calls are not among
        // those counted or failed.
        const tDeviceIdentifier microphone = Device(kCapture, 0);
        HostBuffer buffer;
        buffer.Put(c.value);
        // Sets the count of passes to zero, so that those of Start and Device are left out.
        sim::FaultPlan::Reset();
        ASSERT_EQ(Call(microphone, c.name, buffer, c.flag, c.argument), KOVRA_OK) << c.name;
        const uint64_t passes = sim::FaultPlan::Passes();
        ASSERT_GT(passes, 0u);
        KovraUnInit();
        for (uint64_t n = 1; n <= passes; ++n) {
            SCOPED_TRACE(::testing::Message() << c.name << " flag " << int(c.flag) << " failing pass " << n);
            Start();
            buffer.Put(c.value);
            sim::FaultPlan::FailNthCheckpoint(static_cast<uint32_t>(n));
            const uint32_t rc = Call(microphone, c.name, buffer, c.flag, c.argument);
            EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), rc), c.codes.end())
                << "result " << std::hex << rc << " after " << sim::FaultPlan::LastInjected();
            if (rc != KOVRA_OK) {
                EXPECT_EQ(MicLevels(), (std::vector<float>{-12.0f, -12.0f}));
                EXPECT_TRUE(Control(kMicMute, Kind::Mute).enabled);
            }
            // A fault that has not struck yet must not strike in the shutdown.
            sim::FaultPlan::Reset();
            KovraUnInit();
        }
    }
}

// Scalar 1 asks for the maximum and scalar 0 for the minimum, so each result hangs on one end of
// the range, the one whose read fails. The set does not report that failure: it answers KOVRA_OK
// and writes 0 dB.
TEST_F(AnalogPathTest, AScalarCommandTakesAnUnreadableRangeAsZeroDecibels)
{
    Start([](sim::MachineDescription& d) { ContinuousMicVolume(d, {-12.0f, -12.0f}); });
    Indirect<uint32_t> first(0), second(1);
    const tDeviceIdentifier microphone = Device(kCapture, 0);
    HostBuffer buffer;
    sim::ScopedFaultPlan plan;
    sim::FaultPlan::FailCall("IAudioVolumeLevel::GetLevelRange", 1);  // the maximum's
    EXPECT_EQ(Set(microphone, "AAVolumeScalarControl", 1.0f, buffer, first.Argument()), KOVRA_OK);
    EXPECT_NEAR(MicLevels()[0], 0.0, 1e-4) << "scalar 1 is the maximum, taken as 0 dB";
    sim::FaultPlan::Reset();
    sim::FaultPlan::FailCall("IAudioVolumeLevel::GetLevelRange", 2);  // the minimum's
    EXPECT_EQ(Set(microphone, "AAVolumeScalarControl", 0.0f, buffer, second.Argument()), KOVRA_OK);
    EXPECT_NEAR(MicLevels()[1], 0.0, 1e-4) << "scalar 0 is the minimum, taken as 0 dB";
}

// Changes made through the library raise no event for its own client; a change from outside raises
// one for each device that watches the part. The microphone's part belongs to capture:0 and
// render:0, the line input's to capture:2 and render:0.
TEST_F(AnalogPathTest, OwnChangesReachNoCallbackAndAnotherApplicationsDo)
{
    Start();
    Indirect<uint32_t> master(kMaster), first(0);
    Indirect<Selector> line(kLineToSpeaker);
    HostBuffer buffer;
    EXPECT_EQ(Set(Device(kCapture, 0), "AAVolumeControl", -6.0f, buffer, master.Argument()), KOVRA_OK);
    EXPECT_EQ(Set(Device(kCapture, 0), "AAVolumeControl", -3.0f, buffer, first.Argument()), KOVRA_OK);
    EXPECT_EQ(Set(Device(kCapture, 0), "AAVolumeScalarControl", 1.0f, buffer, first.Argument()), KOVRA_OK);
    EXPECT_EQ(Set(Device(kCapture, 0), "AAMuteControl", 0u, buffer), KOVRA_OK);
    EXPECT_EQ(Set(Device(kRender, 0), "AAMuteControlEx", 0u, buffer, line.Argument()), KOVRA_OK);
    // Without this, sets that did nothing would also give an empty event list.
    EXPECT_EQ(MicLevels()[0], 12.0f) << "the changes were made";
    EXPECT_EQ(EventsAfterFlush(), std::vector<Event>{});

    // Another application's change reaches both the capture device's and the render
    // device's notification object of the part.
    sim::Machine& machine = sim::Machine::Current();
    ASSERT_TRUE(machine.ChangeControlFromAnotherApplication(Codec(), kMicVolume, Kind::VolumeLevel, -9.0));
    std::vector<Event> events = EventsAfterFlush();
    // The order of arrival is not tested: sorting by data flow puts the render device's event
    // first, to match the list below.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.dataFlow < b.dataFlow; });
    EXPECT_EQ(events, (std::vector<Event>{{kRender, 0, kKindAnalogVolume, kEventChanged},
                                          {kCapture, 0, kKindAnalogVolume, kEventChanged}}));
    EventRecorder::Instance().Clear();
    // 1.0 mutes. The library's own set above left the line input unmuted, so this is a real
    // change.
    ASSERT_TRUE(machine.ChangeControlFromAnotherApplication(Codec(), kLineMute, Kind::Mute, 1.0));
    events = EventsAfterFlush();
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.dataFlow < b.dataFlow; });
    EXPECT_EQ(events, (std::vector<Event>{{kRender, 0, kKindAnalogMute, kEventChanged},
                                          {kCapture, 2, kKindAnalogMute, kEventChanged}}));
}

}  // namespace
}  // namespace kovra::test
