// Fixture of the test-sound and WAVE-reader tests: an initialised library whose render
// list holds a stereo, a 5.1 and a 0x60F endpoint and whose capture list holds a
// microphone (records made by hand), waveOut playing at once into a temporary WAVE file,
// and a builder of RIFF files.
#pragma once
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/device_list.h"
#include "frame/library_state.h"
#include "library_fixture.h"
#include "media/test_sound_player.h"
#include "sim/windows/kernel.h"
#include "sim/windows/media.h"

namespace kovra::test {

inline const WCHAR* kSurround = WIDE("{0.0.0.00000000}.{00000000-0000-0000-0000-000000000051}");
inline const WCHAR* kSideSurround = WIDE("{0.0.0.00000000}.{00000000-0000-0000-0000-000000000061}");

// One chunk of a RIFF file: its id and its bytes; `declared` overrides the size field.
struct Chunk {
    std::string id;
    std::string bytes;
    std::optional<uint32_t> declared;
};

inline std::string Word(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}
inline std::string Half(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// A format chunk's 16 fixed bytes.
inline std::string PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1,
                             std::optional<uint16_t> blockAlign = {})
{
    uint16_t align = blockAlign.value_or(uint16_t(channels * bits / 8));
    return Half(tag) + Half(channels) + Word(rate) + Word(align * rate) + Half(align) + Half(bits);
}

// "RIFF" size form, then the chunks, each padded to an even size.
inline std::string Riff(const std::vector<Chunk>& chunks, const std::string& form = "WAVE")
{
    std::string body = form;
    for (const Chunk& c : chunks) {
        body += c.id + Word(c.declared.value_or(uint32_t(c.bytes.size()))) + c.bytes;
        if (c.bytes.size() & 1) body.push_back('\0');
    }
    return "RIFF" + Word(uint32_t(body.size())) + body;
}

// `frames` samples of `bytesPerSample` bytes, each sample's bytes distinct and non-zero.
inline std::string Samples(size_t frames, uint32_t bytesPerSample)
{
    std::string s;
    for (size_t f = 0; f < frames; ++f)
        for (uint32_t b = 0; b < bytesPerSample; ++b) s.push_back(char(1 + (f * 7 + b * 3) % 250));
    return s;
}

class TestSoundTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        AddFormattedEndpoint(kSurround, 6, 0x3F);
        AddFormattedEndpoint(kSideSurround, 6, 0x60F);
        sim::Machine::Current().Flush();
        ASSERT_EQ(KovraInit(), KOVRA_OK);
        AddRecord(0, 0, kSpeakers);
        AddRecord(0, 1, kSurround);
        AddRecord(0, 2, kSideSurround);
        AddRecord(1, 0, kMicrophone);
        played_ = TempFile("played.wav");
        sim::SetWaveOutPath(played_.string());
        sim::SetPlaybackTimeScale(0);
        sim::ClearWaveOutRecords();
        sim::ClearMessageBoxes();
        EventRecorder::Instance().Clear();
    }
    void TearDown() override
    {
        KovraUnInit();
        sim::SetWaveOutPath("");
        sim::SetPlaybackTimeScale(1);
        LibraryTest::TearDown();
    }

    static void AddFormattedEndpoint(const WCHAR* id, WORD channels, DWORD mask)
    {
        sim::EndpointDescription d;
        d.id = id;
        d.flow = eRender;
        d.friendlyName = WIDE("Surround");
        WAVEFORMATEXTENSIBLE& f = d.format;
        f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        f.Format.nChannels = channels;
        f.Format.nSamplesPerSec = 48000;
        f.Format.wBitsPerSample = 16;
        f.Format.nBlockAlign = WORD(channels * 2);
        f.Format.nAvgBytesPerSec = 48000u * channels * 2;
        f.Format.cbSize = 22;
        f.Samples.wValidBitsPerSample = 16;
        f.dwChannelMask = mask;
        f.SubFormat = GUID{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
        sim::Machine::Current().AddEndpoint(d);
    }

    static void AddRecord(uint32_t flow, uint32_t id, const WCHAR* endpointId)
    {
        auto record = std::make_unique<tDeviceRecord>();
        record->Id = id;
        record->State = DEVICE_STATE_ACTIVE;
        record->EndpointId = endpointId;
        AppendDeviceRecord(flow, std::move(record));
    }

    // Writes `bytes` to a fresh temporary file and gives its path.
    platform::WString WaveFile(const std::string& bytes, const std::string& name = "in.wav")
    {
        auto path = TempFile(name);
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return Wide(path);
    }

    // Waits (bounded) until `count` events have reached the host's callback.
    static std::vector<Event> WaitForEvents(size_t count)
    {
        for (int i = 0; i < 5000 && EventRecorder::Instance().Events().size() < count; ++i) platform::Sleep(1);
        return EventRecorder::Instance().Events();
    }

    // Waits (bounded) until the last output has finished `buffers` buffers.
    static sim::WaveOutRecord WaitForPlayed(uint32_t buffers = 1)
    {
        for (int i = 0; i < 5000; ++i) {
            auto records = sim::WaveOutRecords();
            if (!records.empty() && records.back().buffersDone >= buffers) return records.back();
            platform::Sleep(1);
        }
        ADD_FAILURE() << "the output never finished " << buffers << " buffer(s)";
        return {};
    }

    static uint32_t Play(const platform::WString& path, uint32_t mask, uint32_t flow, uint32_t id, uint32_t loops = 1)
    {
        tDeviceIdentifier device{id, 0, flow, 1};
        return PlayTestSoundLoop(reinterpret_cast<const KovraChar*>(path.c_str()), mask, &device, loops);
    }

    std::filesystem::path played_;
};

}  // namespace kovra::test
