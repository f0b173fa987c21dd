// The panel's test tone, written as a WAVE file for PlayTestSoundLoop, and the reading of
// what the simulated waveOut played: the level each channel carried over time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kovractl::panel {

// Writes a mono 16-bit 48 kHz sine of `hertz` lasting `milliseconds`, at a quarter of full
// scale, to `path`; false when the file cannot be written.
bool WriteToneFile(const std::string& path, double hertz, uint32_t milliseconds);

struct PlayedChannels {
    uint32_t channels = 0, sampleRate = 0, bitsPerSample = 0;
    // For each channel, `points` values: the largest sample magnitude in that stretch of
    // time, 0 to 1.
    std::vector<std::vector<float>> envelope;
    // For each channel, its first `points` samples, -1 to 1: the shape of the wave.
    std::vector<std::vector<float>> start;
};

// Reads a PCM WAVE file of 8, 16, 24 or 32 bits; false when it is not one.
bool ReadPlayedChannels(const std::string& path, unsigned points, PlayedChannels* out);
bool ReadPlayedChannelsFromBytes(const std::vector<unsigned char>& bytes, unsigned points, PlayedChannels* out);

}  // namespace kovractl::panel
