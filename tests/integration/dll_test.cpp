// Loads the unmodified kovra.dll as a control panel does and runs it against the system's
// own COM, registry and C run time. Only the classes the system lacks (the policy
// configuration object and the DTS APO4 component) are stood in by the simulated system's,
// registered in this process.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kovra.h"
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

TEST_F(KovraDll, ExportsOfUnbuiltSubsystemsAnswerUnsupported)
{
    auto stop = Resolve<decltype(&StopListen2Device)>("StopListen2Device");
    auto direct = Resolve<decltype(&DirectShowNotifyProc)>("DirectShowNotifyProc");
    tDeviceIdentifier device{};
    EXPECT_EQ(stop(&device), KOVRA_UNSUPPORTED);
    direct();
}

std::atomic<int> g_testSoundCallbacks{0};
std::atomic<uint32_t> g_lastKind{0xFFFFFFFF};
void KOVRA_CALL OnTestSound(uint32_t, uint32_t, uint32_t kind, uint32_t)
{
    g_lastKind = kind;
    if (kind == 8) ++g_testSoundCallbacks;
}

std::string Le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

TEST_F(KovraDll, PlaysAWaveFileThroughTheSystemsWaveOutAndMmio)
{
    // The simulated machine's endpoints stand in for the vendor's while the lists are
    // built; then the system's own enumerator is back, so that its waveOut devices are its
    // own endpoints: the records' ids are no waveOut device's and the sound goes through the
    // system's wave mapper.
    ASSERT_TRUE(sim::BuildDefaultMachine(sim::Machine::Current()));
    RegisterStandIns();
    RegisterStandIn(platform::ids::CLSID_MMDeviceEnumerator, sim::CreateDeviceEnumerator);
    auto createList = Resolve<decltype(&CreateDeviceList)>("CreateDeviceList");
    auto registerCallback = Resolve<decltype(&RegisterCallbackFunction)>("RegisterCallbackFunction");
    auto play = Resolve<decltype(&PlayTestSoundLoop)>("PlayTestSoundLoop");
    auto stop = Resolve<decltype(&StopTestSound)>("StopTestSound");
    auto close = Resolve<decltype(&CloseTestSound)>("CloseTestSound");
    ASSERT_EQ(init_(), KOVRA_OK);
    ASSERT_EQ(createList(), KOVRA_OK);
    CoRevokeClassObject(cookies_.back());
    cookies_.pop_back();
    g_testSoundCallbacks = 0;
    registerCallback(&OnTestSound, nullptr);

    // 0.1 s of 16-bit mono at 8 kHz.
    const std::string samples(1600, '\x10');
    const std::string fmt = Le(1, 2) + Le(1, 2) + Le(8000, 4) + Le(16000, 4) + Le(2, 2) + Le(16, 2);
    const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(uint32_t(samples.size()), 4) + samples;
    auto path = std::filesystem::temp_directory_path() / "kovra-dll-test-tone.wav";
    std::ofstream(path, std::ios::binary) << "RIFF" << Le(uint32_t(body.size()), 4) << body;

    tDeviceIdentifier speakers{0, 0, 0, 1};
    ASSERT_EQ(play(path.wstring().c_str(), 0x3, &speakers, 2), KOVRA_OK);
    for (int i = 0; i < 10000 && g_testSoundCallbacks.load() == 0; ++i) Sleep(1);
    EXPECT_EQ(g_testSoundCallbacks.load(), 1);
    EXPECT_EQ(g_lastKind.load(), 8u);
    EXPECT_EQ(stop(), KOVRA_OK);
    EXPECT_EQ(close(), KOVRA_OK);
    EXPECT_EQ(close(), KOVRA_OK);

    // A file without its format chunk: the message box does not block a headless run.
    const std::string noFormat = "WAVEdata" + Le(uint32_t(samples.size()), 4) + samples;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "RIFF" << Le(uint32_t(noFormat.size()), 4) << noFormat;
    EXPECT_EQ(play(path.wstring().c_str(), 0x3, &speakers, 1), KOVRA_NOT_FOUND);
    registerCallback(nullptr, nullptr);
    std::filesystem::remove(path);
}

// Writes one string value, creating the key.
bool SetMachineString(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    LSTATUS status = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return status == ERROR_SUCCESS;
}

TEST_F(KovraDll, OpensThePanelOfAnAsioDriverRegisteredInTheSystem)
{
    // The test driver is registered as its installer would: its class with its server file
    // (apartment-threaded, as this thread is) and its entry in the ASIO driver list.
    const wchar_t* classText = L"{4B6F7672-4153-494F-8000-0000000000A5}";
    const GUID classId{0x4b6f7672, 0x4153, 0x494f, {0x80, 0, 0, 0, 0, 0, 0, 0xa5}};
    HMODULE driver = LoadLibraryW(L"kovra_test_asio.dll");
    ASSERT_NE(driver, nullptr);
    wchar_t file[MAX_PATH] = {};
    GetModuleFileNameW(driver, file, MAX_PATH);
    auto objects = reinterpret_cast<long (*)()>(reinterpret_cast<void*>(GetProcAddress(driver, "TestAsioObjects")));
    auto panels = reinterpret_cast<long (*)()>(reinterpret_cast<void*>(GetProcAddress(driver, "TestAsioPanelCalls")));
    const std::wstring classKey = std::wstring(L"Software\\Classes\\CLSID\\") + classText;
    const std::wstring asioKey = L"SOFTWARE\\ASIO\\kovra test ASIO";
    ASSERT_TRUE(SetMachineString(classKey + L"\\InprocServer32", L"", file));
    ASSERT_TRUE(SetMachineString(classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"));
    ASSERT_TRUE(SetMachineString(asioKey, L"CLSID", classText));
    ASSERT_TRUE(SetMachineString(asioKey, L"Description", L"kovra test ASIO driver"));

    RegisterStandIns();
    auto show = Resolve<decltype(&ShowAsioPanel)>("ShowAsioPanel");
    ASSERT_EQ(init_(), KOVRA_OK);
    EXPECT_EQ(show(&classId), uint32_t(-997));  // ASE_InvalidMode, the driver's own answer
    EXPECT_EQ(show(&classId), uint32_t(-997));
    EXPECT_EQ(panels(), 2);
    EXPECT_EQ(objects(), 0) << "a driver object was not released";
    const GUID other{0x4b6f7672, 0x4153, 0x494f, {0x80, 0, 0, 0, 0, 0, 0, 0xa6}};
    EXPECT_EQ(show(&other), 0xFFFFFFFFu);

    RegDeleteTreeW(HKEY_LOCAL_MACHINE, asioKey.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, classKey.c_str());
    FreeLibrary(driver);
}

TEST_F(KovraDll, AsioPanelWithoutInstalledDriversIsNotPresent)
{
    RegisterStandIns();
    auto show = Resolve<decltype(&ShowAsioPanel)>("ShowAsioPanel");
    ASSERT_EQ(init_(), KOVRA_OK);
    const GUID none{0x4b6f7672, 0x4153, 0x494f, {0x80, 0, 0, 0, 0, 0, 0, 0x99}};
    EXPECT_EQ(show(&none), 0xFFFFFC18u);
    EXPECT_EQ(show(nullptr), 0xFFFFFFFFu);
}

}  // namespace
