// Amplifier, equaliser, boost and automatic-gain levels, served by the standard control
// interfaces of topology parts that discovery stored in the device's interface record.
#include "devices/device_list.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "notify/client_callback.h"

namespace kovra {
namespace {

using platform::ComPtr;

// Which member of the interface record a level command reads.
using PartOf = IPart* (*)(const tDeviceRecord& record);

IPart* AmplifierPart(const tDeviceRecord& r)
{
    if (r.RenderInterface) return r.RenderInterface->ExtraNode1.Node.Get();
    return r.CaptureInterface ? r.CaptureInterface->ExtraNode1.Node.Get() : nullptr;
}
IPart* BassPart(const tDeviceRecord& r) { return r.RenderInterface ? r.RenderInterface->BassNode.Node.Get() : nullptr; }
IPart* TreblePart(const tDeviceRecord& r)
{
    return r.RenderInterface ? r.RenderInterface->TrebleNode.Node.Get() : nullptr;
}
IPart* BoostPart(const tDeviceRecord& r)
{
    return r.CaptureInterface ? r.CaptureInterface->ExtraNode1.Node.Get() : nullptr;
}
IPart* AgcPart(const tDeviceRecord& r) { return r.CaptureInterface ? r.CaptureInterface->AGCNode.Node.Get() : nullptr; }

// The control interface `T` of the command's part: KOVRA_OK and the interface; 2 without the
// device, KOVRA_UNSUPPORTED without the part, KOVRA_NOT_FOUND when the part does not give the interface.
template <class T>
uint32_t OpenControl(const tDeviceIdentifier& device, PartOf partOf, ComPtr<T>* control)
{
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    IPart* part = partOf(*record);
    if (!part) return KOVRA_UNSUPPORTED;
    if (FAILED(part->Activate(CLSCTX_ALL, platform::IidOf<T>(), control->ReceiveVoid())) || !*control) {
        control->Reset();
        return KOVRA_NOT_FOUND;
    }
    return KOVRA_OK;
}

template <class T>
uint32_t PartLevelCommand(const tDeviceIdentifier& device, KovraChar** buffer, uint8_t flag, PartOf partOf)
{
    ComPtr<T> level;
    if (uint32_t result = OpenControl(device, partOf, &level); result != KOVRA_OK) return result;
    if (IsSet(flag))
        return SUCCEEDED(level->SetLevelUniform(BufferValue<float>(buffer), &kFeatureLevelContext)) ? KOVRA_OK : KOVRA_WRITE_FAILED;
    float db = 0;
    if (FAILED(level->GetLevel(0, &db))) return KOVRA_READ_FAILED;
    AnswerFloat(buffer, db);
    return KOVRA_OK;
}

enum BoostSelector : uint32_t { kBoostLevel = 0, kBoostMaximum = 1, kBoostMinimum = 2, kBoostStepping = 3 };

}  // namespace

// Levels in dB as 32-bit floats: a set takes the float in the buffer's first four bytes and
// applies it to every channel; a get answers channel 0 with "%f".
uint32_t AmplifierControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    return PartLevelCommand<IAudioTreble>(device, buffer, flag, AmplifierPart);
}

uint32_t HWEQBassControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    return PartLevelCommand<IAudioBass>(device, buffer, flag, BassPart);
}

uint32_t HWEQTrebleControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    return PartLevelCommand<IAudioTreble>(device, buffer, flag, TreblePart);
}

// Capture boost: selector 0 the level (get and set), 1 maximum, 2 minimum, 3 stepping.
uint32_t BoostControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    if (device.DataFlow == kRender) return KOVRA_UNSUPPORTED;
    const uint32_t* selector = Selector<uint32_t>(argument);
    if (!selector) return KOVRA_NULL_ARGUMENT;
    ComPtr<IAudioVolumeLevel> level;
    if (uint32_t result = OpenControl(device, BoostPart, &level); result != KOVRA_OK) return result;
    if (IsSet(flag)) {
        if (*selector != kBoostLevel) return KOVRA_UNSUPPORTED;
        return SUCCEEDED(level->SetLevelUniform(BufferValue<float>(buffer), &kFeatureLevelContext)) ? KOVRA_OK : KOVRA_WRITE_FAILED;
    }
    float value = 0;
    if (*selector == kBoostLevel) {
        if (FAILED(level->GetLevel(0, &value))) return KOVRA_READ_FAILED;
    } else if (*selector <= kBoostStepping) {
        float minimum = 0, maximum = 0, stepping = 0;
        if (FAILED(level->GetLevelRange(0, &minimum, &maximum, &stepping))) return KOVRA_READ_FAILED;
        value = *selector == kBoostMaximum ? maximum : *selector == kBoostMinimum ? minimum : stepping;
    } else {
        return KOVRA_READ_FAILED;
    }
    AnswerFloat(buffer, value);
    return KOVRA_OK;
}

// Capture automatic gain control: "%d" of the switch.
uint32_t AGCControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == kRender) return KOVRA_UNSUPPORTED;
    ComPtr<IAudioAutoGainControl> agc;
    if (uint32_t result = OpenControl(device, AgcPart, &agc); result != KOVRA_OK) return result;
    if (IsSet(flag))
        return SUCCEEDED(agc->SetEnabled(BufferValue<int32_t>(buffer), &kFeatureLevelContext)) ? KOVRA_OK : KOVRA_WRITE_FAILED;
    BOOL enabled = FALSE;
    if (FAILED(agc->GetEnabled(&enabled))) return KOVRA_READ_FAILED;
    AnswerInt(buffer, enabled);
    return KOVRA_OK;
}

}  // namespace kovra
