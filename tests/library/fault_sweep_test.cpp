// Every export path on the default machine, run once to count the checkpoints it passes,
// then once more for each of them with that checkpoint failing (its own default failure,
// one the call can really return). After each run: a result code the export defines, no
// success after a failed write, every simulated object, handle, key and client let go after
// KovraUnInit, and a library that still initialises, lists and answers.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>
#include <chrono>
#include <map>
#include <cstdlib>

#include "dispatch_fixture.h"
#include "frame/library_state.h"
#include "sim/driver/jack_events.h"
#include "sim/machine/default_machine.h"
#include "sim/windows/kernel.h"
#include "sim/windows/listen_server.h"
#include "sim/windows/media.h"
#include "test_sound_fixture.h"

namespace kovra::test {
namespace {

// What the exports answer, by family.
const std::set<uint32_t> kInitCodes = {KOVRA_OK, KOVRA_INIT_FAILED};
const std::set<uint32_t> kListCodes = {KOVRA_OK, KOVRA_ENUM_NOT_STARTED, KOVRA_ENUM_FAILED};
const std::set<uint32_t> kPropertyCodes = {KOVRA_OK,           0x1u,          0x2u,
                                           KOVRA_NOT_FOUND,    KOVRA_NULL_ARGUMENT, KOVRA_WRITE_FAILED,
                                           KOVRA_READ_FAILED,  KOVRA_RENDER_LIST_EMPTY, KOVRA_CAPTURE_LIST_EMPTY,
                                           KOVRA_UNSUPPORTED};
const std::set<uint32_t> kPlayCodes = {KOVRA_OK, KOVRA_NOT_FOUND};
const std::set<uint32_t> kAlwaysOk = {KOVRA_OK};
// ShowAsioPanel passes on what the driver's controlPanel answers: an ASIO error code
// (ASE_OK, ASE_SUCCESS, ASE_NotPresent -1000 up to ASE_NoMemory -994).
const std::set<uint32_t> kAsioCodes = {KOVRA_OK,    KOVRA_UNSUPPORTED, 0x3F4847A0u, 0xFFFFFC18u, 0xFFFFFC19u,
                                       0xFFFFFC1Au, 0xFFFFFC1Bu,       0xFFFFFC1Cu, 0xFFFFFC1Du, 0xFFFFFC1Eu};
// The listen exports also pass on the listen server's failure HRESULTs.
const std::set<uint32_t> kListenCodes = {KOVRA_OK, KOVRA_UNSUPPORTED, KOVRA_NO_DEVICE, KOVRA_RENDER_LIST_EMPTY,
                                         0x8007000Eu};

// {4B6F7672-4153-494F-8000-000000000001}, the default machine's ASIO driver.
constexpr CLSID kAsioDriver{0x4B6F7672, 0x4153, 0x494F, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// What a path needs done before it runs.
enum class Before { Nothing, Initialised, Listed, Playing, Listening, Busy };

tDeviceIdentifier Listed(uint32_t flow, uint32_t id)
{
    tDeviceIdentifier device{id, 0, flow, 0};
    GetDeviceById(flow, id, &device);
    return device;
}

uint32_t Control(uint32_t flow, uint32_t id, const char* name, uint8_t flag, uint32_t value = 0,
                 std::initializer_list<uint32_t> selector = {})
{
    HostBuffer buffer;
    if (flag) buffer.Put(value);
    // The selector's words, passed by address as the host passes them.
    std::array<uint32_t, 4> words{};
    std::copy(selector.begin(), selector.end(), words.begin());
    const Indirect<std::array<uint32_t, 4>> indirect(words);
    const tDeviceIdentifier device = Listed(flow, id);
    const platform::WString wide = W(name);
    const uint32_t rc = PropertyControl(&device, wide.c_str(), &buffer.pointer,
                                        selector.size() ? indirect.Argument() : 0, flag);
    EXPECT_TRUE(buffer.GuardIntact()) << name;
    return rc;
}

struct SweepPath {
    const char* name;
    Before before;
    std::function<uint32_t()> run;
    const std::set<uint32_t>* codes;
    // Checkpoints whose last pass is the write itself: a run failing it must not answer 0.
    std::vector<std::string> writes = {};
    bool hresultsAllowed = false;  // the export passes a platform HRESULT through
};

constexpr uint32_t kMaster = 0xFFFFFFFFu;
constexpr uint8_t kGetFlag = 0, kSetFlag = 1;

std::vector<SweepPath> Paths(const platform::WString& wave)
{
    const std::string ks = "IKsControl::KsProperty";
    return {
        {"KovraInit", Before::Nothing, [] { return KovraInit(); }, &kInitCodes},
        {"CreateDeviceList", Before::Initialised, [] { return CreateDeviceList(); }, &kListCodes},
        {"VolumeControl get", Before::Listed, [] { return Control(0, 0, "VolumeControl", kGetFlag, 0, {kMaster}); },
         &kPropertyCodes},
        {"VolumeControl set", Before::Listed,
         [] { return Control(0, 0, "VolumeControl", kSetFlag, 0xC1200000u /* -10 dB */, {kMaster}); }, &kPropertyCodes,
         {"IAudioEndpointVolume::SetMasterVolumeLevel"}},
        {"MuteControl set", Before::Listed, [] { return Control(0, 0, "MuteControl", kSetFlag, 1); }, &kPropertyCodes,
         {"IAudioEndpointVolume::SetMute"}},
        {"AAVolumeControl get", Before::Listed, [] { return Control(1, 0, "AAVolumeControl", kGetFlag, 0, {kMaster}); },
         &kPropertyCodes},
        {"AAMuteControl set", Before::Listed, [] { return Control(1, 0, "AAMuteControl", kSetFlag, 1, {kMaster}); },
         &kPropertyCodes, {"IAudioMute::SetMute"}},
        {"DevFormatControl get", Before::Listed, [] { return Control(0, 0, "DevFormatControl", kGetFlag); },
         &kPropertyCodes},
        {"DevSampleRateControl set", Before::Listed, [] { return Control(0, 0, "DevSampleRateControl", kSetFlag, 44100); },
         &kPropertyCodes, {"IPolicyConfigVista::SetDeviceFormat"}},
        {"DefaultDeviceControl get", Before::Listed, [] { return Control(0, 1, "DefaultDeviceControl", kGetFlag, 0, {0}); },
         &kPropertyCodes},
        {"DefaultDeviceControl set", Before::Listed, [] { return Control(0, 1, "DefaultDeviceControl", kSetFlag, 1, {0}); },
         &kPropertyCodes, {"IPolicyConfigVista::SetDefaultEndpoint"}},
        {"EndpointEnableControl set", Before::Listed,
         [] { return Control(0, 1, "EndpointEnableControl", kSetFlag, 0, {0}); }, &kPropertyCodes,
         {"IPolicyConfigVista::SetEndpointVisibility"}},
        {"GetDeviceFriendlyName", Before::Listed, [] { return Control(0, 0, "GetDeviceFriendlyName", kGetFlag); },
         &kPropertyCodes},
        {"GetDriverVer", Before::Listed, [] { return Control(0, 0, "GetDriverVer", kGetFlag); }, &kPropertyCodes},
        {"GFSControl get", Before::Listed, [] { return Control(0, 0, "GFSControl", kGetFlag); }, &kPropertyCodes},
        {"EXControl set", Before::Listed, [] { return Control(0, 0, "EXControl", kSetFlag, 1); }, &kPropertyCodes,
         {"RegSetValueExW"}},
        {"AGCControl set", Before::Listed, [] { return Control(1, 0, "AGCControl", kSetFlag, 0); }, &kPropertyCodes,
         {"IAudioAutoGainControl::SetEnabled"}},
        {"DeviceSpecificControl get", Before::Listed,
         [] { return Control(0, 0, "DeviceSpecificControl", kGetFlag, 0, {0}); }, &kPropertyCodes},
        {"OutputTerminalTypeControl set", Before::Listed,
         [] { return Control(0, 0, "OutputTerminalTypeControl", kSetFlag, 2, {0}); }, &kPropertyCodes, {ks}},
        {"RetaskingControl get", Before::Listed, [] { return Control(0, 0, "RetaskingControl", kGetFlag, 0, {2}); },
         &kPropertyCodes},
        {"RetaskingControl set", Before::Listed,
         [] { return Control(0, 0, "RetaskingControl", kSetFlag, 1, {1}); }, &kPropertyCodes, {ks}},
        {"StereoMixControl set", Before::Listed, [] { return Control(1, 3, "StereoMixControl", kSetFlag, 1); },
         &kPropertyCodes, {ks}},
        {"MicPositionControl get", Before::Listed, [] { return Control(1, 0, "MicPositionControl", kGetFlag); },
         &kPropertyCodes},
        {"SpeakerShifterControl set", Before::Listed, [] { return Control(0, 0, "SpeakerShifterControl", kSetFlag, 1); },
         &kPropertyCodes, {ks}},
        {"DTSAPO4_Enable set", Before::Listed, [] { return Control(0, 0, "DTSAPO4_Enable", kSetFlag, 1); },
         &kPropertyCodes, {"IDtsApo4EnableControl::SetValue"}},
        {"GetSpectrumData", Before::Listed, [] { return Control(0, 0, "GetSpectrumData", kGetFlag); }, &kPropertyCodes},
        {"EQ_Slider1 get", Before::Listed, [] { return Control(0, 0, "EQ_Slider1", kGetFlag); }, &kPropertyCodes},
        {"EQ_Slider1 set", Before::Listed, [] { return Control(0, 0, "EQ_Slider1", kSetFlag, 7); }, &kPropertyCodes,
         {"IPropertyStore::SetValue"}},
        {"DTSUPCII_Bass_Level get", Before::Listed, [] { return Control(0, 0, "DTSUPCII_Bass_Level", kGetFlag); },
         &kPropertyCodes},
        {"DTSUPCII_Bass_Enable set", Before::Listed, [] { return Control(0, 0, "DTSUPCII_Bass_Enable", kSetFlag, 1); },
         &kPropertyCodes, {"IPolicyConfigVista::SetPropertyValue"}},
        // Answers 0 whether or not the listener could register with the driver.
        {"EnableDriverEventCallback set", Before::Listed,
         [] { return Control(0, 0, "EnableDriverEventCallback", kSetFlag, 1); }, &kPropertyCodes},
        {"PlayTestSound", Before::Listed,
         [wave] {
             const tDeviceIdentifier device = Listed(0, 0);
             return PlayTestSound(wave.c_str(), 0x3, &device);
         },
         &kPlayCodes},
        {"StopTestSound+CloseTestSound", Before::Playing, [] { return StopTestSound() | CloseTestSound(); }, &kAlwaysOk},
        {"RunListen2Device", Before::Listed,
         [] {
             const tDeviceIdentifier device = Listed(1, 0);
             return RunListen2Device(&device);
         },
         &kListenCodes, {}, true},
        {"StopListen2Device", Before::Listening,
         [] {
             const tDeviceIdentifier device = Listed(1, 0);
             return StopListen2Device(&device);
         },
         &kListenCodes, {}, true},
        {"ShowAsioPanel", Before::Initialised, [] { return ShowAsioPanel(&kAsioDriver); }, &kAsioCodes},
        {"KovraUnInit", Before::Busy, [] { return KovraUnInit(); }, &kAlwaysOk},
    };
}

// The passes to fail: every one (about 2,000 in all, some 15 s), or, with KOVRA_QUICK_SWEEP
// set, on a path longer than kQuickSweepLimit only the first and the last pass of each
// checkpoint it passes (every failure kind at least at its first and its last use).
constexpr size_t kQuickSweepLimit = 200;

bool FullSweep() { return std::getenv("KOVRA_QUICK_SWEEP") == nullptr; }

std::vector<uint32_t> Positions(const std::vector<std::string>& recorded)
{
    std::vector<uint32_t> positions;
    if (recorded.size() <= kQuickSweepLimit || FullSweep()) {
        for (uint32_t n = 1; n <= recorded.size(); ++n) positions.push_back(n);
        return positions;
    }
    std::map<std::string, std::pair<uint32_t, uint32_t>> firstAndLast;
    for (uint32_t n = 1; n <= recorded.size(); ++n) {
        auto [it, fresh] = firstAndLast.emplace(recorded[n - 1], std::make_pair(n, n));
        if (!fresh) it->second.second = n;
    }
    for (const auto& [name, passes] : firstAndLast) {
        positions.push_back(passes.first);
        if (passes.second != passes.first) positions.push_back(passes.second);
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

class FaultSweep : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        Rebuild();
        wave_ = TempFile("tone.wav");
        std::ofstream(wave_, std::ios::binary)
            << Riff({{"fmt ", PcmFormat(1, 48000, 16)}, {"data", Samples(64, 2)}});
        played_ = TempFile("played.wav");
        sim::SetWaveOutPath(played_.string());
        sim::SetPlaybackTimeScale(0);
    }
    void TearDown() override
    {
        sim::SetWaveOutPath("");
        sim::SetPlaybackTimeScale(1);
        LibraryTest::TearDown();
    }

    static void Rebuild()
    {
        std::string error;
        ASSERT_TRUE(sim::BuildDefaultMachine(sim::Machine::Current(), &error)) << error;
        sim::Machine::Current().Flush();
    }

    void Prepare(Before before)
    {
        if (before == Before::Nothing) return;
        ASSERT_EQ(KovraInit(), KOVRA_OK);
        if (before == Before::Initialised) return;
        ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
        const tDeviceIdentifier speakers = Listed(0, 0), microphone = Listed(1, 0);
        const platform::WString wave = Wide(wave_);
        if (before == Before::Playing || before == Before::Busy) {
            ASSERT_EQ(PlayTestSoundLoop(wave.c_str(), 0x3, &speakers, 3), KOVRA_OK);
        }
        if (before == Before::Listening || before == Before::Busy) {
            ASSERT_EQ(RunListen2Device(&microphone), KOVRA_OK);
        }
        if (before == Before::Busy) {
            ASSERT_EQ(Control(0, 0, "EnableDriverEventCallback", kSetFlag, 1), KOVRA_OK);
        }
        sim::Machine::Current().Flush();
    }

    // Tears the library down and reports what it kept; a sink or a notification object
    // whose unregistration was the injected failure stays with the service (as on
    // Windows), and is let go by the retry a later teardown makes. A jack event whose
    // unregistration failed (the teardown's CreateFileW or DeviceIoControl on the driver)
    // stays registered with the driver, as a real driver keeps it; the machine is built
    // again so that the next run starts without it.
    std::string Finish(const std::string& injected, bool watchIdle = false)
    {
        KovraUnInit();
        sim::Machine::Current().Flush();
        std::string kept;
        if (sim::JackEventRegistrationCount() != 0) {
            if (injected != "CreateFileW" && injected != "DeviceIoControl")
                kept += "a jack event registration was left behind; ";
            Rebuild();
        }
        const bool keptByService = sim::Machine::Current().RegisteredClientCount() != 0 ||
                                   sim::Machine::Current().ControlChangeRegistrationCount() != 0 ||
                                   sim::Machine::Current().EndpointVolumeRegistrationCount() != 0 ||
                                   sim::Machine::Current().SessionRegistrationCount() != 0;
        if (keptByService) {
            // Only a failed unregistration (or a failure on its way: the enumerator it goes
            // through) may leave one, and the retry below must take it back.
            if (injected.empty()) kept += "a registration was left behind; ";
            platform::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            KovraUnInit();
            platform::CoUninitialize();
            Rebuild();
        }
        // Nothing the library started may still run: a thread left behind passes
        // checkpoints while the host does nothing.
        if (watchIdle) {
            sim::FaultPlan::StartRecording();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::vector<std::string> idle = sim::FaultPlan::Recorded();
            sim::FaultPlan::Reset();
            if (!idle.empty())
                kept += "still running: " + idle.front() + " passed " + std::to_string(idle.size()) + " time(s); ";
        }
        if (sim::ExternalReferenceCount() != 0) kept += sim::DescribeExternalReferences() + "; ";
        const size_t handles = ExpectedCount(Kept::Handles);
        if (sim::OpenHandleCount() != handles)
            kept += std::to_string(sim::OpenHandleCount() - handles) + " handle(s); ";
        if (sim::OpenKeyCount() != ExpectedCount(Kept::RegistryKeys)) kept += "a registry key; ";
        if (sim::ComInitCount() != 0) kept += "COM initialised; ";
        if (sim::OpenWaveOutCount() != 0) kept += "a waveOut device; ";
        if (!sim::ListenSessions().empty()) kept += "a listen session; ";
        return kept;
    }

    // A fresh start answers as a host expects.
    static std::string StillWorks()
    {
        std::string broken;
        if (KovraInit() != KOVRA_OK) broken += "KovraInit; ";
        if (CreateDeviceList() != KOVRA_OK) broken += "CreateDeviceList; ";
        HostBuffer buffer;
        const tDeviceIdentifier speakers = Listed(0, 0);
        if (PropertyControl(&speakers, W("GetDeviceFriendlyName").c_str(), &buffer.pointer, 0, 0) != KOVRA_OK ||
            buffer.Text().find("Speakers") != 0)
            broken += "GetDeviceFriendlyName (\"" + buffer.Text() + "\"); ";
        KovraUnInit();
        sim::Machine::Current().Flush();
        return broken;
    }

    std::filesystem::path wave_, played_;
};

TEST_F(FaultSweep, EveryExportPathSurvivesEachPlatformFailureInTurn)
{
    const std::vector<SweepPath> paths = Paths(Wide(wave_));
    uint64_t injections = 0, failures = 0;
    for (const SweepPath& path : paths) {
        SCOPED_TRACE(path.name);
        // The count: one clean run.
        sim::FaultPlan::Reset();
        Prepare(path.before);
        sim::FaultPlan::StartRecording();
        const uint32_t clean = path.run();
        const std::vector<std::string> recorded = sim::FaultPlan::Recorded();
        const size_t checkpoints = recorded.size();
        sim::FaultPlan::Reset();
        EXPECT_TRUE(path.codes->count(clean)) << std::hex << clean;
        EXPECT_EQ(Finish(""), "");
        ASSERT_GT(checkpoints, 0u) << "the path passes no checkpoint";
        std::set<uint32_t> writePasses;
        for (const std::string& write : path.writes) {
            const auto last = std::find(recorded.rbegin(), recorded.rend(), write);
            EXPECT_NE(last, recorded.rend()) << write << " never called";
            if (last != recorded.rend()) writePasses.insert(static_cast<uint32_t>(recorded.rend() - last));
        }

        for (uint32_t n : Positions(recorded)) {
            Prepare(path.before);
            sim::FaultPlan::FailNthCheckpoint(n);
            const uint32_t rc = path.run();
            const std::string injected = sim::FaultPlan::LastInjected();
            sim::FaultPlan::Reset();
            if (injected.empty()) {  // passed fewer checkpoints this time (work on other threads)
                Finish("");
                continue;
            }
            // A handle whose own close failed stays open, as it does on Windows.
            if (injected == "SetupDiDestroyDeviceInfoList" || injected == "CloseHandle")
                AllowLeftBehind(Kept::Handles, 1, "a handle whose own close failed stays open");
            ++injections;
            std::string wrong;
            const bool hresult = path.hresultsAllowed && (rc & 0x80000000u) && rc != KOVRA_UNSUPPORTED;
            if (!path.codes->count(rc) && !hresult) wrong += "result not of the export; ";
            if (rc == KOVRA_OK && writePasses.count(n))
                wrong += "success after the write failed; ";
            wrong += Finish(injected, true);
            wrong += StillWorks();
            wrong += Finish("");
            if (!wrong.empty()) {
                ++failures;
                ADD_FAILURE() << path.name << ", checkpoint " << n << " (" << injected << ") failing: result 0x"
                              << std::hex << rc << std::dec << ": " << wrong;
            }
        }
    }
    std::printf("fault sweep (%s): %zu paths, %llu injection points, %llu failures found\n",
                FullSweep() ? "every pass" : "quick", paths.size(),
                static_cast<unsigned long long>(injections), static_cast<unsigned long long>(failures));
    RecordProperty("paths", static_cast<int>(paths.size()));
    RecordProperty("injection_points", static_cast<int>(injections));
    RecordProperty("failures_found", static_cast<int>(failures));
}

}  // namespace
}  // namespace kovra::test
