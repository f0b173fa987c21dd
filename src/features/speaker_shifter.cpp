#include "features/speaker_shifter.h"

#include <cstring>

#include "driver/driver_node.h"
#include "features/driver_answer.h"
#include "handler/handler_kit.h"
#include "ks/ks_request.h"

namespace kovra {

using namespace driver_answer;

uint32_t SpeakerShifterControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == 1) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    if (!record->RenderInterface || !record->RenderInterface->SpeakerShifterNode.Node) return KOVRA_UNSUPPORTED;
    // The values come from, or go to, the host's buffer.
    if (!buffer || !*buffer) return KOVRA_NULL_ARGUMENT;

    DriverNode node;
    if (const uint32_t opened = OpenDriverNode(record->RenderInterface->SpeakerShifterNode.Node.Get(), &node); opened != KOVRA_OK) return opened;

    if (IsSet(flag)) {
        HRESULT hr = SendIndexedNodeProperty(node.control.Get(), kFeatureValuesSetById, kKsTopology | kKsSet,
                                             node.localId, 0, kSpeakerShifterValueCount, *buffer,
                                             kSpeakerShifterValueCount, nullptr, 0);
        return SUCCEEDED(hr) ? KOVRA_OK : KOVRA_UNSUPPORTED;
    }
    uint8_t reply[kIndexedReplyHeader + kSpeakerShifterBytes] = {};
    ULONG returned = 0;
    HRESULT hr = SendIndexedNodeProperty(node.control.Get(), kFeatureValuesGetById, kKsTopology | kKsGet, node.localId,
                                         0, kSpeakerShifterValueCount, nullptr, kSpeakerShifterValueCount, reply,
                                         sizeof reply, &returned);
    // Only a reply that holds all seventeen values is copied.
    if (FAILED(hr) || returned < sizeof reply) return KOVRA_UNSUPPORTED;
    std::memcpy(*buffer, reply + kIndexedReplyHeader, kSpeakerShifterBytes);
    return KOVRA_OK;
}

}  // namespace kovra
