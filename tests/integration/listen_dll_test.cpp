// The unmodified kovra.dll hears a capture device under Wine's own COM, threads and events.
//
// Stood in (registered in this process with CoRegisterClassObject): the policy
// configuration and DTS classes, which Wine lacks; the endpoint enumerator, so that the DLL
// lists the default simulated machine with its vendor topology (Wine's own endpoints have
// none and would be left out); and the listen server, a local server that no Wine prefix
// has, registered as CLSCTX_LOCAL_SERVER since the DLL asks for that kind. The monitor
// threads, their events, the waits and the performance counter are Wine's own.
#include "dll_fixture.h"

#include "sim/windows/audio_client.h"
#include "sim/windows/listen_server.h"

namespace kovra_dll_test {
namespace {

const WCHAR* kMicrophone = WIDE("{0.0.1.00000000}.{c0b2948d-c4fd-4169-988e-ddff2646a3c6}");
const WCHAR* kSpeakers = WIDE("{0.0.0.00000000}.{787b3d4a-3152-4edd-8f7d-b4c2527bc3ca}");

class ListenDll : public KovraDll {
protected:
    void SetUp() override
    {
        KovraDll::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseDefaultMachine());
        createList_ = Resolve<decltype(&CreateDeviceList)>("CreateDeviceList");
        describe_ = Resolve<decltype(&GetDeviceById)>("GetDeviceById");
        run_ = Resolve<decltype(&RunListen2Device)>("RunListen2Device");
        stop_ = Resolve<decltype(&StopListen2Device)>("StopListen2Device");
        ASSERT_NE(run_, nullptr);
        ASSERT_NE(stop_, nullptr);
    }

    decltype(&CreateDeviceList) createList_ = nullptr;
    decltype(&GetDeviceById) describe_ = nullptr;
    decltype(&RunListen2Device) run_ = nullptr;
    decltype(&StopListen2Device) stop_ = nullptr;
};

TEST_F(ListenDll, HearsTheMicrophoneAndRenewsTheMonitorsAfterATakeover)
{
    RegisterStandIn(platform::ids::CLSID_ListenServer, sim::CreateListenServer, CLSCTX_LOCAL_SERVER);
    const uint64_t factoryReferences = sim::ExternalReferenceCount();
    ASSERT_EQ(init_(), KOVRA_OK);
    ASSERT_EQ(createList_(), KOVRA_OK);
    tDeviceIdentifier mic{}, stereoMix{}, speakers{};
    ASSERT_EQ(describe_(1, 0, &mic), KOVRA_OK);
    ASSERT_EQ(describe_(1, 3, &stereoMix), KOVRA_OK);
    ASSERT_EQ(describe_(0, 0, &speakers), KOVRA_OK);
    EXPECT_EQ(run_(&stereoMix), 0xFFFFFFFFu);
    EXPECT_EQ(run_(&speakers), 0xFFFFFFFFu);

    ASSERT_EQ(run_(&mic), KOVRA_OK);
    std::vector<sim::ListenSession> sessions = sim::ListenSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].endpointId, kMicrophone);
    EXPECT_TRUE(sessions[0].running);

    for (const WCHAR* endpoint : {kMicrophone, kSpeakers}) {
        ASSERT_TRUE(sim::Machine::Current().TakeOverExclusively(endpoint));
        sim::Machine::Current().Flush();
        EXPECT_EQ(sim::ClientInitialisationCount(endpoint), 2u);
        EXPECT_EQ(sim::InitialisedClientCount(endpoint), 1u);
    }

    EXPECT_EQ(stop_(&mic), KOVRA_OK);
    EXPECT_TRUE(sim::ListenSessions().empty());
    EXPECT_EQ(sim::InitialisedClientCount(kMicrophone), 0u);
    EXPECT_EQ(sim::InitialisedClientCount(kSpeakers), 0u);
    EXPECT_EQ(stop_(&mic), static_cast<uint32_t>(E_OUTOFMEMORY));
    EXPECT_EQ(uninit_(), KOVRA_OK);
    EXPECT_EQ(sim::ExternalReferenceCount(), factoryReferences) << sim::DescribeExternalReferences();
}

TEST_F(ListenDll, WithoutAListenServerRunAnswersTheCreationResult)
{
    ASSERT_EQ(init_(), KOVRA_OK);
    ASSERT_EQ(createList_(), KOVRA_OK);
    tDeviceIdentifier mic{};
    ASSERT_EQ(describe_(1, 0, &mic), KOVRA_OK);
    EXPECT_EQ(run_(&mic), static_cast<uint32_t>(REGDB_E_CLASSNOTREG));
    EXPECT_EQ(stop_(&mic), static_cast<uint32_t>(E_OUTOFMEMORY));
}

}  // namespace
}  // namespace kovra_dll_test
