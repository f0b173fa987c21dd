#include "features/stereo_mix.h"

#include "driver/driver_node.h"
#include "features/driver_answer.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "handler/handler_kit.h"
#include "ks/ks_request.h"

namespace kovra {

using namespace driver_answer;

using platform::ComPtr;

uint32_t StereoMixControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == 0) return KOVRA_UNSUPPORTED;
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
    if (flag == 0) WriteAnswer(buffer, WIDE("%d"), static_cast<int32_t>(value));
    return KOVRA_OK;
}

}  // namespace kovra
