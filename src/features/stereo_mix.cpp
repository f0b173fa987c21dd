// The stereo-mix switch on a capture device's stereo-mix node.
#include "driver/driver_node.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "ks/ks_request.h"

namespace kovra {
namespace {

// What the stereo-mix node answers to the node-type query.
constexpr GUID kStereoMixIdentity{0x8c5716e6, 0xc984, 0x492e, {0xa2, 0xfb, 0x13, 0x85, 0xf2, 0xd0, 0xf3, 0xc9}};
// The switch: one 32-bit value.
constexpr KsPropertyId kStereoMixSwitch{
    {0xdb7f809e, 0x6240, 0x4402, {0x97, 0x29, 0xab, 0x68, 0x87, 0x25, 0x21, 0x61}}, 28};

}  // namespace

using platform::ComPtr;

// Capture devices only. Get (flag 0: "%d" of the switch) or set (flag 1: the buffer's
// first 32-bit word). A node that does not identify as the stereo-mix node answers 0 and
// no text.
uint32_t StereoMixControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == kRender) return KOVRA_UNSUPPORTED;
    LogFormatted(WIDE("Vantor=>StereoMixControl:: GetDevListPosById(), DataFlow=%d, ID=%d"), device.DataFlow,
                 device.Id);
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;

    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) {
        WriteLog(WIDE("Vantor=>StereoMixControl:: Create enumerator fail, return."));
        return KOVRA_NOT_FOUND;
    }
    WriteLog(WIDE("\tVantor=>StereoMixControl:: NodeType==KSNODETYPE_DEV_SPECIFIC start"));
    // A get that finds no stereo-mix node answers 0 with no text; a set that cannot reach
    // the node has written nothing, and says so: it could not write (the filter or the
    // identity query failed) or there is nothing to write to (a node of another kind).
    const bool set = IsSet(flag);
    ComPtr<IMMDevice> filter;
    ComPtr<IKsControl> control;
    if (FAILED(enumerator->GetDevice(record->TopologyDeviceId.c_str(), filter.Receive())) ||
        FAILED(filter->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, control.ReceiveVoid())) ||
        !control)
        return set ? KOVRA_WRITE_FAILED : KOVRA_OK;

    const uint32_t node = record->StereoMixNodeId & 0xFFFF;
    GUID identity{};
    if (!ReadNodeIdentity(control.Get(), kNodeTypeQuery, node, &identity)) return set ? KOVRA_WRITE_FAILED : KOVRA_OK;
    if (!IsEqualGUID(identity, kStereoMixIdentity)) return set ? KOVRA_UNSUPPORTED : KOVRA_OK;

    uint32_t value = set ? BufferValue<uint32_t>(buffer) : 0;
    ULONG returned = 0;
    HRESULT hr = SendNodeProperty(control.Get(), kStereoMixSwitch, kKsTopology | (set ? kKsSet : kKsGet), node, &value,
                                  sizeof value, &returned);
    if (hr != S_OK || (!set && returned < sizeof value)) {
        WriteLog(WIDE("\tVantor=>StereoMixControl:: KsProperty() FAILED"));
        return set ? KOVRA_WRITE_FAILED : KOVRA_READ_FAILED;
    }
    // Only flag 0 answers with text; another get flag reads the value and writes nothing.
    if (flag == kFlagGet) AnswerText(buffer, WIDE("%d"), static_cast<int32_t>(value));
    return KOVRA_OK;
}

}  // namespace kovra
