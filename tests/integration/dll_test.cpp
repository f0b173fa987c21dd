// Loads the unmodified kovra.dll as a control panel does and runs it against the system's
// own COM, registry and C run time. Only the classes the system lacks (the policy
// configuration object and the DTS APO4 component) are stood in by the simulated system's,
// registered in this process.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kovra.h"
#include "platform/sim/audio_client.h"
#include "platform/sim/com.h"
#include "platform/sim/default_machine.h"
#include "platform/sim/machine.h"
#include "platform/sim/tracking.h"

namespace {

struct Export {
    int ordinal;
    const char* name;
};
const Export kExports[] = {
    {1, "KovraInit"},          {2, "GetDeviceById"},      {3, "PropertyControl"},   {4, "RegisterCallbackFunction"},
    {5, "GetDeviceCount"},     {6, "CreateDeviceList"},   {7, "PlayTestSound"},     {8, "PlayTestSoundLoop"},
    {9, "ShowAsioPanel"},      {10, "StopTestSound"},     {11, "CloseTestSound"},   {12, "StopListen2Device"},
    {13, "RunListen2Device"},  {14, "DirectShowNotifyProc"}, {15, "KovraUnInit"},  {16, "KovraInitWithGUID"},
    {17, "EnableLogFile"},
};

class KovraDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        module_ = LoadLibraryW(L"kovra.dll");
        ASSERT_NE(module_, nullptr) << "LoadLibrary failed: " << GetLastError();
        init_ = Resolve<decltype(&KovraInit)>("KovraInit");
        uninit_ = Resolve<decltype(&KovraUnInit)>("KovraUnInit");
        enableLog_ = Resolve<decltype(&EnableLogFile)>("EnableLogFile");
        initWithGuid_ = Resolve<decltype(&KovraInitWithGUID)>("KovraInitWithGUID");
    }

    void TearDown() override
    {
        if (uninit_) uninit_();
        RevokeStandIns();
        if (module_) FreeLibrary(module_);
        CoUninitialize();
        EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
    }

    template <class F>
    F Resolve(const char* name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    void RegisterStandIn(const CLSID& clsid, sim::ClassFactoryFunction create)
    {
        IClassFactory* factory = sim::NewClassFactory(std::move(create));
        DWORD cookie = 0;
        HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        factory->Release();
        ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        cookies_.push_back(cookie);
    }

    void RegisterStandIns()
    {
        RegisterStandIn(platform::ids::CLSID_PolicyConfig, sim::CreatePolicyConfig);
        RegisterStandIn(platform::ids::CLSID_DtsApo4Control, sim::CreateDtsApo4Control);
    }

    void RevokeStandIns()
    {
        for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        cookies_.clear();
    }

    static std::string ReadAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    HMODULE module_ = nullptr;
    decltype(&KovraInit) init_ = nullptr;
    decltype(&KovraUnInit) uninit_ = nullptr;
    decltype(&EnableLogFile) enableLog_ = nullptr;
    decltype(&KovraInitWithGUID) initWithGuid_ = nullptr;
    std::vector<DWORD> cookies_;
};

TEST_F(KovraDll, ExportsEveryFunctionByNameAndAtItsOrdinal)
{
    for (const Export& e : kExports) {
        FARPROC byName = GetProcAddress(module_, e.name);
        FARPROC byOrdinal = GetProcAddress(module_, MAKEINTRESOURCEA(e.ordinal));
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byName, byOrdinal) << e.name << " @" << e.ordinal;
    }
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(18)), nullptr);
}

TEST_F(KovraDll, InitFailsWhereTheSystemLacksThePolicyConfigurationClass)
{
    EXPECT_EQ(init_(), KOVRA_INIT_FAILED);
    EXPECT_EQ(uninit_(), KOVRA_OK);
}

TEST_F(KovraDll, LifecycleAndLogRunOnTheSystemsOwnComAndCRunTime)
{
    RegisterStandIns();
    const uint64_t factoryReferences = sim::ExternalReferenceCount();  // held by COM's class table
    uint32_t startsBefore = sim::DtsApo4StartCount();
    auto log = std::filesystem::temp_directory_path() / "kovra-dll-test.log";
    std::filesystem::remove(log);

    ASSERT_EQ(enableLog_(1, log.wstring().c_str()), KOVRA_OK);
    EXPECT_EQ(init_(), KOVRA_OK);
    EXPECT_EQ(sim::DtsApo4StartCount(), startsBefore + 1);
    EXPECT_GT(sim::ExternalReferenceCount(), factoryReferences) << "the library holds the stand-in objects";
    EXPECT_EQ(init_(), KOVRA_OK);
    EXPECT_EQ(uninit_(), KOVRA_OK);
    EXPECT_EQ(sim::ExternalReferenceCount(), factoryReferences) << sim::DescribeExternalReferences();

    // Text mode: each line feed written became CR LF.
    std::string text = ReadAll(log);
    EXPECT_NE(text.find("\r\n\tVantor=>KovraInit()\r\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\tVantor=>KovraUnInit\r\n\r\r\n"), std::string::npos) << text;

    const GUID filter{0x65e8773d, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
    EXPECT_EQ(initWithGuid_(&filter), KOVRA_OK);
    EXPECT_EQ(init_(), KOVRA_INIT_FAILED);
    EXPECT_EQ(uninit_(), KOVRA_OK);
    EXPECT_EQ(enableLog_(1, L"C:\\no-such-folder-for-kovra\\x.log"), KOVRA_INIT_FAILED);
    EXPECT_EQ(enableLog_(1, nullptr), KOVRA_NULL_ARGUMENT);
    EXPECT_EQ(enableLog_(0, nullptr), KOVRA_OK);
    std::filesystem::remove(log);
}

TEST_F(KovraDll, EnumeratesWinesOwnEndpointsWithoutTopologyAsNone)
{
    // Wine's endpoints refuse IDeviceTopology, so none of them can be the vendor's.
    RegisterStandIns();
    auto createList = Resolve<decltype(&CreateDeviceList)>("CreateDeviceList");
    auto count = Resolve<decltype(&GetDeviceCount)>("GetDeviceCount");
    ASSERT_EQ(init_(), KOVRA_OK);
    EXPECT_EQ(createList(), KOVRA_OK);
    for (uint32_t flow : {0u, 1u}) {
        uint32_t n = 99;
        EXPECT_EQ(count(flow, &n), KOVRA_OK);
        EXPECT_EQ(n, 0u);
    }
}

TEST_F(KovraDll, WalksTheSimulatedMachineThroughTheSystemsCom)
{
    // The simulated endpoint enumerator stands in for the system's, so the unmodified DLL
    // enumerates the default machine's topology across the module boundary.
    ASSERT_TRUE(sim::BuildDefaultMachine(sim::Machine::Current()));
    RegisterStandIns();
    RegisterStandIn(platform::ids::CLSID_MMDeviceEnumerator, sim::CreateDeviceEnumerator);
    const uint64_t factoryReferences = sim::ExternalReferenceCount();
    auto createList = Resolve<decltype(&CreateDeviceList)>("CreateDeviceList");
    auto count = Resolve<decltype(&GetDeviceCount)>("GetDeviceCount");
    auto describe = Resolve<decltype(&GetDeviceById)>("GetDeviceById");
    auto property = Resolve<decltype(&PropertyControl)>("PropertyControl");

    ASSERT_EQ(init_(), KOVRA_OK);
    ASSERT_EQ(createList(), KOVRA_OK);
    const uint32_t expectedTypes[2][4] = {{12, 16, 3, 4}, {2, 15, 3, 8}};
    for (uint32_t flow : {0u, 1u}) {
        uint32_t n = 0;
        ASSERT_EQ(count(flow, &n), KOVRA_OK);
        ASSERT_EQ(n, 4u) << "flow " << flow;
        for (uint32_t id = 0; id < n; ++id) {
            tDeviceIdentifier device{};
            EXPECT_EQ(describe(flow, id, &device), KOVRA_OK);
            EXPECT_EQ(device.Type, expectedTypes[flow][id]) << "flow " << flow << " id " << id;
        }
    }
    tDeviceIdentifier speakers{};
    ASSERT_EQ(describe(0, 0, &speakers), KOVRA_OK);
    wchar_t text[512] = {};
    wchar_t* buffer = text;
    EXPECT_EQ(property(&speakers, L"GetSupportFeature", &buffer, 0, 0), KOVRA_OK);
    EXPECT_NE(std::wstring(text).find(L','), std::wstring::npos);
    EXPECT_EQ(uninit_(), KOVRA_OK);
    EXPECT_EQ(sim::ExternalReferenceCount(), factoryReferences) << sim::DescribeExternalReferences();
}

TEST_F(KovraDll, RunsTheDriverChannelCommandsOverTheSimulatedCodec)
{
    ASSERT_TRUE(sim::BuildDefaultMachine(sim::Machine::Current()));
    RegisterStandIns();
    RegisterStandIn(platform::ids::CLSID_MMDeviceEnumerator, sim::CreateDeviceEnumerator);
    const uint64_t factoryReferences = sim::ExternalReferenceCount();
    auto createList = Resolve<decltype(&CreateDeviceList)>("CreateDeviceList");
    auto describe = Resolve<decltype(&GetDeviceById)>("GetDeviceById");
    auto property = Resolve<decltype(&PropertyControl)>("PropertyControl");
    ASSERT_EQ(init_(), KOVRA_OK);
    ASSERT_EQ(createList(), KOVRA_OK);
    tDeviceIdentifier speakers{}, mic{}, stereoMix{};
    ASSERT_EQ(describe(0, 0, &speakers), KOVRA_OK);
    ASSERT_EQ(describe(1, 0, &mic), KOVRA_OK);
    ASSERT_EQ(describe(1, 3, &stereoMix), KOVRA_OK);

    auto get = [&](const tDeviceIdentifier& device, const wchar_t* name, uint32_t selector, std::wstring* text) {
        wchar_t units[512] = {};
        wchar_t* buffer = units;
        const uint32_t* inner = &selector;
        uint32_t rc = property(&device, name, &buffer, reinterpret_cast<uintptr_t>(&inner), 0);
        *text = units;
        return rc;
    };
    std::wstring text;
    EXPECT_EQ(get(speakers, L"RetaskingControl", 2, &text), KOVRA_OK);
    EXPECT_EQ(text, L"4");
    EXPECT_EQ(get(stereoMix, L"StereoMixControl", 0, &text), KOVRA_OK);
    EXPECT_EQ(text, L"1");
    EXPECT_EQ(get(speakers, L"MicPositionControl", 0, &text), KOVRA_OK);
    EXPECT_EQ(text, L"0");
    EXPECT_EQ(get(speakers, L"DTSAPO4_GetOpModeList", 0, &text), KOVRA_OK);
    EXPECT_EQ(text, L"Music,Movie,Game,Voice");
    // Wine opens no device path (error 3), so the analyser's device cannot be opened.
    EXPECT_EQ(get(speakers, L"GetSpectrumData", 0, &text), KOVRA_NO_DEVICE);
    EXPECT_EQ(text, L"");

    wchar_t units[512] = {};
    wchar_t* buffer = units;
    const uint32_t start = 1;
    std::memcpy(units, &start, sizeof start);
    EXPECT_EQ(property(&mic, L"StartDummyCaptureStream", &buffer, 0, 1), KOVRA_OK);
    EXPECT_EQ(sim::RunningClientCount(WIDE("{0.0.1.00000000}.{c0b2948d-c4fd-4169-988e-ddff2646a3c6}")), 1u);
    EXPECT_EQ(uninit_(), KOVRA_OK);
    EXPECT_EQ(sim::RunningClientCount(WIDE("{0.0.1.00000000}.{c0b2948d-c4fd-4169-988e-ddff2646a3c6}")), 0u);
    EXPECT_EQ(sim::ExternalReferenceCount(), factoryReferences) << sim::DescribeExternalReferences();
}

TEST_F(KovraDll, ExportsOfUnbuiltSubsystemsAnswerUnsupported)
{
    auto stop = Resolve<decltype(&StopTestSound)>("StopTestSound");
    auto direct = Resolve<decltype(&DirectShowNotifyProc)>("DirectShowNotifyProc");
    EXPECT_EQ(stop(), KOVRA_UNSUPPORTED);
    direct();
}

}  // namespace
