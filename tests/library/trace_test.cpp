// The call trace: switched on from outside the host (the environment, or the simulated
// per-user registry), a start record with what identifies the build, the system and the
// process, then one parseable JSON line per export call and per callback, with the inputs
// and outputs decoded by the command reference and the platform call that failed.
#include <cstdlib>
#include <atomic>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "library_fixture.h"
#include "platform/process.h"
#include "trace/trace.h"

namespace kovra::test {
namespace {

using nlohmann::json;

// The tests here share one pattern: point the switch at a fresh file, run KovraInit and a few
// exports, then read the file back. Records turns the lines into JSON documents and Calls picks
// out one export's records in call order, so the checks work on parsed fields and not on text. The
// switch must be set before KovraInit, which is where the library reads it. The environment, the
// registry value and the rollover limit all outlive a single test, so TearDown resets them for the
// next one.
const WCHAR kTraceKey[] = WIDE("Software\\kovra\\Trace");

// A null value removes the variable: _wputenv_s does that when it is given an empty string, and
// the other branch calls unsetenv.
void SetEnvironment(const char* name, const std::filesystem::path* value)
{
#ifdef _WIN32
    // The library reads the C run time's wide environment.
    _wputenv_s(std::filesystem::path(name).wstring().c_str(), value ? value->wstring().c_str() : L"");
#else
    // The 1 makes setenv replace an existing value; with 0 the path from an earlier call would
    // stay in force.
    if (value)
        setenv(name, value->string().c_str(), 1);
    else
        unsetenv(name);
#endif
}

// Derived tests may leave the trace on and faults or files behind them; the clean-up sits in
// TearDown so that it also runs after a failed ASSERT has left the test body early.
class TraceTest : public LibraryTest {
protected:
    void TearDown() override
    {
        // The switch off again, the host's callback unwrapped, before the fixture's checks.
        SetEnvironment("KOVRA_TRACE", nullptr);
        {
            // The inner scope closes the key before the switch is read again. Opening it fails
            // when no test has created it, and then there is nothing to delete. Only the value is
            // removed; the key itself stays.
            platform::ScopedRegKey key;
            if (platform::RegOpenKeyExW(HKEY_CURRENT_USER, kTraceKey, 0, KEY_SET_VALUE, key.Receive()) == ERROR_SUCCESS)
                platform::RegDeleteValueW(key.Get(), WIDE("File"));
        }
        trace::SetRolloverBytes(0);
        // This must follow the clearing of both sources: read any earlier, the switch would still
        // be found on and the trace would carry over into the next test.
        trace::ReadSwitch();
        // A rolled-over trace leaves a second file with ".1" added to its name. Most tests never
        // make one, and std::filesystem::remove simply returns false for a path that does not
        // exist.
        for (const auto& path : files_) std::filesystem::remove(path.string() + ".1");
        LibraryTest::TearDown();
    }

    // The trace switched on by the environment to a fresh file.
    std::filesystem::path TraceByEnvironment()
    {
        auto path = TempFile("trace.jsonl");
        // This only sets the variable. Nothing is traced until the switch is next read, so callers
        // do this before KovraInit.
        SetEnvironment("KOVRA_TRACE", &path);
        return path;
    }

    // Every line of the file as a JSON document; a line that does not parse fails the test.
    static std::vector<json> Records(const std::filesystem::path& path)
    {
        std::vector<json> records;
        std::istringstream lines(ReadAll(path));
        std::string line;
        while (std::getline(lines, line)) {
            // The final false turns parse exceptions off: a broken line comes back as a discarded
            // value, which the next line reports with its text.
            json record = json::parse(line, nullptr, false);
            // EXPECT is used because ASSERT returns without a value and cannot compile in a
            // function that returns one.
            EXPECT_FALSE(record.is_discarded()) << "not JSON: " << line;
            records.push_back(record);
        }
        return records;
    }

    // The call records of `exportName`, in order.
    static std::vector<json> Calls(const std::vector<json>& records, const std::string& exportName)
    {
        std::vector<json> calls;
        // value() with a default covers records that lack one of the keys; operator[] on a const
        // json must not be given a missing key.
        for (const json& r : records)
            if (r.value("record", "") == "call" && r.value("export", "") == exportName) calls.push_back(r);
        return calls;
    }

    // Call this only once Start has built the device list; after a bare KovraInit, GetDeviceById
    // answers KOVRA_LIST_EMPTY.
    tDeviceIdentifier FirstRender()
    {
        tDeviceIdentifier device{};
        EXPECT_EQ(GetDeviceById(KOVRA_RENDER, 0, &device), KOVRA_OK);
        return device;
    }
};

TEST_F(TraceTest, FirstRecordNamesTheBuildTheSystemAndTheProcess)
{
    const auto path = TraceByEnvironment();
    ASSERT_EQ(KovraInit(), KOVRA_OK);

    const std::vector<json> records = Records(path);
    // Two records are the minimum: the start record and the call record of the KovraInit that
    // opened the trace. An ASSERT guards the indexing below.
    ASSERT_GE(records.size(), 2u);
    const json& start = records[0];
    EXPECT_EQ(start["record"], "start");
    EXPECT_EQ(start["library"], "kovra");
    EXPECT_TRUE(std::regex_match(start["version"].get<std::string>(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.0")))
        << start.dump();
    EXPECT_TRUE(std::regex_match(start["commit"].get<std::string>(), std::regex("[0-9a-f]{4,40}|unknown")))
        << start.dump();
    EXPECT_FALSE(start["os"]["system"].get<std::string>().empty()) << start.dump();
    EXPECT_GT(start["os"]["major"].get<uint32_t>(), 0u) << start.dump();
    EXPECT_TRUE(start["os"].contains("build"));
    EXPECT_EQ(start["process"]["id"].get<uint32_t>(), platform::CurrentProcessId());
    // The image may be a full path, so regex_search with a closing $ checks just its end, with or
    // without ".exe".
    EXPECT_TRUE(std::regex_search(start["process"]["image"].get<std::string>(), std::regex("kovra_tests(\\.exe)?$")))
        << start.dump();
    EXPECT_TRUE(std::regex_match(start["time"].get<std::string>(),
                                 std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{6}Z")))
        << start.dump();
    EXPECT_EQ(start["limitBytes"], trace::kRolloverBytes);

    const json& init = records[1];
    EXPECT_EQ(init["record"], "call");
    EXPECT_EQ(init["export"], "KovraInit");
    EXPECT_EQ(init["thread"].get<uint32_t>(), platform::GetCurrentThreadId());
    EXPECT_EQ(init["code"], 0);
    EXPECT_EQ(init["codeName"], "KOVRA_OK");
    EXPECT_FALSE(init.contains("failedCall")) << "a success names no failed call";
    EXPECT_TRUE(init["durationNs"].is_number_unsigned());
}

// A get and a set of a command, a raw record, an effect parameter, and a get that fails
// inside the endpoint volume: each record carries what the reference says the call reads
// and writes.
TEST_F(TraceTest, PropertyControlCallsAreDecodedByTheReference)
{
    UseDefaultMachine();
    const auto path = TraceByEnvironment();
    ASSERT_NO_FATAL_FAILURE(Start());
    const tDeviceIdentifier device = FirstRender();

    HostBuffer buffer;
    KovraChar* pointer = buffer.units;
    uint32_t channel = KOVRA_MASTER_CHANNEL;
    KovraU32Pointer selector = &channel;
    ASSERT_EQ(PropertyControl(&device, KOVRA_TEXT("VolumeControl"), &pointer, KOVRA_ARGUMENT(selector), KOVRA_FLAG_GET),
              KOVRA_OK);
    // The text is copied now because the same buffer is overwritten by the set that follows.
    const std::string level = buffer.Text();
    const float newLevel = -6.5f;
    // The get left text in the buffer, but the set reads the four raw bytes of a float. -6.5 is
    // exact in binary, so the recorded number can later be compared for equality.
    std::memcpy(buffer.units, &newLevel, sizeof newLevel);
    ASSERT_EQ(PropertyControl(&device, KOVRA_TEXT("VolumeControl"), &pointer, KOVRA_ARGUMENT(selector), KOVRA_FLAG_SET),
              KOVRA_OK);
    ASSERT_EQ(PropertyControl(&device, KOVRA_TEXT("DevFormatControl"), &pointer, KOVRA_NO_ARGUMENT, KOVRA_FLAG_GET),
              KOVRA_OK);
    KovraDeviceFormat format;
    // The raw record is saved before Put(7) reuses the buffer; it is the reference for the hex
    // check below.
    std::memcpy(&format, buffer.units, sizeof format);
    buffer.Put(7);
    ASSERT_EQ(PropertyControl(&device, KOVRA_TEXT("EQ_Slider1"), &pointer, KOVRA_NO_ARGUMENT, KOVRA_FLAG_SET), KOVRA_OK);
    // The fault is armed only now so that the four calls before it succeed and just the last get
    // fails.
    sim::FaultPlan::FailCall("IAudioEndpointVolume::GetMasterVolumeLevel", 1, int32_t(0x88890004));
    const uint32_t failed =
        PropertyControl(&device, KOVRA_TEXT("VolumeControl"), &pointer, KOVRA_ARGUMENT(selector), KOVRA_FLAG_GET);
    ASSERT_NE(failed, KOVRA_OK);

    const std::vector<json> calls = Calls(Records(path), "PropertyControl");
    ASSERT_EQ(calls.size(), 5u);
    const json& get = calls[0];
    EXPECT_EQ(get["inputs"]["device"], (json{{"id", device.Id}, {"type", device.Type}, {"dataFlow", device.DataFlow},
                                             {"state", device.State}}));
    EXPECT_EQ(get["inputs"]["name"], "VolumeControl");
    EXPECT_EQ(get["inputs"]["flag"], "get");
    // The record holds the number behind the selector pointer, not an address, which would differ
    // from run to run.
    EXPECT_EQ(get["inputs"]["argument"], (json{{"form", "u32"}, {"value", KOVRA_MASTER_CHANNEL}}));
    EXPECT_FALSE(get["inputs"].contains("value")) << "a get reads no value";
    EXPECT_EQ(get["code"], 0);
    EXPECT_EQ(get["output"]["text"], level);

    const json& set = calls[1];
    EXPECT_EQ(set["inputs"]["flag"], "set");
    EXPECT_EQ(set["inputs"]["value"]["float"], -6.5);
    EXPECT_EQ(set["output"], json::object()) << "a set writes nothing back";

    const json& raw = calls[2];
    // This command takes no structured argument, so the missing argument is written as a bare 0.
    // VolumeControl, which expects a pointer, gets an object with a null instead.
    EXPECT_EQ(raw["inputs"]["argument"], 0);
    // 25 characters hold 12 bytes at two hex digits each plus the terminator, so a larger
    // KovraDeviceFormat would need a larger array.
    char hex[25];
    const auto* bytes = reinterpret_cast<const uint8_t*>(&format);
    // Each snprintf writes two digits and a terminator, and the next one overwrites that
    // terminator. Byte 1 with value 0x0a puts "0a" at positions 2 and 3 and a zero at 4; the last
    // terminator ends the string.
    for (size_t i = 0; i < sizeof format; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    EXPECT_EQ(raw["output"]["bytes"], hex) << "the record as the reference's raw layout, in hex";

    // The value is decoded by the command's name: four bytes are a "u32" here and a "float" for
    // VolumeControl above.
    EXPECT_EQ(calls[3]["inputs"]["value"], (json{{"u32", 7}}));

    const json& refused = calls[4];
    EXPECT_EQ(refused["code"], failed);
    EXPECT_EQ(refused["failedCall"], (json{{"call", "IAudioEndpointVolume::GetMasterVolumeLevel"}, {"hr", "0x88890004"}}));
}

// Each argument form as its structure's fields; a missing pointer as null.
TEST_F(TraceTest, ArgumentsAreWrittenInTheirForm)
{
    UseDefaultMachine();
    const auto path = TraceByEnvironment();
    ASSERT_NO_FATAL_FAILURE(Start());
    const tDeviceIdentifier device = FirstRender();
    HostBuffer buffer;
    KovraChar* pointer = buffer.units;

    KovraAAPathSelector path_{KOVRA_TYPE_MICROPHONE, KOVRA_TYPE_SPEAKER, 1};
    KovraAAPathSelectorPointer aaPath = &path_;
    KovraFormatQuery query_{2, 24, 96000};
    KovraFormatQueryPointer query = &query_;
    KovraFeatureSelector feature_{2, 5, 1};
    KovraFeatureSelectorPointer feature = &feature_;
    KovraSpeakerShiftPair pair_ = KOVRA_SPEAKER_SHIFT_PAIR(3, 9);
    KovraSpeakerShiftPairPointer pair = &pair_;
    // A null pointer passed through KOVRA_ARGUMENT is not the same as KOVRA_NO_ARGUMENT: the first
    // is recorded as "value": null, the second as "pointer": null. Two rows of the table keep them
    // apart.
    KovraU32Pointer none = nullptr;
    const struct {
        const KovraChar* name;
        uint64_t argument;
        json expected;
    } cases[] = {
        {KOVRA_TEXT("AAVolumeControlEx"), KOVRA_ARGUMENT(aaPath),
         {{"form", "aaPath"}, {"inputType", 2}, {"outputType", 1}, {"channel", 1}}},
        {KOVRA_TEXT("IsSupportFormat"), KOVRA_ARGUMENT(query),
         {{"form", "formatQuery"}, {"channels", 2}, {"bitDepth", 24}, {"sampleRate", 96000}}},
        {KOVRA_TEXT("ThirdPartyFeatureControl"), KOVRA_ARGUMENT(feature),
         {{"form", "featureSelector"}, {"operation", 2}, {"index", 5}, {"kind", 1}}},
        {KOVRA_TEXT("GetSpeakerShiftVolumeLevel"), KOVRA_ARGUMENT(pair), {{"form", "speakerShiftPair"}, {"a", 3}, {"b", 9}}},
        {KOVRA_TEXT("VolumeControl"), KOVRA_ARGUMENT(none), {{"form", "u32"}, {"value", nullptr}}},
        {KOVRA_TEXT("VolumeControl"), KOVRA_NO_ARGUMENT, {{"form", "u32"}, {"pointer", nullptr}}},
        {KOVRA_TEXT("EQ_Slider1"), 12345, 12345},
        {KOVRA_TEXT("NoSuchName"), 77, 77},
    };
    // The results are ignored on purpose, since the last name is unknown to the library. What
    // matters is that each call leaves a record with its inputs, whatever it answers.
    for (const auto& c : cases) PropertyControl(&device, c.name, &pointer, c.argument, KOVRA_FLAG_GET);

    const std::vector<json> calls = Calls(Records(path), "PropertyControl");
    ASSERT_EQ(calls.size(), std::size(cases));
    // Records keep the order of the calls, so record i belongs to row i of the table.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i]["inputs"]["argument"], cases[i].expected) << calls[i]["inputs"].dump();
    // This relies on "NoSuchName" being the last row; new rows go above it.
    EXPECT_EQ(calls.back()["output"], json::object()) << "an unknown name's buffer is not decoded";
}

// A KovraInit refused where the policy-configuration class is missing names the step the
// library's log names, with the HRESULT.
TEST_F(TraceTest, AFailedInitNamesThePlatformCallAndItsHresult)
{
    const auto path = TraceByEnvironment();
    // The 2 selects the second CoCreateInstance of the init. The fault is set under the plain
    // function name, while the record must tell which object was being created.
    sim::FaultPlan::FailCall("CoCreateInstance", 2, int32_t(0x80040154));  // the enumerator first
    ASSERT_EQ(KovraInit(), KOVRA_INIT_FAILED);
    const std::vector<json> init = Calls(Records(path), "KovraInit");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0]["codeName"], "KOVRA_INIT_FAILED");
    EXPECT_EQ(init[0]["failedCall"], (json{{"call", "CoCreateInstance(PolicyConfig)"}, {"hr", "0x80040154"}}));
}

// Codes are named as kovra.h names them for the export that answered.
TEST_F(TraceTest, ResultCodesCarryTheNamesOfTheirExport)
{
    const auto path = TraceByEnvironment();
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    tDeviceIdentifier device{};
    // KovraInit alone builds no device list, which is what produces this code.
    EXPECT_EQ(GetDeviceById(KOVRA_RENDER, 0, &device), KOVRA_LIST_EMPTY);
    const tDeviceIdentifier capture{0, KOVRA_TYPE_MICROPHONE, KOVRA_CAPTURE, KOVRA_STATE_ACTIVE};
    EXPECT_EQ(StopListen2Device(&capture), KOVRA_NO_DEVICE);
    const GUID noDriver{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    ShowAsioPanel(&noDriver);
    DirectShowNotifyProc();

    const std::vector<json> records = Records(path);
    const std::vector<json> byId = Calls(records, "GetDeviceById");
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId[0]["inputs"], (json{{"dataFlow", 0}, {"id", 0}}));
    EXPECT_EQ(byId[0]["codeName"], "KOVRA_LIST_EMPTY");
    // A failure without a failed platform call has the key with a null, whereas a success leaves
    // the key out altogether.
    EXPECT_EQ(byId[0]["failedCall"], nullptr) << "no platform call failed";
    const std::vector<json> stop = Calls(records, "StopListen2Device");
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0]["codeName"], "KOVRA_NO_DEVICE");
    const std::vector<json> asio = Calls(records, "ShowAsioPanel");
    ASSERT_EQ(asio.size(), 1u);
    // The first two of the GUID's eight trailing bytes form the fourth group: 1 and 2 become
    // "0102", and the other six follow the last hyphen.
    EXPECT_EQ(asio[0]["inputs"]["classId"], "{12345678-1234-1234-0102-030405060708}");
    EXPECT_TRUE(asio[0]["codeName"] == "KOVRA_ASIO_NOT_PRESENT" || asio[0]["codeName"] == "KOVRA_UNSUPPORTED")
        << asio[0].dump();
    const std::vector<json> notify = Calls(records, "DirectShowNotifyProc");
    ASSERT_EQ(notify.size(), 1u);
    // The key is absent here, not null.
    EXPECT_FALSE(notify[0].contains("code"));
}

TEST_F(TraceTest, ACallbackIsRecordedAndStillReachesTheHost)
{
    const auto path = TraceByEnvironment();
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    // Notifications still pending from the init are delivered before the recorder is cleared;
    // otherwise a late one could join the single event expected below.
    sim::Machine::Current().Flush();
    EventRecorder::Instance().Clear();
    sim::Machine::Current().SetEndpointState(kSpeakers, DEVICE_STATE_UNPLUGGED);
    sim::Machine::Current().Flush();
    ASSERT_EQ(EventRecorder::Instance().Events(),
              (std::vector<Event>{{KOVRA_ANY, KOVRA_ANY, KOVRA_KIND_SYSTEM, KOVRA_EVENT_DEVICE_UNPLUGGED}}));

    std::vector<json> callbacks;
    for (const json& r : Records(path))
        if (r["record"] == "callback") callbacks.push_back(r);
    ASSERT_FALSE(callbacks.empty());
    // The init may have caused callbacks of its own, so the one under test is taken from the end.
    const json& last = callbacks.back();
    EXPECT_EQ(last["dataFlow"], KOVRA_ANY);
    EXPECT_EQ(last["controlKind"], KOVRA_KIND_SYSTEM);
    EXPECT_EQ(last["event"], KOVRA_EVENT_DEVICE_UNPLUGGED);
    // The trace must name the thread on which the host's callback ran, which the next check shows
    // is not the test's own thread.
    EXPECT_EQ(last["thread"].get<uint32_t>(), EventRecorder::Instance().Threads().back());
    EXPECT_NE(last["thread"].get<uint32_t>(), platform::GetCurrentThreadId());
}

// Callbacks on the notification thread and calls on the host's thread at once: every line
// is one whole record.
TEST_F(TraceTest, RecordsFromSeveralThreadsAreWrittenWhole)
{
    const auto path = TraceByEnvironment();
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    std::atomic<bool> stop{false};
    // The loop goes on until the host's calls are done, so that both threads write at the same
    // time. Even rounds unplug the endpoint and odd rounds bring it back, which makes successive
    // rounds differ.
    std::thread machine([&] {
        // At least 100 changes, however soon the host's calls are done.
        for (int i = 0; i < 100 || !stop; ++i)
            sim::Machine::Current().SetEndpointState(kSpeakers, i % 2 ? DEVICE_STATE_ACTIVE : DEVICE_STATE_UNPLUGGED);
    });
    uint32_t count = 0;
    for (int i = 0; i < 300; ++i) GetDeviceCount(KOVRA_RENDER, &count);
    stop = true;
    // Joining before the flush means no new change can be queued, so the file is complete when it
    // is read.
    machine.join();
    sim::Machine::Current().Flush();

    size_t calls = 0, callbacks = 0;
    for (const json& r : Records(path)) {
        calls += r["record"] == "call";
        callbacks += r["record"] == "callback";
    }
    // 300 GetDeviceCount calls and the KovraInit make 301. The number of callbacks depends on
    // thread timing, so it is only required to be above zero.
    EXPECT_EQ(calls, 301u);
    EXPECT_GT(callbacks, 0u);
}

TEST_F(TraceTest, TheFileRollsOverAtItsLimitAndStartsAgainWithAStartRecord)
{
    const auto path = TraceByEnvironment();
    constexpr uint64_t kLimit = 2048;
    // The small limit is set before KovraInit so that it applies from the first record on. The 41
    // calls exceed 2048 bytes once a record averages about 50 bytes.
    trace::SetRolloverBytes(kLimit);
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    uint32_t count = 0;
    // The flow alternates between 0 and 1. The last round has i = 39, and 39 % 2 = 1 is the value
    // expected in the newest record.
    for (uint32_t i = 0; i < 40; ++i) GetDeviceCount(i % 2, &count);

    const std::filesystem::path older = path.string() + ".1";
    ASSERT_TRUE(std::filesystem::exists(older));
    EXPECT_LE(std::filesystem::file_size(path), kLimit);
    EXPECT_LE(std::filesystem::file_size(older), kLimit);
    const std::vector<json> current = Records(path), previous = Records(older);
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(previous.empty());
    // Each file opens with its own start record, so either can be understood without the other.
    EXPECT_EQ(current.front()["record"], "start");
    EXPECT_EQ(previous.front()["record"], "start");
    // The newest call is the last line of the current file.
    EXPECT_EQ(current.back()["export"], "GetDeviceCount");
    EXPECT_EQ(current.back()["inputs"]["dataFlow"], 1);
}

TEST_F(TraceTest, OffItWritesNothingAndTheNextInitReadsTheSwitchAgain)
{
    const auto path = TraceByEnvironment();
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    ASSERT_EQ(KovraUnInit(), KOVRA_OK);
    SetEnvironment("KOVRA_TRACE", nullptr);
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    EXPECT_FALSE(trace::MayTrace());
    // The snapshot is taken after the second init; the calls and the endpoint change below would
    // each add a line if the trace were still on.
    const std::string before = ReadAll(path);
    uint32_t count = 0;
    GetDeviceCount(KOVRA_RENDER, &count);
    CreateDeviceList();
    sim::Machine::Current().SetEndpointState(kSpeakers, DEVICE_STATE_UNPLUGGED);
    sim::Machine::Current().Flush();
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Calls(Records(path), "KovraInit").size(), 1u) << "the init that found the switch off is not traced";
}

TEST_F(TraceTest, ThePerUserRegistryValueSwitchesItOnAndTheEnvironmentWins)
{
    const auto byRegistry = TempFile("registry.jsonl");
    platform::ScopedRegKey key;
    ASSERT_EQ(platform::RegCreateKeyExW(HKEY_CURRENT_USER, kTraceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                        key.Receive(), nullptr),
              ERROR_SUCCESS);
    const platform::WString value = Wide(byRegistry);
    // The size of a REG_SZ value is given in bytes and includes the terminator: with two-byte
    // units, a path of 10 characters takes 22 bytes.
    ASSERT_EQ(platform::RegSetValueExW(key.Get(), WIDE("File"), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       DWORD((value.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    key.Reset();
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    EXPECT_EQ(Calls(Records(byRegistry), "KovraInit").size(), 1u);

    // The registry value is still in place, so from here on both sources name a file and the
    // second init has to choose.
    const auto byEnvironment = TraceByEnvironment();
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    EXPECT_EQ(Calls(Records(byEnvironment), "KovraInit").size(), 1u);
    // The count is still 1, which shows that the second init went to the environment's file alone
    // and not to both.
    EXPECT_EQ(Calls(Records(byRegistry), "KovraInit").size(), 1u);
}

}  // namespace
}  // namespace kovra::test
