// Requests addressed to one driver node of a device's interface record: reaching the
// node's filter (the node path) and the index form of the node property, which carries a
// start index, a count and, for a set, the values after the header.
#pragma once
#include <cstdint>

#include "driver/ks_request.h"
#include "platform/platform.h"

namespace kovra {

// A node and the IKsControl of the filter that owns it.
struct NodeControl {
    platform::ComPtr<IKsControl> control;
    uint32_t localId = 0;
};

// How reaching a node's filter ended.
enum class NodeReach {
    Opened,
    StepFailed,  // the enumerator, the topology object, its device id, the device or the local id
    NoKsControl  // the filter's device does not give IKsControl (or gives none)
};

// The node path: a device enumerator, IPart::GetTopologyObject, IDeviceTopology::GetDeviceId,
// IMMDeviceEnumerator::GetDevice, IMMDevice::Activate(IKsControl), IPart::GetLocalId.
NodeReach OpenNodeControl(IPart* node, NodeControl* out);

// The header of the index form: the node property (32 bytes), the first index and the
// number of values (40 bytes in all).
struct KsNodeIndexProperty {
    KSNODEPROPERTY Node;
    uint32_t Index;
    uint32_t Count;
};
static_assert(sizeof(KsNodeIndexProperty) == 40, "the index form's header is 40 bytes");

// Sends the index form to the node `localId`; `values` (`count` 32-bit values, may be null
// for none) follow the header in the request itself, so a set needs no data buffer.
HRESULT SendIndexedNodeProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                                uint32_t index, uint32_t count, const void* values, uint32_t valueCount, void* data,
                                uint32_t size, ULONG* returned = nullptr);

// Reads a node's identity GUID (`property` is one of the identity queries); true only for
// a complete 16-byte answer.
bool ReadNodeIdentity(IKsControl* control, const KsPropertyId& property, uint32_t localId, GUID* identity);

}  // namespace kovra
