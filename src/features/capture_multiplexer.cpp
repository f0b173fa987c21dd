// The capture multiplexer in front of the ADC: whether several inputs share it, and
// selecting this device's input on it.
#include "devices/node_types.h"
#include "features/level_controls.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {
namespace {

using platform::ComPtr;

bool HasSubType(IPart* part, const GUID& subType)
{
    GUID type{};
    return part && SUCCEEDED(part->GetSubType(&type)) && IsEqualGUID(type, subType);
}

// The multiplexer on the record's path to the host pin, and the part just before it.
struct MuxOnPath {
    IPart* mux = nullptr;
    IPart* input = nullptr;
};

// The first path that reaches a host pin (KSCATEGORY_AUDIO), walked from its first part
// (the jack) to its first multiplexer.
MuxOnPath FindMux(const tDeviceRecord& record)
{
    for (const tDataPathElement& element : record.DataPath) {
        bool reachesHost = false;
        for (const tPathEntry& entry : element.Path)
            if (HasSubType(entry.Part.Get(), guids::kCategoryAudio)) reachesHost = true;
        if (!reachesHost) continue;
        IPart* previous = nullptr;
        for (const tPathEntry& entry : element.Path) {
            if (HasSubType(entry.Part.Get(), guids::kMux)) return MuxOnPath{entry.Part.Get(), previous};
            previous = entry.Part.Get();
        }
        return {};
    }
    return {};
}

}  // namespace

// Capture, get only: "1" when the multiplexer on the device's path to the host pin has more
// than one input, "0" when it has one or there is none.
uint32_t IsShareADC(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow != kCapture || IsSet(flag)) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    bool shared = false;
    if (IPart* mux = FindMux(*record).mux) {
        ComPtr<IPartsList> inputs;
        UINT count = 0;
        shared = FAILED(mux->EnumPartsIncoming(inputs.Receive())) || !inputs || FAILED(inputs->GetCount(&count)) ||
                 count > 1;
    }
    AnswerInt(buffer, shared ? 1 : 0);
    return KOVRA_OK;
}

// Capture: a set selects the device's own input on the multiplexer (whatever the value); a
// get answers "1" when that input is selected.
uint32_t ADCSelectorControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == kRender) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    if (!record->CaptureInterface || !record->CaptureInterface->MuxNode) return KOVRA_UNSUPPORTED;
    MuxOnPath path = FindMux(*record);
    UINT input = 0;
    if (!path.mux || !path.input || FAILED(path.input->GetLocalId(&input))) return KOVRA_NO_DEVICE;

    ComPtr<IAudioInputSelector> selector;
    if (FAILED(record->CaptureInterface->MuxNode->Activate(CLSCTX_ALL, platform::IidOf<IAudioInputSelector>(),
                                                           selector.ReceiveVoid())) ||
        !selector)
        return KOVRA_NOT_FOUND;
    if (IsSet(flag)) return SUCCEEDED(selector->SetSelection(input, &kFeatureLevelContext)) ? KOVRA_OK : KOVRA_WRITE_FAILED;
    UINT selected = 0;
    if (FAILED(selector->GetSelection(&selected))) return KOVRA_READ_FAILED;
    AnswerInt(buffer, selected == input ? 1 : 0);
    return KOVRA_OK;
}

}  // namespace kovra
