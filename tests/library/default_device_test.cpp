// DefaultDeviceControl and EndpointEnableControl over the simulated audio service: the
// default roles and visibility they read and change, the render id kept for the
// monitoring exports, their failures, and the default change the host hears about.
#include <thread>

#include "dispatch/property_control.h"
#include "dispatch_fixture.h"
#include "notify/client_callback.h"
#include "sim/machine/default_machine.h"

namespace kovra::test {
namespace {

// Each test starts from the same three library records and three machine defaults. The commands
// act on the simulated machine, and the tests read it back through DefaultId or FindEndpoint
// instead of relying on the result code alone.
class DefaultAndEnableTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Library().DefaultRenderId = 0;  // as at load; the value is process-wide
        AddDevice(0, 0, kSpeakers, kNoStores);
        AddDevice(0, 3, kHeadphones, kNoStores);
        AddDevice(1, 0, kMicrophone, kNoStores);
        sim::Machine& m = sim::Machine::Current();
        m.SetDefaultEndpoint(eRender, eConsole, kSpeakers);
        m.SetDefaultEndpoint(eRender, eMultimedia, kHeadphones);
        m.SetDefaultEndpoint(eCapture, eConsole, kMicrophone);
        // The defaults set above are reported from the notification thread, so the queue is
        // drained before the recorder is emptied. In the other order a late report could land
        // among the events a test compares.
        m.Flush();
        EventRecorder::Instance().Clear();
    }

    // A role without a default reads as an empty string, so tests can compare roles without a null
    // check.
    static platform::WString DefaultId(EDataFlow flow, ERole role)
    {
        sim::Endpoint* e = sim::Machine::Current().DefaultEndpoint(flow, role);
        return e ? e->Id() : platform::WString();
    }

    // The first number is the Id and the third the DataFlow; both must match the AddDevice calls
    // in SetUp. Speakers and microphone share Id 0 and differ only by flow, 0 for render and 1 for
    // capture.
    static constexpr tDeviceIdentifier kSpeakersDevice{0, 1, 0, 1};
    static constexpr tDeviceIdentifier kHeadphonesDevice{3, 7, 0, 1};
    static constexpr tDeviceIdentifier kMicDevice{0, 2, 1, 1};
};

TEST_F(DefaultAndEnableTest, DefaultGetComparesTheRolesDefaultWithTheDevice)
{
    struct Case {
        tDeviceIdentifier device;
        uint32_t role;
        const char* text;
    };
    const Case cases[] = {
        {kSpeakersDevice, eConsole, "1"},   {kHeadphonesDevice, eConsole, "0"}, {kHeadphonesDevice, eMultimedia, "1"},
        {kSpeakersDevice, eMultimedia, "0"}, {kMicDevice, eConsole, "1"},
    };
    // The headphones answer "1" for eMultimedia and "0" for eConsole, the speakers the reverse.
    // The microphone's "1" for eConsole shows that the flow comes from the device, since the
    // render console default is the speakers.
    for (const Case& c : cases) {
        Indirect<uint32_t> role(c.role);
        HostBuffer buffer;
        EXPECT_EQ(Call(c.device, "DefaultDeviceControl", buffer, kFlagGet, role.Argument()), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), c.text) << "device " << c.device.Id << " flow " << c.device.DataFlow << " role " << c.role;
    }
}

// The audio service has three roles and refuses any other number: the get reads nothing,
// the set changes nothing.
TEST_F(DefaultAndEnableTest, DefaultControlRefusesARoleTheServiceDoesNotHave)
{
    // The entries stand in the order of the ERole values, so a role can be used as the index, as
    // before[eConsole] does.
    auto defaults = [this] {
        return std::vector<platform::WString>{DefaultId(eRender, eConsole), DefaultId(eRender, eMultimedia),
                                              DefaultId(eRender, eCommunications)};
    };
    const std::vector<platform::WString> before = defaults();
    // The refused sets below name the headphones. If they already were the console default, a bad
    // role wrongly taken as eConsole would change nothing and go unnoticed.
    ASSERT_NE(before[eConsole], kHeadphones);
    // ERole_enum_count is 3, the first number past eCommunications. 0xFFFFFFFF turns into -1 where
    // a role is handled as a signed number, so it also covers a check that tests the upper bound
    // alone.
    for (uint32_t number : {uint32_t(ERole_enum_count), 254u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(number);
        Indirect<uint32_t> role(number);
        HostBuffer buffer;
        EXPECT_EQ(Call(kSpeakersDevice, "DefaultDeviceControl", buffer, kFlagGet, role.Argument()), KOVRA_READ_FAILED);
        EXPECT_TRUE(buffer.Cleared());
        EXPECT_EQ(Call(kHeadphonesDevice, "DefaultDeviceControl", buffer, kFlagSet, role.Argument()), KOVRA_WRITE_FAILED);
        EXPECT_EQ(defaults(), before);
    }
}

TEST_F(DefaultAndEnableTest, DefaultSetOnRenderKeepsItsIdThroughUnInitAndAFailedSetLeavesIt)
{
    Indirect<uint32_t> console(eConsole);
    HostBuffer buffer;
    // The headphones have Id 3, so a kept id cannot be confused with the 0 that SetUp stores.
    ASSERT_EQ(Call(kHeadphonesDevice, "DefaultDeviceControl", buffer, kFlagSet, console.Argument()), KOVRA_OK);
    EXPECT_EQ(DefaultId(eRender, eConsole), kHeadphones);
    EXPECT_EQ(Library().DefaultRenderId, 3u);

    sim::FaultPlan::FailCall("IPolicyConfigVista::SetDefaultEndpoint");
    // The speakers have Id 0. If the failed set stored its device anyway, DefaultRenderId would
    // drop from 3 to 0.
    EXPECT_EQ(Call(kSpeakersDevice, "DefaultDeviceControl", buffer, kFlagSet, console.Argument()), KOVRA_WRITE_FAILED);
    EXPECT_EQ(DefaultId(eRender, eConsole), kHeadphones);
    EXPECT_EQ(Library().DefaultRenderId, 3u);

    CreateDeviceList();  // rebuilds the lists from the machine
    EXPECT_EQ(Library().DefaultRenderId, 3u);
    // The id outlives both the rebuilt lists and the library's shutdown, which is why SetUp has to
    // zero it for the next test.
    KovraUnInit();
    EXPECT_EQ(Library().DefaultRenderId, 3u);
}

TEST_F(DefaultAndEnableTest, DefaultSetOnCaptureSelectsTheInputAndIgnoresTheSelectorsAnswer)
{
    sim::EndpointDescription line;
    line.id = WIDE("{0.0.1.00000000}.{00000000-0000-0000-0000-000000000012}");
    line.flow = eCapture;
    line.state = DEVICE_STATE_ACTIVE;
    sim::Machine::Current().AddEndpoint(line);
    // The library record gets Id 1, not 0, so that the last check can tell: a capture id kept by
    // mistake would make DefaultRenderId 1.
    AddDevice(1, 1, line.id.c_str(), kNoStores);
    Indirect<uint32_t> communications(eCommunications);
    HostBuffer buffer;
    // Whatever ADCSelectorControl answers (today: not available), the set succeeds.
    EXPECT_EQ(Call({1, 3, 1, 1}, "DefaultDeviceControl", buffer, kFlagSet, communications.Argument()), KOVRA_OK);
    EXPECT_EQ(DefaultId(eCapture, eCommunications), line.id);
    EXPECT_EQ(Library().DefaultRenderId, 0u) << "only a render default is kept";
}

TEST_F(DefaultAndEnableTest, DefaultGetFailuresAreReadFailures)
{
    // The get creates the enumerator, asks it for the role's default and reads that endpoint's id.
    // A failure at each of these steps gives the same result and leaves the host's buffer cleared.
    for (const char* call : {"CoCreateInstance", "IMMDeviceEnumerator::GetDefaultAudioEndpoint", "IMMDevice::GetId"}) {
        sim::FaultPlan::FailCall(call);
        Indirect<uint32_t> role(eConsole);
        HostBuffer buffer;
        EXPECT_EQ(Call(kSpeakersDevice, "DefaultDeviceControl", buffer, kFlagGet, role.Argument()), KOVRA_READ_FAILED)
            << call;
        EXPECT_TRUE(buffer.Cleared()) << call;
        sim::FaultPlan::Reset();
    }
}

TEST_F(DefaultAndEnableTest, NullArgumentsOfDefaultAndEnable)
{
    uint32_t* nothing = nullptr;
    // The argument is the address of a pointer to the value, so null can occur at two levels: the
    // argument itself is 0, or it leads to a null pointer. Both are refused, for gets as well as
    // sets.
    const uint64_t nullBehind = reinterpret_cast<uintptr_t>(&nothing);
    for (const char* command : {"DefaultDeviceControl", "EndpointEnableControl"})
        for (uint64_t argument : {uint64_t(0), nullBehind})
            for (uint8_t flag : {kFlagGet, kFlagSet}) {
                HostBuffer buffer;
                EXPECT_EQ(Call(kSpeakersDevice, command, buffer, flag, argument), KOVRA_NULL_ARGUMENT) << command;
            }
    EXPECT_EQ(DefaultId(eRender, eConsole), kSpeakers);
    EXPECT_EQ(sim::Machine::Current().FindEndpoint(kSpeakers)->State(), DEVICE_STATE_ACTIVE);
}

// The system sink reports multimedia and communications default changes to the host on
// the notification thread; a console change is not reported.
TEST_F(DefaultAndEnableTest, ADefaultSetReachesTheHostAsTheSystemsDefaultChange)
{
    struct Case {
        uint32_t role;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {eConsole, {}},
        {eMultimedia, {{0xFFFFFFFF, 0xFFFFFFFF, kKindSystem, kEventDefaultMultimedia}}},
        {eCommunications, {{0xFFFFFFFF, 0xFFFFFFFF, kKindSystem, kEventDefaultCommunications}}},
    };
    for (const Case& c : cases) {
        // The recorder accumulates events, so each case starts with an empty one; otherwise the
        // communications case would still hold the multimedia event.
        EventRecorder::Instance().Clear();
        Indirect<uint32_t> role(c.role);
        HostBuffer buffer;
        ASSERT_EQ(Call(kSpeakersDevice, "DefaultDeviceControl", buffer, kFlagSet, role.Argument()), KOVRA_OK);
        // The set returns before its notification has necessarily been delivered. Without the
        // flush the comparison could run too early.
        sim::Machine::Current().Flush();
        EXPECT_EQ(EventRecorder::Instance().Events(), c.events) << "role " << c.role;
        for (DWORD thread : EventRecorder::Instance().Threads()) EXPECT_NE(thread, platform::GetCurrentThreadId());
    }
}

TEST_F(DefaultAndEnableTest, EnableSetHidesAndShowsAndGetReportsTheState)
{
    struct Step {
        uint32_t visibility;
        DWORD state;
        const char* text;
    };
    // Hiding comes first, because the headphones start active: each step then really changes the
    // state, and the endpoint ends as it began.
    const Step steps[] = {{0, DEVICE_STATE_DISABLED, "0"}, {1, DEVICE_STATE_ACTIVE, "1"}};
    for (const Step& s : steps) {
        Indirect<uint32_t> visibility(s.visibility);
        HostBuffer buffer;
        buffer.Put(0xFFFFFFFF);  // not read by the set
        ASSERT_EQ(Call(kHeadphonesDevice, "EndpointEnableControl", buffer, kFlagSet, visibility.Argument()), KOVRA_OK);
        EXPECT_EQ(sim::Machine::Current().FindEndpoint(kHeadphones)->State(), s.state);
        // The get passes the argument too, since a null one is refused even though a get has
        // nothing to set.
        ASSERT_EQ(Call(kHeadphonesDevice, "EndpointEnableControl", buffer, kFlagGet, visibility.Argument()), KOVRA_OK);
        EXPECT_EQ(buffer.Text(), s.text);
    }
}

TEST_F(DefaultAndEnableTest, EnableFailures)
{
    struct Case {
        const char* call;
        uint8_t flag;
        uint32_t result;
    };
    // The results depend on the command: a failing CoCreateInstance is KOVRA_NOT_FOUND here, but
    // KOVRA_READ_FAILED for the get of DefaultDeviceControl.
    const Case cases[] = {
        {"IPolicyConfigVista::SetEndpointVisibility", kFlagSet, KOVRA_WRITE_FAILED},
        {"CoCreateInstance", kFlagGet, KOVRA_NOT_FOUND},
        {"IMMDeviceEnumerator::GetDevice", kFlagGet, KOVRA_NOT_FOUND},
        {"IMMDevice::GetState", kFlagGet, KOVRA_READ_FAILED},
    };
    for (const Case& c : cases) {
        sim::FaultPlan::FailCall(c.call);
        // Zero asks for hiding, so a set that took effect despite the fault would show as a
        // speaker state other than active.
        Indirect<uint32_t> visibility(0);
        HostBuffer buffer;
        EXPECT_EQ(Call(kSpeakersDevice, "EndpointEnableControl", buffer, c.flag, visibility.Argument()), c.result)
            << c.call;
        EXPECT_EQ(sim::Machine::Current().FindEndpoint(kSpeakers)->State(), DEVICE_STATE_ACTIVE) << c.call;
        sim::FaultPlan::Reset();
    }
}

// On the default machine the microphone and the line input share one ADC behind a
// multiplexer: making one of them the default points the ADC at its input.
class DefaultMachineCaptureDefault : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        UseDefaultMachine();
        Start();
    }
    // Returns "1" when the ADC is pointed at this capture device's input and "0" when it is not.
    static std::string Selected(uint32_t id)
    {
        HostBuffer buffer;
        EXPECT_EQ(Get(tDeviceIdentifier{id, 0, 1, 1}, "ADCSelectorControl", buffer), KOVRA_OK) << id;
        return buffer.Text();
    }
};

TEST_F(DefaultMachineCaptureDefault, ACaptureDefaultPointsTheSharedAdcAtItsInput)
{
    // Choosing 2 and then 0 makes the selector move at least once, whichever input it starts on.
    for (uint32_t chosen : {2u, 0u}) {
        SCOPED_TRACE(chosen);
        const uint32_t role = eConsole;
        HostBuffer buffer;
        ASSERT_EQ(Call(tDeviceIdentifier{chosen, 0, 1, 1}, "DefaultDeviceControl", buffer, kFlagSet, &role), KOVRA_OK);
        // Both inputs are asked, because one ADC can serve one of them at a time: with 2 chosen,
        // capture 2 must answer "1" and capture 0 must answer "0".
        for (uint32_t id : {0u, 2u}) EXPECT_EQ(Selected(id), id == chosen ? "1" : "0") << "capture:" << id;
    }
}

}  // namespace
}  // namespace kovra::test
