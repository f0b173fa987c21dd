/*
 * Builds property requests for a kernel-streaming filter and sends them through
 * IKsControl::KsProperty. The forms differ in what follows the common set, id and flags: nothing,
 * a node id, a channel, or an index with an optional value. The length passed along tells the
 * driver which form it got, so it must match the structure exactly. Flags go out as the caller
 * gave them, and the driver's HRESULT comes back unchanged.
 */
#include "driver/ks_request.h"

#include <cstddef>
#include <cstring>

namespace kovra {

HRESULT SendFilterProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, void* data,
                           uint32_t size, ULONG* returned)
{
    KSPROPERTY request{};
    request.Set = property.set;
    request.Id = property.id;
    request.Flags = flags;
    ULONG bytes = 0;
    HRESULT hr = control->KsProperty(&request, sizeof request, data, size, &bytes);
    // Written on failure as well, so the caller sees the driver's count next to an error code; the
    // other senders do the same.
    if (returned) *returned = bytes;
    return hr;
}

HRESULT SendNodeProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                         void* data, uint32_t size, ULONG* returned)
{
    KSNODEPROPERTY request{};
    request.Property.Set = property.set;
    request.Property.Id = property.id;
    request.Property.Flags = flags;
    // Only the low 16 bits of a part's local id are the node id: 0x00020005 addresses node 5.
    request.NodeId = localId & 0xFFFF;
    ULONG bytes = 0;
    // The pointer is to the leading KSPROPERTY, but the length covers the whole node request.
    HRESULT hr = control->KsProperty(&request.Property, sizeof request, data, size, &bytes);
    if (returned) *returned = bytes;
    return hr;
}

HRESULT SendNodeChannelProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                                uint32_t channel, void* data, uint32_t size, ULONG* returned)
{
    KSNODEPROPERTY_AUDIO_CHANNEL request{};
    request.NodeProperty.Property.Set = property.set;
    request.NodeProperty.Property.Id = property.id;
    request.NodeProperty.Property.Flags = flags;
    request.NodeProperty.NodeId = localId & 0xFFFF;
    // The field is signed, so channel 0xFFFFFFFF is sent as -1.
    request.Channel = static_cast<LONG>(channel);
    ULONG bytes = 0;
    HRESULT hr = control->KsProperty(&request.NodeProperty.Property, sizeof request, data, size, &bytes);
    if (returned) *returned = bytes;
    return hr;
}

namespace {

// The node header followed by an index, a count and (in the 44-byte form) one value.
struct IndexedNodeProperty {
    KSNODEPROPERTY node;
    uint32_t index;
    uint32_t count;
    uint32_t value;
};
// These checks pin the layout sent to the driver: 32 bytes of header, the index at 32, the count
// at 36 and the value at 40.
static_assert(sizeof(KSNODEPROPERTY) == 32, "node header");
static_assert(offsetof(IndexedNodeProperty, value) == 40, "index-and-value request: the value at byte 40");

}  // namespace

HRESULT SendIndexedProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                            uint32_t index, const uint32_t* value, void* data, uint32_t size, ULONG* returned)
{
    IndexedNodeProperty request{};
    request.node.Property.Set = property.set;
    request.node.Property.Id = property.id;
    request.node.Property.Flags = flags;
    request.node.NodeId = localId & 0xFFFF;
    request.index = index;
    request.count = 1;
    // The length is counted by hand: 32 + 8 = 40 bytes without a value, 44 with one. The size of
    // the structure would not do, since it includes the value and any padding behind it.
    ULONG length = sizeof(KSNODEPROPERTY) + 2 * sizeof(uint32_t);
    if (value) {
        request.value = *value;
        length += sizeof(uint32_t);
    }
    ULONG bytes = 0;
    HRESULT hr = control->KsProperty(&request.node.Property, length, data, size, &bytes);
    if (returned) *returned = bytes;
    return hr;
}

HRESULT OpenPartFilter(IPart* part, IMMDeviceEnumerator* enumerator, platform::ComPtr<IKsControl>* control)
{
    platform::ComPtr<IDeviceTopology> topology;
    HRESULT hr = part->GetTopologyObject(topology.Receive());
    if (FAILED(hr)) return hr;
    platform::CoTaskMemString deviceId;
    hr = topology->GetDeviceId(deviceId.Receive());
    if (FAILED(hr)) return hr;
    // A call that succeeds without giving an id would otherwise return its success code with no
    // control opened.
    if (!deviceId) return E_POINTER;
    platform::ComPtr<IMMDevice> device;
    hr = enumerator->GetDevice(deviceId.Get(), device.Receive());
    if (FAILED(hr)) return hr;
    return device->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, control->ReceiveVoid());
}

}  // namespace kovra
