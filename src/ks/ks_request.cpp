/*
 * Builds kernel-streaming property requests and sends them through a caller's IKsControl, which
 * must not be null. The senders differ in the header they fill: filter, node, node with channel,
 * or node with index and trailing values. Each passes the driver's result on unchanged and adds no
 * flags of its own. OpenPartFilter obtains the control such requests need from a topology part.
 */
#include "ks/ks_request.h"

#include <cstring>
#include <vector>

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
    // The byte count is stored even when the call fails, so callers judge the result code first.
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
    // Only the low 16 bits name the node within its filter: 0x00020005 is sent as node 5.
    request.NodeId = localId & 0xFFFF;
    ULONG bytes = 0;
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
    // kAllChannels, 0xFFFFFFFF, becomes -1 in the signed field.
    request.Channel = static_cast<LONG>(channel);
    ULONG bytes = 0;
    // The pointer is to the innermost header, but the size is that of the whole structure; that
    // size is what shows the driver that a node and channel follow.
    HRESULT hr = control->KsProperty(&request.NodeProperty.Property, sizeof request, data, size, &bytes);
    if (returned) *returned = bytes;
    return hr;
}

static_assert(sizeof(KSNODEPROPERTY) == 32, "node header");

HRESULT SendIndexedNodeProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                                uint32_t index, uint32_t count, const void* values, uint32_t valueCount, void* data,
                                uint32_t size, ULONG* returned)
{
    // Header and values must be one contiguous block: three values make 40 + 3 * 4 = 52 bytes.
    // `count` goes into the header and `valueCount` sizes the block, so a get can ask for ten
    // values while carrying none.
    std::vector<uint8_t> request(sizeof(KsNodeIndexProperty) + sizeof(uint32_t) * size_t(valueCount), 0);
    KsNodeIndexProperty header{};
    header.Node.Property.Set = property.set;
    header.Node.Property.Id = property.id;
    header.Node.Property.Flags = flags;
    header.Node.NodeId = localId & 0xFFFF;
    header.Index = index;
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
    // The topology flag is given here because the request addresses a node. A short reply counts
    // as failure, and `identity` is written only after both checks pass.
    if (FAILED(SendNodeProperty(control, property, kKsGet | kKsTopology, localId, &reply, sizeof reply, &returned)) ||
        returned < sizeof reply)
        return false;
    *identity = reply;
    return true;
}

HRESULT SendIndexedProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                            uint32_t index, const uint32_t* value, void* data, uint32_t size, ULONG* returned)
{
    // The count stays 1 without a value, since a get still names one value to be returned.
    return SendIndexedNodeProperty(control, property, flags, localId, index, 1, value, value ? 1 : 0, data, size,
                                   returned);
}

HRESULT OpenPartFilter(IPart* part, IMMDeviceEnumerator* enumerator, platform::ComPtr<IKsControl>* control)
{
    platform::ComPtr<IDeviceTopology> topology;
    HRESULT hr = part->GetTopologyObject(topology.Receive());
    if (FAILED(hr)) return hr;
    platform::CoTaskMemString deviceId;
    hr = topology->GetDeviceId(deviceId.Receive());
    if (FAILED(hr)) return hr;
    // A success code with a null id is turned into an error before the id is used for the look-up.
    if (!deviceId) return E_POINTER;
    platform::ComPtr<IMMDevice> device;
    hr = enumerator->GetDevice(deviceId.Get(), device.Receive());
    if (FAILED(hr)) return hr;
    return device->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, control->ReceiveVoid());
}

}  // namespace kovra
