// The microphone position and the seventeen speaker-shifter values on the render driver
// nodes of the default machine's speakers.
#include <array>

#include "driver_machine_fixture.h"

namespace kovra::test {
namespace {

using Kind = sim::ControlDescription::Kind;

// Sets and gets go through the library, while Position() reads the simulated node directly, so a
// write can be confirmed without trusting the library's own get.
class MicPosition : public DriverMachineTest {
protected:
    // Looks the node up on the first adapter of the description and dereferences the result
    // unchecked, so it suits only machines that have this node.
    int32_t Position() const
    {
        return sim::Machine::Current().CurrentControl(description_.adapters[0].deviceId, kMicPositionNode,
                                                      Kind::DeviceSpecific)->value;
    }
};

TEST_F(MicPosition, ReadsAndWritesTheNodesValueWithinItsRange)
{
    Start();
    HostBuffer buffer;
    EXPECT_EQ(Get(Render(0), "MicPositionControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "0");
    EXPECT_EQ(Set(Render(0), "MicPositionControl", 2), KOVRA_OK);
    EXPECT_EQ(Position(), 2);
    EXPECT_EQ(Get(Render(0), "MicPositionControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "2");
    EXPECT_EQ(Set(Render(0), "MicPositionControl", 9), KOVRA_WRITE_FAILED);  // beyond the node's maximum of 3
    // The refused 9 leaves the earlier 2 in place; it is neither stored nor cut down to the
    // maximum of 3.
    EXPECT_EQ(Position(), 2);
}

TEST_F(MicPosition, AnswersTheCodesOfDevicesWithoutTheNode)
{
    Start();
    struct Case {
        const char* what;
        tDeviceIdentifier device;
        uint32_t result;
    } cases[] = {
        {"capture", Capture(0), KOVRA_UNSUPPORTED},
        {"no such render device", Render(99), KOVRA_NO_DEVICE},
        {"data flow 2", Device(2, 0), KOVRA_NO_DEVICE},
        {"headphones: no microphone-position node", Render(1), KOVRA_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostBuffer buffer;
        EXPECT_EQ(Get(c.device, "MicPositionControl", buffer), c.result);
        // A refused get still clears the buffer, whichever code it returns.
        EXPECT_TRUE(buffer.Cleared());
    }
}

// The steps before the driver call share one code for get and set. KsProperty is where the two
// part: a get reports the read failure and a set the write failure.
TEST_F(MicPosition, EachStepOfTheNodePathHasItsResultCode)
{
    Start();
    const tDeviceIdentifier speakers = Render(0);
    const struct {
        const char* checkpoint;
        uint32_t get, set;
    } cases[] = {
        {"CoCreateInstance", KOVRA_NOT_FOUND, KOVRA_NOT_FOUND},
        {"IPart::GetTopologyObject", KOVRA_NOT_FOUND, KOVRA_NOT_FOUND},
        {"IDeviceTopology::GetDeviceId", KOVRA_NOT_FOUND, KOVRA_NOT_FOUND},
        {"IMMDeviceEnumerator::GetDevice", KOVRA_NOT_FOUND, KOVRA_NOT_FOUND},
        {"IPart::GetLocalId", KOVRA_NOT_FOUND, KOVRA_NOT_FOUND},
        {"IKsControl::KsProperty", KOVRA_READ_FAILED, KOVRA_WRITE_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checkpoint);
        HostBuffer buffer;
        sim::FaultPlan::FailCall(c.checkpoint);
        EXPECT_EQ(Get(speakers, "MicPositionControl", buffer), c.get);
        EXPECT_TRUE(buffer.Cleared());
        // Drops the get's fault and arms a new one, so that the set fails at the same step from a
        // fresh count.
        sim::FaultPlan::Reset();
        sim::FaultPlan::FailCall(c.checkpoint);
        EXPECT_EQ(Set(speakers, "MicPositionControl", 1), c.set);
        sim::FaultPlan::Reset();
        // The set asked for 1, so a position of 0 shows that no failed step let the value through.
        EXPECT_EQ(Position(), 0);
    }
}

// The values travel as raw 32-bit integers and not as text. Seventeen of them take 68 bytes, which
// is 34 two-byte buffer units.
class SpeakerShifter : public DriverMachineTest {
protected:
    using Values = std::array<int32_t, 17>;
    // Copies the bytes out, so the buffer need not be aligned for 32-bit integers.
    static Values ValuesIn(const HostBuffer& buffer)
    {
        Values v{};
        std::memcpy(v.data(), buffer.Bytes(), sizeof v);
        return v;
    }
    // Starts at unit 34, the first behind the values, and runs through the guard units, so a write
    // past the end of the buffer is noticed too.
    static bool RestUntouched(const HostBuffer& buffer)
    {
        return std::all_of(buffer.units + 34, buffer.units + HostBuffer::kUnits + HostBuffer::kGuardUnits,
                           [](KovraChar u) { return u == HostBuffer::kFill; });
    }
};

TEST_F(SpeakerShifter, GetCopiesTheDriversSeventeenValuesRawIntoTheFirst68Bytes)
{
    Start();
    HostBuffer buffer;
    // A known pattern is needed because flag 2 does not clear the buffer first; whatever the get
    // leaves alone must still show it.
    buffer.Fill(HostBuffer::kFill);
    ASSERT_EQ(Call(Render(0), "SpeakerShifterControl", buffer, 2), KOVRA_OK);  // a get that leaves the buffer
    EXPECT_EQ(ValuesIn(buffer), (Values{250, 250, 200, 300, 320, 320, 280, 280, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(RestUntouched(buffer));
}

TEST_F(SpeakerShifter, SetSendsExactlyTheFirst68BytesOfTheBuffer)
{
    Start();
    HostBuffer buffer;
    // Writes three integers more than the command uses. The numbers 17 to 19 lie in bytes 68 to
    // 79, outside the block that is sent.
    for (int32_t i = 0; i < 20; ++i) std::memcpy(buffer.units + 2 * i, &(i), sizeof i);  // 0 .. 19
    ASSERT_EQ(Call(Render(0), "SpeakerShifterControl", buffer, 1), KOVRA_OK);
    HostBuffer read;
    ASSERT_EQ(Get(Render(0), "SpeakerShifterControl", read), KOVRA_OK);
    EXPECT_EQ(ValuesIn(read), (Values{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST_F(SpeakerShifter, ANodeWithoutValuesInItsDescriptionStartsFromZeros)
{
    // Removes the values ahead of Start(), so the node has none from the beginning.
    Part(kSpeakerShifterNode).driver->indexedValues.clear();
    Start();
    HostBuffer buffer;
    ASSERT_EQ(Call(Render(0), "SpeakerShifterControl", buffer, 2), KOVRA_OK);
    EXPECT_EQ(ValuesIn(buffer), Values{});
}

TEST_F(SpeakerShifter, RefusesCaptureDevicesAndDevicesWithoutTheNodeLeavingTheBuffer)
{
    Start();
    const struct {
        const char* what;
        tDeviceIdentifier device;
        uint32_t result;
    } cases[] = {
        {"capture", Capture(0), KOVRA_UNSUPPORTED},
        {"headphones: no speaker shifter", Render(1), KOVRA_UNSUPPORTED},
        {"no such device", Render(99), KOVRA_NO_DEVICE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostBuffer buffer;
        EXPECT_EQ(Call(c.device, "SpeakerShifterControl", buffer, 2), c.result);
        // With flag 2 a refusal leaves the buffer as it was, unlike the plain get of the
        // microphone position, which clears it.
        EXPECT_TRUE(buffer.Untouched());
    }
}

TEST_F(SpeakerShifter, TheDriversFailureGivesNotApplicableAndChangesNothing)
{
    Start();
    const tDeviceIdentifier speakers = Render(0);
    HostBuffer buffer;
    sim::FaultPlan::FailCall("IKsControl::KsProperty");
    // A driver failure gives KOVRA_UNSUPPORTED in both directions here, not the separate read and
    // write failures of MicPositionControl.
    EXPECT_EQ(Call(speakers, "SpeakerShifterControl", buffer, 2), KOVRA_UNSUPPORTED);
    EXPECT_TRUE(buffer.Untouched());
    sim::FaultPlan::Reset();
    // Zeros differ from the values the node starts with. If the failed set had reached the driver,
    // the first value read below would be 0 and not 250.
    buffer.Fill(0);
    sim::FaultPlan::FailCall("IKsControl::KsProperty");
    EXPECT_EQ(Call(speakers, "SpeakerShifterControl", buffer, 1), KOVRA_UNSUPPORTED);
    sim::FaultPlan::Reset();
    HostBuffer read;
    ASSERT_EQ(Call(speakers, "SpeakerShifterControl", read, 2), KOVRA_OK);
    EXPECT_EQ(ValuesIn(read)[0], 250);
}

}  // namespace
}  // namespace kovra::test
