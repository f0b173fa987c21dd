#include "frame/library_state.h"
#include "media/test_sound_player.h"
#include "library_fixture.h"

namespace kovra::test {
namespace {

using Lifecycle = LibraryTest;

TEST_F(Lifecycle, InitCreatesTheGlobalObjectsAndUnInitReleasesThem)
{
    uint32_t startsBefore = sim::DtsApo4StartCount();
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    LibraryState& library = Library();
    ASSERT_NE(library.SystemSink, nullptr);
    EXPECT_EQ(library.SystemSink->DataFlow(), 0xFFFFFFFFu);
    EXPECT_EQ(library.SystemSink->DeviceId(), 0xFFFFFFFFu);
    EXPECT_EQ(library.SystemSink->Kind(), 7u);
    EXPECT_TRUE(library.PolicyConfig);
    EXPECT_TRUE(library.DtsApo4Control);
    EXPECT_EQ(sim::DtsApo4StartCount(), startsBefore + 1);
    EXPECT_EQ(sim::DtsApo4LastStartArgument(), 0u);
    EXPECT_TRUE(HasTestSoundBuffer());
    EXPECT_EQ(DeviceListHead(KOVRA_RENDER), nullptr);
    EXPECT_EQ(DeviceListHead(KOVRA_CAPTURE), nullptr);
    EXPECT_EQ(sim::Machine::Current().RegisteredClientCount(), 1u);
    EXPECT_EQ(sim::ComInitCount(), 1);
    EXPECT_GT(sim::ExternalReferenceCount(), 0u);

    EXPECT_EQ(KovraUnInit(), KOVRA_OK);
    EXPECT_EQ(library.SystemSink, nullptr);
    EXPECT_FALSE(library.PolicyConfig);
    EXPECT_FALSE(library.DtsApo4Control);
    EXPECT_FALSE(HasTestSoundBuffer());
    EXPECT_EQ(sim::Machine::Current().RegisteredClientCount(), 0u);
    EXPECT_EQ(sim::ComInitCount(), 0);
    EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
}

// Initialisations are not counted: two KovraInit calls need only one KovraUnInit to bring COM
// initialisations and references back to zero.
TEST_F(Lifecycle, SecondInitRunsAgainAndOneUnInitReleasesEverything)
{
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    EXPECT_EQ(sim::Machine::Current().RegisteredClientCount(), 1u) << "the first sink must not stay registered";
    EXPECT_EQ(KovraUnInit(), KOVRA_OK);
    EXPECT_EQ(sim::ComInitCount(), 0);
    EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
}

TEST_F(Lifecycle, UnInitWithoutInitSucceedsAndLeavesTheHostsComAlone)
{
    // S_OK rather than S_FALSE shows that COM was not yet initialised on this thread, so the count
    // of 1 below is the host's own.
    ASSERT_EQ(platform::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(KovraUnInit(), KOVRA_OK);
    EXPECT_EQ(KovraUnInit(), KOVRA_OK);
    EXPECT_EQ(sim::ComInitCount(), 1);
    platform::CoUninitialize();
}

TEST_F(Lifecycle, InitWithGuidStoresTheGuidAndRefusesPlainInitUntilUnInit)
{
    const GUID filter{0x65e8773d, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
    const GUID other{0x6994ad04, 0x93ef, 0x11d0, {0xa3, 0xcc, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
    auto log = TempFile("guid.log");
    // The log has to be open before the first initialisation, since its records are counted below.
    ASSERT_EQ(EnableLogFile(1, Wide(log).c_str()), KOVRA_OK);

    EXPECT_EQ(KovraInitWithGUID(&filter), KOVRA_OK);
    EXPECT_EQ(Library().InitialisedWithGuid, 1u);
    EXPECT_TRUE(IsEqualGUID(Library().DeviceInterfaceGuid, filter));
    EXPECT_EQ(KovraInit(), KOVRA_INIT_FAILED);
    // A second KovraInitWithGUID is refused too, but its GUID replaces the first.
    EXPECT_EQ(KovraInitWithGUID(&other), KOVRA_INIT_FAILED);
    EXPECT_TRUE(IsEqualGUID(Library().DeviceInterfaceGuid, other));
    // KovraInit has been called once so far, and refused, so the one match was written during a
    // KovraInitWithGUID call. A refusal that logged would make it 2.
    EXPECT_EQ(Count(ReadAll(log), "Vantor=>KovraInit()"), 1u) << "a refused KovraInit logs nothing";

    EXPECT_EQ(KovraUnInit(), KOVRA_OK);
    EXPECT_EQ(Library().InitialisedWithGuid, 0u);
    // Plain initialisation is accepted again once KovraUnInit has cleared InitialisedWithGuid.
    // TearDown takes this one down.
    EXPECT_EQ(KovraInit(), KOVRA_OK);
}

TEST_F(Lifecycle, InitWithNullGuidIsRefused)
{
    EXPECT_EQ(KovraInitWithGUID(nullptr), KOVRA_NULL_ARGUMENT);
    // The flag must stay 0, because a set flag goes with a refused KovraInit, as the test above
    // shows.
    EXPECT_EQ(Library().InitialisedWithGuid, 0u);
}

// One row of the table below: `arrange` sets up the failure, `expected` is KovraInit's result, and
// the three flags say what must exist between KovraInit and KovraUnInit.
struct InitFailure {
    const char* name;
    std::function<void()> arrange;
    uint32_t expected;
    bool policyConfig, dts, sinkRegistered;
};

TEST_F(Lifecycle, InitFailuresGiveTheirResultAndUnInitStillReleasesAll)
{
    // The rows show which failures are fatal. Without the enumerator nothing is set up; without
    // the policy configuration KovraInit fails although the sink is already registered, so
    // KovraUnInit has to undo a partial start. A missing DTS component or a refused sink
    // registration still gives KOVRA_OK.
    const InitFailure cases[] = {
        {"no device enumerator", [] { sim::FaultPlan::FailCall("CoCreateInstance", 1); }, KOVRA_INIT_FAILED, false,
         false, false},
        {"no policy configuration", [] { sim::UnregisterComClass(platform::ids::CLSID_PolicyConfig); },
         KOVRA_INIT_FAILED, false, false, true},
        {"no DTS APO4 component", [] { sim::UnregisterComClass(platform::ids::CLSID_DtsApo4Control); }, KOVRA_OK,
         true, false, true},
        {"DTS APO4 component refuses to start", [] { sim::FaultPlan::FailCall("IDtsApo4Control::Start", 1); },
         KOVRA_OK, true, false, true},
        {"sink registration refused",
         [] { sim::FaultPlan::FailCall("IMMDeviceEnumerator::RegisterEndpointNotificationCallback", 1); }, KOVRA_OK,
         true, true, false},
    };
    for (const InitFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous row first: without the classes put back, the missing policy
        // configuration would also fail the DTS rows. It must come before arrange(), or it would
        // undo the row's own change.
        sim::FaultPlan::Reset();
        sim::RegisterDefaultClasses();
        c.arrange();
        EXPECT_EQ(KovraInit(), c.expected);
        EXPECT_EQ(bool(Library().PolicyConfig), c.policyConfig);
        EXPECT_EQ(bool(Library().DtsApo4Control), c.dts);
        EXPECT_EQ(sim::Machine::Current().RegisteredClientCount(), c.sinkRegistered ? 1u : 0u);
        EXPECT_EQ(KovraUnInit(), KOVRA_OK);
        EXPECT_EQ(sim::Machine::Current().RegisteredClientCount(), 0u);
        EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
        EXPECT_EQ(sim::ComInitCount(), 0);
    }
    sim::RegisterDefaultClasses();
}

TEST_F(Lifecycle, ASinkThatCouldNotBeUnregisteredIsKeptAliveAndReleasedLater)
{
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    sim::FaultPlan::FailCall("IMMDeviceEnumerator::UnregisterEndpointNotificationCallback", 1);
    EXPECT_EQ(KovraUnInit(), KOVRA_OK);
    // The audio service still knows the sink: notifications must land on a live object,
    // which no longer calls the host.
    ASSERT_EQ(sim::Machine::Current().RegisteredClientCount(), 1u);
    sim::Machine::Current().SetEndpointState(kSpeakers, DEVICE_STATE_UNPLUGGED);
    // Delivers the pending notification, so that an empty event list is not just one read too
    // early.
    sim::Machine::Current().Flush();
    EXPECT_EQ(EventRecorder::Instance().Events().size(), 0u);
    // COM is initialised again by the host; the next UnInit unregisters and releases it.
    ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    EXPECT_EQ(KovraUnInit(), KOVRA_OK);
    platform::CoUninitialize();
    EXPECT_EQ(sim::Machine::Current().RegisteredClientCount(), 0u);
    EXPECT_EQ(Library().SystemSink, nullptr);
}

// Every checkpoint that KovraInit and KovraUnInit pass, made to fail once in turn.
TEST_F(Lifecycle, EveryPlatformFailureDuringInitAndUnInitEndsCleanly)
{
    // The fixture's final check does not cover task memory, so this test keeps its own baseline.
    const long taskMemoryBefore = sim::OutstandingTaskMemory();
    // A run without failures counts the checkpoints, which sets the range of the loop below.
    sim::FaultPlan::StartRecording();
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    ASSERT_EQ(KovraUnInit(), KOVRA_OK);
    const size_t checkpoints = sim::FaultPlan::Recorded().size();
    // Guards against a recording so short that the loop would prove next to nothing.
    ASSERT_GT(checkpoints, 5u);

    for (uint32_t n = 1; n <= checkpoints; ++n) {
        sim::FaultPlan::Reset();
        // The numbering runs on through both calls, as in the recording: low numbers strike in
        // KovraInit, the later ones in KovraUnInit.
        sim::FaultPlan::FailNthCheckpoint(n);
        uint32_t rc = KovraInit();
        std::string failed = sim::FaultPlan::LastInjected();
        SCOPED_TRACE("failing checkpoint " + std::to_string(n) + ": " + failed);
        // Either result will do, since some failures are tolerated and others are fatal; the
        // cleanup checks below hold for both.
        EXPECT_TRUE(rc == KOVRA_OK || rc == KOVRA_INIT_FAILED) << rc;
        EXPECT_EQ(KovraUnInit(), KOVRA_OK);
        if (sim::Machine::Current().RegisteredClientCount() != 0) {
            // Only a failed unregistration may keep the sink, and a retry must release it.
            ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
            KovraUnInit();
            platform::CoUninitialize();
        }
        EXPECT_EQ(sim::Machine::Current().RegisteredClientCount(), 0u);
        EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
        EXPECT_EQ(sim::ComInitCount(), 0);
        EXPECT_EQ(sim::OutstandingTaskMemory(), taskMemoryBefore);
    }
}

// The same calls are made in three states: before KovraInit, after it with no device list built,
// and after KovraUnInit. The answers must not change between them.
TEST_F(Lifecycle, ListenExportsAnswerWithoutDeviceListsInEveryState)
{
    // The two identifiers differ only in the third field, yet RunListen2Device answers 0xFFFFFFFF
    // for the first and KOVRA_NO_DEVICE for the second.
    const tDeviceIdentifier render{0, 2, 0, 1};
    const tDeviceIdentifier microphone{0, 2, 1, 1};
    auto callAll = [&] {
        EXPECT_EQ(RunListen2Device(nullptr), KOVRA_NULL_ARGUMENT);
        EXPECT_EQ(RunListen2Device(&render), 0xFFFFFFFFu);
        EXPECT_EQ(RunListen2Device(&microphone), KOVRA_NO_DEVICE);
        EXPECT_EQ(StopListen2Device(&microphone), KOVRA_NO_DEVICE);
        // Nothing is compared here; the call only has to return in each state.
        DirectShowNotifyProc();
    };
    callAll();
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    callAll();
    ASSERT_EQ(KovraUnInit(), KOVRA_OK);
    callAll();
}

}  // namespace
}  // namespace kovra::test
