// Jack retasking, the stereo-mix switch and the dummy capture stream over the default
// machine's codec.
#include "driver_machine_fixture.h"
#include "handler/handler_kit.h"
#include "sim/windows/topology.h"

namespace kovra::test {
namespace {

// Drives three property commands through the library against a simulated codec and compares the
// answer given to the host with the state the simulator holds. A test calls Start() first, then
// uses Get, Set or Call with a device identifier, a command name and a host buffer. Refusals are
// provoked with unusable identifiers, with values the driver rejects, or by arming sim::FaultPlan
// so that a named call fails on the way. Result code and buffer are checked together, since a
// refusal must not leave half an answer behind.
class Retasking : public DriverMachineTest {};

// One call of RetaskingControl and its expected outcome. The selector travels through the extra
// argument and the value through the buffer, so a row can combine any property id with any flag.
struct RetaskCase {
    const char* what;
    uint32_t selector;
    uint8_t flag;
    uint32_t value;  // for sets
    uint32_t result;
    const char* text;  // for gets; null: nothing written
};

TEST_F(Retasking, PassesTheSelectorAsThePropertyIdAndAnswersWhatTheDriverSays)
{
    Start();
    // The rows run in order on one started machine. Selector 1 names the selected jack, and
    // selectors 2 and 4 then answer for that jack, which is why the first row pins the selection
    // the later ones rely on.
    const RetaskCase cases[] = {
        {"the first jack is selected", 1, 0, 0, KOVRA_OK, "1"},
        {"its function as built: speaker", 2, 0, 0, KOVRA_OK, "4"},
        {"seven retaskable jacks", 3, 0, 0, KOVRA_OK, "7"},
        {"its ring/sleeve type: 3.5 mm", 4, 0, 0, KOVRA_OK, "1"},
        {"an id the driver does not know", 9, 0, 0, KOVRA_READ_FAILED, nullptr},
        {"the ring/sleeve type is not written", 4, 1, 1, KOVRA_UNSUPPORTED, nullptr},
        {"the driver refuses to write the count", 3, 1, 1, KOVRA_WRITE_FAILED, nullptr},
        {"a function the driver does not have", 2, 1, 9, KOVRA_WRITE_FAILED, nullptr},
        {"a connector without jacks", 1, 1, 20, KOVRA_WRITE_FAILED, nullptr},
        {"a get flag other than 0 writes nothing", 2, 7, 0, KOVRA_OK, nullptr},
    };
    for (const RetaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        HostBuffer buffer;
        // The value goes in before a get as well. A get that fails must therefore clear it, while
        // a flag such as 7 must leave it standing.
        buffer.Put(c.value);
        EXPECT_EQ(Call(Render(0), "RetaskingControl", buffer, c.flag, &c.selector), c.result);
        // Three outcomes are told apart. A row with text expects that text, a get without text
        // expects a cleared buffer, and a non-zero flag expects the input value to be still there.
        if (c.text) {
            EXPECT_EQ(buffer.Text(), c.text);
        } else if (c.flag == 0) {
            EXPECT_TRUE(buffer.Cleared());
        } else {  // the buffer is as the host left it
            EXPECT_EQ(BufferValue<uint32_t>(&buffer.pointer), c.value);
            // The value fills units 0 and 1, two bytes each, so unit 2 is the first one behind it
            // and shows a write that ran past the four bytes.
            EXPECT_EQ(buffer.units[2], HostBuffer::kFill);
        }
    }
}

// The selection lives in the driver, not in the device entry the host named: it is made through a
// capture device and read back through a render device.
TEST_F(Retasking, ARetaskChangesTheJackTheMachineReportsAndIsSeenFromEveryDeviceOfTheFilter)
{
    Start();
    const uint32_t select = 1, function = 2;
    // Selector 1 moves the selection, so the later calls with selector 2 concern connector 5.
    // Without this step they would read and retask the jack that is selected at the start.
    EXPECT_EQ(Set(Capture(0), "RetaskingControl", 5, &select), KOVRA_OK);  // the rear mic jack
    HostBuffer buffer;
    EXPECT_EQ(Get(Render(1), "RetaskingControl", buffer, &function), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "1");  // microphone, as built

    EXPECT_EQ(Set(Capture(0), "RetaskingControl", 3, &function), KOVRA_OK);  // now headphones
    EXPECT_EQ(Get(Render(1), "RetaskingControl", buffer, &function), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "3");
    // Asks the simulator itself about connector 5, the value written through selector 1. The
    // changed colour, green, shows that the retask reached the jack description and not just the
    // property that is read back.
    auto jacks = sim::Machine::Current().CurrentJacks(Codec().deviceId, 5);
    ASSERT_TRUE(jacks.has_value());
    EXPECT_EQ((*jacks)[0].Color, 0x0000FF00u);
}

TEST_F(Retasking, ArgumentsAndDevicesItCannotUseAreRefused)
{
    Start();
    HostBuffer buffer;
    const uint32_t selector = 2;
    const tDeviceIdentifier speakers = Render(0);
    // The extra argument is the address of a pointer to the selector, so there are two levels that
    // can be null. Here the outer one is missing.
    EXPECT_EQ(PropertyControl(&speakers, WIDE("RetaskingControl"), &buffer.pointer, 0, 0), KOVRA_NULL_ARGUMENT);
    const uint32_t* none = nullptr;
    // Here the outer address is valid but the pointer stored there is null, which has to give the
    // same code as a missing argument.
    EXPECT_EQ(PropertyControl(&speakers, WIDE("RetaskingControl"), &buffer.pointer, reinterpret_cast<uintptr_t>(&none),
                              0),
              KOVRA_NULL_ARGUMENT);
    EXPECT_EQ(Get(Render(99), "RetaskingControl", buffer, &selector), KOVRA_NOT_FOUND);
    EXPECT_EQ(Get(Device(2, 0), "RetaskingControl", buffer, &selector), KOVRA_NOT_FOUND);
    EXPECT_TRUE(buffer.Cleared());
}

// The result code alone could also come from a driver's refusal. Counting the passes through
// KsProperty during the set shows that the library turns selector 4 down before it asks the
// driver.
TEST_F(Retasking, TheRingSleeveTypeIsNeverSentForWriting)
{
    Start();
    const uint32_t selector = 4;
    const tDeviceIdentifier speakers = Render(0);
    size_t sent = Passes("IKsControl::KsProperty",
                         [&] { EXPECT_EQ(Set(speakers, "RetaskingControl", 1, &selector), KOVRA_UNSUPPORTED); });
    EXPECT_EQ(sent, 0u);
}

TEST_F(Retasking, LogsItsStepsAndTheDriversRefusal)
{
    Start({}, Logging::On);
    const uint32_t selector = 2;
    const tDeviceIdentifier speakers = Render(0);
    HostBuffer buffer;
    EXPECT_EQ(Get(speakers, "RetaskingControl", buffer, &selector), KOVRA_OK);
    // Armed after the first get, so one call succeeds and the next fails. The counts below depend
    // on this: a line seen twice belongs to both calls, a line seen once to one of them.
    sim::FaultPlan::FailCall("IKsControl::KsProperty");
    EXPECT_EQ(Get(speakers, "RetaskingControl", buffer, &selector), KOVRA_READ_FAILED);
    std::string log = Log();
    EXPECT_EQ(Count(log, "Vantor=>RetaskingControl:: start"), 2u);
    for (int step = 1; step <= 4; ++step)
        EXPECT_EQ(Count(log, "Vantor=>RetaskingControl:: Step (" + std::to_string(step) + "/5)"), 2u) << step;
    // Step 5 is logged by the successful call alone, whereas the end line appears for the failed
    // one too.
    EXPECT_EQ(Count(log, "Vantor=>RetaskingControl:: Step (5/5)"), 1u);
    EXPECT_EQ(Count(log, "\tVantor=>RetaskingControl:: KsProperty() FAILED"), 1u);
    EXPECT_EQ(Count(log, "Vantor=>RetaskingControl:: end"), 2u);
}

// A first run without faults records the checkpoints a get passes. The get is then repeated once
// per checkpoint, with the first, second and following ones failing in turn, so a new system call
// on this path is covered without changing the test.
TEST_F(Retasking, EveryFailureOnTheWayEndsInAResultCodeAndWritesNothing)
{
    Start();
    const uint32_t selector = 2;
    const tDeviceIdentifier speakers = Render(0);
    sim::FaultPlan::StartRecording();
    HostBuffer probe;
    // An assertion, because a get that broke off early would record too few checkpoints and the
    // loop would skip the rest of the path.
    ASSERT_EQ(Get(speakers, "RetaskingControl", probe, &selector), KOVRA_OK);
    const size_t checkpoints = sim::FaultPlan::Recorded().size();
    for (uint32_t n = 1; n <= checkpoints; ++n) {
        // Clears the fault of the previous round before the next one is armed, so that each round
        // fails at its own position.
        sim::FaultPlan::Reset();
        sim::FaultPlan::FailNthCheckpoint(n);
        HostBuffer buffer;
        uint32_t rc = Get(speakers, "RetaskingControl", buffer, &selector);
        // Comes after the call because the name of the failed checkpoint is known only once the
        // fault has struck.
        SCOPED_TRACE(sim::FaultPlan::LastInjected());
        EXPECT_TRUE(rc == KOVRA_NOT_FOUND || rc == KOVRA_READ_FAILED) << std::hex << rc;
        EXPECT_TRUE(buffer.Cleared());
    }
}

class StereoMix : public DriverMachineTest {};

// Checks both directions against the node's own value, so a get that merely echoed the last set
// would not pass.
TEST_F(StereoMix, SwitchesTheStereoMixNodeOfTheCaptureDevice)
{
    Start();
    HostBuffer buffer;
    EXPECT_EQ(Get(Capture(3), "StereoMixControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "1");
    EXPECT_EQ(Set(Capture(3), "StereoMixControl", 0), KOVRA_OK);
    EXPECT_EQ(sim::Machine::Current().CurrentControl(Codec().deviceId, kStereoMixNode,
                                                     sim::ControlDescription::Kind::DeviceSpecific)->value,
              0);
    EXPECT_EQ(Get(Capture(3), "StereoMixControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "0");
    // The library passes 5 on and reports the driver's refusal, which is why the code is the write
    // failure and not an unsupported command.
    EXPECT_EQ(Set(Capture(3), "StereoMixControl", 5), KOVRA_WRITE_FAILED);  // out of the node's range
}

TEST_F(StereoMix, AnswersZeroWithoutTextWhereThereIsNoStereoMixNode)
{
    Start();
    HostBuffer buffer;
    EXPECT_EQ(Get(Capture(0), "StereoMixControl", buffer), KOVRA_OK);  // the microphone
    EXPECT_TRUE(buffer.Cleared());
    // a set there writes nothing: the driver does not answer the identity of node 0
    EXPECT_EQ(Set(Capture(0), "StereoMixControl", 1), KOVRA_WRITE_FAILED);
    // A render device is refused as unsupported, while an unknown id or data flow gives
    // KOVRA_NO_DEVICE. RetaskingControl answers KOVRA_NOT_FOUND for the same kind of identifier,
    // so the codes are not interchangeable between commands.
    EXPECT_EQ(Get(Render(0), "StereoMixControl", buffer), KOVRA_UNSUPPORTED);
    EXPECT_EQ(Get(Capture(99), "StereoMixControl", buffer), KOVRA_NO_DEVICE);
    EXPECT_EQ(Get(Device(2, 3), "StereoMixControl", buffer), KOVRA_NO_DEVICE);
    EXPECT_TRUE(buffer.Cleared());
}

TEST_F(StereoMix, ANodeOfAnotherIdentityIsNeverSwitchedAndASetSaysItIsNotSupported)
{
    // The lists know node 60 as the stereo mix; then the driver answers another identity
    // there.
    Start();
    // Fetched after Start(), when the device lists have already recorded the node. Changing the
    // identity earlier would test a machine that has no stereo mix to begin with.
    sim::Part* node = sim::Machine::Current().FindAdapter(Codec().deviceId)->FindPart(kStereoMixNode);
    ASSERT_TRUE(node && node->State().driver);
    {
        // The node's state is changed under its lock, and the inner block releases that lock
        // before the library is called.
        std::lock_guard<std::mutex> hold(node->State().lock);
        node->State().driver->nodeType = GUID{0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    }
    HostBuffer buffer;
    EXPECT_EQ(Set(Capture(3), "StereoMixControl", 0), KOVRA_UNSUPPORTED);
    // The node still holds 1, although the set asked for 0: the identity is compared before
    // anything is written.
    EXPECT_EQ(sim::Machine::Current().CurrentControl(Codec().deviceId, kStereoMixNode,
                                                     sim::ControlDescription::Kind::DeviceSpecific)->value,
              1);
    EXPECT_EQ(Get(Capture(3), "StereoMixControl", buffer), KOVRA_OK);
    EXPECT_TRUE(buffer.Cleared());
}

// A set that never reached the switch wrote nothing: it answers the write failure, while a
// get in the same state keeps answering 0 with no text.
TEST_F(StereoMix, ASetThatCannotReachTheNodeAnswersTheWriteFailure)
{
    // Names a call and which of its passes is to fail, counted from 1.
    struct Case {
        const char* call;
        uint32_t nth;
    };
    const Case cases[] = {
        {"IKsControl::KsProperty", 1},          // the identity query
        {"IMMDevice::Activate", 1},             // the filter's IKsControl
        {"IMMDeviceEnumerator::GetDevice", 1},  // the filter device
    };
    Start();
    // The identifier is taken before a fault is armed, so the fault can strike only inside the
    // command under test.
    const tDeviceIdentifier stereoMix = Capture(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        sim::FaultPlan::FailCall(c.call, c.nth);
        EXPECT_EQ(Set(stereoMix, "StereoMixControl", 0), KOVRA_WRITE_FAILED);
        // Ends the fault before the node is inspected. It is armed afresh below so that the get
        // meets the same failure as the set.
        sim::FaultPlan::Reset();
        EXPECT_EQ(sim::Machine::Current().CurrentControl(Codec().deviceId, kStereoMixNode,
                                                         sim::ControlDescription::Kind::DeviceSpecific)->value,
                  1);
        HostBuffer buffer;
        sim::FaultPlan::FailCall(c.call, c.nth);
        EXPECT_EQ(Get(stereoMix, "StereoMixControl", buffer), KOVRA_OK);
        sim::FaultPlan::Reset();
        EXPECT_TRUE(buffer.Cleared());
    }
}

TEST_F(StereoMix, TheDriversRefusalOfTheSwitchIsReportedAndLogged)
{
    Start({}, Logging::On);
    HostBuffer buffer;
    const tDeviceIdentifier stereoMix = Capture(3);
    sim::FaultPlan::FailCall("IKsControl::KsProperty", 2);  // the identity passes, the switch fails
    EXPECT_EQ(Get(stereoMix, "StereoMixControl", buffer), KOVRA_READ_FAILED);
    sim::FaultPlan::Reset();
    // Resetting and arming again restarts the count, so the set also passes its identity query and
    // fails at the second KsProperty.
    sim::FaultPlan::FailCall("IKsControl::KsProperty", 2);
    EXPECT_EQ(Set(stereoMix, "StereoMixControl", 0), KOVRA_WRITE_FAILED);
    EXPECT_TRUE(buffer.Cleared());
    std::string log = Log();
    // DataFlow=1 and ID=3 come from Capture(3). Each expected line appears twice, once for the get
    // and once for the set.
    EXPECT_EQ(Count(log, "Vantor=>StereoMixControl:: GetDevListPosById(), DataFlow=1, ID=3"), 2u);
    EXPECT_EQ(Count(log, "\tVantor=>StereoMixControl:: NodeType==KSNODETYPE_DEV_SPECIFIC start"), 2u);
    EXPECT_EQ(Count(log, "\tVantor=>StereoMixControl:: KsProperty() FAILED"), 2u);
}

class DummyCaptureStream : public DriverMachineTest {};

TEST_F(DummyCaptureStream, RunsFromASetToTheNextAndStopsTheFirstBeforeTheSecond)
{
    Start();
    const platform::WString mic = W(kDefaultMicrophone);
    EXPECT_EQ(Set(Capture(0), "StartDummyCaptureStream", 1), KOVRA_OK);
    EXPECT_EQ(sim::RunningClientCount(mic), 1u);
    // A second start replaces the running stream. Had the first one been kept, the simulator would
    // count two clients here.
    EXPECT_EQ(Set(Capture(0), "StartDummyCaptureStream", 1), KOVRA_OK);
    EXPECT_EQ(sim::RunningClientCount(mic), 1u);
    EXPECT_EQ(Set(Capture(0), "StartDummyCaptureStream", 0), KOVRA_OK);
    EXPECT_EQ(sim::RunningClientCount(mic), 0u);
}

TEST_F(DummyCaptureStream, TheDeviceListsTeardownEndsTheStream)
{
    Start();
    EXPECT_EQ(Set(Capture(0), "StartDummyCaptureStream", 1), KOVRA_OK);
    // Rebuilding the list must end the stream without a set to 0, or a client would go on running
    // for a device list that is gone.
    EXPECT_EQ(CreateDeviceList(), KOVRA_OK);
    EXPECT_EQ(sim::RunningClientCount(W(kDefaultMicrophone)), 0u);
}

TEST_F(DummyCaptureStream, RefusesWhatItCannotDoAndAnswersZeroWhateverTheStream)
{
    Start();
    HostBuffer buffer;
    EXPECT_EQ(Set(Render(0), "StartDummyCaptureStream", 1), KOVRA_UNSUPPORTED);
    EXPECT_EQ(Get(Capture(0), "StartDummyCaptureStream", buffer), KOVRA_UNSUPPORTED);
    EXPECT_EQ(Set(Capture(99), "StartDummyCaptureStream", 1), KOVRA_NO_DEVICE);
    const tDeviceIdentifier mic = Capture(0);
    // Each step of opening the stream fails in turn. The command still answers KOVRA_OK, so a host
    // cannot tell from the code whether capture started; the client count shows that it did not.
    for (const char* step : {"IMMDevice::Activate", "IAudioClient::GetMixFormat", "IAudioClient::Initialize"}) {
        SCOPED_TRACE(step);
        sim::FaultPlan::FailCall(step);
        EXPECT_EQ(Set(mic, "StartDummyCaptureStream", 1), KOVRA_OK);
        EXPECT_EQ(sim::RunningClientCount(W(kDefaultMicrophone)), 0u);
        sim::FaultPlan::Reset();
    }
}

}  // namespace
}  // namespace kovra::test
