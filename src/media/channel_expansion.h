// Spreading a mono stream of samples over the channels of an output format.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kovra {

// The channel masks that play the sound on every speaker: stereo, quad, 5.1 (back and
// side), 3.1, 7.1 and 7.1 with side speakers.
inline constexpr uint32_t kAllSpeakerMasks[] = {0x3, 0x33, 0x3F, 0x107, 0xFF, 0x60F, 0x63F};

bool IsAllSpeakerMask(uint32_t mask);

// The byte that every byte of a silent sample holds: 8-bit samples are unsigned, centred
// on 0x80; wider ones (signed integers, floats) are silent at zero.
inline constexpr uint8_t SilenceByte(uint32_t bitsPerSample) { return bitsPerSample == 8 ? 0x80 : 0x00; }

// Where the sound goes in each output frame.
inline constexpr uint32_t kEveryChannel = 0xFFFFFFFFu;

// Writes `frames` output frames of `channels` samples of `bytesPerSample` bytes to `out`:
// frame i carries source sample i (the source advances one sample a frame) on every
// channel when `target` is kEveryChannel, else on channel `target` only, with zero bytes
// on the others (a target beyond the channels leaves every channel silent). `out` holds
// frames × channels × bytesPerSample bytes, `source` frames × bytesPerSample.
void ExpandMono(const uint8_t* source, size_t frames, uint32_t bytesPerSample, uint32_t channels, uint32_t target,
                uint8_t* out);

}  // namespace kovra
