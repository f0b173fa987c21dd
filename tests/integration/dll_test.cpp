// Loads the unmodified kovra.dll as a control panel does and runs it against the system's
// own COM, registry and C run time. Only the classes the system lacks (the policy
// configuration object and the DTS APO4 component) are stood in by the simulated system's,
// registered in this process.
#include "dll_fixture.h"

#include <cstring>

namespace {

using kovra_dll_test::KovraDll;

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

// The driver event listener on the system's own events, threads and files. The default
// machine's devices name the vendor driver's interface path, which no device of this system
// opens: the listener is built without thread and without events, counts as the listener all
// the same, and no handle of it outlives it (the named event would stay while one is open).
TEST_F(KovraDll, DriverEventListenerWhoseDeviceCannotBeOpenedStartsNoThread)
{
    ASSERT_TRUE(sim::BuildDefaultMachine(sim::Machine::Current()));
    RegisterStandIns();
    RegisterStandIn(platform::ids::CLSID_MMDeviceEnumerator, sim::CreateDeviceEnumerator);
    auto createList = Resolve<decltype(&CreateDeviceList)>("CreateDeviceList");
    auto property = Resolve<decltype(&PropertyControl)>("PropertyControl");
    auto log = std::filesystem::temp_directory_path() / "kovra-dll-listener.log";
    std::filesystem::remove(log);
    ASSERT_EQ(enableLog_(1, log.wstring().c_str()), KOVRA_OK);
    ASSERT_EQ(init_(), KOVRA_OK);
    ASSERT_EQ(createList(), KOVRA_OK);

    const tDeviceIdentifier speakers{0, 0, 0, 0};
    auto call = [&](uint8_t flag, uint32_t value) {
        wchar_t text[512] = {};
        std::memcpy(text, &value, sizeof value);
        wchar_t* buffer = text;
        uint32_t rc = property(&speakers, L"EnableDriverEventCallback", &buffer, 0, flag);
        return std::make_pair(rc, std::wstring(text));
    };
    const wchar_t* eventName = L"Global\\QzSharedJDEvent";
    EXPECT_EQ(call(0, 0), std::make_pair(KOVRA_OK, std::wstring(L"0")));
    EXPECT_EQ(call(1, 1).first, KOVRA_OK);
    EXPECT_EQ(call(0, 0), std::make_pair(KOVRA_OK, std::wstring(L"1")));
    // The failed construction closed both of its events again.
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, eventName), nullptr) << "a failed listener kept its named event";
    EXPECT_EQ(call(1, 0).first, KOVRA_OK);
    EXPECT_EQ(call(0, 0), std::make_pair(KOVRA_OK, std::wstring(L"0")));
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, eventName), nullptr) << "the named event was not closed";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    // KovraUnInit destroys a listener that is still there.
    EXPECT_EQ(call(1, 1).first, KOVRA_OK);
    EXPECT_EQ(uninit_(), KOVRA_OK);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, eventName), nullptr) << "KovraUnInit left the named event open";

    const std::string text = ReadAll(log);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("DriverEventCallback::DriverEventCallback CONSTRUCTOR"), 2u) << text;
    EXPECT_EQ(count("DriverEventCallback(), JD Event created from user space: "), 2u) << text;
    EXPECT_EQ(count("\tDriverEventCallback(), CreateFile() failed. hFile=0xffffffff, Err_Code=0x3."), 2u) << text;
    // KovraUnInit has closed the log before it destroys the listener: one destruction shows.
    EXPECT_EQ(count("DriverEventCallback::~DriverEventCallback DESTRUCTOR"), 1u) << text;
    EXPECT_EQ(count("DriverEventCallback::~DriverEventCallback(), CreateFile() failed. hFile=0xffffffff, Err_Code=0x3."),
              1u)
        << text;
    EXPECT_EQ(count("WaitJDProc"), 0u) << "a listener thread ran:\n" << text;
    EXPECT_EQ(count("TerminateThread"), 0u) << text;
    EXPECT_EQ(enableLog_(0, nullptr), KOVRA_OK);
    std::filesystem::remove(log);
}

TEST_F(KovraDll, ExportsOfUnbuiltSubsystemsAnswerUnsupported)
{
    auto stop = Resolve<decltype(&StopTestSound)>("StopTestSound");
    auto direct = Resolve<decltype(&DirectShowNotifyProc)>("DirectShowNotifyProc");
    EXPECT_EQ(stop(), KOVRA_UNSUPPORTED);
    direct();
}

}  // namespace
