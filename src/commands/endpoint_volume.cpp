// The operating system's own volume control of one endpoint: its range, its master and
// per-channel levels in dB and as scalars, its mute state, its channel count and its peak
// meter. The commands reach the endpoint only through the IAudioEndpointVolume (DevVolume)
// and IAudioMeterInformation (Meter) that enumeration stored in the device's interface
// record; they keep no state and log nothing.
//
// Levels are written "%f" (-12.5 dB reads "-12.500000"), counts and the mute state "%d". A
// set takes its value raw from the buffer's first four bytes: a float for the levels (the
// bytes 00 00 20 C1 are -10.0), a u32 for the mute state (0 unmuted, anything else muted,
// passed on unchanged). VolumeControl and VolumeScalarControl take as argument the address
// of a pointer to a u32 channel number, 0xFFFFFFFF for the master level. Every write carries
// LibraryEventContext, so that the library's own notification objects ignore it.
//
// A device listed without interface record (a disabled endpoint) answers KOVRA_NO_DEVICE from
// GetPeakMeter and KOVRA_UNSUPPORTED, as for a missing interface, from the other commands.
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "notify/client_callback.h"

namespace kovra {
namespace {

// Which member of IAudioEndpointVolume::GetVolumeRange a range command reports.
enum class VolumeRangeMember { Minimum, Maximum, Increment };

uint32_t ReportVolumeRange(const tDeviceIdentifier& device, KovraChar** buffer, VolumeRangeMember member)
{
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    IAudioEndpointVolume* volume = ServicesOf(*record).volume;
    if (!volume) return KOVRA_UNSUPPORTED;
    float range[3] = {0, 0, 0};  // minimum, maximum, increment
    if (FAILED(volume->GetVolumeRange(&range[0], &range[1], &range[2]))) return KOVRA_READ_FAILED;
    AnswerFloat(buffer, range[static_cast<int>(member)]);
    return KOVRA_OK;
}

// Levels in dB (VolumeControl) or as scalars (VolumeScalarControl).
enum class LevelUnit { Decibel, Scalar };

HRESULT SetLevel(IAudioEndpointVolume* volume, LevelUnit unit, uint32_t channel, float level)
{
    const GUID* context = &LibraryEventContext;
    if (unit == LevelUnit::Decibel)
        return channel == kMasterChannel ? volume->SetMasterVolumeLevel(level, context)
                                         : volume->SetChannelVolumeLevel(channel, level, context);
    return channel == kMasterChannel ? volume->SetMasterVolumeLevelScalar(level, context)
                                     : volume->SetChannelVolumeLevelScalar(channel, level, context);
}

HRESULT GetLevel(IAudioEndpointVolume* volume, LevelUnit unit, uint32_t channel, float* level)
{
    if (unit == LevelUnit::Decibel)
        return channel == kMasterChannel ? volume->GetMasterVolumeLevel(level)
                                         : volume->GetChannelVolumeLevel(channel, level);
    return channel == kMasterChannel ? volume->GetMasterVolumeLevelScalar(level)
                                     : volume->GetChannelVolumeLevelScalar(channel, level);
}

// Reads or writes the master (channel 0xFFFFFFFF) or one channel's level. Success of these
// calls is exactly S_OK.
uint32_t AccessLevel(IAudioEndpointVolume* volume, LevelUnit unit, uint32_t channel, KovraChar** buffer,
                     uint8_t flag)
{
    if (IsSet(flag))
        return SetLevel(volume, unit, channel, BufferValue<float>(buffer)) == S_OK ? KOVRA_OK : KOVRA_WRITE_FAILED;
    float level = 0;
    if (GetLevel(volume, unit, channel, &level) != S_OK) return KOVRA_READ_FAILED;
    AnswerFloat(buffer, level);
    return KOVRA_OK;
}

}  // namespace

uint32_t GetMaxVol(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t)
{
    return ReportVolumeRange(device, buffer, VolumeRangeMember::Maximum);
}

uint32_t GetMinVol(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t)
{
    return ReportVolumeRange(device, buffer, VolumeRangeMember::Minimum);
}

uint32_t GetVolStep(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t)
{
    return ReportVolumeRange(device, buffer, VolumeRangeMember::Increment);
}

uint32_t VolumeControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    const uint32_t* channel = Selector<uint32_t>(argument);
    if (!channel) return KOVRA_NULL_ARGUMENT;
    IAudioEndpointVolume* volume = ServicesOf(*record).volume;
    if (!volume) return KOVRA_UNSUPPORTED;
    return AccessLevel(volume, LevelUnit::Decibel, *channel, buffer, flag);
}

// As VolumeControl, but the argument is tested before the device is looked up.
uint32_t VolumeScalarControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    const uint32_t* channel = Selector<uint32_t>(argument);
    if (!channel) return KOVRA_NULL_ARGUMENT;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    IAudioEndpointVolume* volume = ServicesOf(*record).volume;
    if (!volume) return KOVRA_UNSUPPORTED;
    return AccessLevel(volume, LevelUnit::Scalar, *channel, buffer, flag);
}

uint32_t MuteControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    IAudioEndpointVolume* volume = ServicesOf(*record).volume;
    if (!volume) return KOVRA_UNSUPPORTED;
    if (IsSet(flag)) {
        // The value goes to the platform unchanged; S_FALSE (already in that state) succeeds.
        const BOOL mute = static_cast<BOOL>(BufferValue<uint32_t>(buffer));
        return FAILED(volume->SetMute(mute, &LibraryEventContext)) ? KOVRA_WRITE_FAILED : KOVRA_OK;
    }
    BOOL muted = FALSE;
    if (volume->GetMute(&muted) != S_OK) return KOVRA_READ_FAILED;
    AnswerInt(buffer, muted);
    return KOVRA_OK;
}

uint32_t GetVolumeChannelCount(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    IAudioEndpointVolume* volume = ServicesOf(*record).volume;
    if (!volume) return KOVRA_UNSUPPORTED;
    UINT count = 0;
    if (volume->GetChannelCount(&count) != S_OK) return KOVRA_READ_FAILED;
    AnswerInt(buffer, static_cast<int>(count));
    return KOVRA_OK;
}

uint32_t GetPeakMeter(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    EndpointServices services = ServicesOf(*record);
    if (!services.listed) return KOVRA_NO_DEVICE;
    if (!services.meter) return KOVRA_UNSUPPORTED;
    float peak = 0;
    if (FAILED(services.meter->GetPeakValue(&peak))) return KOVRA_READ_FAILED;
    AnswerFloat(buffer, peak);
    return KOVRA_OK;
}

uint32_t GetMeterChannelCount(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    IAudioMeterInformation* meter = ServicesOf(*record).meter;
    if (!meter) return KOVRA_UNSUPPORTED;
    UINT count = 0;
    if (FAILED(meter->GetMeteringChannelCount(&count))) return KOVRA_READ_FAILED;
    AnswerInt(buffer, static_cast<int>(count));
    return KOVRA_OK;
}

}  // namespace kovra
