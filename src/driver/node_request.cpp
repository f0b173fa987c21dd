/*
 * Reaches the filter that owns a node and sends it requests whose length depends on the number of
 * values carried. A caller opens the node first and then passes the resulting control and local id
 * to the senders. The control is held by a counted pointer, so it can serve several requests.
 */
#include "driver/node_request.h"

#include <cstring>
#include <vector>

#include "frame/library_state.h"

namespace kovra {

using platform::ComPtr;

NodeReach OpenNodeControl(IPart* node, NodeControl* out)
{
    if (!node) return NodeReach::StepFailed;
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) return NodeReach::StepFailed;
    ComPtr<IDeviceTopology> topology;
    if (FAILED(node->GetTopologyObject(topology.Receive())) || !topology) return NodeReach::StepFailed;
    platform::CoTaskMemString deviceId;
    if (FAILED(topology->GetDeviceId(deviceId.Receive())) || !deviceId) return NodeReach::StepFailed;
    ComPtr<IMMDevice> device;
    if (FAILED(enumerator->GetDevice(deviceId.Get(), device.Receive())) || !device) return NodeReach::StepFailed;
    ComPtr<IKsControl> control;
    if (FAILED(device->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, control.ReceiveVoid())) ||
        !control)
        return NodeReach::NoKsControl;
    UINT localId = 0;
    if (FAILED(node->GetLocalId(&localId))) return NodeReach::StepFailed;
    // Both fields are written only after the last step, so a failed call leaves the caller's
    // structure unchanged.
    out->control = control;
    out->localId = localId;
    return NodeReach::Opened;
}

HRESULT SendIndexedNodeProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                                uint32_t index, uint32_t count, const void* values, uint32_t valueCount, void* data,
                                uint32_t size, ULONG* returned)
{
    // The request is a byte buffer because its size is known only at run time: 40 bytes plus 4 for
    // each value, so three values make 52. It starts zeroed, so a null values pointer with a
    // nonzero valueCount sends zeros.
    std::vector<uint8_t> request(sizeof(KsNodeIndexProperty) + sizeof(uint32_t) * size_t(valueCount), 0);
    KsNodeIndexProperty header{};
    header.Node.Property.Set = property.set;
    header.Node.Property.Id = property.id;
    header.Node.Property.Flags = flags;
    header.Node.NodeId = localId & 0xFFFF;
    header.Index = index;
    // This is the number of values the request speaks of, separate from valueCount, the number
    // that travels with it; a get can ask for several and carry none.
    header.Count = count;
    std::memcpy(request.data(), &header, sizeof header);
    if (values && valueCount) std::memcpy(request.data() + sizeof header, values, sizeof(uint32_t) * valueCount);
    ULONG bytes = 0;
    HRESULT hr = control->KsProperty(reinterpret_cast<PKSPROPERTY>(request.data()), ULONG(request.size()), data, size,
                                     &bytes);
    if (returned) *returned = bytes;
    return hr;
}

bool ReadNodeIdentity(IKsControl* control, const KsPropertyId& property, uint32_t localId, GUID* identity)
{
    GUID reply{};
    ULONG returned = 0;
    // A success code with fewer than 16 bytes is refused too, and the caller's GUID is written
    // only for a full answer.
    if (FAILED(SendNodeProperty(control, property, kKsGet | kKsTopology, localId, &reply, sizeof reply, &returned)) ||
        returned < sizeof reply)
        return false;
    *identity = reply;
    return true;
}

}  // namespace kovra
