// The seventeen speaker-shifter values on a render device's speaker-shifter node.
#include <cstring>

#include "driver/driver_node.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "ks/ks_request.h"

namespace kovra {
namespace {

// The values are exchanged raw, as the first 68 bytes of the host's buffer.
constexpr uint32_t kSpeakerShifterValueCount = 17;
constexpr uint32_t kSpeakerShifterBytes = kSpeakerShifterValueCount * 4;

}  // namespace

// Render devices only. Set (flag 1) sends the buffer's first 68 bytes; get copies the
// driver's seventeen values into them. Answers 0, or KOVRA_UNSUPPORTED when the driver fails.
uint32_t SpeakerShifterControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == kCapture) return KOVRA_UNSUPPORTED;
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
