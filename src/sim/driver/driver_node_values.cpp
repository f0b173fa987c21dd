// Values the vendor driver keeps on its own nodes:
// - the stereo-mix switch (set {DB7F809E-...}, id 28) of the stereo-mix node and the
//   microphone position ({C268AAF7-...}, id 1) of the microphone-position node: the node's
//   device-specific value, within its range (a set outside it fails
//   ERROR_INVALID_PARAMETER); a node of another type does not know the property
//   (ERROR_NOT_FOUND);
// - the values by index of other makers' nodes (the third-party set, id 3 sets and id 4
//   gets): the index form's header carries the first index and the count, a set's values
//   follow it in the request and a get answers the index, the count and the values. A
//   range beyond the node's values fails ERROR_INVALID_PARAMETER. A speaker shifter keeps
//   seventeen values; other nodes sixteen, of which a render feature node's indices 6 to 15
//   are its adapter's spectrum bands. A read-only node refuses sets (ERROR_INVALID_FUNCTION);
//   a driver that is not ready answers ERROR_NOT_READY.
#include <algorithm>
#include <vector>

#include "sim/driver/driver_request.h"
#include "sim/driver/spectrum.h"

namespace sim {
namespace {

using Kind = ControlDescription::Kind;

constexpr uint32_t kSpeakerShifterValues = 17;
constexpr uint32_t kFeatureValues = 16;
constexpr uint32_t kSpectrumFirstIndex = 6;
constexpr ULONG kIndexHeader = 40;  // KSNODEPROPERTY, index, count

bool NodeIs(const Request& r, const GUID& type)
{
    std::lock_guard<std::mutex> hold(r.node->State().lock);
    const auto& driver = r.node->State().driver;
    return driver && driver->nodeType && IsEqualGUID(*driver->nodeType, type);
}

// The node's device-specific value, read or changed through its control (which notifies
// the node's IDeviceSpecificProperty callbacks, as the driver's control-change event does).
HRESULT DeviceSpecificValueOf(Request& r)
{
    PartState& state = r.node->State();
    std::optional<ControlDescription> value = state.Control(Kind::DeviceSpecific);
    if (!value) return kNotFound;
    if (r.verb == KSPROPERTY_TYPE_GET) return Reply(r, &value->value, sizeof value->value);
    if (r.verb != KSPROPERTY_TYPE_SET) return kUnsupportedVerb;
    int32_t next = 0;
    if (HRESULT hr = ReadInput(r, &next); FAILED(hr)) return hr;
    HRESULT hr = state.SetDeviceSpecific(next, 0, &platform::ids::EventContext_HardwareInitiated);
    return hr == E_INVALIDARG ? kInvalidValue : hr;
}

// The node's values by index, made on first use. Call with the node's lock held.
std::vector<uint32_t>* ValuesOf(PartState& state)
{
    auto& driver = state.driver;
    if (!driver || !driver->featureGuid) return nullptr;
    if (driver->indexedValues.empty()) {
        const bool shifter = IsEqualGUID(*driver->featureGuid, driver_ids::SpeakerShifterFeature);
        driver->indexedValues.assign(shifter ? kSpeakerShifterValues : kFeatureValues, 0);
    }
    return &driver->indexedValues;
}

}  // namespace

HRESULT StereoMixSwitch(Request& r)
{
    if (!NodeIs(r, driver_ids::StereoMixNode)) return kNotFound;
    return DeviceSpecificValueOf(r);
}

HRESULT MicPositionValue(Request& r)
{
    if (!NodeIs(r, driver_ids::MicPositionSet)) return kNotFound;
    return DeviceSpecificValueOf(r);
}

HRESULT IndexedValues(Request& r, ULONG id)
{
    if (r.propertyLength < kIndexHeader) return E_INVALIDARG;
    uint32_t index = 0, count = 0;
    std::memcpy(&index, r.property + 32, sizeof index);
    std::memcpy(&count, r.property + 36, sizeof count);
    const bool set = id == 3;
    if (r.verb != (set ? KSPROPERTY_TYPE_SET : KSPROPERTY_TYPE_GET)) return kUnsupportedVerb;
    if (set && (r.propertyLength - kIndexHeader) / sizeof(int32_t) < count) return E_INVALIDARG;
    if (r.model.Driver().deviceNotReady) return kDriverNotReady;

    PartState& state = r.node->State();
    std::vector<uint8_t> reply;
    bool spectrum = false;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        std::vector<uint32_t>* values = ValuesOf(state);
        if (!values) return kNotFound;
        spectrum = IsEqualGUID(*state.driver->featureGuid, driver_ids::RenderThirdPartyFeature);
        // A render feature node's spectrum bands can be read beyond the values it keeps.
        auto readable = [&](uint64_t at) {
            return at < values->size() ||
                   (!set && spectrum && at >= kSpectrumFirstIndex && at < kSpectrumFirstIndex + kSpectrumBands);
        };
        if (count == 0 || count > kSpectrumFirstIndex + kSpectrumBands + values->size()) return kInvalidValue;
        for (uint64_t at = index; at < uint64_t(index) + count; ++at)
            if (!readable(at)) return kInvalidValue;
        if (set) {
            if (state.driver->readOnly) return kUnsupportedVerb;
            std::memcpy(values->data() + index, r.property + kIndexHeader, sizeof(int32_t) * count);
            *r.returned = 0;
            return S_OK;
        }
        reply.assign(8 + sizeof(int32_t) * count, 0);
        std::memcpy(reply.data(), &index, sizeof index);
        std::memcpy(reply.data() + 4, &count, sizeof count);
        const size_t kept = index < values->size() ? std::min<size_t>(count, values->size() - index) : 0;
        if (kept) std::memcpy(reply.data() + 8, values->data() + index, sizeof(int32_t) * kept);
    }
    if (spectrum) {
        int32_t bands[kSpectrumBands];
        AdapterSpectrum(r.model, bands);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = index + i;
            if (at >= kSpectrumFirstIndex && at < kSpectrumFirstIndex + kSpectrumBands)
                std::memcpy(reply.data() + 8 + 4 * i, &bands[at - kSpectrumFirstIndex], sizeof(int32_t));
        }
    }
    return Reply(r, reply.data(), static_cast<ULONG>(reply.size()));
}

}  // namespace sim
