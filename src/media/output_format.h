// The output format of a test sound: the file's rate and depth laid out over the
// endpoint's channels, or over one channel.
#pragma once
#include <cstdint>
#include "platform/platform.h"

namespace kovra {

// The first field of the sub-format GUID of the surround device format, whose channel
// count counts as eight.
inline constexpr uint32_t kSurroundSubFormat = 0x13F6;

// What the endpoint's device format tells the player.
struct DeviceLayout {
    uint32_t channelMask = 0;
    uint32_t channels = 0;
    bool surround = false;  // the surround sub-format
};
// From a device format as the policy configuration hands it out; a format without the
// extensible part has no channel mask (0).
DeviceLayout ReadDeviceLayout(const WAVEFORMATEX& deviceFormat);

struct OutputLayout {
    uint32_t channels = 0;
    uint32_t target = 0;  // the channel that carries the sound unless the mask is an all-speaker one
};
// The output channels and the target channel for `mask` on the device: mono on channel 0
// when the mask lies beyond a stereo (or surround-format) device's mask, else the device's
// channels with the target at the position the mask's speaker has among the device's
// speakers (the device's mask bits set from bit 1 up to the speaker's bit).
OutputLayout ChooseOutputLayout(uint32_t mask, const DeviceLayout& device);

// Whether the file's format can be spread as the player does it: a block alignment and a
// sample depth that are not 0, and a depth of whole bytes.
bool SourceFormatUsable(const WAVEFORMATEX& source);

// Rewrites `format` (the file's format as read) into the output format: extensible PCM
// with `channels` channels, the channel mask `mask`, valid bits 16, and the file's rate and
// depth. False when the frame would not fit the format's fields.
bool BuildOutputFormat(WAVEFORMATEXTENSIBLE* format, uint32_t channels, uint32_t mask);

}  // namespace kovra
