#include "features/mic_position.h"

#include "driver/driver_node.h"
#include "features/driver_answer.h"
#include "handler/handler_kit.h"
#include "ks/ks_request.h"

namespace kovra {

using namespace driver_answer;

uint32_t MicPositionControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == 1) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    if (!record->RenderInterface || !record->RenderInterface->MicPositionNode.Node) return KOVRA_UNSUPPORTED;

    DriverNode node;
    if (const uint32_t opened = OpenDriverNode(record->RenderInterface->MicPositionNode.Node.Get(), &node); opened != KOVRA_OK) return opened;

    const bool set = IsSet(flag);
    uint32_t value = set ? BufferValue<uint32_t>(buffer) : 0;
    ULONG returned = 0;
    HRESULT hr = SendNodeProperty(node.control.Get(), kMicPositionValue, kKsTopology | (set ? kKsSet : kKsGet),
                                  node.localId, &value, sizeof value, &returned);
    if (set) return hr == S_OK ? KOVRA_OK : KOVRA_WRITE_FAILED;
    if (hr != S_OK || returned < sizeof value) return KOVRA_READ_FAILED;
    WriteAnswer(buffer, WIDE("%d"), static_cast<int32_t>(value));
    return KOVRA_OK;
}

}  // namespace kovra
