// The microphone-position value on a render device's microphone-position node.
#include "driver/driver_node.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "ks/ks_request.h"

namespace kovra {
namespace {

// The node's identity and its value property (one 32-bit value).
constexpr GUID kMicPositionSet{0xc268aaf7, 0xe045, 0x4b5b, {0xb4, 0xad, 0x02, 0xf4, 0xfa, 0x25, 0x86, 0xed}};
constexpr KsPropertyId kMicPositionValue{kMicPositionSet, 1};

}  // namespace

// Render devices only. Get (flag other than 1: "%d" of the value) or set (flag 1: the
// buffer's first 32-bit word).
uint32_t MicPositionControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == kCapture) return KOVRA_UNSUPPORTED;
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
    AnswerText(buffer, WIDE("%d"), static_cast<int32_t>(value));
    return KOVRA_OK;
}

}  // namespace kovra
