// The WAVE reader on good and bad files: the message each bad file shows, the handle's
// position on the samples, and nothing left open.
#include "test_sound_fixture.h"

#include "media/wave_reader.h"

namespace kovra::test {
namespace {

// Writes small WAVE files built from chunks, opens them through WaveOpenFile and checks what comes
// back: a handle with a format and data size, or INVALID_HANDLE_VALUE with at most one message
// box. The table-driven tests clear the recorded boxes before a case, so its boxes can be told
// from those of the case before. The file and handle counts are compared as well, because a
// refused file must leave nothing open.
struct ReaderCase {
    const char* name;
    std::string file;      // "" with missing: no file at all
    bool missing;
    const char* message;   // null: no message box
};

// The format and size live in the fixture as out-parameters of Open, so they keep the values of
// the latest call. A test that opens several files has to read them before the next Open.
class WaveReaderTest : public TestSoundTest {
protected:
    HANDLE Open(const platform::WString& path)
    {
        return WaveOpenFile(path.c_str(), &format_, &dataSize_);
    }
    WAVEFORMATEXTENSIBLE format_{};
    DWORD dataSize_ = 0;
};

TEST_F(WaveReaderTest, BadFilesAreRefusedWithTheirMessage)
{
    // A valid 16-byte format chunk is the base that the bad cases damage. The truncated one
    // promises 16 bytes and supplies 10, so its RIFF size is 4 + 8 + 10 = 22; the overlong one has
    // 16 + 2 + 26 = 44 bytes, past the limit of 40.
    const std::string fmt = PcmFormat(1, 48000, 16);
    const std::string data = Samples(16, 2);
    const ReaderCase cases[] = {
        {"missing", "", true, nullptr},
        {"empty", "", false, "WaveOpenFile:  Missing 'WAVE' chunk.This does not appear to be a wave file."},
        {"not RIFF", "MThd\6\0\0\0\0\1\0\1\1\xE0", false,
         "WaveOpenFile:  Missing 'WAVE' chunk.This does not appear to be a wave file."},
        {"RIFF of another form", Riff({{"fmt ", fmt}, {"data", data}}, "AVI "), false,
         "WaveOpenFile:  Missing 'WAVE' chunk.This does not appear to be a wave file."},
        {"no fmt chunk", Riff({{"data", data}}), false, "WaveOpenFile:  Missing 'fmt ' chunk"},
        {"truncated fmt chunk", "RIFF" + Word(4 + 8 + 10) + "WAVEfmt " + Word(16) + fmt.substr(0, 10), false,
         "WaveOpenFile:  Error reading 'fmt ' chunk"},
        {"fmt shorter than its fixed fields", Riff({{"fmt ", fmt.substr(0, 14)}, {"data", data}}), false,
         "WaveOpenFile:  Error reading 'fmt ' chunk"},
        {"fmt longer than 40 bytes", Riff({{"fmt ", fmt + Half(26) + std::string(26, 'x')}, {"data", data}}), false,
         "WaveOpenFile:  Error reading 'fmt ' chunk"},
        {"no data chunk", Riff({{"fmt ", fmt}}), false, "WaveOpenFile:  Missing 'data' chunk"},
        {"empty data chunk", Riff({{"fmt ", fmt}, {"data", ""}}), false, "WaveOpenFile:  Error reading 'data' chunk"},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ClearMessageBoxes();
        // A path with no file behind it and a file of zero bytes are different cases: the first is
        // refused silently, the second with the message about the 'WAVE' chunk.
        auto path = c.missing ? Wide(TempFile("absent.wav")) : WaveFile(c.file, std::string(c.name) + ".wav");
        EXPECT_EQ(Open(path), INVALID_HANDLE_VALUE);
        std::vector<sim::MessageBoxRecord> boxes = sim::MessageBoxes();
        if (!c.message) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_EQ(boxes[0].caption, "DozovOvid : Error opening wave file!");
            EXPECT_EQ(boxes[0].type, 0x30u);
        }
        // The chunk reader's file and the plain handle are counted separately, since a failure at
        // either stage could leak one and not the other.
        EXPECT_EQ(sim::OpenMmioFileCount(), 0u);
        EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles));
        // The player answers the same file with its "not found" code.
        EXPECT_EQ(Play(path, 0x3, 0, 0), KOVRA_NOT_FOUND);
    }
}

TEST_F(WaveReaderTest, GoodFilesGiveTheFormatAndAHandleOnTheFirstSample)
{
    // Nine samples of 3 bytes make 27 bytes, so the data chunk has an odd length and dataSize_
    // must report it without rounding to an even number.
    const std::string data = Samples(9, 3);
    const struct {
        const char* name;
        std::string file;
        uint16_t tag;
    } cases[] = {
        {"plain", Riff({{"fmt ", PcmFormat(1, 22050, 24)}, {"data", data}}), 1},
        {"odd fmt size and a LIST before it",
         Riff({{"LIST", "INFOISFT\1\0\0\0x\0"}, {"fmt ", PcmFormat(1, 22050, 24) + Half(0) + "z"}, {"data", data}}), 1},
        {"float tag", Riff({{"fmt ", PcmFormat(1, 22050, 24, 3)}, {"fact", Word(9)}, {"data", data}}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ClearMessageBoxes();
        // The wrapper closes the handle at the end of the pass. It is still open when the
        // multimedia file count is checked below, so that count must already be back at zero while
        // the caller holds the handle.
        platform::ScopedHandle file(Open(WaveFile(c.file, std::string(c.name) + ".wav")));
        ASSERT_TRUE(file.IsValid());
        EXPECT_TRUE(sim::MessageBoxes().empty());
        EXPECT_EQ(format_.Format.wFormatTag, c.tag);
        EXPECT_EQ(format_.Format.nSamplesPerSec, 22050u);
        EXPECT_EQ(format_.Format.wBitsPerSample, 24);
        EXPECT_EQ(dataSize_, data.size());
        // Nothing seeks before this read. Six bytes are two 24-bit samples, and they match the
        // start of the data only if the handle was left just past the chunk header.
        std::string first(6, '\0');
        DWORD read = 0;
        ASSERT_TRUE(platform::ReadFile(file.Get(), &first[0], 6, &read, nullptr));
        EXPECT_EQ(first, data.substr(0, 6));
        EXPECT_EQ(sim::OpenMmioFileCount(), 0u);
    }
}

// A recording cut short: the chunk keeps the size it claims, and the handle reads the
// samples that are there, then the end of the file.
TEST_F(WaveReaderTest, ADataChunkLongerThanTheFileOpensWithTheSizeItClaims)
{
    const std::string data = Samples(16, 2);
    platform::ScopedHandle file(
        Open(WaveFile(Riff({{"fmt ", PcmFormat(1, 48000, 16)}, {"data", data, 0x7FFFFF00u}}))));
    ASSERT_TRUE(file.IsValid());
    EXPECT_TRUE(sim::MessageBoxes().empty());
    EXPECT_EQ(dataSize_, 0x7FFFFF00u);
    // The buffer is four times the real data, 128 bytes for 32, so the short read shows that the
    // file ends there despite the claimed size.
    std::string rest(4 * data.size(), '\0');
    DWORD read = 0;
    ASSERT_TRUE(platform::ReadFile(file.Get(), &rest[0], DWORD(rest.size()), &read, nullptr));
    EXPECT_EQ(read, data.size());
    EXPECT_EQ(rest.substr(0, read), data);
    EXPECT_EQ(sim::OpenMmioFileCount(), 0u);
}

TEST_F(WaveReaderTest, AFailedPositioningClosesTheFile)
{
    sim::FaultPlan::FailCall("SetFilePointer");
    EXPECT_EQ(Open(WaveFile(Riff({{"fmt ", PcmFormat(1, 8000, 8)}, {"data", "abc"}}))), INVALID_HANDLE_VALUE);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "WaveOpenFile : Handling exception thrown by CreateFile!");
    // Positioning comes after the file has been opened, so this failure path has a live handle to
    // close; the count returns to its baseline only if it does.
    EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles));
}

}  // namespace
}  // namespace kovra::test
