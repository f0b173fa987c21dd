// The device-format commands of one endpoint: its channel mask, whole format, bit depth,
// sample rate and channel count, read and written through the policy object's device
// format (IPolicyConfigVista::GetDeviceFormat / SetDeviceFormat).
#include "commands/device_format.h"

#include <algorithm>
#include <cstring>

#include "frame/library_state.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "platform/ids.h"

namespace kovra {
namespace {

// A depth of 24 bits is tried in a 32-bit container first, then in a tight 24-bit one.
inline constexpr WORD kTightDepth = 24;

// The endpoint's current device format, as the commands work on it: a 40-byte copy of
// what GetDeviceFormat returned, and the tag it had.
struct CurrentFormat {
    tDeviceRecord* record = nullptr;
    WAVEFORMATEXTENSIBLE format{};
    WORD tagAsRead = 0;
};

// Looks the device up and copies its format; 0 or KOVRA_NOT_FOUND. A plain format (or an
// extensible one whose cbSize is short) is copied only as far as it goes; a plain one
// then reads as its container for its valid bits, with no channel mask.
uint32_t ReadCurrentFormat(const tDeviceIdentifier& device, CurrentFormat* current)
{
    current->record = FindDevice(device);
    if (!current->record) return KOVRA_NOT_FOUND;
    IPolicyConfigVista* policy = Library().PolicyConfig.Get();
    if (!policy) return KOVRA_NOT_FOUND;
    platform::CoTaskMem<WAVEFORMATEX> read;
    if (FAILED(policy->GetDeviceFormat(current->record->EndpointId.c_str(), FALSE, read.Receive())) || !read)
        return KOVRA_NOT_FOUND;
    current->tagAsRead = read->wFormatTag;
    size_t size = sizeof(WAVEFORMATEX);
    if (read->wFormatTag == WAVE_FORMAT_EXTENSIBLE)
        size += std::min<size_t>(read->cbSize, sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX));
    std::memcpy(&current->format, read.Get(), size);
    if (read->wFormatTag != WAVE_FORMAT_EXTENSIBLE) {
        current->format.Format.cbSize = 0;
        current->format.Samples.wValidBitsPerSample = current->format.Format.wBitsPerSample;
    }
    return KOVRA_OK;
}

HRESULT WriteFormat(const tDeviceRecord& record, WAVEFORMATEXTENSIBLE& format)
{
    IPolicyConfigVista* policy = Library().PolicyConfig.Get();
    if (!policy) return E_POINTER;
    return policy->SetDeviceFormat(record.EndpointId.c_str(), &format.Format, nullptr);
}

uint32_t SetResult(HRESULT hr) { return FAILED(hr) ? KOVRA_WRITE_FAILED : KOVRA_OK; }

// A get's answer: the number, "%d".
uint32_t WriteNumber(KovraChar** buffer, int32_t value)
{
    AnswerInt(buffer, value);
    return KOVRA_OK;
}

uint32_t FirstMaskFor(uint32_t channels)
{
    const ChannelMaskChoice* row = MaskChoiceFor(channels);
    return row ? row->first : kStereoMask;
}

// A digital-interface endpoint whose format is plain takes only 16-bit stereo layouts.
bool IsPlainDigital(const tDeviceIdentifier& device, const CurrentFormat& current)
{
    return device.Type == kTypeDigital && current.tagAsRead != WAVE_FORMAT_EXTENSIBLE;
}

}  // namespace

const ChannelMaskChoice* MaskChoiceFor(uint32_t channels)
{
    for (const ChannelMaskChoice& row : kChannelMasks)
        if (row.channels == channels) return &row;
    return nullptr;
}

void NormaliseTag(WAVEFORMATEXTENSIBLE& format)
{
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.SubFormat = platform::ids::KsDataFormat_SubtypePcm;
}

void NormaliseLayout(WAVEFORMATEXTENSIBLE& format)
{
    // In 32 bits: a host's depth and channel count, both 16-bit, multiply past an int.
    format.Format.nBlockAlign =
        static_cast<WORD>(uint32_t(format.Format.wBitsPerSample) * format.Format.nChannels / 8);
    format.Format.nAvgBytesPerSec = format.Format.nBlockAlign * format.Format.nSamplesPerSec;
}

void UseTightContainer(WAVEFORMATEXTENSIBLE& format)
{
    format.Format.wBitsPerSample = kTightDepth;
    format.Format.nBlockAlign = static_cast<WORD>(3 * format.Format.nChannels);
    format.Format.nAvgBytesPerSec = format.Format.nBlockAlign * format.Format.nSamplesPerSec;
}

uint32_t DevChanMaskControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    CurrentFormat current;
    if (uint32_t result = ReadCurrentFormat(device, &current)) return result;
    WAVEFORMATEXTENSIBLE& f = current.format;
    if (!IsSet(flag)) return WriteNumber(buffer, static_cast<int>(f.dwChannelMask));
    f.dwChannelMask = BufferValue<uint32_t>(buffer);
    NormaliseTag(f);
    return SetResult(WriteFormat(*current.record, f));
}

uint32_t DevSampleRateControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    CurrentFormat current;
    if (uint32_t result = ReadCurrentFormat(device, &current)) return result;
    WAVEFORMATEXTENSIBLE& f = current.format;
    if (!IsSet(flag)) return WriteNumber(buffer, static_cast<int>(f.Format.nSamplesPerSec));
    f.Format.nSamplesPerSec = BufferValue<uint32_t>(buffer);
    NormaliseTag(f);
    if (IsPlainDigital(device, current)) {
        f.Format.wBitsPerSample = f.Samples.wValidBitsPerSample = 16;
        f.dwChannelMask = kStereoMask;
        f.Format.nBlockAlign = static_cast<WORD>(2 * f.Format.nChannels);
    }
    f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * f.Format.nSamplesPerSec;
    return SetResult(WriteFormat(*current.record, f));
}

uint32_t DevBitDepthControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    CurrentFormat current;
    if (uint32_t result = ReadCurrentFormat(device, &current)) return result;
    WAVEFORMATEXTENSIBLE& f = current.format;
    if (!IsSet(flag)) return WriteNumber(buffer, f.Samples.wValidBitsPerSample);
    const WORD bits = static_cast<WORD>(BufferValue<uint32_t>(buffer));
    f.Samples.wValidBitsPerSample = bits;
    f.Format.wBitsPerSample = ContainerBitsFor(bits);
    NormaliseTag(f);
    NormaliseLayout(f);
    HRESULT hr = WriteFormat(*current.record, f);
    if (hr != S_OK && bits >= kTightDepth) {
        UseTightContainer(f);
        hr = WriteFormat(*current.record, f);
    }
    return SetResult(hr);
}

uint32_t DevChannelNumControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    CurrentFormat current;
    if (uint32_t result = ReadCurrentFormat(device, &current)) return result;
    WAVEFORMATEXTENSIBLE& f = current.format;
    if (!IsSet(flag)) return WriteNumber(buffer, f.Format.nChannels);
    const WORD channels = static_cast<WORD>(BufferValue<uint32_t>(buffer));
    const ChannelMaskChoice* masks = MaskChoiceFor(channels);
    f.Format.nChannels = channels;
    NormaliseTag(f);
    NormaliseLayout(f);
    f.dwChannelMask = masks ? masks->first : kStereoMask;
    HRESULT hr = WriteFormat(*current.record, f);
    if (hr != S_OK && masks) {
        f.dwChannelMask = masks->second;
        hr = WriteFormat(*current.record, f);
    }
    // The speaker configuration follows the layout last tried, whether or not it was taken.
    if (IPolicyConfigVista* policy = Library().PolicyConfig.Get()) {
        platform::ScopedPropVariant speakers;
        speakers.Mutable()->vt = VT_UI4;
        speakers.Mutable()->ulVal = f.dwChannelMask;
        policy->SetPropertyValue(current.record->EndpointId.c_str(), FALSE,
                                 platform::ids::PKEY_AudioEndpoint_PhysicalSpeakers, speakers.Mutable());
    }
    return SetResult(hr);
}

uint32_t DevFormatControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    CurrentFormat current;
    if (uint32_t result = ReadCurrentFormat(device, &current)) return result;
    WAVEFORMATEXTENSIBLE& f = current.format;
    if (!IsSet(flag)) {
        // Raw values, no text: rate, container bits, channels.
        const uint32_t values[3] = {f.Format.nSamplesPerSec, f.Format.wBitsPerSample, f.Format.nChannels};
        if (buffer && *buffer) std::memcpy(*buffer, values, sizeof values);
        return KOVRA_OK;
    }
    uint32_t values[3] = {};
    if (buffer && *buffer) std::memcpy(values, *buffer, sizeof values);
    const uint32_t rate = values[0], bits = values[1], channels = values[2];
    f.Format.nSamplesPerSec = rate;
    f.Samples.wValidBitsPerSample = static_cast<WORD>(bits);
    f.Format.wBitsPerSample = ContainerBitsFor(static_cast<int32_t>(bits));
    f.Format.nChannels = static_cast<WORD>(channels);
    f.dwChannelMask = FirstMaskFor(channels);
    if (IsPlainDigital(device, current)) {
        f.Format.wBitsPerSample = f.Samples.wValidBitsPerSample = 16;
        f.dwChannelMask = kStereoMask;
    }
    NormaliseTag(f);
    NormaliseLayout(f);
    HRESULT hr = WriteFormat(*current.record, f);
    if (FAILED(hr) && bits == kTightDepth) {
        UseTightContainer(f);
        hr = WriteFormat(*current.record, f);
    }
    return SetResult(hr);
}

}  // namespace kovra
