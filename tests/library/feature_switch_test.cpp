// The feature switches that go through the device format, standard topology controls, the
// hook's registry values and the capture multiplexer; and who each command serves.
#include "feature_switch_fixture.h"

namespace kovra::test {
namespace {

// Each test sends named commands through the exported property call by way of the fixture's Call,
// Read and Set, then checks the result code, the buffer's text and, where a set succeeded, the
// simulated endpoint, topology part or registry value behind it. The machine is built from
// description_ in Start(), so changes to it come before Start(), and a test that needs a second
// machine calls KovraUnInit() first. Failure tests tell the codes apart: 0x10003 for a refused
// write, 0x10004 for a failed read, 0x10001 where an object or key could not be reached.
const WCHAR* kHook = WIDE("SOFTWARE\\Norvane\\Hook");

// Who each command serves: a device that is not its own, an unknown device or a missing
// selector gives the command's result code and writes nothing.
struct ServedCase {
    const char* command;
    // The last three name no listed device: the first two carry an id past the end of their list,
    // the third a flow that is neither 0 (render) nor 1 (capture).
    enum Who { Speakers, Spdif, Mic, Unknown, UnknownCapture, BadFlow } who;
    uint8_t flag;
    // When false, the argument is passed as 0 instead of the selector's address; the commands
    // listed with it false answer 0x10002.
    bool withSelector;
    uint32_t expected;
};

// The codes differ by command, not just by fault: an unknown render device gives 0x10001 for
// SoraiSurround71Control, 0xFFFFFFFF for DTSInteractiveControl and 2 for HWEQTrebleControl. Rows
// with flag 1 on IsSupportSoraiSurround71 and IsShareADC show that these queries refuse a set even
// on the device they serve.
const ServedCase kServed[] = {
    {"SoraiSurround71Control", ServedCase::Mic, 0, true, 0xFFFFFFFF},
    {"SoraiSurround71Control", ServedCase::Spdif, 0, true, 0xFFFFFFFF},
    {"SoraiSurround71Control", ServedCase::Unknown, 0, true, 0x10001},
    {"IsSupportSoraiSurround71", ServedCase::Speakers, 1, true, 0xFFFFFFFF},
    {"IsSupportSoraiSurround71", ServedCase::Speakers, 0, false, 0x10002},
    {"IsSupportSoraiSurround71", ServedCase::Unknown, 0, true, 0x10001},
    {"DTSInteractiveControl", ServedCase::Speakers, 0, true, 0xFFFFFFFF},
    {"DTSInteractiveControl", ServedCase::Unknown, 0, true, 0xFFFFFFFF},
    {"IsSupportDTSInteractive", ServedCase::Spdif, 0, false, 0x10002},
    {"IsSupportDTSInteractive", ServedCase::Mic, 0, true, 0xFFFFFFFF},
    {"AmplifierControl", ServedCase::Speakers, 0, true, 0xFFFFFFFF},  // the amplifier part is never discovered
    {"AmplifierControl", ServedCase::BadFlow, 0, true, 2},
    {"HWEQBassControl", ServedCase::Mic, 0, true, 0xFFFFFFFF},
    {"HWEQTrebleControl", ServedCase::Unknown, 1, true, 2},
    {"BoostControl", ServedCase::Speakers, 0, true, 0xFFFFFFFF},
    {"BoostControl", ServedCase::Mic, 0, false, 0x10002},
    {"BoostControl", ServedCase::Mic, 0, true, 0xFFFFFFFF},  // the boost part is never discovered
    {"AGCControl", ServedCase::Speakers, 0, true, 0xFFFFFFFF},
    {"AGCControl", ServedCase::UnknownCapture, 0, true, 2},
    {"IsShareADC", ServedCase::Speakers, 0, true, 0xFFFFFFFF},
    {"IsShareADC", ServedCase::Mic, 1, true, 0xFFFFFFFF},
    {"IsShareADC", ServedCase::UnknownCapture, 0, true, 2},
    {"ADCSelectorControl", ServedCase::Speakers, 0, true, 0xFFFFFFFF},
    {"ADCSelectorControl", ServedCase::BadFlow, 0, true, 2},
    {"SoundRadarControl", ServedCase::Speakers, 0, true, 0xFFFFFFFF},
    {"SoundRadarControl", ServedCase::Mic, 0, true, 0xFFFFFFFF},
    {"SoundRadarControl", ServedCase::Unknown, 0, true, 2},
};

class FeatureSwitch : public FeatureSwitchTest {
protected:
    // Needs Start() to have run, since the three real devices are filled in by Started().
    tDeviceIdentifier Who(ServedCase::Who who) const
    {
        switch (who) {
        case ServedCase::Speakers: return speakers_;
        case ServedCase::Spdif: return spdif_;
        case ServedCase::Mic: return mic_;
        // Keeps the speakers' type and flow, so only the id 7 can be the reason for the refusal.
        case ServedCase::Unknown: return tDeviceIdentifier{7, speakers_.Type, 0, 1};
        case ServedCase::UnknownCapture: return tDeviceIdentifier{7, 2, 1, 1};
        case ServedCase::BadFlow: return tDeviceIdentifier{0, 1, 2, 1};
        }
        return {};
    }
    // Returns a copy, so a format taken before a later set keeps its old values. The endpoint must
    // exist in the machine built by Start().
    static WAVEFORMATEXTENSIBLE FormatOf(const WCHAR* endpoint)
    {
        return sim::Machine::Current().FindEndpoint(endpoint)->Format();
    }
};

TEST_F(FeatureSwitch, EachCommandServesOnlyItsDevicesAndWritesNothingOtherwise)
{
    Start();
    Indirect<uint32_t> selector(0);
    // The loop variable has to stay a reference: the trace below works out the row number from its
    // address within kServed.
    for (const ServedCase& c : kServed) {
        SCOPED_TRACE(std::string(c.command) + " case " + std::to_string(&c - kServed));
        HostBuffer buffer;
        uint32_t result = Call(Who(c.who), c.command, buffer, c.flag, c.withSelector ? selector.Argument() : 0);
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(Unwritten(buffer, c.flag));
    }
}

TEST_F(FeatureSwitch, SurroundModeIsTheDeviceFormat)
{
    Start();
    EXPECT_EQ(Read(speakers_, "SoraiSurround71Control"), std::make_pair(0u, std::string("0")));
    ASSERT_EQ(Set(speakers_, "SoraiSurround71Control", 1), 0u);
    WAVEFORMATEXTENSIBLE f = FormatOf(kFeatureSpeakers);
    EXPECT_EQ(f.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    // The format tag stays extensible in both modes; the subformat is what tells surround (0x13F6)
    // from PCM (1).
    EXPECT_EQ(f.SubFormat.Data1, 0x13F6u);
    EXPECT_EQ(f.Format.nSamplesPerSec, 48000u);
    // 48000 frames a second at 4 bytes a frame, as with two 16-bit channels, makes 192000; the
    // channel mask 3 is front left and front right.
    EXPECT_EQ(f.Format.nAvgBytesPerSec, 192000u);
    // The extension's size: the 40 bytes of WAVEFORMATEXTENSIBLE less the 18 of WAVEFORMATEX.
    EXPECT_EQ(f.Format.cbSize, 22u);
    EXPECT_EQ(f.dwChannelMask, 3u);
    EXPECT_EQ(Read(speakers_, "SoraiSurround71Control").second, "1");

    ASSERT_EQ(Set(speakers_, "SoraiSurround71Control", 0), 0u);
    EXPECT_EQ(FormatOf(kFeatureSpeakers).SubFormat.Data1, 1u);  // PCM
    EXPECT_EQ(Read(speakers_, "SoraiSurround71Control").second, "0");

    sim::FaultPlan::FailAlways("IPolicyConfigVista::GetDeviceFormat");
    EXPECT_EQ(Read(speakers_, "SoraiSurround71Control").first, 0x10004u);
    sim::FaultPlan::FailAlways("IPolicyConfigVista::SetDeviceFormat");
    EXPECT_EQ(Set(speakers_, "SoraiSurround71Control", 1), 0x10003u);
}

TEST_F(FeatureSwitch, DtsModeIsTheDeviceFormatOfTheDigitalOutput)
{
    Start();
    ASSERT_EQ(Set(spdif_, "DTSInteractiveControl", 1), 0u);
    WAVEFORMATEXTENSIBLE f = FormatOf(kFeatureSpdif);
    // Unlike the surround mode, this one shows in the format tag itself, and switching it off must
    // bring the extensible tag back.
    EXPECT_EQ(f.Format.wFormatTag, 0x0164u);
    // 63 is six bits set, the six speaker positions of 5.1.
    EXPECT_EQ(f.dwChannelMask, 63u);
    EXPECT_EQ(Read(spdif_, "DTSInteractiveControl").second, "1");
    ASSERT_EQ(Set(spdif_, "DTSInteractiveControl", 0), 0u);
    EXPECT_EQ(FormatOf(kFeatureSpdif).Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(Read(spdif_, "DTSInteractiveControl").second, "0");
}

TEST_F(FeatureSwitch, DtsSupportIsBit40OfFeatureWordZero)
{
    // 0x20 is the neighbouring bit: it must read "0", which shows that the command tests the one
    // bit and not merely a non-zero word.
    for (uint32_t word0 : {0x40u, 0x20u}) {
        SCOPED_TRACE(word0);
        Topo().featureV3 = std::array<uint32_t, 8>{word0, 0, 0, 0, 0, 0, 0, 0};
        Start();
        Indirect<uint32_t> selector(0);
        EXPECT_EQ(Read(spdif_, "IsSupportDTSInteractive", selector.Argument()).second, word0 == 0x40 ? "1" : "0");
        // Lets the next pass start again with its own feature word.
        KovraUnInit();
    }
}

TEST_F(FeatureSwitch, SurroundSupportAsksTheFeatureWordsAndTheEndpointsAudioClient)
{
    // Without the surround bit there is no candidate: "0", with the feature query's result.
    Topo().featureV3 = std::array<uint32_t, 8>{0, 0, 0, 0, 0, 0, 0, 0};
    Start();
    Indirect<uint32_t> selector(0);
    EXPECT_EQ(Read(speakers_, "IsSupportSoraiSurround71", selector.Argument()), std::make_pair(0u, std::string("0")));

    // An endpoint whose audio client cannot be activated stops the query before the driver
    // is asked, and nothing is written.
    sim::ScopedFaultPlan plan;
    // Set only after Start(), so that the enumeration has already run without this failure.
    sim::FaultPlan::FailAlways("IMMDevice::Activate");
    EXPECT_EQ(Read(speakers_, "IsSupportSoraiSurround71", selector.Argument()),
              std::make_pair(0x10001u, std::string()));
}

TEST_F(FeatureSwitch, EqualiserLevelsAreTheToneControlsInDecibels)
{
    Start();
    struct {
        const char* command;
        uint32_t part;
        sim::ControlDescription::Kind kind;
    } const tones[] = {{"HWEQBassControl", 2, sim::ControlDescription::Kind::Bass},
                       {"HWEQTrebleControl", 3, sim::ControlDescription::Kind::Treble}};
    for (const auto& t : tones) {
        SCOPED_TRACE(t.command);
        // The level travels as the raw bits of a float: -3.0f is sent as 0xC0400000, not as an
        // integer.
        ASSERT_EQ(Set(speakers_, t.command, FloatBits(-3.0f)), 0u);
        // One command sets both channels, hence two equal levels.
        EXPECT_EQ(Live(t.part).Control(t.kind)->levelsDb, (std::vector<float>{-3.0f, -3.0f}));
        EXPECT_EQ(Read(speakers_, t.command).second, "-3.000000");
        EXPECT_EQ(Set(speakers_, t.command, FloatBits(40.0f)), 0x10003u);  // beyond +12 dB
        // The failure has to be used up by the read below, because the treble pass begins with a
        // set that must succeed.
        sim::FaultPlan::FailCall("IPart::Activate");
        EXPECT_EQ(Read(speakers_, t.command).first, 0x10001u);
    }
}

TEST_F(FeatureSwitch, AutomaticGainControlSwitchesTheCaptureAgc)
{
    Start();
    EXPECT_EQ(Read(mic_, "AGCControl").second, "0");
    ASSERT_EQ(Set(mic_, "AGCControl", 1), 0u);
    // Looks at the simulated part itself, so a command that merely remembered its last value would
    // not pass.
    EXPECT_TRUE(Live(21).Control(sim::ControlDescription::Kind::AutoGainControl)->enabled);
    EXPECT_EQ(Read(mic_, "AGCControl").second, "1");
}

TEST_F(FeatureSwitch, HookSwitchesAreUserRegistryValuesAndTellTheHost)
{
    Start();
    const struct {
        const char* command;
        const WCHAR* value;
    } switches[] = {{"EXControl", WIDE("EnableEX")}, {"GFSControl", WIDE("EnableGFS")}};
    for (const auto& s : switches) {
        SCOPED_TRACE(s.command);
        sim::Machine::Current().Flush();  // what start-up raised is delivered before the count starts
        EventRecorder::Instance().Clear();
        // A value that is absent is a read failure, not "0"; this has to run before the set below
        // creates it.
        EXPECT_EQ(Read(speakers_, s.command).first, 0x10004u);  // nothing written yet
        ASSERT_EQ(Set(tDeviceIdentifier{9, 9, 9, 9}, s.command, 1), 0u);  // the device is ignored
        EXPECT_EQ(sim::GetValue(HKEY_CURRENT_USER, kHook, s.value)->type, DWORD(REG_DWORD));
        EXPECT_EQ(sim::GetDword(HKEY_CURRENT_USER, kHook, s.value), 1u);
        // Exactly one event for one successful set; the failed write further down must raise none.
        EXPECT_EQ(EventRecorder::Instance().Events(), (std::vector<Event>{{0, 0, 10, 64}}));
        // Read through another device than the one used for the set, since the switch belongs to
        // the user and not to a device.
        EXPECT_EQ(Read(mic_, s.command).second, "1");

        EventRecorder::Instance().Clear();
        sim::FaultPlan::FailCall("RegSetValueExW");
        EXPECT_EQ(Set(speakers_, s.command, 0), 0x10003u);
        EXPECT_TRUE(EventRecorder::Instance().Events().empty());
        // A key that cannot be opened gives 0x10001, whereas a value that cannot be written gave
        // 0x10003 above.
        sim::FaultPlan::FailCall("RegCreateKeyExW");
        EXPECT_EQ(Set(speakers_, s.command, 0), 0x10001u);
        sim::FaultPlan::FailCall("RegQueryValueExW");
        EXPECT_EQ(Read(speakers_, s.command).first, 0x10004u);
        // Both failed sets tried to store 0, so the 1 from the first set must still be there.
        EXPECT_EQ(sim::GetDword(HKEY_CURRENT_USER, kHook, s.value), 1u);
    }
}

TEST_F(FeatureSwitch, AMachineFileSeedsTheHookSwitches)
{
    description_.hookSwitches = {{WIDE("EnableGFS"), 1}};
    Start();
    EXPECT_EQ(Read(speakers_, "GFSControl").second, "1");
    // Only the seeded switch exists; the other one stays unreadable instead of defaulting to "0".
    EXPECT_EQ(Read(speakers_, "EXControl").first, 0x10004u);
}

// The switches are the machine's: a machine built after one that had them has only its own.
TEST_F(FeatureSwitch, TheHookSwitchesGoWithTheMachine)
{
    description_.hookSwitches = {{WIDE("EnableGFS"), 1}};
    Start();
    ASSERT_EQ(Read(speakers_, "GFSControl").second, "1");
    KovraUnInit();
    // Replaces the whole list, so the second machine has no EnableGFS value and a leftover "1"
    // would show up in the read below.
    description_.hookSwitches = {{WIDE("EnableEX"), 1}};
    Start();
    EXPECT_EQ(Read(speakers_, "GFSControl").first, 0x10004u);
    EXPECT_EQ(Read(speakers_, "EXControl").second, "1");
}

TEST_F(FeatureSwitch, TheAdcIsSharedWhenItsMultiplexerHasSeveralInputs)
{
    Start();
    EXPECT_EQ(Read(mic_, "IsShareADC").second, "1");
    KovraUnInit();
    // Relies on this link being the last one in the feature machine's list; a link added after it
    // would be removed in its place.
    Topo().links.pop_back();  // line jack 30 -> mux 22
    // The multiplexer had the line input selected, which no longer feeds it, so the selection
    // moves to the remaining input, part 21.
    Part(22).controls[0].selection = 21;
    Start();
    EXPECT_EQ(Read(mic_, "IsShareADC").second, "0");
}

TEST_F(FeatureSwitch, TheAdcSelectorSelectsTheDevicesOwnInput)
{
    Start();
    EXPECT_EQ(Read(mic_, "ADCSelectorControl").second, "0");  // the line input is selected
    // The command can only select: a 0 does not deselect, and the multiplexer moves from the line
    // input to part 21, the microphone's own.
    ASSERT_EQ(Set(mic_, "ADCSelectorControl", 0), 0u);       // whatever the value
    EXPECT_EQ(Live(22).Control(sim::ControlDescription::Kind::InputSelector)->selection, 21u);
    EXPECT_EQ(Read(mic_, "ADCSelectorControl").second, "1");
    sim::FaultPlan::FailCall("IAudioInputSelector::GetSelection");
    EXPECT_EQ(Read(mic_, "ADCSelectorControl").first, 0x10004u);
}

}  // namespace
}  // namespace kovra::test
