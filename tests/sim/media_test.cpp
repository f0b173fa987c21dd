// The simulated multimedia side on its own: RIFF chunk walking, the waveOut devices and
// their played output, message boxes and ASIO drivers from a machine file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "sim/machine/faults.h"
#include "sim/machine/machine.h"
#include "machine_format/machine_file.h"
#include "sim/windows/media.h"
#include "sim/windows/registry.h"
#include "sim_fixture.h"

namespace {

using platform::WString;

// Calls the simulated multimedia functions through platform:: and checks what they did through the
// sim:: side. Before each test the fixture sets playback to finish at once, clears the recorded
// outputs and picks a file path of the test's own. The playback tests follow one order: open,
// prepare, write, wait for the done sign, unprepare, close, and then read the record. A buffer
// finishes on another thread, so they wait on atomic counters fed by a callback, or poll the
// header's flags. The RIFF test builds its file by hand, and the ASIO test goes from JSON text to
// registry keys.
const WCHAR* kFirst = WIDE("{0.0.0.00000000}.{30000000-0000-0000-0000-000000000001}");
const WCHAR* kSecond = WIDE("{0.0.0.00000000}.{30000000-0000-0000-0000-000000000002}");

// The four bytes of a RIFF size, lowest first: Word(3) gives 03 00 00 00. Shifting the value makes
// the result independent of the byte order of the host.
std::string Word(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

class SimMediaTest : public simtest::SimMachineTest {
protected:
    // Two render endpoints (the second the default) and a disabled one.
    void BuildMachine() override
    {
        // The order of AddEndpoint gives the device numbers: kFirst becomes 0 and kSecond becomes
        // 1.
        sim::Machine& m = sim::Machine::Current();
        m.Reset();
        for (const WCHAR* id : {kFirst, kSecond}) {
            sim::EndpointDescription d;
            d.id = id;
            d.flow = eRender;
            m.AddEndpoint(d);
        }
        // Present only to be left out: the tests expect two devices, not three.
        sim::EndpointDescription off;
        off.id = WIDE("{0.0.0.00000000}.{30000000-0000-0000-0000-000000000003}");
        off.state = DEVICE_STATE_DISABLED;
        m.AddEndpoint(off);
        // The default is deliberately not device 0, so a test can tell an output opened through
        // the mapper from one opened by number 0.
        m.SetDefaultEndpoint(eRender, eConsole, kSecond);
        m.Flush();
    }
    void SetUp() override
    {
        SimMachineTest::SetUp();
        // At 0 a buffer is done without waiting for its real duration; at 1 a second of sound
        // takes a second.
        sim::SetPlaybackTimeScale(0);
        // Records are not part of the fixture, so the outputs of an earlier test would otherwise
        // be counted by this one.
        sim::ClearWaveOutRecords();
        // The test's name is part of the file name, which keeps tests that run side by side in
        // separate processes off each other's files.
        path_ = std::filesystem::temp_directory_path() /
                (std::string("kovra-sim-media-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        // Path and time scale are set through free functions and would carry over into the next
        // test if they stayed.
        sim::SetWaveOutPath("");
        sim::SetPlaybackTimeScale(1);
        // Removing a file that does not exist is no error, so tests that wrote none need no
        // special case.
        std::filesystem::remove(path_);
        std::filesystem::remove(path_.string() + ".wav");
        SimMachineTest::TearDown();
    }
    WString Write(const std::string& bytes)
    {
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before its path is returned. Binary mode keeps the bytes from being
        // translated.
        std::ofstream(path_, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return platform::FromUtf8(path_.string());
    }
    static WAVEFORMATEX Pcm16Stereo()
    {
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = 2;
        f.nSamplesPerSec = 8000;
        f.wBitsPerSample = 16;
        // One frame is 2 channels of 16 / 8 = 2 bytes, so 4 bytes; 8000 frames a second make 32000
        // bytes. The tests size their buffers by this.
        f.nBlockAlign = 4;
        f.nAvgBytesPerSec = 32000;
        return f;
    }
    std::filesystem::path path_;
};

TEST_F(SimMediaTest, DescendFindsChunksSkippingOthersAndTheirPadBytes)
{
    // RIFF WAVE: "odd " (3 bytes + pad), LIST INFO, "fmt ", "data"; then a chunk beyond the
    // RIFF's declared end.
    std::string body = "WAVE" + std::string("odd ") + Word(3) + "abc" + '\0' + "LIST" + Word(4) + "INFO" + "fmt " +
                       Word(2) + "FM" + "data" + Word(3) + "xyz" + '\0';
    // The declared size is 50: "WAVE" 4, "odd " 12, LIST 12, "fmt " 10, "data" 12. It counts from
    // after the 8-byte header, so "late" starts at offset 58, the first byte outside.
    WString path = Write("RIFF" + Word(uint32_t(body.size())) + body + "late" + Word(0));
    platform::ScopedMmioFile file(platform::mmioOpenW(path.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF));
    ASSERT_TRUE(file);
    MMCKINFO riff{};
    // With MMIO_FINDRIFF the form type is the search key; the call fills in size and offset.
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(platform::mmioDescend(file.Get(), &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.cksize, body.size());
    EXPECT_EQ(riff.dwDataOffset, 8u);

    MMCKINFO chunk{};
    // The search starts where the last descent stopped, just after "WAVE". The "odd " data ends at
    // offset 23, and a walk that missed the pad byte there would read the next header one byte
    // early.
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(platform::mmioDescend(file.Get(), &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(chunk.cksize, 3u);
    char data[4] = {};
    // Reading is not limited to the chunk's 3 bytes. The zero pad byte lands in data[3] and ends
    // the string for the comparison below.
    EXPECT_EQ(platform::mmioRead(file.Get(), data, 4), 4);  // "xyz" and the pad byte
    EXPECT_STREQ(data, "xyz");
    // Ascending goes to the end of the chunk with its pad byte: 54 + 3 + 1 = 58.
    ASSERT_EQ(platform::mmioAscend(file.Get(), &chunk, 0), MMSYSERR_NOERROR);
    // The parent bounds the search: "late" lies beyond the RIFF chunk.
    chunk.ckid = mmioFOURCC('l', 'a', 't', 'e');
    EXPECT_EQ(platform::mmioDescend(file.Get(), &chunk, &riff, MMIO_FINDCHUNK), MMRESULT(MMIOERR_CHUNKNOTFOUND));
    // The failed search leaves the position at 58, the end of the parent, and not inside "late".
    EXPECT_EQ(platform::mmioSeek(file.Get(), 0, SEEK_CUR), LONG(8 + body.size()));

    WString missing = platform::FromUtf8(path_.string() + ".absent");
    EXPECT_EQ(platform::mmioOpenW(missing.data(), nullptr, MMIO_READ), nullptr);
    // The file exists this time, so the null comes from asking for write access and not from a
    // missing file.
    EXPECT_EQ(platform::mmioOpenW(path.data(), nullptr, MMIO_WRITE), nullptr);
}

TEST_F(SimMediaTest, DevicesAreTheActiveRenderEndpointsWithTheirIds)
{
    ASSERT_EQ(platform::waveOutGetNumDevs(), 2u);
    for (UINT device = 0; device < 2; ++device) {
        // The size is pointer-sized: the guard word after it stays as it was.
        struct {
            ULONG_PTR size;
            ULONG_PTR guard;
        } out{0, 0x5a5a5a5a};
        // A device number is passed in place of an open handle; no output has to be opened for
        // these queries.
        auto handle = reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(device));
        // The size written by 0x812 is the one handed to 0x811 below to fetch the id, so the two
        // calls belong together in this order.
        ASSERT_EQ(platform::waveOutMessage(handle, 0x812, reinterpret_cast<DWORD_PTR>(&out.size), 0), MMSYSERR_NOERROR);
        EXPECT_EQ(out.guard, 0x5a5a5a5au);
        WCHAR id[256] = {};
        // Four bytes hold two characters at most. A buffer that is too small is refused, not
        // filled with a shortened id.
        EXPECT_EQ(platform::waveOutMessage(handle, 0x811, reinterpret_cast<DWORD_PTR>(id), 4), MMRESULT(MMSYSERR_INVALPARAM));
        ASSERT_EQ(platform::waveOutMessage(handle, 0x811, reinterpret_cast<DWORD_PTR>(id), out.size), MMSYSERR_NOERROR);
        EXPECT_EQ(WString(id), WString(device == 0 ? kFirst : kSecond));
    }
    // The numbers are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(platform::waveOutMessage(reinterpret_cast<HWAVEOUT>(UINT_PTR(2)), 0x812, 0, 0),
              MMRESULT(MMSYSERR_BADDEVICEID));
    // This function has no error code to return, so a failure looks the same as a machine without
    // devices.
    sim::FaultPlan::FailCall("waveOutGetNumDevs");
    EXPECT_EQ(platform::waveOutGetNumDevs(), 0u);
}

// Atomic because the done message arrives on another thread. They outlive a test, so each test
// that counts resets its counters before it opens an output.
std::atomic<int> g_done{0}, g_open{0}, g_close{0};
std::atomic<DWORD> g_doneThread{0};
// The instance must be the 77 the tests give to waveOutOpen. The thread id is stored before g_done
// is raised, so whoever sees the count also sees the id that belongs to it.
void CALLBACK Proc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    EXPECT_EQ(instance, 77u);
    if (message == WOM_OPEN) ++g_open;
    if (message == WOM_CLOSE) ++g_close;
    if (message == WOM_DONE) {
        g_doneThread = platform::GetCurrentThreadId();
        ++g_done;
    }
}

TEST_F(SimMediaTest, APlayedBufferIsRecordedWithItsLoopsAndWrittenAsAWaveFile)
{
    sim::SetWaveOutPath(path_.string() + ".wav");
    g_done = g_open = g_close = 0;
    WAVEFORMATEX format = Pcm16Stereo();
    HWAVEOUT out = nullptr;
    ASSERT_EQ(platform::waveOutOpen(&out, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Proc), 77, CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // The open message has been delivered by the time waveOutOpen returns, so no wait is needed.
    EXPECT_EQ(g_open.load(), 1);
    char samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    WAVEHDR header{};
    header.lpData = samples;
    header.dwBufferLength = sizeof samples;
    // Both flags on one header make a loop of this single buffer. dwLoops counts the passes in
    // total, not the repeats: 2 passes of 8 bytes give the 16 bytes expected below.
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.dwLoops = 2;
    // The refused write must leave no trace: one done message and 16 played bytes are all that is
    // expected later.
    EXPECT_EQ(platform::waveOutWrite(out, &header, sizeof header), MMRESULT(WAVERR_UNPREPARED));
    ASSERT_EQ(platform::waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(platform::waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    // Bounded at 5000 sleeps, so a lost callback ends in a failed assertion and not in a hang.
    for (int i = 0; i < 5000 && g_done.load() == 0; ++i) platform::Sleep(1);
    ASSERT_EQ(g_done.load(), 1);
    EXPECT_NE(g_doneThread.load(), platform::GetCurrentThreadId());
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    ASSERT_EQ(platform::waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(platform::waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(g_close.load(), 1);

    // The record is read after the close: it outlives the handle.
    std::vector<sim::WaveOutRecord> records = sim::WaveOutRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].endpointId, WString(kSecond));  // the mapper takes the default device
    EXPECT_EQ(records[0].played, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
    std::ifstream in(path_.string() + ".wav", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // RIFF header with "WAVE" 12, "fmt " header 8 and body 16, "data" header 8, samples 16: 60
    // bytes. So "data" starts at 36 and the samples at 44, with both passes of the loop written
    // out.
    ASSERT_EQ(file.size(), 12u + 8 + 16 + 8 + 16);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(36, 8), "data" + Word(16));
    EXPECT_EQ(file.substr(44, 8), std::string(samples, 8));
}

TEST_F(SimMediaTest, ResetReturnsAPlayingBufferAndCloseRefusesWhileQueued)
{
    sim::SetPlaybackTimeScale(1);  // 1 s of sound, stopped long before
    g_done = 0;
    WAVEFORMATEX format = Pcm16Stereo();
    HWAVEOUT out = nullptr;
    ASSERT_EQ(platform::waveOutOpen(&out, 0, &format, reinterpret_cast<DWORD_PTR>(&Proc), 77, CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // 32000 bytes at 32000 bytes a second are the one second of sound.
    std::vector<char> samples(32000, 1);
    WAVEHDR header{};
    header.lpData = samples.data();
    header.dwBufferLength = DWORD(samples.size());
    ASSERT_EQ(platform::waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(platform::waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    // A refused close leaves the output open, and the calls below go on using the same handle.
    EXPECT_EQ(platform::waveOutClose(out), MMRESULT(WAVERR_STILLPLAYING));
    EXPECT_EQ(platform::waveOutUnprepareHeader(out, &header, sizeof header), MMRESULT(WAVERR_STILLPLAYING));
    ASSERT_EQ(platform::waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(g_done.load(), 1);  // delivered before the reset returned
    EXPECT_EQ(platform::waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(platform::waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(platform::waveOutClose(out), MMRESULT(MMSYSERR_INVALHANDLE));
    // The record holds what was played up to the reset, not the whole buffer that was queued.
    EXPECT_LT(sim::WaveOutRecords().back().played.size(), samples.size());
}

// A host that plays for a long time: the service remembers the last output of each device
// number, with its samples, and forgets everything on request.
TEST_F(SimMediaTest, OnlyTheLastOutputOfEachDeviceIsRemembered)
{
    WAVEFORMATEX format = Pcm16Stereo();
    // Plays `bytes` bytes of `value` on `device` at once and closes the output.
    auto playOnce = [&](UINT device, size_t bytes, char value) {
        // An ASSERT in here leaves only the lambda, not the test that calls it.
        HWAVEOUT out = nullptr;
        ASSERT_EQ(platform::waveOutOpen(&out, device, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        std::vector<char> samples(bytes, value);
        WAVEHDR header{};
        header.lpData = samples.data();
        header.dwBufferLength = DWORD(samples.size());
        ASSERT_EQ(platform::waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
        ASSERT_EQ(platform::waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
        // Without a callback the header's flag is the only sign of the end. Samples and header are
        // locals, so the buffer must be done before this returns.
        for (int i = 0; i < 5000 && !(header.dwFlags & WHDR_DONE); ++i) platform::Sleep(1);
        ASSERT_TRUE(header.dwFlags & WHDR_DONE);
        ASSERT_EQ(platform::waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
        ASSERT_EQ(platform::waveOutClose(out), MMSYSERR_NOERROR);
    };
    // Fifty outputs of 4000 bytes, 200000 in all, each taking the place of the one before.
    for (int i = 0; i < 50; ++i) playOnce(0, 4000, char(1 + i));
    // The mapper is remembered under its own number, although it plays on the same endpoint as
    // device 1.
    playOnce(WAVE_MAPPER, 400, 7);
    playOnce(1, 40, 9);
    // Playing on device 0 again moves its record to the newest place, behind the mapper and device
    // 1.
    playOnce(0, 8, 3);

    std::vector<sim::WaveOutRecord> records = sim::WaveOutRecords();
    ASSERT_EQ(records.size(), 3u);  // the mapper, device 1, device 0: oldest first
    EXPECT_EQ(records[0].device, WAVE_MAPPER);
    EXPECT_EQ(records[0].played, std::vector<uint8_t>(400, 7));
    EXPECT_EQ(records[1].device, 1u);
    EXPECT_EQ(records[1].endpointId, WString(kSecond));
    EXPECT_EQ(records[2].device, 0u);
    EXPECT_EQ(records[2].played, std::vector<uint8_t>(8, 3));
    std::optional<sim::WaveOutRecord> last = sim::LastWaveOutRecord();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->device, 0u);
    EXPECT_TRUE(last->closed);
    // Nothing of the fifty earlier outputs of device 0 is held.
    const size_t retained = sim::WaveOutRetainedBytes();
    // The three outputs kept hold 400 + 40 + 8 = 448 bytes. The upper limit is the size of a
    // single earlier output, so keeping even one of them would fail the test.
    EXPECT_GE(retained, 400u + 40 + 8);
    EXPECT_LT(retained, 4000u);

    sim::ClearWaveOutRecords();
    EXPECT_TRUE(sim::WaveOutRecords().empty());
    EXPECT_FALSE(sim::LastWaveOutRecord().has_value());
    EXPECT_EQ(sim::WaveOutRetainedBytes(), 0u);
}

TEST_F(SimMediaTest, OpenRefusesBadFormatsDevicesAndInjectedFaults)
{
    WAVEFORMATEX format = Pcm16Stereo();
    HWAVEOUT out = nullptr;
    EXPECT_EQ(platform::waveOutOpen(&out, 5, &format, 0, 0, CALLBACK_NULL), MMRESULT(MMSYSERR_BADDEVICEID));
    WAVEFORMATEX odd = format;
    // Two 16-bit channels need 4 bytes a frame, so 3 contradicts the other fields.
    odd.nBlockAlign = 3;
    EXPECT_EQ(platform::waveOutOpen(&out, 0, &odd, 0, 0, CALLBACK_NULL), MMRESULT(WAVERR_BADFORMAT));
    EXPECT_EQ(out, nullptr);
    // The arguments of the next call are valid, so its error can only come from the injected
    // fault.
    sim::FaultPlan::FailCall("waveOutOpen");
    EXPECT_EQ(platform::waveOutOpen(&out, 0, &format, 0, 0, CALLBACK_NULL), MMRESULT(MMSYSERR_ERROR));
    EXPECT_TRUE(sim::WaveOutRecords().empty());
}

TEST_F(SimMediaTest, MessageBoxesAreRecordedAndAnsweredAtOnce)
{
    sim::ClearMessageBoxes();
    EXPECT_EQ(platform::MessageBoxA(nullptr, "text", "caption", MB_OK | MB_ICONEXCLAMATION), IDOK);
    // A null caption is accepted, and the wide text is recorded in the same narrow form as that of
    // MessageBoxA.
    EXPECT_EQ(platform::MessageBoxW(nullptr, WIDE("wide"), nullptr, MB_OK), IDOK);
    std::vector<sim::MessageBoxRecord> boxes = sim::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "text");
    EXPECT_EQ(boxes[0].caption, "caption");
    // MB_OK is 0, so only the 0x30 of the exclamation icon is left.
    EXPECT_EQ(boxes[0].type, 0x30u);
    EXPECT_EQ(boxes[1].text, "wide");
}

TEST_F(SimMediaTest, AsioDriversOfAMachineFileAreInstalled)
{
    const std::string text = R"({"asioDrivers": [
        {"name": "Studio", "clsid": "{5A1C0001-1111-4222-8333-444455556601}", "description": "Studio Box",
         "init": false, "controlPanel": -999, "file": "/nonexistent/studio.dll"}]})";
    sim::MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(text, "m.json", &machine, &error)) << error;
    ASSERT_EQ(machine.asioDrivers.size(), 1u);
    const sim::AsioDriverDescription& d = machine.asioDrivers[0];
    EXPECT_EQ(d.name, WString(WIDE("Studio")));
    EXPECT_FALSE(d.initSucceeds);
    EXPECT_EQ(d.controlPanelResult, -999);
    // Building the machine is what writes the driver's keys; parsing alone only fills the
    // description.
    sim::Machine::Current().Build(machine);
    EXPECT_EQ(sim::GetString(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\ASIO\\Studio"), WIDE("CLSID")),
              WString(WIDE("{5A1C0001-1111-4222-8333-444455556601}")));
    EXPECT_EQ(sim::GetString(HKEY_LOCAL_MACHINE, WIDE("software\\asio\\studio"), WIDE("description")),
              WString(WIDE("Studio Box")));
    // The unnamed default value of InprocServer32 holds the driver's file. The path is stored as
    // given, though no such file exists.
    EXPECT_EQ(sim::GetString(HKEY_CLASSES_ROOT, WIDE("CLSID\\{5A1C0001-1111-4222-8333-444455556601}\\InprocServer32"),
                             WIDE("")),
              WString(WIDE("/nonexistent/studio.dll")));
    // An empty description replaces the whole machine, so the drivers of the last one must go too.
    sim::Machine::Current().Build({});
    EXPECT_FALSE(sim::KeyExists(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\ASIO")));

    // The key for this setting is "controlPanel". An unknown key fails the parse instead of being
    // ignored, and the error gives its place with the index of the driver.
    EXPECT_FALSE(sim::ParseMachineDescription(R"({"asioDrivers": [{"name": "X", "clsid": "{5A1C0001-1111-4222-8333-444455556601}", "panel": 0}]})",
                                              "m.json", &machine, &error));
    EXPECT_NE(error.find("/asioDrivers/0/panel: unknown key"), std::string::npos) << error;
}

}  // namespace
