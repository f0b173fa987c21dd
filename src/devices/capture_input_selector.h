// The input selector of a capture device: the multiplexer in front of the ADC on the
// device's path to the host pin, whose input is the part just before it on that path. The
// driver's ADCSelectorControl and IsShareADC commands read and set it, and making a capture
// device the default points it at that device's input.
#pragma once
#include <cstdint>

#include "devices/device_list.h"
#include "platform/platform.h"

namespace kovra {

// The multiplexer on the record's path to the host pin and the part just before it; both
// null when no path reaches a host pin (KSCATEGORY_AUDIO) or the first that does has no
// multiplexer. The parts are the record's own (its DataPath holds them).
struct CaptureMultiplexer {
    IPart* mux = nullptr;
    IPart* input = nullptr;
};
CaptureMultiplexer FindCaptureMultiplexer(const tDeviceRecord& record);

// The record's multiplexer node activated as an input selector, and the local id of the
// record's input on it; `code` is KOVRA_OK, or KOVRA_UNSUPPORTED for a record without
// capture interface record or multiplexer node, KOVRA_NO_DEVICE when its path has no
// multiplexer, no part before it or that part's id cannot be read, KOVRA_NOT_FOUND when the
// node does not activate as IAudioInputSelector.
struct CaptureInputSelector {
    uint32_t code = KOVRA_OK;
    platform::ComPtr<IAudioInputSelector> selector;
    UINT input = 0;
};
CaptureInputSelector OpenCaptureInputSelector(const tDeviceRecord& record);

// Selects the record's own input on its multiplexer, with kFeatureLevelContext as the
// change's event context: KOVRA_OK, one of OpenCaptureInputSelector's codes, or
// KOVRA_WRITE_FAILED when the selector refuses.
uint32_t SelectCaptureInput(const tDeviceRecord& record);

}  // namespace kovra
