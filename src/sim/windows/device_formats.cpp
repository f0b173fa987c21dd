/*
 * Builds the simulated driver's default list of formats and judges a caller's format against such
 * a list. FactsOf first flattens a WAVEFORMATEX, plain or extensible, into one FormatFacts shape,
 * and IsWellFormedPcm and IsListed then work on those facts alone. The two tests are independent:
 * IsListed does not look at block alignment or byte rate, so a caller that needs both answers has
 * to ask both. The functions share no state.
 */
#include "sim/windows/device_formats.h"

#include <algorithm>
#include <cstring>

#include "sim/machine/machine.h"
#include "sim/windows/topology.h"

namespace sim {

std::vector<WAVEFORMATEXTENSIBLE> DefaultAcceptedFormats()
{
    struct Depth {
        WORD container, valid;
    };
    const WORD channelCounts[] = {1, 2};
    const DWORD rates[] = {44100, 48000, 96000};
    const Depth depths[] = {{16, 16}, {24, 24}, {32, 24}, {32, 32}};
    std::vector<WAVEFORMATEXTENSIBLE> formats;
    for (WORD channels : channelCounts)
        for (DWORD rate : rates)
            for (Depth depth : depths) {
                WAVEFORMATEXTENSIBLE f{};
                f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
                f.Format.nChannels = channels;
                f.Format.nSamplesPerSec = rate;
                f.Format.wBitsPerSample = depth.container;
                // The frame size follows the container, not the valid bits: stereo 24-in-32 gives
                // 2 * 32 / 8 = 8 bytes, and at 48000 Hz 384000 bytes a second.
                f.Format.nBlockAlign = static_cast<WORD>(channels * depth.container / 8);
                f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
                f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
                f.Samples.wValidBitsPerSample = depth.valid;
                f.dwChannelMask = channels == 1 ? 0x4 : 0x3;
                f.SubFormat = platform::ids::KsDataFormat_SubtypePcm;
                formats.push_back(f);
            }
    return formats;
}

FormatFacts FactsOf(const WAVEFORMATEX& format)
{
    FormatFacts facts;
    facts.tag = format.wFormatTag;
    facts.channels = format.nChannels;
    facts.rate = format.nSamplesPerSec;
    facts.avgBytes = format.nAvgBytesPerSec;
    facts.blockAlign = format.nBlockAlign;
    facts.bits = format.wBitsPerSample;
    facts.extensible = format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                       format.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    if (facts.extensible) {
        WAVEFORMATEXTENSIBLE whole;
        // This reads beyond the WAVEFORMATEX the reference names, which only holds because cbSize
        // has promised those bytes; hence the test of `extensible` comes first.
        std::memcpy(&whole, &format, sizeof whole);
        facts.validBits = whole.Samples.wValidBitsPerSample;
        facts.mask = whole.dwChannelMask;
        facts.subFormat = whole.SubFormat;
    } else {
        facts.validBits = format.wBitsPerSample;
        facts.subFormat = platform::ids::KsDataFormat_SubtypePcm;
    }
    return facts;
}

bool IsWellFormedPcm(const FormatFacts& f)
{
    // An extensible tag with too small a cbSize arrives here as not extensible and is refused by
    // its tag.
    if (!f.extensible && f.tag != WAVE_FORMAT_PCM) return false;
    if (!IsEqualGUID(f.subFormat, platform::ids::KsDataFormat_SubtypePcm)) return false;
    if (f.channels == 0 || f.rate == 0 || f.bits == 0 || f.bits % 8 != 0) return false;
    if (f.validBits == 0 || f.validBits > f.bits) return false;
    if (f.blockAlign != uint32_t(f.channels) * f.bits / 8) return false;  // 16-bit fields, multiplied in 32 bits
    // Multiplied in 64 bits so that a wrapped product cannot match: a block of 8 at 536870912 Hz
    // is 2^32, which in 32 bits would equal a byte rate of 0.
    return f.avgBytes == static_cast<uint64_t>(f.blockAlign) * f.rate;
}

bool IsListed(const std::vector<WAVEFORMATEXTENSIBLE>& accepted, const FormatFacts& f)
{
    for (const WAVEFORMATEXTENSIBLE& a : accepted) {
        if (a.Format.nChannels != f.channels || a.Format.nSamplesPerSec != f.rate || a.Format.wBitsPerSample != f.bits ||
            a.Samples.wValidBitsPerSample != f.validBits || !IsEqualGUID(a.SubFormat, f.subFormat))
            continue;
        if (f.extensible && a.dwChannelMask != f.mask) continue;
        return true;
    }
    return false;
}

WAVEFORMATEX* CopyFormatToTaskMemory(const WAVEFORMATEXTENSIBLE& format)
{
    // Capping cbSize at the extensible part keeps the copy from reading past the end of `format`,
    // whatever its cbSize says.
    size_t size = sizeof(WAVEFORMATEX) + std::min<size_t>(format.Format.cbSize, sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX));
    auto* copy = static_cast<WAVEFORMATEX*>(platform::CoTaskMemAlloc(size));
    if (!copy) return nullptr;
    std::memcpy(copy, &format, size);
    return copy;
}


}  // namespace sim
