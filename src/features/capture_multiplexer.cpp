// The capture multiplexer in front of the ADC: whether several inputs share it (IsShareADC)
// and selecting this device's input on it (ADCSelectorControl). The multiplexer and the
// device's input on it are found by devices/capture_input_selector.h.
#include "devices/capture_input_selector.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {

// Capture, get only: "1" when the multiplexer on the device's path to the host pin has more
// than one input (or its inputs cannot be counted), "0" when it has one or there is none.
uint32_t IsShareADC(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow != kCapture || IsSet(flag)) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    bool shared = false;
    if (IPart* mux = FindCaptureMultiplexer(*record).mux) {
        platform::ComPtr<IPartsList> inputs;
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
    if (IsSet(flag)) return SelectCaptureInput(*record);
    CaptureInputSelector opened = OpenCaptureInputSelector(*record);
    if (opened.code != KOVRA_OK) return opened.code;
    UINT selected = 0;
    if (FAILED(opened.selector->GetSelection(&selected))) return KOVRA_READ_FAILED;
    AnswerInt(buffer, selected == opened.input ? 1 : 0);
    return KOVRA_OK;
}

}  // namespace kovra
