// Notification objects whose unregistration fails during teardown: the audio service keeps
// them and may still call them, so they must stay alive, stay silent towards the host, and
// keep the library pinned in memory.
#include <functional>

#include "frame/library_state.h"
#include "library_fixture.h"
#include "test_machine.h"

namespace kovra::test {
namespace {

class UnregisterFailure : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        description_ = VendorMachine();
    }
};

struct KeptObjectCase {
    const char* checkpoint;                    // the unregistration that fails
    std::function<size_t()> registrations;     // what the service still holds
    std::function<void()> raise;               // makes the service call the kept objects
};

const KeptObjectCase kKeptObjects[] = {
    {"IMMDeviceEnumerator::UnregisterEndpointNotificationCallback",
     [] { return sim::Machine::Current().RegisteredClientCount(); },
     [] { sim::Machine::Current().SetEndpointState(kRenderSpeakers, DEVICE_STATE_UNPLUGGED); }},
    {"IAudioEndpointVolume::UnregisterControlChangeNotify",
     [] { return sim::Machine::Current().EndpointVolumeRegistrationCount(); },
     [] { sim::Machine::Current().ChangeEndpointVolumeFromAnotherApplication(kRenderSpeakers, -20.0f); }},
    {"IPart::UnregisterControlChangeCallback",
     [] { return sim::Machine::Current().ControlChangeRegistrationCount(); },
     [] { sim::Machine::Current().ChangeControlFromAnotherApplication(kTopo, 22, sim::ControlDescription::Kind::VolumeLevel, -20.0); }},
    {"IAudioSessionControl::UnregisterAudioSessionNotification",
     [] { return sim::Machine::Current().SessionRegistrationCount(); },
     [] { sim::Machine::Current().TakeOverExclusively(kRenderSpeakers); }},
};

TEST_F(UnregisterFailure, TheRaisedEventsReachTheHostWhileTheLibraryRuns)
{
    // The same events reach the host before teardown, so silence afterwards means something.
    for (const KeptObjectCase& c : kKeptObjects) {
        SCOPED_TRACE(c.checkpoint);
        Start();
        c.raise();
        sim::Machine::Current().Flush();
        EXPECT_FALSE(EventRecorder::Instance().Events().empty());
        ASSERT_EQ(KovraUnInit(), KOVRA_OK);
        EXPECT_EQ(c.registrations(), 0u);
    }
    EXPECT_EQ(sim::ModulePinCount(), 0u) << "nothing failed, nothing to pin";
}

TEST_F(UnregisterFailure, AnObjectTheServiceKeepsIsSilentAfterUnInitAndPinsTheLibrary)
{
    for (const KeptObjectCase& c : kKeptObjects) {
        SCOPED_TRACE(c.checkpoint);
        sim::ResetModules();
        Start();
        sim::FaultPlan::FailAlways(c.checkpoint);
        ASSERT_EQ(KovraUnInit(), KOVRA_OK);
        sim::FaultPlan::Reset();
        EXPECT_GT(c.registrations(), 0u) << "the service keeps what it could not let go";
        EXPECT_GT(sim::ModulePinCount(), 0u) << "pinned once per object that could not be unregistered";

        c.raise();
        sim::Machine::Current().Flush();
        EXPECT_EQ(EventRecorder::Instance().Events(), std::vector<Event>{});
        EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();

        // A sink kept by the library is let go by the next teardown; objects of the device
        // lists go with the machine.
        ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        EXPECT_EQ(KovraUnInit(), KOVRA_OK);
        platform::CoUninitialize();
        sim::Machine::Current().Reset();
    }
}

TEST_F(UnregisterFailure, ASinkKeptFromAnEarlierRunSpeaksAgainAfterTheNextInit)
{
    Start();
    sim::FaultPlan::FailAlways("IMMDeviceEnumerator::UnregisterEndpointNotificationCallback");
    ASSERT_EQ(KovraUnInit(), KOVRA_OK);
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    sim::FaultPlan::Reset();
    ASSERT_NE(Library().SystemSink, nullptr);
    EXPECT_EQ(sim::Machine::Current().RegisteredClientCount(), 1u) << "one sink, registered once";
    sim::Machine::Current().SetEndpointState(kRenderSpeakers, DEVICE_STATE_UNPLUGGED);
    sim::Machine::Current().Flush();
    EXPECT_EQ(EventRecorder::Instance().Events(), (std::vector<Event>{{0xFFFFFFFF, 0xFFFFFFFF, 7, DEVICE_STATE_UNPLUGGED}}));
}

}  // namespace
}  // namespace kovra::test
