/*
 * Copies each mono sample into one or every channel of an interleaved output frame, and separately
 * tests a speaker mask against the fixed table. ExpandMono turns the run-time sample size into a
 * template argument, and ExpandFixed does the same for common channel counts, so the inner copies
 * have constant sizes. Other sizes and counts take plain loops with the same result. No state is
 * kept between calls.
 */
#include "media/channel_expansion.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kovra {
namespace {

// Every channel of a frame count known at compile time: the frame's stores unroll.
template <size_t N, uint32_t C>
void FillFrames(const uint8_t* source, size_t frames, uint8_t* out)
{
    for (size_t f = 0; f < frames; ++f, source += N, out += N * C) {
        if constexpr (N * C <= 8) {
            // A small frame is built in a register and stored at once.
            uint8_t frame[N * C];
            for (uint32_t c = 0; c < C; ++c) std::memcpy(frame + c * N, source, N);
            std::memcpy(out, frame, N * C);
        } else {
            // The local copy cannot overlap the output, so the sample need not be read again after
            // each store.
            uint8_t sample[N];
            std::memcpy(sample, source, N);
            for (uint32_t c = 0; c < C; ++c) std::memcpy(out + c * N, sample, N);
        }
    }
}

// One sample size known at compile time, so that each copy is a plain store.
template <size_t N>
void ExpandFixed(const uint8_t* source, size_t frames, uint32_t channels, uint32_t target, uint8_t* out)
{
    if (target == kEveryChannel) {
        switch (channels) {
        case 1: return FillFrames<N, 1>(source, frames, out);
        case 2: return FillFrames<N, 2>(source, frames, out);
        case 4: return FillFrames<N, 4>(source, frames, out);
        case 6: return FillFrames<N, 6>(source, frames, out);
        case 8: return FillFrames<N, 8>(source, frames, out);
        default: break;
        }
        // Other counts, such as 3, land here; the inner loop alone moves the output on, by one
        // whole frame per source sample.
        for (size_t f = 0; f < frames; ++f, source += N)
            for (uint32_t c = 0; c < channels; ++c, out += N) std::memcpy(out, source, N);
        return;
    }
    const size_t frameBytes = size_t(channels) * N;
    // Clearing comes first: the loop below writes only the target channel, and a target out of
    // range returns with silence already written.
    std::memset(out, 0, frames * frameBytes);
    if (target >= channels) return;
    // With 2-byte samples, 6 channels and target 2, writing starts at byte 4 and advances 12 bytes
    // a frame.
    out += size_t(target) * N;
    for (size_t f = 0; f < frames; ++f, source += N, out += frameBytes) std::memcpy(out, source, N);
}

void ExpandAnySize(const uint8_t* source, size_t frames, uint32_t bytes, uint32_t channels, uint32_t target,
                   uint8_t* out)
{
    for (size_t f = 0; f < frames; ++f, source += bytes) {
        for (uint32_t c = 0; c < channels; ++c, out += bytes) {
            if (target == kEveryChannel || c == target)
                std::memcpy(out, source, bytes);
            else
                std::memset(out, 0, bytes);
        }
    }
}

}  // namespace

bool IsAllSpeakerMask(uint32_t mask)
{
    // Only an exact match counts: 0x3 is found, 0x1 is not.
    return std::find(std::begin(kAllSpeakerMasks), std::end(kAllSpeakerMasks), mask) != std::end(kAllSpeakerMasks);
}

void ExpandMono(const uint8_t* source, size_t frames, uint32_t bytesPerSample, uint32_t channels, uint32_t target,
                uint8_t* out)
{
    switch (bytesPerSample) {
    case 1: return ExpandFixed<1>(source, frames, channels, target, out);
    case 2: return ExpandFixed<2>(source, frames, channels, target, out);
    case 3: return ExpandFixed<3>(source, frames, channels, target, out);
    case 4: return ExpandFixed<4>(source, frames, channels, target, out);
    case 8: return ExpandFixed<8>(source, frames, channels, target, out);
    // A size of 0 also ends here and writes nothing.
    default: return ExpandAnySize(source, frames, bytesPerSample, channels, target, out);
    }
}

}  // namespace kovra
