// The test tone the panel plays, and the reading of what a simulated output played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "wave_files.h"

namespace kovractl::panel {
namespace {

// Builds a PCM wave file in memory with a 44-byte header. Samples are given interleaved, one per
// channel in turn. An align of 0 means the correct block size; another value is written as it is,
// to make a header that contradicts itself.
std::vector<unsigned char> Wave(uint16_t channels, uint16_t bits, const std::vector<int32_t>& samples, uint16_t align = 0)
{
    std::vector<unsigned char> out;
    // Writes the low byte first, as RIFF requires: put(48000, 4) gives 80 BB 00 00.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t bytes = bits / 8, block = align ? align : channels * bytes;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own eight bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    put(36 + uint32_t(samples.size()) * bytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(48000, 4);
    put(48000 * block, 4);
    put(block, 2);
    put(bits, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(uint32_t(samples.size()) * bytes, 4);
    // The cast keeps the two's complement bits, so a 24-bit minimum comes out as 00 00 80.
    for (int32_t s : samples) put(uint32_t(s), int(bytes));
    return out;
}

TEST(WaveFiles, ToneIsAMonoQuarterScaleSine)
{
    const auto path = std::filesystem::temp_directory_path() / "kovra-panel-tone-test.wav";
    ASSERT_TRUE(WriteToneFile(path.string(), 1000.0, 100));
    PlayedChannels played;
    ASSERT_TRUE(ReadPlayedChannels(path.string(), 10, &played));
    EXPECT_EQ(played.channels, 1u);
    EXPECT_EQ(played.sampleRate, 48000u);
    EXPECT_EQ(played.bitsPerSample, 16u);
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 4800u * 2u);
    // Each of the ten slices holds 480 samples, ten full cycles, so each contains a peak of 0.25.
    // An average level would come out lower.
    for (float v : played.envelope[0]) EXPECT_NEAR(v, 0.25f, 0.001f);
    // It starts at zero and rises: 48 samples a cycle at 1 kHz.
    ASSERT_EQ(played.start[0].size(), 10u);
    EXPECT_EQ(played.start[0][0], 0.0f);
    EXPECT_NEAR(played.start[0][1], 0.25f * std::sin(2 * 3.14159265 / 48), 0.001f);
    EXPECT_GT(played.start[0][9], played.start[0][1]);
    std::filesystem::remove(path);
}

TEST(WaveFiles, EnvelopePerChannelAndDepth)
{
    // Two 24-bit channels, the first silent, the second at half scale then full (negative).
    const int32_t half = 1 << 22, full = -(1 << 23);
    PlayedChannels p;
    // Eight values over two channels are four frames, so two slices of two frames each. Half is
    // 2^22 of 2^23, or 0.5, and the negative full scale counts by its magnitude.
    ASSERT_TRUE(ReadPlayedChannelsFromBytes(Wave(2, 24, {0, half, 0, half, 0, full, 0, full}), 2, &p));
    ASSERT_EQ(p.envelope.size(), 2u);
    EXPECT_EQ(p.envelope[0], (std::vector<float>{0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(p.envelope[1][0], 0.5f);
    EXPECT_FLOAT_EQ(p.envelope[1][1], 1.0f);
    // The start of each channel keeps the samples' signs: the wave's shape.
    EXPECT_EQ(p.start[0], (std::vector<float>{0.0f, 0.0f}));
    // The start is the first two samples themselves, not one value per slice, so the full-scale
    // frames do not show up here.
    EXPECT_EQ(p.start[1], (std::vector<float>{0.5f, 0.5f}));
    // 8-bit samples are unsigned around 128.
    ASSERT_TRUE(ReadPlayedChannelsFromBytes(Wave(1, 8, {128, 192}), 1, &p));
    // (192 - 128) / 128 is 0.5. The result object was last filled with two channels, so this also
    // needs the old envelope to be replaced.
    EXPECT_FLOAT_EQ(p.envelope[0][0], 0.5f);
}

TEST(WaveFiles, NotAWaveFileIsRefused)
{
    PlayedChannels p;
    auto good = Wave(2, 16, {1, 2, 3, 4});
    // The unchanged file is accepted first, so the refusals below come from what each of them
    // alters.
    EXPECT_TRUE(ReadPlayedChannelsFromBytes(good, 4, &p));
    EXPECT_FALSE(ReadPlayedChannelsFromBytes({}, 4, &p));
    // Twenty bytes end right after the format chunk's size, before any of its fields.
    EXPECT_FALSE(ReadPlayedChannelsFromBytes(std::vector<unsigned char>(good.begin(), good.begin() + 20), 4, &p));
    EXPECT_FALSE(ReadPlayedChannelsFromBytes(Wave(2, 16, {1, 2}, 3), 4, &p)) << "block alignment not channels x bytes";
    EXPECT_FALSE(ReadPlayedChannelsFromBytes(Wave(2, 12, {1, 2}), 4, &p));
    // Zero slices is refused even for a good file.
    EXPECT_FALSE(ReadPlayedChannelsFromBytes(good, 0, &p));
    auto riff = good;
    riff[0] = 'X';
    EXPECT_FALSE(ReadPlayedChannelsFromBytes(riff, 4, &p));
}

}  // namespace
}  // namespace kovractl::panel
