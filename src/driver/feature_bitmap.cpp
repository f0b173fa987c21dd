#include "driver/feature_bitmap.h"

#include "devices/device_list.h"
#include "driver/ks_request.h"
#include "frame/library_state.h"
#include "frame/log.h"

namespace kovra {
namespace {

using platform::ComPtr;

// The version of the vendor's driver interface is in the upper 16 bits of the reply.
bool ReadInterfaceVersion(IKsControl* control, uint32_t* version)
{
    uint32_t reply = 0;
    if (SendFilterProperty(control, kDriverInterfaceVersion, kKsGet, &reply, sizeof reply) != S_OK) return false;
    *version = reply >> 16;
    return true;
}

// The filter behind the software-fixed connector of the endpoint's part: the connector's
// data flow gives the direction of the search. Sends the feature bitmap there.
HRESULT FeatureBitmapBehindSoftwareConnector(IPart* part, IMMDeviceEnumerator* enumerator, FeatureWords* words)
{
    ComPtr<IConnector> connector;
    if (FAILED(platform::ComPtr<IPart>::Share(part).As(&connector))) return E_FAIL;
    DataFlow flow = In;
    if (FAILED(connector->GetDataFlow(&flow))) return E_FAIL;
    ComPtr<IConnector> software = FindSoftwareConnector(part, static_cast<uint32_t>(flow));
    if (!software) return E_FAIL;
    ComPtr<IConnector> other;
    if (FAILED(software->GetConnectedTo(other.Receive())) || !other) return E_FAIL;
    ComPtr<IPart> otherPart;
    if (FAILED(other.As(&otherPart))) return E_FAIL;
    ComPtr<IKsControl> control;
    if (FAILED(OpenPartFilter(otherPart.Get(), enumerator, &control))) return E_FAIL;
    FeatureWords scratch{};
    return SendFilterProperty(control.Get(), kDriverFeatureBitmap, kKsGet, words ? words->data() : scratch.data(),
                              sizeof(FeatureWords));
}

// What GetSupportFeature and IsNorvaneDevice share: the endpoint's part and its filter.
struct EndpointFilter {
    ComPtr<IPart> part;
    ComPtr<IKsControl> control;
};

void WriteFeatureText(KovraChar** buffer, const FeatureWords& w)
{
    if (!buffer || !*buffer) return;
    platform::FormatWide(reinterpret_cast<WCHAR*>(*buffer), 512, WIDE("%u,%u,%u,%u,%u,%u,%u,%u"), w[0], w[1], w[2],
                         w[3], w[4], w[5], w[6], w[7]);
}

void StoreFeatureWord(const WCHAR* endpointId, const PROPERTYKEY& key, uint32_t value)
{
    IPolicyConfigVista* policy = Library().PolicyConfig.Get();
    if (!policy) return;
    PROPVARIANT v{};
    v.vt = VT_UI4;
    v.ulVal = value;
    policy->SetPropertyValue(endpointId, TRUE, key, &v);
}

}  // namespace

ComPtr<IConnector> FindSoftwareConnector(IPart* part, uint32_t direction)
{
    if (!part || direction > 1) return nullptr;
    PartType type = Subunit;
    if (SUCCEEDED(part->GetPartType(&type)) && type == Connector) {
        ComPtr<IConnector> connector;
        if (SUCCEEDED(ComPtr<IPart>::Share(part).As(&connector))) {
            ConnectorType connectorType = Unknown_Connector;
            if (SUCCEEDED(connector->GetType(&connectorType)) && connectorType == Software_Fixed) return connector;
        }
    }
    ComPtr<IPartsList> parts;
    HRESULT hr = direction == 0 ? part->EnumPartsOutgoing(parts.Receive()) : part->EnumPartsIncoming(parts.Receive());
    if (FAILED(hr) || !parts) return nullptr;
    UINT count = 0;
    if (FAILED(parts->GetCount(&count))) return nullptr;
    for (UINT index = 0; index < count; ++index) {
        ComPtr<IPart> next;
        if (FAILED(parts->GetPart(index, next.Receive())) || !next) continue;
        if (ComPtr<IConnector> found = FindSoftwareConnector(next.Get(), direction)) return found;
    }
    return nullptr;
}

uint32_t GetSupportFeatureV3(IPart* part, IMMDeviceEnumerator* enumerator, FeatureWords* out)
{
    if (!part || !enumerator) return 0xFFFFFFFF;
    ComPtr<IKsControl> control;
    if (FAILED(OpenPartFilter(part, enumerator, &control))) return 0xFFFFFFFF;
    UINT localId = 0;
    if (FAILED(part->GetLocalId(&localId))) return 0xFFFFFFFF;
    FeatureWords reply{};
    if (FAILED(SendNodeProperty(control.Get(), kGetSupportFeatureV3, kKsGet, localId, reply.data(), sizeof reply)))
        return 0xFFFFFFFF;
    if (out) *out = reply;
    return 0;
}

uint32_t IsNorvaneDevice(IMMDeviceEnumerator* enumerator, const WCHAR* endpointId)
{
    if (!enumerator || !endpointId) return 0x00010001;
    ComPtr<IMMDevice> device;
    if (FAILED(enumerator->GetDevice(endpointId, device.Receive()))) return 0x00010001;
    ComPtr<IDeviceTopology> topology;
    if (FAILED(device->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_ALL, nullptr, topology.ReceiveVoid())) ||
        !topology)
        return 0;
    ComPtr<IConnector> connector;
    if (FAILED(topology->GetConnector(0, connector.Receive()))) return 0x00010001;
    ComPtr<IConnector> connectedTo;
    if (FAILED(connector->GetConnectedTo(connectedTo.Receive())) || !connectedTo) return 0x00010001;
    ComPtr<IPart> part;
    if (FAILED(connectedTo.As(&part))) return 0x00010001;
    ComPtr<IDeviceTopology> adapter;
    if (FAILED(part->GetTopologyObject(adapter.Receive()))) return 0x00010001;
    platform::CoTaskMemString filterId;
    if (FAILED(adapter->GetDeviceId(filterId.Receive())) || !filterId) return 0;
    ComPtr<IMMDevice> filter;
    if (FAILED(enumerator->GetDevice(filterId.Get(), filter.Receive()))) return 0x00010001;
    ComPtr<IKsControl> control;
    if (FAILED(filter->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, control.ReceiveVoid())) || !control)
        return 0x00010001;

    uint32_t version = 0;
    if (ReadInterfaceVersion(control.Get(), &version)) {
        if (version >= 3) {
            if (GetSupportFeatureV3(part.Get(), enumerator, nullptr) != 0)
                WriteLog(WIDE("\tVantor=>IsNorvaneDevice:: GetSupportFeatureV3() FAILED!"));
            return 0;
        }
    } else {
        WriteLog(WIDE("\tVantor=>IsNorvaneDevice:: KsProperty() FAILED!"));
    }
    FeatureWords words{};
    HRESULT hr = SendFilterProperty(control.Get(), kDriverFeatureBitmap, kKsGet, words.data(), sizeof words);
    if (SUCCEEDED(hr) || hr == kDeviceNotReady) return 0;
    return SUCCEEDED(FeatureBitmapBehindSoftwareConnector(part.Get(), enumerator, nullptr)) ? 0 : 0xFFFFFFFF;
}

uint32_t GetSupportFeature(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t)
{
    WriteLog(WIDE("Vantor=>GetSupportFeature:: start"));
    tDeviceRecord* record = GetDevListPosById(device.DataFlow, device.Id);
    if (!record) {
        WriteLog(WIDE("Vantor=>GetSupportFeature:: GetDevListPosById Failed, return."));
        return 0x00010001;
    }
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) {
        WriteLog(WIDE("Vantor=>GetSupportFeature:: Get MMDeviceEnumerator Failed, return."));
        return 0x00010001;
    }
    ComPtr<IMMDevice> endpoint;
    if (FAILED(enumerator->GetDevice(record->EndpointId.c_str(), endpoint.Receive()))) {
        WriteLog(WIDE("Vantor=>GetSupportFeature:: MMDeviceEnumerator::GetDevice Failed, return."));
        return 0x00010001;
    }

    WriteLog(WIDE("\tVantor=>GetSupportFeature:: Step (1/5)"));
    ComPtr<IDeviceTopology> topology;
    if (FAILED(endpoint->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_ALL, nullptr, topology.ReceiveVoid())) ||
        !topology)
        return 0;
    ComPtr<IConnector> connector;
    if (FAILED(topology->GetConnector(0, connector.Receive()))) return 0x00010001;
    ComPtr<IConnector> connectedTo;
    if (FAILED(connector->GetConnectedTo(connectedTo.Receive())) || !connectedTo) return 0x00010001;

    WriteLog(WIDE("\tVantor=>GetSupportFeature:: Step (2/5)"));
    ComPtr<IPart> part;
    if (FAILED(connectedTo.As(&part))) return 0x00010001;
    ComPtr<IDeviceTopology> adapter;
    if (FAILED(part->GetTopologyObject(adapter.Receive()))) return 0x00010001;
    platform::CoTaskMemString filterId;
    if (FAILED(adapter->GetDeviceId(filterId.Receive())) || !filterId) return 0;

    WriteLog(WIDE("\tVantor=>GetSupportFeature:: Step (3/5)"));
    ComPtr<IMMDevice> filter;
    ComPtr<IKsControl> control;
    if (FAILED(enumerator->GetDevice(filterId.Get(), filter.Receive())) ||
        FAILED(filter->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, control.ReceiveVoid())) || !control)
        return 0x00010001;

    FeatureWords words{};
    uint32_t version = 0;
    bool versionRead = ReadInterfaceVersion(control.Get(), &version);
    WriteLog(WIDE("\tVantor=>GetSupportFeature:: Step (4/5)"));
    uint32_t result = 0;
    if (versionRead && version >= 3) {
        if (GetSupportFeatureV3(part.Get(), enumerator.Get(), &words) != 0) words = FeatureWords{};
    } else {
        HRESULT hr = SendFilterProperty(control.Get(), kDriverFeatureBitmap, kKsGet, words.data(), sizeof words);
        if (hr == kDeviceNotReady) {
            words = FeatureWords{};
            result = 3;
        } else if (FAILED(hr)) {
            words = FeatureWords{};
            result = SUCCEEDED(FeatureBitmapBehindSoftwareConnector(part.Get(), enumerator.Get(), &words)) ? 0 : 0xFFFFFFFF;
        }
    }

    WriteLog(WIDE("\tVantor=>GetSupportFeature:: Step (5/5)"));
    if (result != 0xFFFFFFFF) {
        WriteFeatureText(buffer, words);
        StoreFeatureWord(record->EndpointId.c_str(), kFeatureWord0Key, words[0]);
        StoreFeatureWord(record->EndpointId.c_str(), kFeatureWord4Key, words[4]);
    }
    WriteLog(WIDE("Vantor=>GetSupportFeature:: end"));
    return result;
}

}  // namespace kovra
