/*
 * Recognises endpoints that belong to the driver and reads their eight 32-bit feature words. Both
 * endpoint-level entry points open the endpoint's filter, ask it for the interface version, and
 * then choose between the V3 node query and the filter's bitmap. If the bitmap request fails, the
 * search moves through the topology to the filter behind a software-fixed connector.
 * ReadFeatureBitmap also logs its progress and stores two of the words through the shared
 * PolicyConfig object, which KovraInit creates.
 */
#include "driver/feature_bitmap.h"

#include "driver/endpoint_filter.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "ks/ks_request.h"

namespace kovra {
namespace {

using platform::ComPtr;

// The version of the vendor's driver interface is in the upper 16 bits of the reply.
bool ReadInterfaceVersion(IKsControl* control, uint32_t* version)
{
    // Example: a reply of 0x00030001 shifts down to 3, which selects the V3 path in both callers.
    uint32_t reply = 0;
    // Only S_OK counts here; another success code is treated as a failed read and leaves the
    // caller's version untouched.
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
    // The DataFlow value doubles as the search direction: In is 0 and follows outgoing parts, Out
    // is 1 and follows incoming ones.
    ComPtr<IConnector> software = FindSoftwareConnector(part, static_cast<uint32_t>(flow));
    if (!software) return E_FAIL;
    // The software connector is only this side of the link; the filter wanted owns the connector
    // at the other end, so that one is turned back into a part.
    ComPtr<IConnector> other;
    if (FAILED(software->GetConnectedTo(other.Receive())) || !other) return E_FAIL;
    ComPtr<IPart> otherPart;
    if (FAILED(other.As(&otherPart))) return E_FAIL;
    ComPtr<IKsControl> control;
    if (FAILED(OpenPartFilter(otherPart.Get(), enumerator, &control))) return E_FAIL;
    // Gives the request a full-sized buffer when the caller passes null because only the status
    // matters.
    FeatureWords scratch{};
    return SendFilterProperty(control.Get(), kDriverFeatureBitmap, kKsGet, words ? words->data() : scratch.data(),
                              sizeof(FeatureWords));
}

// Callers handle Opened first, so this maps only the outcomes that leave no filter to query.
uint32_t AnswerOf(FilterReach reach) { return reach == FilterReach::AnswerZero ? KOVRA_OK : KOVRA_NOT_FOUND; }

void LogSupportFeatureStep(int step)
{
    LogFormatted(WIDE("\tVantor=>GetSupportFeature:: Step (%d/5)"), step);
}

void StoreFeatureWord(const WCHAR* endpointId, const PROPERTYKEY& key, uint32_t value)
{
    IPolicyConfigVista* policy = Library().PolicyConfig.Get();
    // Without the policy object nothing is stored, and the reading returned to the caller is
    // unaffected. A failed SetPropertyValue is ignored in the same way.
    if (!policy) return;
    PROPVARIANT v{};
    v.vt = VT_UI4;
    v.ulVal = value;
    policy->SetPropertyValue(endpointId, TRUE, key, &v);
}

}  // namespace

// Depth-first search: the part itself is tested first, then each neighbour recursively in the same
// direction, and the first match ends the search.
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
    // A part with nothing further in this direction ends its branch here, and the caller's loop
    // goes on to the next neighbour.
    if (FAILED(hr) || !parts) return nullptr;
    UINT count = 0;
    if (FAILED(parts->GetCount(&count))) return nullptr;
    for (UINT index = 0; index < count; ++index) {
        ComPtr<IPart> next;
        // One unreadable neighbour is skipped so that its siblings are still searched.
        if (FAILED(parts->GetPart(index, next.Receive())) || !next) continue;
        if (ComPtr<IConnector> found = FindSoftwareConnector(next.Get(), direction)) return found;
    }
    return nullptr;
}

uint32_t GetSupportFeatureV3(IPart* part, IMMDeviceEnumerator* enumerator, FeatureWords* out)
{
    if (!part || !enumerator) return KOVRA_UNSUPPORTED;
    ComPtr<IKsControl> control;
    if (FAILED(OpenPartFilter(part, enumerator, &control))) return KOVRA_UNSUPPORTED;
    UINT localId = 0;
    if (FAILED(part->GetLocalId(&localId))) return KOVRA_UNSUPPORTED;
    // Filled locally and copied out only on success, so a failed query leaves the caller's words
    // as they were.
    FeatureWords reply{};
    if (FAILED(SendNodeProperty(control.Get(), kGetSupportFeatureV3, kKsGet, localId, reply.data(), sizeof reply)))
        return KOVRA_UNSUPPORTED;
    if (out) *out = reply;
    return KOVRA_OK;
}

uint32_t IsNorvaneDevice(IMMDeviceEnumerator* enumerator, const WCHAR* endpointId)
{
    if (!enumerator || !endpointId) return KOVRA_NOT_FOUND;
    ComPtr<IMMDevice> device;
    if (FAILED(enumerator->GetDevice(endpointId, device.Receive()))) return KOVRA_NOT_FOUND;
    EndpointFilter filter;
    FilterReach reach = OpenEndpointFilter(device.Get(), enumerator, &filter, nullptr);
    // AnswerZero returns KOVRA_OK here without any driver query.
    if (reach != FilterReach::Opened) return AnswerOf(reach);
    IKsControl* control = filter.control.Get();
    IPart* part = filter.part.Get();

    uint32_t version = 0;
    if (ReadInterfaceVersion(control, &version)) {
        // Version 3 or later is enough for recognition; a failing V3 query is logged but does not
        // change the answer.
        if (version >= 3) {
            if (GetSupportFeatureV3(part, enumerator, nullptr) != KOVRA_OK)
                WriteLog(WIDE("\tVantor=>IsNorvaneDevice:: GetSupportFeatureV3() FAILED!"));
            return KOVRA_OK;
        }
    } else {
        WriteLog(WIDE("\tVantor=>IsNorvaneDevice:: KsProperty() FAILED!"));
    }
    // Reached both for versions below 3 and when the version could not be read.
    FeatureWords words{};
    HRESULT hr = SendFilterProperty(control, kDriverFeatureBitmap, kKsGet, words.data(), sizeof words);
    // A driver that reports not ready still counts as recognised, so the connector search is
    // skipped.
    if (SUCCEEDED(hr) || hr == kDeviceNotReady) return KOVRA_OK;
    return SUCCEEDED(FeatureBitmapBehindSoftwareConnector(part, enumerator, nullptr)) ? KOVRA_OK : KOVRA_UNSUPPORTED;
}

FeatureBitmapReading ReadFeatureBitmap(const WCHAR* endpointId)
{
    WriteLog(WIDE("Vantor=>GetSupportFeature:: start"));
    if (!endpointId) {
        WriteLog(WIDE("Vantor=>GetSupportFeature:: GetDevListPosById Failed, return."));
        return {KOVRA_NOT_FOUND, std::nullopt};
    }
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) {
        WriteLog(WIDE("Vantor=>GetSupportFeature:: Get MMDeviceEnumerator Failed, return."));
        return {KOVRA_NOT_FOUND, std::nullopt};
    }
    ComPtr<IMMDevice> endpoint;
    if (FAILED(enumerator->GetDevice(endpointId, endpoint.Receive()))) {
        WriteLog(WIDE("Vantor=>GetSupportFeature:: MMDeviceEnumerator::GetDevice Failed, return."));
        return {KOVRA_NOT_FOUND, std::nullopt};
    }

    EndpointFilter filter;
    // The step logger is passed in to report progress while the filter is being opened; steps 4
    // and 5 are logged below.
    FilterReach reach = OpenEndpointFilter(endpoint.Get(), enumerator.Get(), &filter, LogSupportFeatureStep);
    if (reach != FilterReach::Opened) return {AnswerOf(reach), std::nullopt};
    IKsControl* control = filter.control.Get();
    IPart* part = filter.part.Get();

    FeatureWords words{};
    uint32_t version = 0;
    bool versionRead = ReadInterfaceVersion(control, &version);
    LogSupportFeatureStep(4);
    uint32_t result = KOVRA_OK;
    if (versionRead && version >= 3) {
        // A failed V3 query keeps KOVRA_OK with all words zero; the bitmap fallbacks belong to the
        // other branch only.
        if (GetSupportFeatureV3(part, enumerator.Get(), &words) != KOVRA_OK) words = FeatureWords{};
    } else {
        HRESULT hr = SendFilterProperty(control, kDriverFeatureBitmap, kKsGet, words.data(), sizeof words);
        // Tested before the general failure case, so a driver that is not ready gets its own
        // result code instead of a search for another filter.
        if (hr == kDeviceNotReady) {
            words = FeatureWords{};
            result = KOVRA_DRIVER_NOT_READY;
        } else if (FAILED(hr)) {
            // Clears whatever the failed request may have left, so the fallback starts from zeros.
            words = FeatureWords{};
            bool behind = SUCCEEDED(FeatureBitmapBehindSoftwareConnector(part, enumerator.Get(), &words));
            result = behind ? KOVRA_OK : KOVRA_UNSUPPORTED;
        }
    }

    LogSupportFeatureStep(5);
    FeatureBitmapReading reading{result, std::nullopt};
    // Not ready passes this test too, so its zero words are returned and overwrite the stored
    // properties. An unsupported result returns no words and leaves the properties alone.
    if (result != KOVRA_UNSUPPORTED) {
        reading.words = words;
        StoreFeatureWord(endpointId, kFeatureWord0Key, words[0]);
        StoreFeatureWord(endpointId, kFeatureWord4Key, words[4]);
    }
    WriteLog(WIDE("Vantor=>GetSupportFeature:: end"));
    return reading;
}

}  // namespace kovra
