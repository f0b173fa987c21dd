#include "media/output_format.h"

#include <algorithm>
#include <cmath>

namespace kovra {
namespace {

// KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71}
constexpr GUID kSubtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr WORD kExtensibleSize = 22;

// The bit number of a single-speaker mask, as the nearest whole number to its base-2
// logarithm in single precision (0 for the mask 0).
uint32_t SpeakerBit(uint32_t mask)
{
    if (mask == 0) return 0;
    return uint32_t(std::lround(std::log10(float(mask)) / std::log10(2.0f)));
}

}  // namespace

DeviceLayout ReadDeviceLayout(const WAVEFORMATEX& deviceFormat)
{
    DeviceLayout layout;
    layout.channels = deviceFormat.nChannels;
    if (deviceFormat.wFormatTag == WAVE_FORMAT_EXTENSIBLE && deviceFormat.cbSize >= kExtensibleSize) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(deviceFormat);
        layout.channelMask = extensible.dwChannelMask;
        if (extensible.SubFormat.Data1 == kSurroundSubFormat) {
            layout.surround = true;
            layout.channels = 8;
        }
    }
    return layout;
}

OutputLayout ChooseOutputLayout(uint32_t mask, const DeviceLayout& device)
{
    OutputLayout layout;
    if (mask > device.channelMask && (device.channels == 2 || device.surround)) {
        layout.channels = 1;
        layout.target = 0;
        return layout;
    }
    layout.channels = device.channels;
    // Counting the device's speakers below the target's bit gives its channel; for the
    // side speakers of a 0x60F device that is channel 4 or 5, within the format.
    const uint32_t bit = std::min<uint32_t>(SpeakerBit(mask), 31);
    for (uint32_t b = 1; b <= bit; ++b) layout.target += (device.channelMask >> b) & 1u;
    return layout;
}

bool SourceFormatUsable(const WAVEFORMATEX& source)
{
    return source.nBlockAlign != 0 && source.wBitsPerSample != 0 && source.wBitsPerSample % 8 == 0;
}

bool BuildOutputFormat(WAVEFORMATEXTENSIBLE* format, uint32_t channels, uint32_t mask)
{
    const uint32_t bytesPerSample = format->Format.wBitsPerSample / 8u;
    const uint64_t blockAlign = uint64_t(channels) * bytesPerSample;
    if (channels == 0 || channels > 0xFFFF || blockAlign > 0xFFFF) return false;
    format->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format->Format.cbSize = kExtensibleSize;
    format->Samples.wValidBitsPerSample = 16;
    format->dwChannelMask = mask;
    format->SubFormat = kSubtypePcm;
    format->Format.nChannels = WORD(channels);
    format->Format.nBlockAlign = WORD(blockAlign);
    format->Format.nAvgBytesPerSec = DWORD(blockAlign) * format->Format.nSamplesPerSec;
    return true;
}

}  // namespace kovra
