// The test-sound player end to end over the simulated waveOut: what is played, sample by
// sample, for masks, depths and endpoints; loops and the host callback; the device chosen;
// failures and the orders of play, stop and close.
#include "test_sound_fixture.h"

#include "media/channel_expansion.h"
#include "sim/machine/faults.h"

namespace kovra::test {
namespace {

constexpr uint32_t kAll = kEveryChannel;

struct MaskCase {
    const char* name;
    uint32_t deviceId;  // render list: 0 stereo, 1 5.1 (0x3F), 2 0x60F
    uint32_t mask;
    uint16_t bits;
    uint32_t channels;  // of the output
    uint32_t target;    // kAll: every channel
};

std::ostream& operator<<(std::ostream& out, const MaskCase& c) { return out << c.name; }

class MaskTest : public TestSoundTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTest, PlaysTheMonoSamplesOnTheChannelsTheMaskGives)
{
    const MaskCase& c = GetParam();
    const uint32_t bytes = c.bits / 8u;
    const size_t frames = 301;
    const std::string samples = Samples(frames, bytes);
    auto path = WaveFile(Riff({{"fmt ", PcmFormat(1, 44100, c.bits)}, {"data", samples}}));

    ASSERT_EQ(Play(path, c.mask, 0, c.deviceId), KOVRA_OK);
    sim::WaveOutRecord played = WaitForPlayed();

    const WAVEFORMATEXTENSIBLE& f = played.format;
    EXPECT_EQ(f.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(f.Format.cbSize, 22);
    EXPECT_EQ(f.Format.nChannels, c.channels);
    EXPECT_EQ(f.Format.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.Format.wBitsPerSample, c.bits);
    EXPECT_EQ(f.Format.nBlockAlign, c.channels * bytes);
    EXPECT_EQ(f.Format.nAvgBytesPerSec, c.channels * bytes * 44100u);
    EXPECT_EQ(f.Samples.wValidBitsPerSample, 16);
    EXPECT_EQ(f.dwChannelMask, c.mask);
    const WCHAR* endpoints[] = {kSpeakers, kSurround, kSideSurround};
    EXPECT_EQ(played.endpointId, platform::WString(endpoints[c.deviceId]));
    EXPECT_NE(played.device, WAVE_MAPPER);

    ASSERT_EQ(played.played.size(), c.channels * samples.size());
    const std::string zero(bytes, '\0');
    for (size_t frame = 0; frame < frames; ++frame) {
        for (uint32_t channel = 0; channel < c.channels; ++channel) {
            std::string got(reinterpret_cast<const char*>(&played.played[(frame * c.channels + channel) * bytes]), bytes);
            const bool carries = c.target == kAll || channel == c.target;
            ASSERT_EQ(got, carries ? samples.substr(frame * bytes, bytes) : zero)
                << "frame " << frame << " channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTest,
    ::testing::Values(MaskCase{"StereoAllSpeakers16", 0, 0x3, 16, 2, kAll},
                      MaskCase{"StereoBackLeftIsMono", 0, 0x10, 16, 1, 0},
                      MaskCase{"SurroundAllSpeakers16", 1, 0x3F, 16, 6, kAll},
                      MaskCase{"SurroundBackLeft16", 1, 0x10, 16, 6, 4},
                      MaskCase{"SurroundFrontLeft16", 1, 0x1, 16, 6, 0},
                      MaskCase{"SurroundFrontRight8", 1, 0x2, 8, 6, 1},
                      MaskCase{"SurroundCentre24", 1, 0x4, 24, 6, 2},
                      MaskCase{"SurroundBackRight32", 1, 0x20, 32, 6, 5},
                      MaskCase{"SurroundNoBitsIsFrontLeft", 1, 0x0, 16, 6, 0},
                      MaskCase{"SurroundTwoBackSpeakersIsTheUpperOne", 1, 0x30, 16, 6, 5},
                      MaskCase{"SurroundSideSpeakerItLacksIsItsLastChannel", 1, 0x200, 16, 6, 5},
                      MaskCase{"SideSurroundAllSpeakers", 2, 0x60F, 16, 6, kAll},
                      MaskCase{"SideSurroundSideLeftIsChannel4", 2, 0x200, 16, 6, 4},
                      MaskCase{"SideSurroundSideRightIsChannel5", 2, 0x400, 16, 6, 5}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST_F(TestSoundTest, PlayedFileIsAWaveFileOfTheOutput)
{
    const std::string samples = Samples(64, 2);
    auto path = WaveFile(Riff({{"fmt ", PcmFormat(1, 48000, 16)}, {"data", samples}}));
    ASSERT_EQ(Play(path, 0x3, 0, 0), KOVRA_OK);
    WaitForPlayed();
    const std::string file = ReadAll(played_);
    ASSERT_GE(file.size(), 12u + 8 + 40 + 8);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(file.substr(16, 4), Word(40));
    EXPECT_EQ(file.substr(60, 4), "data");
    EXPECT_EQ(file.substr(64, 4), Word(uint32_t(samples.size() * 2)));
    // Frame 0: the first sample on both channels.
    EXPECT_EQ(file.substr(68, 4), samples.substr(0, 2) + samples.substr(0, 2));
}

TEST_F(TestSoundTest, LoopsPlayTheBufferThatOftenAndCallBackOnceOnAnotherThread)
{
    const std::string samples = Samples(50, 2);
    auto path = WaveFile(Riff({{"fmt ", PcmFormat(1, 48000, 16)}, {"data", samples}}));
    const struct {
        uint32_t loops, plays;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loops);
        EventRecorder::Instance().Clear();
        sim::ClearWaveOutRecords();
        ASSERT_EQ(Play(path, 0x3, 0, 0, c.loops), KOVRA_OK);
        sim::WaveOutRecord played = WaitForPlayed();
        EXPECT_EQ(played.played.size(), c.plays * samples.size() * 2);
        std::vector<Event> events = WaitForEvents(1);
        ASSERT_EQ(events, (std::vector<Event>{{0, 0, 8, 0}}));
        EXPECT_NE(EventRecorder::Instance().Threads().front(), platform::GetCurrentThreadId());
        EXPECT_EQ(StopTestSound(), KOVRA_OK);
        EXPECT_EQ(CloseTestSound(), KOVRA_OK);
    }
}

TEST_F(TestSoundTest, CaptureDevicePlaysThroughTheWaveMapper)
{
    auto path = WaveFile(Riff({{"fmt ", PcmFormat(1, 48000, 16)}, {"data", Samples(10, 2)}}));
    ASSERT_EQ(Play(path, 0x3, 1, 0), KOVRA_OK);
    EXPECT_EQ(WaitForPlayed().device, WAVE_MAPPER);
}

TEST_F(TestSoundTest, InstanceIdIsQueriedWithAPointerSizedZeroedOutput)
{
    // The device id of the surround endpoint is found among the waveOut devices.
    const UINT device = ChooseWaveOutDevice(kSurround);
    ASSERT_NE(device, WAVE_MAPPER);
    ULONG_PTR size = 0;
    ASSERT_EQ(platform::waveOutMessage(reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(device)), 0x812,
                                       reinterpret_cast<DWORD_PTR>(&size), 0),
              MMSYSERR_NOERROR);
    EXPECT_EQ(size, (platform::WideLength(kSurround) + 1) * sizeof(WCHAR));
    EXPECT_EQ(ChooseWaveOutDevice(WIDE("{0.0.0.00000000}.{no-such-endpoint}")), WAVE_MAPPER);
}

struct FailureCase {
    const char* name;
    uint32_t flow, id;
    bool nullDevice;
    const char* fault;  // a checkpoint to fail, or null
    uint32_t expected;
    bool opens;          // an output was opened
    bool plays;          // a buffer was written
};

TEST_F(TestSoundTest, FailuresAnswerTheirCodesAndPlayNothing)
{
    auto good = WaveFile(Riff({{"fmt ", PcmFormat(1, 48000, 16)}, {"data", Samples(10, 2)}}));
    const FailureCase cases[] = {
        {"null identifier", 0, 0, true, nullptr, KOVRA_NOT_FOUND, false, false},
        {"flow 2", 2, 0, false, nullptr, KOVRA_NOT_FOUND, false, false},
        {"id of no device", 0, 9, false, nullptr, KOVRA_NOT_FOUND, false, false},
        {"device format unreadable", 0, 0, false, "IPolicyConfigVista::GetDeviceFormat", KOVRA_NOT_FOUND, false, false},
        {"file not opened", 0, 0, false, "mmioOpenW", KOVRA_NOT_FOUND, false, false},
        {"second open refused", 0, 0, false, "CreateFileW", KOVRA_NOT_FOUND, false, false},
        {"waveOut refuses the open", 0, 0, false, "waveOutOpen", KOVRA_OK, false, false},
        {"header not prepared", 0, 0, false, "waveOutPrepareHeader", KOVRA_OK, true, false},
        {"write refused", 0, 0, false, "waveOutWrite", KOVRA_OK, true, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::FaultPlan::Reset();
        sim::ClearWaveOutRecords();
        EventRecorder::Instance().Clear();
        if (c.fault) sim::FaultPlan::FailAlways(c.fault);
        tDeviceIdentifier device{c.id, 0, c.flow, 1};
        EXPECT_EQ(PlayTestSoundLoop(reinterpret_cast<const KovraChar*>(good.c_str()), 0x3, c.nullDevice ? nullptr : &device, 2),
                  c.expected);
        sim::FaultPlan::Reset();
        EXPECT_EQ(sim::WaveOutRecords().size(), c.opens ? 1u : 0u);
        EXPECT_EQ(StopTestSound(), KOVRA_OK);
        EXPECT_EQ(CloseTestSound(), KOVRA_OK);
        EXPECT_EQ(sim::OpenWaveOutCount(), 0u);
        if (!c.plays) {
            EXPECT_TRUE(EventRecorder::Instance().Events().empty());
        }
    }
    EXPECT_EQ(PlayTestSound(reinterpret_cast<const KovraChar*>(good.c_str()), 0x3, nullptr), KOVRA_NOT_FOUND);
}

TEST_F(TestSoundTest, UnplayableFormatsAndOversizedSoundsAreRefused)
{
    struct {
        const char* name;
        std::string file;
        uint32_t device;
    } cases[] = {
        {"block align 0", Riff({{"fmt ", PcmFormat(1, 48000, 16, 1, 0)}, {"data", Samples(8, 2)}}), 0},
        {"bits 0", Riff({{"fmt ", PcmFormat(1, 48000, 0, 1, 2)}, {"data", Samples(8, 2)}}), 0},
        {"bits 12", Riff({{"fmt ", PcmFormat(1, 48000, 12, 1, 2)}, {"data", Samples(8, 2)}}), 0},
        // Six channels of 6 MiB do not fit the 32 MiB buffer.
        {"expansion beyond the buffer", Riff({{"fmt ", PcmFormat(1, 48000, 16)}, {"data", std::string(6u << 20, '\1')}}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = WaveFile(c.file, std::string(c.name) + ".wav");
        EXPECT_EQ(Play(path, 0x3F, 0, c.device), KOVRA_NOT_FOUND);
        EXPECT_TRUE(sim::WaveOutRecords().empty());
    }
    // The largest sound that fits: stereo of 16 MiB fills the whole buffer.
    auto largest = WaveFile(Riff({{"fmt ", PcmFormat(1, 48000, 16)}, {"data", std::string(16u << 20, '\1')}}), "16M.wav");
    EXPECT_EQ(Play(largest, 0x3, 0, 0), KOVRA_OK);
    EXPECT_EQ(WaitForPlayed().played.size(), kTestSoundBufferSize);
}

// A data chunk that claims more than the file holds: the samples that are there play, and
// the missing tail is the silence of the file's sample format.
TEST_F(TestSoundTest, ADataChunkCutShortPlaysWhatIsThereThenSilence)
{
    const struct {
        uint16_t bits;
        uint16_t tag;
        uint8_t silence;
    } cases[] = {{8, 1, 0x80}, {16, 1, 0x00}, {24, 1, 0x00}, {32, 3, 0x00}};
    const size_t present = 10, claimed = 25;  // frames
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const uint32_t bytes = c.bits / 8u;
        const std::string samples = Samples(present, bytes);
        auto path = WaveFile(Riff({{"fmt ", PcmFormat(1, 44100, c.bits, c.tag)},
                                   {"data", samples, uint32_t(claimed * bytes)}}),
                             "short" + std::to_string(c.bits) + ".wav");
        sim::ClearWaveOutRecords();
        ASSERT_EQ(Play(path, 0x3, 0, 0), KOVRA_OK);
        sim::WaveOutRecord played = WaitForPlayed();
        ASSERT_EQ(played.played.size(), 2 * claimed * bytes);
        const std::string silent(bytes, char(c.silence));
        for (size_t frame = 0; frame < claimed; ++frame) {
            for (size_t channel = 0; channel < 2; ++channel) {
                std::string got(reinterpret_cast<const char*>(&played.played[(frame * 2 + channel) * bytes]), bytes);
                ASSERT_EQ(got, frame < present ? samples.substr(frame * bytes, bytes) : silent)
                    << "frame " << frame << " channel " << channel;
            }
        }
        ASSERT_EQ(CloseTestSound(), KOVRA_OK);
    }
    // A claim whose expansion cannot fit the buffer is refused as any oversized sound is,
    // and whatever the file holds is not read.
    auto huge = WaveFile(Riff({{"fmt ", PcmFormat(1, 48000, 16)}, {"data", Samples(8, 2), 0xFFFFFFF0u}}), "huge.wav");
    sim::ClearWaveOutRecords();
    EXPECT_EQ(Play(huge, 0x3, 0, 0), KOVRA_NOT_FOUND);
    EXPECT_TRUE(sim::WaveOutRecords().empty());
}

TEST_F(TestSoundTest, MultiChannelAndFloatFilesAreReadAsOneStreamOfSamples)
{
    // A stereo file: frames by its block align (4 bytes), samples of 2 bytes one after the
    // other; the buffer is the output channels times the data size, its tail left at 0x80.
    const std::string data = Samples(20, 2);
    auto path = WaveFile(Riff({{"fmt ", PcmFormat(2, 48000, 16)}, {"data", data}}));
    ASSERT_EQ(Play(path, 0x3, 0, 0), KOVRA_OK);
    sim::WaveOutRecord played = WaitForPlayed();
    ASSERT_EQ(played.played.size(), 2 * data.size());
    for (size_t frame = 0; frame < 10; ++frame)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&played.played[frame * 4]), 2), data.substr(frame * 2, 2));
    EXPECT_EQ(played.played.back(), 0x80);
    ASSERT_EQ(CloseTestSound(), KOVRA_OK);

    auto floats = WaveFile(Riff({{"fmt ", PcmFormat(1, 48000, 32, 3)}, {"data", Samples(8, 4)}}), "float.wav");
    sim::ClearWaveOutRecords();
    EXPECT_EQ(Play(floats, 0x3, 0, 0), KOVRA_OK);
    EXPECT_EQ(WaitForPlayed().played.size(), 2 * 8 * 4u);
}

TEST_F(TestSoundTest, StopAndCloseInAnyOrderNeverCallBackAfterClose)
{
    // At real time this sound plays for 10 s: every stop and close below comes while it plays.
    sim::SetPlaybackTimeScale(1);
    auto path = WaveFile(Riff({{"fmt ", PcmFormat(1, 8000, 16)}, {"data", Samples(80000, 2)}}));

    EXPECT_EQ(StopTestSound(), KOVRA_OK);  // before any play
    EXPECT_EQ(CloseTestSound(), KOVRA_OK);

    // Stop while playing: the buffer comes back at once, with its one callback.
    ASSERT_EQ(Play(path, 0x3, 0, 0), KOVRA_OK);
    EXPECT_EQ(StopTestSound(), KOVRA_OK);
    EXPECT_EQ(WaitForEvents(1), (std::vector<Event>{{0, 0, 8, 0}}));
    EXPECT_EQ(CloseTestSound(), KOVRA_OK);
    EXPECT_EQ(CloseTestSound(), KOVRA_OK);  // twice
    EXPECT_EQ(sim::OpenWaveOutCount(), 0u);

    // Close while playing: stopped and closed, and no callback follows.
    EventRecorder::Instance().Clear();
    ASSERT_EQ(Play(path, 0x3, 0, 0), KOVRA_OK);
    EXPECT_EQ(CloseTestSound(), KOVRA_OK);
    EXPECT_EQ(sim::OpenWaveOutCount(), 0u);
    sim::WaveOutRecord closed = sim::WaveOutRecords().back();
    EXPECT_TRUE(closed.closed);
    EXPECT_LT(closed.played.size(), 2 * 80000 * 2u);

    // A huge loop count plays until it is stopped.
    EventRecorder::Instance().Clear();
    ASSERT_EQ(Play(path, 0x3, 0, 0, 0xFFFFFFFFu), KOVRA_OK);
    EXPECT_EQ(StopTestSound(), KOVRA_OK);
    EXPECT_EQ(WaitForEvents(1), (std::vector<Event>{{0, 0, 8, 0}}));
    EXPECT_EQ(CloseTestSound(), KOVRA_OK);
    EventRecorder::Instance().Clear();

    // Play while playing: the first output is closed before the second opens.
    ASSERT_EQ(Play(path, 0x3, 0, 0), KOVRA_OK);
    ASSERT_EQ(Play(path, 0x3F, 0, 1), KOVRA_OK);
    EXPECT_EQ(sim::OpenWaveOutCount(), 1u);
    auto records = sim::WaveOutRecords();
    ASSERT_GE(records.size(), 2u);
    EXPECT_TRUE(records[records.size() - 2].closed);
    EXPECT_EQ(records.back().endpointId, platform::WString(kSurround));
    EXPECT_TRUE(EventRecorder::Instance().Events().empty());
    // KovraUnInit (in TearDown) closes the one still playing before the buffer goes.
}

TEST_F(TestSoundTest, EveryPlatformFailureDuringAPlayEndsInAResultAndLeaksNothing)
{
    auto path = WaveFile(Riff({{"Junk", "xyz"}, {"fmt ", PcmFormat(1, 48000, 16)}, {"data", Samples(32, 2)}}));
    const long taskMemory = sim::OutstandingTaskMemory();
    for (uint32_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        sim::FaultPlan::Reset();
        sim::FaultPlan::FailNthCheckpoint(nth);
        uint32_t rc = Play(path, 0x10, 0, 1, 2);
        const std::string hit = sim::FaultPlan::LastInjected();
        sim::FaultPlan::Reset();
        EXPECT_TRUE(rc == KOVRA_OK || rc == KOVRA_NOT_FOUND) << std::hex << rc << " after " << hit;
        CloseTestSound();
        EXPECT_EQ(sim::OpenWaveOutCount(), 0u) << hit;
        EXPECT_EQ(sim::OpenMmioFileCount(), 0u) << hit;
        EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles)) << hit;
        EXPECT_EQ(sim::OutstandingTaskMemory(), taskMemory) << hit;
        if (hit.empty()) break;  // the play passed every checkpoint
    }
}

// Teardown while the platform keeps failing. An output whose reset or close fails on every
// call cannot be closed: the library keeps it, with the header and the sample buffer it may
// still read (KovraUnInit leaves the buffer in place), plays nothing new meanwhile, and
// closes it at the next close or KovraUnInit once the platform lets it.
TEST_F(TestSoundTest, AnOutputThatCannotBeClosedIsKeptWithItsBufferAndClosedLater)
{
    sim::SetPlaybackTimeScale(1);  // 10 s at real time: the output plays throughout
    auto path = WaveFile(Riff({{"fmt ", PcmFormat(1, 8000, 16)}, {"data", Samples(80000, 2)}}));
    struct Case {
        const char* checkpoint;
        bool closedByUnInit;  // else by CloseTestSound
    } const cases[] = {
        {"waveOutReset", false},
        {"waveOutReset", true},
        {"waveOutClose", false},
        {"waveOutClose", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.checkpoint) + (c.closedByUnInit ? ", closed by KovraUnInit" : ", closed by CloseTestSound"));
        ASSERT_EQ(Play(path, 0x3, 0, 0), KOVRA_OK);
        ASSERT_EQ(sim::OpenWaveOutCount(), 1u);
        sim::FaultPlan::FailAlways(c.checkpoint);
        EXPECT_EQ(CloseTestSound(), KOVRA_OK);
        EXPECT_EQ(sim::OpenWaveOutCount(), 1u);
        EXPECT_EQ(Play(path, 0x3, 0, 0), KOVRA_NOT_FOUND) << "the buffer still belongs to the open output";
        EXPECT_EQ(sim::OpenWaveOutCount(), 1u);
        EXPECT_EQ(KovraUnInit(), KOVRA_OK);
        EXPECT_TRUE(HasTestSoundBuffer()) << "freed while an output may read it";
        EXPECT_EQ(sim::OpenWaveOutCount(), 1u);
        platform::Sleep(50);  // the output goes on reading the buffer that was kept
        sim::FaultPlan::Reset();

        ASSERT_EQ(KovraInit(), KOVRA_OK);
        AddRecord(0, 0, kSpeakers);
        if (c.closedByUnInit) {
            EXPECT_EQ(KovraUnInit(), KOVRA_OK);
            EXPECT_EQ(sim::OpenWaveOutCount(), 0u);
            EXPECT_FALSE(HasTestSoundBuffer());
            ASSERT_EQ(KovraInit(), KOVRA_OK);
            AddRecord(0, 0, kSpeakers);
        } else {
            EXPECT_EQ(CloseTestSound(), KOVRA_OK);
            EXPECT_EQ(sim::OpenWaveOutCount(), 0u);
        }
        EventRecorder::Instance().Clear();
        // The player is whole again: a new sound plays and closes.
        ASSERT_EQ(Play(path, 0x3, 0, 0), KOVRA_OK);
        EXPECT_EQ(CloseTestSound(), KOVRA_OK);
        EXPECT_EQ(sim::OpenWaveOutCount(), 0u);
        EXPECT_TRUE(EventRecorder::Instance().Events().empty());
    }
}

// A reset that works for the stop and fails from then on: the stopped output has nothing
// queued, so its close succeeds and nothing is kept.
TEST_F(TestSoundTest, AStoppedOutputClosesThoughLaterResetsFail)
{
    sim::SetPlaybackTimeScale(1);
    auto path = WaveFile(Riff({{"fmt ", PcmFormat(1, 8000, 16)}, {"data", Samples(80000, 2)}}));
    ASSERT_EQ(Play(path, 0x3, 0, 0), KOVRA_OK);
    sim::FaultPlan::FailFrom("waveOutReset", 2);
    EXPECT_EQ(StopTestSound(), KOVRA_OK);
    EXPECT_EQ(WaitForEvents(1), (std::vector<Event>{{0, 0, 8, 0}}));
    EXPECT_EQ(CloseTestSound(), KOVRA_OK);
    EXPECT_EQ(sim::OpenWaveOutCount(), 0u);
    EXPECT_EQ(KovraUnInit(), KOVRA_OK);
    EXPECT_FALSE(HasTestSoundBuffer());
}

}  // namespace
}  // namespace kovra::test
