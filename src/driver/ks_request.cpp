#include "driver/ks_request.h"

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
    request.NodeId = localId & 0xFFFF;
    ULONG bytes = 0;
    HRESULT hr = control->KsProperty(&request.Property, sizeof request, data, size, &bytes);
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
    if (!deviceId) return E_POINTER;
    platform::ComPtr<IMMDevice> device;
    hr = enumerator->GetDevice(deviceId.Get(), device.Receive());
    if (FAILED(hr)) return hr;
    return device->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, control->ReceiveVoid());
}

}  // namespace kovra
