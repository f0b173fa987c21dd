/*
 * Builds a mono 16-bit sine tone in memory and writes it out as a WAVE file, and reduces a PCM
 * WAVE file to levels and opening samples for each channel. The little-endian helpers serve both
 * directions. The reader first walks the chunks to find the format and the data, then checks that
 * they agree, and only then decodes samples. The path version just loads the bytes and hands them
 * to the byte version, which does all the parsing.
 */
#include "wave_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kovractl::panel {
namespace {

// Low byte first, as WAVE wants. Bits above the sixteenth are dropped.
void Put16(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
uint32_t Get16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
// Reads four bytes, so the caller must have checked that they exist.
uint32_t Get32(const unsigned char* p) { return Get16(p) | Get16(p + 2) << 16; }

}  // namespace

bool WriteToneFile(const std::string& path, double hertz, uint32_t milliseconds)
{
    // The product is taken in 64 bits because 48000 * milliseconds passes 2^32 from 89479 ms on.
    // 1500 ms gives 72000 frames.
    const uint32_t rate = 48000, frames = uint32_t(uint64_t(rate) * milliseconds / 1000);
    std::vector<unsigned char> file;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36, plus two bytes a frame.
    Put32(file, 36 + frames * 2);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(file, 16);
    Put16(file, 1);         // PCM
    Put16(file, 1);         // mono
    Put32(file, rate);
    Put32(file, rate * 2);  // bytes a second
    Put16(file, 2);         // block alignment
    Put16(file, 16);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    Put32(file, frames * 2);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; ++i) {
        const double sample = 0.25 * std::sin(2 * pi * hertz * i / rate);
        // The peak is 0.25 * 32767, rounded to 8192. The cast through int16_t keeps negative
        // samples in two's complement.
        Put16(file, uint16_t(int16_t(std::lround(sample * 32767))));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

bool ReadPlayedChannelsFromBytes(const std::vector<unsigned char>& bytes, unsigned points, PlayedChannels* out)
{
    *out = PlayedChannels{};
    if (points == 0 || bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
        return false;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    uint32_t blockAlign = 0;
    // A chunk header is 8 bytes, so the loop stops once fewer remain.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = Get32(&bytes[at + 4]);
        const size_t body = at + 8;
        // Subtracting from the file size cannot wrap, since the loop condition keeps body within
        // it.
        if (size > bytes.size() - body) {
            // A chunk that claims more than the file holds: take what is there of the data.
            if (!std::memcmp(&bytes[at], "data", 4)) {
                data = &bytes[body];
                dataSize = bytes.size() - body;
            }
            break;
        }
        if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
            out->channels = Get16(&bytes[body + 2]);
            out->sampleRate = Get32(&bytes[body + 4]);
            blockAlign = Get16(&bytes[body + 12]);
            out->bitsPerSample = Get16(&bytes[body + 14]);
        } else if (!std::memcmp(&bytes[at], "data", 4)) {
            data = &bytes[body];
            dataSize = size;
        }
        // Chunks are padded to an even length: a chunk of 5 bytes moves on by 6.
        at = body + size + (size & 1);
    }
    const uint32_t bytesPerSample = out->bitsPerSample / 8;
    // Checked after the walk, so the order of the chunks does not matter. It also keeps blockAlign
    // from being zero in the division below; 24-bit stereo, for example, must have a blockAlign of
    // 6.
    if (!data || out->channels == 0 || out->channels > 64 || bytesPerSample == 0 || bytesPerSample > 4 ||
        out->bitsPerSample % 8 != 0 || blockAlign != bytesPerSample * out->channels)
        return false;
    // A partial frame at the end is dropped.
    const size_t frames = dataSize / blockAlign;
    out->envelope.assign(out->channels, std::vector<float>(points, 0.0f));
    out->start.assign(out->channels, std::vector<float>(std::min<size_t>(points, frames), 0.0f));
    const double full = std::ldexp(1.0, int(out->bitsPerSample) - 1);
    for (size_t frame = 0; frame < frames; ++frame) {
        // Spreads the frames evenly over the points: with 10 frames and 4 points, frames 0 to 2
        // fall in point 0 and frame 9 in point 3. With fewer frames than points, some points stay
        // at zero.
        const size_t point = frame * points / frames;
        for (uint32_t c = 0; c < out->channels; ++c) {
            const unsigned char* s = data + frame * blockAlign + c * bytesPerSample;
            double value;
            if (bytesPerSample == 1) {
                value = double(int(s[0]) - 128);  // 8-bit samples are unsigned
            } else {
                uint32_t raw = 0;
                for (uint32_t b = 0; b < bytesPerSample; ++b) raw |= uint32_t(s[b]) << (8 * b);
                // Moves the sample's sign bit to bit 31, so that shifting back extends it: 24-bit
                // 0xFFFFFF becomes 0xFFFFFF00, then -1.
                const uint32_t shift = 32 - 8 * bytesPerSample;
                value = double(int32_t(raw << shift) >> shift);
            }
            if (frame < out->start[c].size()) out->start[c][frame] = float(value / full);
            const float magnitude = float(std::fabs(value) / full);
            float& slot = out->envelope[c][point];
            if (magnitude > slot) slot = magnitude;
        }
    }
    return true;
}

bool ReadPlayedChannels(const std::string& path, unsigned points, PlayedChannels* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadPlayedChannelsFromBytes(bytes, points, out);
}

}  // namespace kovractl::panel
