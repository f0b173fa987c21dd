// Surround and DTS modes, switched through the render endpoint's device format, and the
// queries whether a device can take them.
#include <cstring>

#include "devices/device_list.h"
#include "frame/library_state.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {
namespace {

using platform::ComPtr;

constexpr WORD kSurroundTag = 0x13F6;
constexpr WORD kDtsTag = 0x0164;

// The sub-format GUID {0000XXXX-0000-0010-8000-00AA00389B71} of a format tag.
constexpr GUID SubFormatOf(WORD tag) { return GUID{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}}; }

// The feature-word bits of word 0 that announce the modes.
constexpr uint32_t kSurroundForHeadphones = 0x20;
constexpr uint32_t kSurroundForSpeakers = 0x40;
constexpr uint32_t kDtsInteractive = 0x40;

// 2 channels, 48000 Hz, 16 bits, block align 4, 192000 bytes per second, in the extensible
// layout (extra size 22, 16 valid bits).
WAVEFORMATEXTENSIBLE StereoFormat(WORD tag, DWORD channelMask, const GUID& subFormat)
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = tag;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = 48000;
    f.Format.nAvgBytesPerSec = 192000;
    f.Format.nBlockAlign = 4;
    f.Format.wBitsPerSample = 16;
    f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    f.Samples.wValidBitsPerSample = 16;
    f.dwChannelMask = channelMask;
    f.SubFormat = subFormat;
    return f;
}

WAVEFORMATEXTENSIBLE SurroundFormat() { return StereoFormat(WAVE_FORMAT_EXTENSIBLE, 3, SubFormatOf(kSurroundTag)); }
WAVEFORMATEXTENSIBLE PcmFormat() { return StereoFormat(WAVE_FORMAT_EXTENSIBLE, 3, SubFormatOf(WAVE_FORMAT_PCM)); }
WAVEFORMATEXTENSIBLE DtsFormat() { return StereoFormat(kDtsTag, 63, SubFormatOf(kDtsTag)); }

bool IsSurround(const WAVEFORMATEX& format, size_t size)
{
    if (format.wFormatTag == kSurroundTag) return true;
    if (format.wFormatTag != WAVE_FORMAT_EXTENSIBLE || size < sizeof(WAVEFORMATEXTENSIBLE)) return false;
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
    return (extensible.SubFormat.Data1 & 0xFFFF) == kSurroundTag;
}

bool IsDts(const WAVEFORMATEX& format, size_t) { return format.wFormatTag == kDtsTag; }

// Reads the endpoint's device format and answers "%d" of whether `matches` it.
uint32_t AnswerFormatMode(const tDeviceRecord& record, KovraChar** buffer, bool (*matches)(const WAVEFORMATEX&, size_t))
{
    IPolicyConfigVista* policy = Library().PolicyConfig.Get();
    if (!policy) return KOVRA_READ_FAILED;
    platform::CoTaskMem<WAVEFORMATEX> format;
    if (FAILED(policy->GetDeviceFormat(record.EndpointId.c_str(), FALSE, format.Receive())) || !format)
        return KOVRA_READ_FAILED;
    size_t size = sizeof(WAVEFORMATEX) + format->cbSize;
    AnswerInt(buffer, matches(*format.Get(), size) ? 1 : 0);
    return KOVRA_OK;
}

uint32_t SetFormat(const tDeviceRecord& record, WAVEFORMATEXTENSIBLE format)
{
    IPolicyConfigVista* policy = Library().PolicyConfig.Get();
    if (!policy) return KOVRA_WRITE_FAILED;
    HRESULT hr = policy->SetDeviceFormat(record.EndpointId.c_str(), &format.Format, nullptr);
    return hr == S_OK ? KOVRA_OK : KOVRA_WRITE_FAILED;
}

// Word 0 of the "%d,%d,%d,%d,%d,%d,%d,%d" text that GetSupportFeature wrote; false when the
// text is not eight numbers.
bool ReadFeatureWord0(const KovraChar* text, uint32_t* word0)
{
    if (!text) return false;
    int64_t words[8] = {};
    size_t at = 0;
    for (int i = 0; i < 8; ++i) {
        bool negative = false;
        if (at < kHostBufferUnits && text[at] == u'-') {
            negative = true;
            ++at;
        }
        size_t digits = 0;
        int64_t value = 0;
        while (at < kHostBufferUnits && text[at] >= u'0' && text[at] <= u'9' && digits < 11) {
            value = value * 10 + (text[at] - u'0');
            ++at;
            ++digits;
        }
        if (digits == 0) return false;
        words[i] = negative ? -value : value;
        if (i < 7) {
            if (at >= kHostBufferUnits || text[at] != u',') return false;
            ++at;
        }
    }
    *word0 = static_cast<uint32_t>(words[0]);
    return true;
}

// Runs GetSupportFeature into the buffer; word 0 when it answered 0 with eight words.
uint32_t ReadFeatureWords(tDeviceIdentifier device, KovraChar** buffer, bool* haveWord0, uint32_t* word0)
{
    uint32_t result = GetSupportFeature(device, buffer, 0, kFlagGet);
    *haveWord0 = result == KOVRA_OK && buffer && ReadFeatureWord0(*buffer, word0);
    return result;
}

bool IsSurroundType(uint32_t type) { return type == kTypeHeadphones || type == kTypeSpeaker; }

}  // namespace

// Render devices of type 7 (headphones) or 1 (speakers): "1" when the device format is the
// surround format (tag 0x13F6, or extensible with that sub-format), "0" otherwise; a set of
// a non-zero value selects it, 0 selects 16-bit stereo PCM.
uint32_t SoraiSurround71Control(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    tDeviceRecord* record = device.DataFlow == kRender ? FindDevice(device) : nullptr;
    if (device.DataFlow == kRender && !record) return KOVRA_NOT_FOUND;
    if (device.DataFlow != kRender || !IsSurroundType(device.Type)) return KOVRA_UNSUPPORTED;
    if (IsSet(flag)) return SetFormat(*record, BufferValue<uint32_t>(buffer) != 0 ? SurroundFormat() : PcmFormat());
    return AnswerFormatMode(*record, buffer, IsSurround);
}

// Render devices of type 4 (digital): "1" when the device format is the DTS format (tag
// 0x0164); a set of a non-zero value selects it, 0 selects 16-bit stereo PCM.
uint32_t DTSInteractiveControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow != kRender || device.Type != kTypeDigital) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    if (IsSet(flag)) return SetFormat(*record, BufferValue<uint32_t>(buffer) != 0 ? DtsFormat() : PcmFormat());
    return AnswerFormatMode(*record, buffer, IsDts);
}

// Get only: "1" when the driver announces the surround mode for the device's type and the
// endpoint takes the surround format in exclusive mode.
uint32_t IsSupportSoraiSurround71(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    if (device.DataFlow != kRender || !IsSurroundType(device.Type) || IsSet(flag)) return KOVRA_UNSUPPORTED;
    if (!Selector<uint32_t>(argument)) return KOVRA_NULL_ARGUMENT;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) return KOVRA_NOT_FOUND;
    ComPtr<IMMDevice> endpoint;
    if (FAILED(enumerator->GetDevice(record->EndpointId.c_str(), endpoint.Receive())) || !endpoint) return KOVRA_NOT_FOUND;
    ComPtr<IAudioClient> client;
    if (FAILED(endpoint->Activate(platform::IidOf<IAudioClient>(), CLSCTX_ALL, nullptr, client.ReceiveVoid())) ||
        !client)
        return KOVRA_NOT_FOUND;

    bool haveWord0 = false;
    uint32_t word0 = 0;
    uint32_t result = ReadFeatureWords(device, buffer, &haveWord0, &word0);
    bool supported = haveWord0 && (((word0 & kSurroundForHeadphones) && device.Type == kTypeHeadphones) ||
                                   ((word0 & kSurroundForSpeakers) && device.Type == kTypeSpeaker));
    if (supported) {
        WAVEFORMATEXTENSIBLE format = SurroundFormat();
        // Exclusive mode proposes no closest match.
        supported = SUCCEEDED(client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &format.Format, nullptr));
    }
    AnswerInt(buffer, supported ? 1 : 0);
    return result;
}

// Get only: "1" when the driver announces the DTS mode.
uint32_t IsSupportDTSInteractive(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    if (device.DataFlow != kRender || device.Type != kTypeDigital || IsSet(flag)) return KOVRA_UNSUPPORTED;
    if (!Selector<uint32_t>(argument)) return KOVRA_NULL_ARGUMENT;
    bool haveWord0 = false;
    uint32_t word0 = 0;
    ReadFeatureWords(device, buffer, &haveWord0, &word0);
    AnswerInt(buffer, haveWord0 && (word0 & kDtsInteractive) ? 1 : 0);
    return KOVRA_OK;
}

}  // namespace kovra
