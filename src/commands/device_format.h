// The PCM formats the device-format commands (device_format.cpp) write and IsSupportFormat
// (supported_format.cpp) probes with.
//
// Every format these commands write is an extensible PCM format (tag 0xFFFE, cbSize 22,
// KSDATAFORMAT_SUBTYPE_PCM); where the driver refuses the first choice, a second attempt
// uses a 24-bit container for a 24-bit depth or the other speaker layout of the channel
// count (kChannelMasks).
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace kovra {

// The speaker layouts (SPEAKER_* masks) tried for a channel count: the first choice, then
// the second when the driver refuses the first.
struct ChannelMaskChoice {
    uint32_t channels;
    uint32_t first;
    uint32_t second;
};
inline constexpr ChannelMaskChoice kChannelMasks[] = {
    {8, 0x63F, 0xFF},   // 7.1 with side speakers; 7.1 with the front-centre pair
    {6, 0x3F, 0x60F},   // 5.1 with back speakers; 5.1 with side speakers
    {4, 0x33, 0x107},   // quadraphonic; front left, right, centre and back centre
};
inline constexpr uint32_t kStereoMask = 0x3;       // front left and right
inline constexpr uint32_t kFrontCentreMask = 0x4;  // front centre

// The row of kChannelMasks for a channel count; null for a count without alternatives.
const ChannelMaskChoice* MaskChoiceFor(uint32_t channels);

// A depth of 24 bits or more travels in a 32-bit container, a smaller one in its own size.
inline WORD ContainerBitsFor(int32_t validBits) { return validBits < 24 ? static_cast<WORD>(validBits) : 32; }

// Tag, cbSize and SubFormat of an extensible PCM format.
void NormaliseTag(WAVEFORMATEXTENSIBLE& format);
// nBlockAlign from the container and channel count, nAvgBytesPerSec from it and the rate.
void NormaliseLayout(WAVEFORMATEXTENSIBLE& format);
// The second container of a 24-bit depth: 24 bits, 3 bytes a channel.
void UseTightContainer(WAVEFORMATEXTENSIBLE& format);

}  // namespace kovra
