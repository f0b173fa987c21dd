// Device formats for the format-command tests, built the way a driver reports them.
#pragma once
#include <cstdio>
#include <string>

#include "platform/ids.h"
#include "platform/platform.h"

namespace kovra::test {

// An extensible PCM format; its block alignment and byte rate follow from the rest.
inline WAVEFORMATEXTENSIBLE Pcm(WORD channels, DWORD rate, WORD container, WORD valid, DWORD mask)
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = channels;
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = container;
    // The product is worked out as an int and then narrowed: 2 channels in a 24-bit container give
    // 2 * 24 / 8 = 6 bytes a frame.
    f.Format.nBlockAlign = static_cast<WORD>(channels * container / 8);
    // Reads nBlockAlign, so it must follow the line above; 48000 frames of 6 bytes give 288000.
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    // The bytes that follow the WAVEFORMATEX part: 2 for the samples union, 4 for the channel
    // mask, 16 for the subformat GUID.
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = valid;
    f.dwChannelMask = mask;
    f.SubFormat = platform::ids::KsDataFormat_SubtypePcm;
    return f;
}

// A plain WAVE_FORMAT_PCM format (18 bytes; the rest stays zero).
inline WAVEFORMATEXTENSIBLE Plain(WORD channels, DWORD rate, WORD bits)
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_PCM;
    f.Format.nChannels = channels;
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = bits;
    f.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    return f;
}

// Puts a format on one line so that tests can compare text. Plain(2, 44100, 16) gives "tag 0001 ch
// 2 rate 44100 avg 176400 align 4 bits 16 cb 0 valid 0 mask 0 pcm". A zero cbSize means there is
// no extension, so the valid bits and mask print as 0 and the subformat is not consulted.
inline std::string Describe(const WAVEFORMATEXTENSIBLE& f)
{
    char text[200];
    const bool pcm = IsEqualGUID(f.SubFormat, platform::ids::KsDataFormat_SubtypePcm);
    std::snprintf(text, sizeof text, "tag %04x ch %u rate %u avg %u align %u bits %u cb %u valid %u mask %#x %s",
                  unsigned(f.Format.wFormatTag), unsigned(f.Format.nChannels), unsigned(f.Format.nSamplesPerSec),
                  unsigned(f.Format.nAvgBytesPerSec), unsigned(f.Format.nBlockAlign),
                  unsigned(f.Format.wBitsPerSample), unsigned(f.Format.cbSize),
                  f.Format.cbSize ? unsigned(f.Samples.wValidBitsPerSample) : 0u,
                  f.Format.cbSize ? unsigned(f.dwChannelMask) : 0u, pcm || !f.Format.cbSize ? "pcm" : "other");
    return text;
}

}  // namespace kovra::test
