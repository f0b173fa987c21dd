// Loads the unmodified kovra.dll as a control panel does and runs it against the system's
// own COM, registry and C run time. Only the classes the system lacks (the policy
// configuration object and the DTS APO4 component) are stood in by the simulated system's,
// registered in this process.
#include "dll_fixture.h"

#include <setupapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>

#include "sim/windows/audio_client.h"

namespace {

using kovra_dll_test::KovraDll;

struct Export {
    int ordinal;
    const char* name;
};
// The ordinals run from 1 to 17 without a gap, and the export test also checks that 18 is empty; a
// new export needs a row here and a higher number there.
const Export kExports[] = {
    {1, "KovraInit"},          {2, "GetDeviceById"},      {3, "PropertyControl"},   {4, "RegisterCallbackFunction"},
    {5, "GetDeviceCount"},     {6, "CreateDeviceList"},   {7, "PlayTestSound"},     {8, "PlayTestSoundLoop"},
    {9, "ShowAsioPanel"},      {10, "StopTestSound"},     {11, "CloseTestSound"},   {12, "StopListen2Device"},
    {13, "RunListen2Device"},  {14, "DirectShowNotifyProc"}, {15, "KovraUnInit"},  {16, "KovraInitWithGUID"},
    {17, "EnableLogFile"},
};

// An audio device in the system's own SetupAPI, as a driver installation leaves it: an
// instance with hardware ids, a driver key holding DriverVersion and DriverDesc, and a
// KSCATEGORY_AUDIO interface marked present. Removed again, keys and all, when it goes.
class InstalledAudioDevice {
public:
    InstalledAudioDevice(const wchar_t* instanceId, const std::wstring& hardwareIds, const wchar_t* version,
                         const wchar_t* desc)
        : set_(SetupDiCreateDeviceInfoList(&kMediaClass, nullptr))
    {
        // SetupAPI checks cbSize to recognise the structure's layout, so it is filled in before
        // the first call that takes it. The same holds for the other structures below.
        info_.cbSize = sizeof info_;
        RemoveLeftOver(instanceId);
        // From here on a failed step just returns. created_ tells the destructor that there is a
        // device to remove, while ready_ is set by the last step alone, so a half-built device is
        // cleaned up but not reported as ready.
        if (!SetupDiCreateDeviceInfoW(set_, instanceId, &kMediaClass, nullptr, nullptr, 0, &info_)) return;
        created_ = true;
        // A hardware id list is a multi-string: each id ends in a null and one more null ends the
        // list. The caller puts a null after each id, and the + 1 takes in the one from c_str(),
        // so two ids of 10 characters take 23 characters.
        if (!SetupDiSetDeviceRegistryPropertyW(set_, &info_, SPDRP_HARDWAREID,
                                               reinterpret_cast<const BYTE*>(hardwareIds.c_str()),
                                               static_cast<DWORD>((hardwareIds.size() + 1) * sizeof(wchar_t))) ||
            !SetupDiRegisterDeviceInfo(set_, &info_, 0, nullptr, nullptr, nullptr))
            return;
        HKEY driver = SetupDiCreateDevRegKeyW(set_, &info_, DICS_FLAG_GLOBAL, 0, DIREG_DRV, nullptr, nullptr);
        if (driver == INVALID_HANDLE_VALUE) return;
        SetText(driver, L"DriverVersion", version);
        SetText(driver, L"DriverDesc", desc);
        RegCloseKey(driver);
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiCreateDeviceInterfaceW(set_, &info_, &kAudio, L"etopo", 0, &interfaceData)) return;
        // Creating the interface is not enough for a search that asks for present interfaces, so
        // its registry keys are marked as well; the device is ready only if a mark was written.
        ready_ = MarkInterfacesPresent(instanceId);
    }
    ~InstalledAudioDevice()
    {
        // The driver key goes before the device, because it is reached through the device. The
        // device list itself is closed whether or not a device was made.
        if (created_) {
            HKEY driver = SetupDiOpenDevRegKey(set_, &info_, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_ALL_ACCESS);
            if (driver != INVALID_HANDLE_VALUE) RegCloseKey(driver);
            SetupDiDeleteDevRegKey(set_, &info_, DICS_FLAG_GLOBAL, 0, DIREG_DRV);
            SetupDiRemoveDevice(set_, &info_);
        }
        SetupDiDestroyDeviceInfoList(set_);
    }
    bool Ready() const { return ready_; }

private:
    static constexpr GUID kMediaClass{0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    static constexpr GUID kAudio{0x6994ad04, 0x93ef, 0x11d0, {0xa3, 0xcc, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};

    static void SetText(HKEY key, const wchar_t* name, const wchar_t* text)
    {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    }
    // Takes the text by value, so the caller's string stays as it was. Both sides of the key
    // comparison pass through here, which makes it independent of case.
    static std::wstring Upper(std::wstring text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
        return text;
    }
    // A run that stopped half-way may have left the device behind.
    void RemoveLeftOver(const wchar_t* instanceId)
    {
        SP_DEVINFO_DATA old{};
        old.cbSize = sizeof old;
        if (SetupDiOpenDeviceInfoW(set_, instanceId, nullptr, 0, &old)) {
            SetupDiDeleteDevRegKey(set_, &old, DICS_FLAG_GLOBAL, 0, DIREG_DRV);
            SetupDiRemoveDevice(set_, &old);
        }
    }
    // SetupAPI lists an interface with DIGCF_PRESENT when its key's Control\Linked is 1.
    static bool MarkInterfacesPresent(const wchar_t* instanceId)
    {
        // An interface key's name contains the instance id with # in place of each backslash, so
        // A\B\C is looked for as A#B#C.
        std::wstring instance = Upper(instanceId);
        std::replace(instance.begin(), instance.end(), L'\\', L'#');
        const wchar_t* classes =
            L"System\\CurrentControlSet\\Control\\DeviceClasses\\{6994ad04-93ef-11d0-a3cc-00a0c9223196}";
        HKEY root = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, classes, 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS) return false;
        bool marked = false;
        wchar_t name[512];
        for (DWORD i = 0;; ++i) {
            // RegEnumKeyExW takes the buffer size in and gives the name's length back through the
            // same variable, so it is set anew for each key. The inner loop does the same.
            DWORD length = 512;
            if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (Upper(name).find(instance) == std::wstring::npos) continue;
            HKEY interfaceKey = nullptr;
            if (RegOpenKeyExW(root, name, 0, KEY_ALL_ACCESS, &interfaceKey) != ERROR_SUCCESS) continue;
            wchar_t reference[128];
            for (DWORD j = 0;; ++j) {
                DWORD referenceLength = 128;
                if (RegEnumKeyExW(interfaceKey, j, reference, &referenceLength, nullptr, nullptr, nullptr, nullptr) !=
                    ERROR_SUCCESS)
                    break;
                HKEY control = nullptr;
                std::wstring path = std::wstring(reference) + L"\\Control";
                // The Control key is made below the reference key, one level under the keys being
                // listed, so the enumeration by index is not disturbed.
                if (RegCreateKeyExW(interfaceKey, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &control,
                                    nullptr) != ERROR_SUCCESS)
                    continue;
                const DWORD linked = 1;
                // The write stands on the left of the ||, so it is carried out for each reference
                // even when an earlier one succeeded. One success is enough for the result.
                marked = RegSetValueExW(control, L"Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&linked),
                                        sizeof linked) == ERROR_SUCCESS || marked;
                RegCloseKey(control);
            }
            RegCloseKey(interfaceKey);
        }
        RegCloseKey(root);
        return marked;
    }

    HDEVINFO set_;
    SP_DEVINFO_DATA info_{};
    bool created_ = false;
    bool ready_ = false;
};

TEST_F(KovraDll, ExportsEveryFunctionByNameAndAtItsOrdinal)
{
    for (const Export& e : kExports) {
        FARPROC byName = GetProcAddress(module_, e.name);
        FARPROC byOrdinal = GetProcAddress(module_, MAKEINTRESOURCEA(e.ordinal));
        EXPECT_NE(byName, nullptr) << e.name;
        // Comparing the two addresses catches an export that moved to another ordinal, which a
        // host linked by number would call wrongly without noticing.
        EXPECT_EQ(byName, byOrdinal) << e.name << " @" << e.ordinal;
    }
    // One past the last ordinal: an export added without a row in the table shows up here.
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(18)), nullptr);
}

TEST_F(KovraDll, InitFailsWhereTheSystemLacksThePolicyConfigurationClass)
{
    // Nothing is registered in this test, so creating the policy configuration object fails.
    // Uninitialising after a failed start must still succeed, and TearDown calls it once more.
    EXPECT_EQ(init_(), KOVRA_INIT_FAILED);
    EXPECT_EQ(uninit_(), KOVRA_OK);
}

TEST_F(KovraDll, LifecycleAndLogRunOnTheSystemsOwnComAndCRunTime)
{
    RegisterStandIns();
    // COM's table holds the registered factories until they are revoked, so the count is not zero
    // even before init. Leaks are measured against this baseline; TearDown expects zero after the
    // revocation.
    const uint64_t factoryReferences = sim::ExternalReferenceCount();  // held by COM's class table
    // The counter belongs to the whole process and may have moved in earlier tests, so only its
    // increase by one is checked.
    uint32_t startsBefore = sim::DtsApo4StartCount();
    auto log = std::filesystem::temp_directory_path() / "kovra-dll-test.log";
    std::filesystem::remove(log);

    ASSERT_EQ(enableLog_(1, log.wstring().c_str()), KOVRA_OK);
    EXPECT_EQ(init_(), KOVRA_OK);
    EXPECT_EQ(sim::DtsApo4StartCount(), startsBefore + 1);
    EXPECT_GT(sim::ExternalReferenceCount(), factoryReferences) << "the library holds the stand-in objects";
    // A second init succeeds without needing a second uninit: after the single uninit below, the
    // reference count is back at the baseline.
    EXPECT_EQ(init_(), KOVRA_OK);
    EXPECT_EQ(uninit_(), KOVRA_OK);
    EXPECT_EQ(sim::ExternalReferenceCount(), factoryReferences) << sim::DescribeExternalReferences();

    // Text mode: each line feed written became CR LF.
    std::string text = ReadAll(log);
    EXPECT_NE(text.find("\r\n\tVantor=>KovraInit()\r\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\tVantor=>KovraUnInit\r\n\r\r\n"), std::string::npos) << text;

    // Initialising with a filter succeeds, and a plain init on top of it is refused, unlike the
    // repeated plain init above. The uninit that follows ends that state.
    const GUID filter{0x65e8773d, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
    EXPECT_EQ(initWithGuid_(&filter), KOVRA_OK);
    EXPECT_EQ(init_(), KOVRA_INIT_FAILED);
    EXPECT_EQ(uninit_(), KOVRA_OK);
    EXPECT_EQ(enableLog_(1, L"C:\\no-such-folder-for-kovra\\x.log"), KOVRA_INIT_FAILED);
    EXPECT_EQ(enableLog_(1, nullptr), KOVRA_NULL_ARGUMENT);
    // Switching the log off needs no path, whereas switching it on without one is a null argument
    // error.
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
        // Starts at a value that is not expected, so a zero afterwards proves that the call wrote
        // its result.
        uint32_t n = 99;
        EXPECT_EQ(count(flow, &n), KOVRA_OK);
        EXPECT_EQ(n, 0u);
    }
}

TEST_F(KovraDll, WalksTheSimulatedMachineThroughTheSystemsCom)
{
    // The simulated endpoint enumerator stands in for the system's, so the unmodified DLL
    // enumerates the default machine's topology across the module boundary.
    ASSERT_NO_FATAL_FAILURE(UseDefaultMachine());
    // Taken after the registrations and before init, so it counts the three class factories alone
    // and can be compared again after uninit.
    const uint64_t factoryReferences = sim::ExternalReferenceCount();
    auto createList = Resolve<decltype(&CreateDeviceList)>("CreateDeviceList");
    auto count = Resolve<decltype(&GetDeviceCount)>("GetDeviceCount");
    auto describe = Resolve<decltype(&GetDeviceById)>("GetDeviceById");
    auto property = Resolve<decltype(&PropertyControl)>("PropertyControl");

    ASSERT_EQ(init_(), KOVRA_OK);
    ASSERT_EQ(createList(), KOVRA_OK);
    // Indexed by flow and then by device id, so it fixes the order of the lists as well as the
    // types: flow 1, id 2 must be type 3.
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
    // PropertyControl takes the address of a buffer pointer, so an array alone will not do. The
    // pointer is set back to the array before the next call, so that call starts at the beginning
    // whatever the first did to it.
    wchar_t* buffer = text;
    EXPECT_EQ(property(&speakers, L"GetSupportFeature", &buffer, 0, 0), KOVRA_OK);
    // A comma means that at least two features were listed; the features themselves are not pinned
    // down here.
    EXPECT_NE(std::wstring(text).find(L','), std::wstring::npos);
    buffer = text;
    EXPECT_EQ(property(&speakers, L"GetDeviceFriendlyName", &buffer, 0, 0), KOVRA_OK);
    EXPECT_EQ(std::wstring(text), L"Speakers (Norvane High Definition Audio)");
    EXPECT_EQ(uninit_(), KOVRA_OK);
    EXPECT_EQ(sim::ExternalReferenceCount(), factoryReferences) << sim::DescribeExternalReferences();
}

TEST_F(KovraDll, ReadsTheDirectXVersionFromTheSystemsDiagnostics)
{
    // The system's own diagnostics provider, reached from the host's single-threaded
    // apartment; the device identifier names nothing.
    RegisterStandIns();
    auto property = Resolve<decltype(&PropertyControl)>("PropertyControl");
    ASSERT_EQ(init_(), KOVRA_OK);
    const tDeviceIdentifier nothing{42, 0, 7, 0};
    wchar_t text[512] = {};
    wchar_t* buffer = text;
    ASSERT_EQ(property(&nothing, L"GetDirectXVer", &buffer, 0, 0), KOVRA_OK);
    // The text as the system stores it (Wine's begins with a stray `= "`).
    EXPECT_NE(std::wstring(text).find(L"DirectX 9.0c"), std::wstring::npos) << platform::ToUtf8(text);
}

TEST_F(KovraDll, FindsTheCodecAndItsDriverInTheSystemsSetupApi)
{
    // The default machine's endpoints (through the stand-in enumerator) against a codec
    // installed in the system's own SetupAPI and registry.
    InstalledAudioDevice codec(L"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_1043874F&REV_1000\\4&2F1A6A5A&0&0001",
                               std::wstring(L"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_1043874F&REV_1000") + L'\0' +
                                   L"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_1043874F" + L'\0',
                               L"6.0.9400.2", L"Norvane HD Audio (installed)");
    // A failed assertion returns from the test body, and the codec's destructor still removes
    // whatever was installed.
    ASSERT_TRUE(codec.Ready()) << "the device could not be installed: " << GetLastError();
    ASSERT_NO_FATAL_FAILURE(UseDefaultMachine());
    auto createList = Resolve<decltype(&CreateDeviceList)>("CreateDeviceList");
    auto describe = Resolve<decltype(&GetDeviceById)>("GetDeviceById");
    auto property = Resolve<decltype(&PropertyControl)>("PropertyControl");
    ASSERT_EQ(init_(), KOVRA_OK);
    ASSERT_EQ(createList(), KOVRA_OK);
    tDeviceIdentifier speakers{};
    ASSERT_EQ(describe(0, 0, &speakers), KOVRA_OK);
    // The answers trace back to the installed device: 1000 is the REV_ part of its hardware id,
    // the version is its DriverVersion value and the name its DriverDesc value.
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"GetFirmwareVer", L"1000"},
        {L"GetDriverVer", L"6.0.9400.2"},
        {L"GetAudioCodecName", L"Norvane HD Audio (installed)"},
    };
    for (const auto& [command, text] : expected) {
        wchar_t answer[512] = {};
        wchar_t* buffer = answer;
        EXPECT_EQ(property(&speakers, command, &buffer, 0, 0), KOVRA_OK) << platform::ToUtf8(command);
        EXPECT_EQ(std::wstring(answer), text) << platform::ToUtf8(command);
    }
    // Ends the library's use of the device while it is still installed; the codec goes when the
    // body ends, before TearDown runs.
    EXPECT_EQ(uninit_(), KOVRA_OK);
}

// The driver event listener on the system's own events, threads and files. The default
// machine's devices name the vendor driver's interface path, which no device of this system
// opens: the listener is built without thread and without events, counts as the listener all
// the same, and no handle of it outlives it (the named event would stay while one is open).
TEST_F(KovraDll, DriverEventListenerWhoseDeviceCannotBeOpenedStartsNoThread)
{
    ASSERT_NO_FATAL_FAILURE(UseDefaultMachine());
    auto createList = Resolve<decltype(&CreateDeviceList)>("CreateDeviceList");
    auto property = Resolve<decltype(&PropertyControl)>("PropertyControl");
    auto log = std::filesystem::temp_directory_path() / "kovra-dll-listener.log";
    std::filesystem::remove(log);
    ASSERT_EQ(enableLog_(1, log.wstring().c_str()), KOVRA_OK);
    ASSERT_EQ(init_(), KOVRA_OK);
    ASSERT_EQ(createList(), KOVRA_OK);

    const tDeviceIdentifier speakers{0, 0, 0, 0};
    // The buffer serves both ways: it carries the 32-bit value in and the text answer out. Flag 0
    // reads the state and flag 1 sets it, so call(1, 1) switches the listener on, call(1, 0) off,
    // and call(0, 0) answers "1" or "0".
    auto call = [&](uint8_t flag, uint32_t value) {
        wchar_t text[512] = {};
        std::memcpy(text, &value, sizeof value);
        wchar_t* buffer = text;
        uint32_t rc = property(&speakers, L"EnableDriverEventCallback", &buffer, 0, flag);
        return std::make_pair(rc, std::wstring(text));
    };
    const wchar_t* eventName = L"Global\\QzSharedJDEvent";
    EXPECT_EQ(call(0, 0), std::make_pair(KOVRA_OK, std::wstring(L"0")));
    // Switching on reports success although the device cannot be opened, and the next read answers
    // "1"; the state tells that a listener object exists, not that it runs.
    EXPECT_EQ(call(1, 1).first, KOVRA_OK);
    EXPECT_EQ(call(0, 0), std::make_pair(KOVRA_OK, std::wstring(L"1")));
    // The failed construction closed both of its events again.
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, eventName), nullptr) << "a failed listener kept its named event";
    EXPECT_EQ(call(1, 0).first, KOVRA_OK);
    EXPECT_EQ(call(0, 0), std::make_pair(KOVRA_OK, std::wstring(L"0")));
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, eventName), nullptr) << "the named event was not closed";
    // This error means that no event of that name exists. An event that was there but refused
    // access would also give a null handle, with another error.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    // KovraUnInit destroys a listener that is still there.
    EXPECT_EQ(call(1, 1).first, KOVRA_OK);
    EXPECT_EQ(uninit_(), KOVRA_OK);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, eventName), nullptr) << "KovraUnInit left the named event open";

    // Read after uninit, when the log has been closed and its text is complete.
    const std::string text = ReadAll(log);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        // The search resumes one character after each hit, so a match that begins inside the
        // previous one would be counted too.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // The listener was switched on twice, once before the switch-off and once before uninit, so
    // each line of a construction appears twice.
    EXPECT_EQ(count("DriverEventCallback::DriverEventCallback CONSTRUCTOR"), 2u) << text;
    EXPECT_EQ(count("DriverEventCallback(), JD Event created from user space: "), 2u) << text;
    EXPECT_EQ(count("\tDriverEventCallback(), CreateFile() failed. hFile=0xffffffff, Err_Code=0x3."), 2u) << text;
    // KovraUnInit has closed the log before it destroys the listener: one destruction shows.
    EXPECT_EQ(count("DriverEventCallback::~DriverEventCallback DESTRUCTOR"), 1u) << text;
    EXPECT_EQ(count("DriverEventCallback::~DriverEventCallback(), CreateFile() failed. hFile=0xffffffff, Err_Code=0x3."),
              1u)
        << text;
    // Neither a thread's own messages nor a forced end may appear, which shows that no thread was
    // started in either construction.
    EXPECT_EQ(count("WaitJDProc"), 0u) << "a listener thread ran:\n" << text;
    EXPECT_EQ(count("TerminateThread"), 0u) << text;
    EXPECT_EQ(enableLog_(0, nullptr), KOVRA_OK);
    std::filesystem::remove(log);
}

TEST_F(KovraDll, RunsTheDriverChannelCommandsOverTheSimulatedCodec)
{
    ASSERT_NO_FATAL_FAILURE(UseDefaultMachine());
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

    // The selector travels through two levels: the value argument is the address of a pointer that
    // points to the selector. Both are locals of the lambda and live until the call returns. The
    // text is copied out whatever the result, so failed calls can be checked for an empty answer.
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
    // The 32-bit 1 goes in as raw bytes at the front of the text buffer, not as the character "1".
    std::memcpy(units, &start, sizeof start);
    EXPECT_EQ(property(&mic, L"StartDummyCaptureStream", &buffer, 0, 1), KOVRA_OK);
    EXPECT_EQ(sim::RunningClientCount(WIDE("{0.0.1.00000000}.{c0b2948d-c4fd-4169-988e-ddff2646a3c6}")), 1u);
    EXPECT_EQ(uninit_(), KOVRA_OK);
    // No stop command was sent, so this shows that uninit itself ends the capture stream. The
    // reference count then shows that its objects were released too.
    EXPECT_EQ(sim::RunningClientCount(WIDE("{0.0.1.00000000}.{c0b2948d-c4fd-4169-988e-ddff2646a3c6}")), 0u);
    EXPECT_EQ(sim::ExternalReferenceCount(), factoryReferences) << sim::DescribeExternalReferences();
}

// Atomic, because the callback may arrive on a playing thread while the test thread polls. The
// start value of g_lastKind is no kind used here, so it shows whether a callback came at all.
std::atomic<int> g_testSoundCallbacks{0};
std::atomic<uint32_t> g_lastKind{0xFFFFFFFF};
void KOVRA_CALL OnTestSound(uint32_t, uint32_t, uint32_t kind, uint32_t)
{
    // Stored before the counter goes up, so once the polling loop sees the count change the kind
    // is already there.
    g_lastKind = kind;
    if (kind == 8) ++g_testSoundCallbacks;
}

// The low bytes of a number, lowest first, as RIFF fields need them: Le(8000, 4) gives 40 1F 00 00
// in hexadecimal.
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
    ASSERT_NO_FATAL_FAILURE(UseDefaultMachine());
    auto createList = Resolve<decltype(&CreateDeviceList)>("CreateDeviceList");
    auto registerCallback = Resolve<decltype(&RegisterCallbackFunction)>("RegisterCallbackFunction");
    auto play = Resolve<decltype(&PlayTestSoundLoop)>("PlayTestSoundLoop");
    auto stop = Resolve<decltype(&StopTestSound)>("StopTestSound");
    auto close = Resolve<decltype(&CloseTestSound)>("CloseTestSound");
    ASSERT_EQ(init_(), KOVRA_OK);
    ASSERT_EQ(createList(), KOVRA_OK);
    // UseDefaultMachine registers the enumerator last, so its cookie is at the back; a
    // registration added after it there would break this. The cookie is also dropped from the
    // list, or TearDown would revoke it a second time.
    CoRevokeClassObject(cookies_.back());
    cookies_.pop_back();
    // Globals keep their values between tests in one process, so the counter is cleared before the
    // callback can fire.
    g_testSoundCallbacks = 0;
    registerCallback(&OnTestSound, nullptr);

    // 0.1 s of 16-bit mono at 8 kHz.
    const std::string samples(1600, '\x10');
    // The fields are format tag 1 (PCM), one channel, 8000 samples a second, 16000 bytes a second,
    // block align 2 and 16 bits: 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the chunk size given in the
    // next line.
    const std::string fmt = Le(1, 2) + Le(1, 2) + Le(8000, 4) + Le(16000, 4) + Le(2, 2) + Le(16, 2);
    const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(uint32_t(samples.size()), 4) + samples;
    auto path = std::filesystem::temp_directory_path() / "kovra-dll-test-tone.wav";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the library opens it. The size field is the body's length, 8 + 4 + 16 + 4 + 4 + 1600
    // = 1636.
    std::ofstream(path, std::ios::binary) << "RIFF" << Le(uint32_t(body.size()), 4) << body;

    tDeviceIdentifier speakers{0, 0, 0, 1};
    ASSERT_EQ(play(path.wstring().c_str(), 0x3, &speakers, 2), KOVRA_OK);
    // Polls for at least ten seconds in the worst case and stops at the first callback of kind 8,
    // so a normal run does not wait longer than the sound takes.
    for (int i = 0; i < 10000 && g_testSoundCallbacks.load() == 0; ++i) Sleep(1);
    // The sound is asked for with a count of 2, yet kind 8 is reported once.
    EXPECT_EQ(g_testSoundCallbacks.load(), 1);
    EXPECT_EQ(g_lastKind.load(), 8u);
    EXPECT_EQ(stop(), KOVRA_OK);
    EXPECT_EQ(close(), KOVRA_OK);
    // Closing again with nothing open must succeed as well.
    EXPECT_EQ(close(), KOVRA_OK);

    // A file without its format chunk: the message box does not block a headless run.
    const std::string noFormat = "WAVEdata" + Le(uint32_t(samples.size()), 4) + samples;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "RIFF" << Le(uint32_t(noFormat.size()), 4) << noFormat;
    EXPECT_EQ(play(path.wstring().c_str(), 0x3, &speakers, 1), KOVRA_NOT_FOUND);
    // Unregistered before the test ends, so that the library is not left with the address of this
    // function.
    registerCallback(nullptr, nullptr);
    std::filesystem::remove(path);
}

// Writes one string value, creating the key.
bool SetMachineString(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator, as REG_SZ data should; an empty text is
    // therefore stored as two bytes.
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
    // The test loads the driver itself to reach its counters. COM later loads the same file by its
    // full path and gets the same module, so both see the same counts.
    HMODULE driver = LoadLibraryW(L"kovra_test_asio.dll");
    ASSERT_NE(driver, nullptr);
    wchar_t file[MAX_PATH] = {};
    GetModuleFileNameW(driver, file, MAX_PATH);
    auto objects = reinterpret_cast<long (*)()>(reinterpret_cast<void*>(GetProcAddress(driver, "TestAsioObjects")));
    auto panels = reinterpret_cast<long (*)()>(reinterpret_cast<void*>(GetProcAddress(driver, "TestAsioPanelCalls")));
    const std::wstring classKey = std::wstring(L"Software\\Classes\\CLSID\\") + classText;
    const std::wstring asioKey = L"SOFTWARE\\ASIO\\kovra test ASIO";
    // The empty value name writes the key's default value, which is where COM looks for the
    // server's file.
    ASSERT_TRUE(SetMachineString(classKey + L"\\InprocServer32", L"", file));
    ASSERT_TRUE(SetMachineString(classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"));
    ASSERT_TRUE(SetMachineString(asioKey, L"CLSID", classText));
    ASSERT_TRUE(SetMachineString(asioKey, L"Description", L"kovra test ASIO driver"));

    RegisterStandIns();
    auto show = Resolve<decltype(&ShowAsioPanel)>("ShowAsioPanel");
    ASSERT_EQ(init_(), KOVRA_OK);
    EXPECT_EQ(show(&classId), uint32_t(-997));  // ASE_InvalidMode, the driver's own answer
    EXPECT_EQ(show(&classId), uint32_t(-997));
    // Two calls reached the panel and no object remains, so a driver is released after each panel
    // call even though the panel answered with an error.
    EXPECT_EQ(panels(), 2);
    EXPECT_EQ(objects(), 0) << "a driver object was not released";
    // Differs from the registered id in the last byte alone. With a driver installed, an unknown
    // id answers 0xFFFFFFFF, unlike the answer for an empty driver list in the next test.
    const GUID other{0x4b6f7672, 0x4153, 0x494f, {0x80, 0, 0, 0, 0, 0, 0, 0xa6}};
    EXPECT_EQ(show(&other), 0xFFFFFFFFu);

    // The next test relies on a system without ASIO drivers, so the list entry and the class are
    // both removed here.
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
    // This is -1000 as a 32-bit value, ASE_NotPresent. It depends on no driver being registered on
    // the machine that runs the test.
    EXPECT_EQ(show(&none), 0xFFFFFC18u);
    // A null id is refused with -1 even while the driver list is empty, so it is told apart from a
    // missing driver.
    EXPECT_EQ(show(nullptr), 0xFFFFFFFFu);
}

}  // namespace
