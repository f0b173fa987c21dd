/*
 * Goes from a part to the filter that owns it through the topology's device id, and fills the
 * caller's node with that filter's IKsControl and the part's local id.
 */
#include "driver/driver_node.h"

#include "frame/library_state.h"
#include "kovra.h"

namespace kovra {

uint32_t OpenDriverNode(IPart* part, DriverNode* node)
{
    using platform::ComPtr;
    if (!part || !node) return KOVRA_UNSUPPORTED;
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) return KOVRA_NOT_FOUND;
    ComPtr<IDeviceTopology> topology;
    if (FAILED(part->GetTopologyObject(topology.Receive())) || !topology) return KOVRA_NOT_FOUND;
    platform::CoTaskMemString deviceId;
    if (FAILED(topology->GetDeviceId(deviceId.Receive())) || !deviceId) return KOVRA_NOT_FOUND;
    ComPtr<IMMDevice> filter;
    if (FAILED(enumerator->GetDevice(deviceId.Get(), filter.Receive())) || !filter) return KOVRA_NOT_FOUND;
    // From here the caller's node is written directly, so this step and the next clear the control
    // when they fail; earlier failures leave the node untouched.
    if (FAILED(filter->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, node->control.ReceiveVoid())) ||
        !node->control) {
        node->control.Reset();
        return KOVRA_UNSUPPORTED;
    }
    if (FAILED(part->GetLocalId(&node->localId))) {
        node->control.Reset();
        return KOVRA_NOT_FOUND;
    }
    return KOVRA_OK;
}

}  // namespace kovra
