#include "capture/driver_capture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "capture/topology_capture.h"
#include "ks/ks_request.h"

namespace kovra::capture {
namespace {

// KSNODETYPE_DEV_SPECIFIC, the nodes the driver answers for.
constexpr GUID kDevSpecific{0x941c7ac0, 0xc559, 0x11d0, {0x8a, 0x2b, 0x00, 0xa0, 0xc9, 0x25, 0x5a, 0xc1}};

// HRESULTs that say the driver does not have the property at all (not a refusal worth a
// note): the set or the id is unknown, or the element is not found.
bool NotAnswered(HRESULT hr)
{
    return hr == static_cast<HRESULT>(0x80070492) || hr == static_cast<HRESULT>(0x80070490) ||
           hr == static_cast<HRESULT>(0x80070032) || hr == static_cast<HRESULT>(0x80070001);
}

// A request of `property` to the filter of `adapter` (to node `part` when given) that
// failed with `hr`: a note, and a failure of that request for the machine that loads the
// file; nothing when the driver only does not have the property.
void Refusal(Notes& notes, const std::string& what, const std::string& where, HRESULT hr, const platform::WString& adapter,
             std::optional<uint32_t> part, const KsPropertyId& property)
{
    if (NotAnswered(hr)) return;
    sim::MachineFailure failure;
    failure.call = "IKsControl::KsProperty";
    failure.code = static_cast<int32_t>(hr);
    failure.adapter = adapter;
    failure.part = part;
    failure.property = sim::KsPropertyName{property.set, property.id};
    notes.Failed(what, where, std::move(failure));
}

// The replies of one node, with the shortest reply that came back cut: a driver that
// writes fewer bytes than the answer holds (the size it asks for says how many it holds).
class NodeReader {
public:
    NodeReader(IKsControl* control, uint32_t localId) : control_(control), localId_(localId) {}

    // Reads into `data` (`size` bytes); `full` is the size of the whole answer when the
    // caller knows it (0: asked of the driver first).
    HRESULT Read(const KsPropertyId& property, uint32_t flags, void* data, ULONG size, ULONG* returned,
                 ULONG full = 0)
    {
        if (full == 0) full = SizeOf(property, flags);
        *returned = 0;
        HRESULT hr = SendNodeProperty(control_, property, flags | kKsTopology, localId_, data, size, returned);
        if (SUCCEEDED(hr) && full && *returned < std::min<ULONG>(full, size))
            shortest_ = std::min<ULONG>(shortest_.value_or(*returned), *returned);
        return hr;
    }

    // The whole answer's size as the driver gives it to a query with no buffer; 0 when it
    // does not say.
    ULONG SizeOf(const KsPropertyId& property, uint32_t flags)
    {
        ULONG needed = 0;
        HRESULT hr = SendNodeProperty(control_, property, flags | kKsTopology, localId_, nullptr, 0, &needed);
        return hr == HRESULT_FROM_WIN32(ERROR_MORE_DATA) || SUCCEEDED(hr) ? needed : 0;
    }

    // Reads `count` values from `index` of an indexed set into `data` (the index, the count,
    // then the values); a reply shorter than that was cut.
    HRESULT ReadIndexed(const KsPropertyId& property, uint32_t index, uint32_t count, void* data, ULONG size,
                        ULONG* returned)
    {
        *returned = 0;
        HRESULT hr = SendIndexedNodeProperty(control_, property, kKsGet | kKsTopology, localId_, index, count, nullptr,
                                             0, data, size, returned);
        if (SUCCEEDED(hr) && *returned < size) shortest_ = std::min<ULONG>(shortest_.value_or(*returned), *returned);
        return hr;
    }

    std::optional<ULONG> Shortest() const { return shortest_; }

private:
    IKsControl* control_;
    uint32_t localId_;
    std::optional<ULONG> shortest_;
};

void CaptureNode(IKsControl* control, const platform::WString& adapter, const std::string& where, Notes& notes,
                 sim::PartDescription* part)
{
    auto refusal = [&](const std::string& what, HRESULT hr, const KsPropertyId& property) {
        Refusal(notes, what, where, hr, adapter, part->localId, property);
    };
    sim::DriverNodeDescription driver;
    bool answered = false;  // a node that answers nothing has no driver answers in the file
    NodeReader node(control, part->localId);
    ULONG returned = 0;
    GUID guid{};
    HRESULT hr = node.Read(kNodeTypeQuery, kKsGet, &guid, sizeof guid, &returned, sizeof guid);
    if (SUCCEEDED(hr)) {
        driver.nodeType = guid, answered = true;
    } else if (!NotAnswered(hr)) {
        // The library knows a node by its type: of one whose type query fails it reads
        // nothing more, and the simulated driver serves a node's sets by its type.
        refusal("driver node type", hr, kNodeTypeQuery);
        return;
    }
    guid = GUID{};
    hr = node.Read(kNodeFeatureQuery, kKsGet, &guid, sizeof guid, &returned, sizeof guid);
    if (SUCCEEDED(hr)) driver.featureGuid = guid, answered = true;
    else refusal("driver node feature", hr, kNodeFeatureQuery);

    // The form of the range reply is told by its whole size: the vendor's 92 bytes with a
    // type GUID at byte 60, the 72-byte stepping or the 64-byte bounds form.
    uint8_t reply[92] = {};
    const ULONG rangeSize = node.SizeOf(kAudioDevSpecific, kKsBasicSupport);
    hr = node.Read(kAudioDevSpecific, kKsBasicSupport, reply, sizeof reply, &returned, rangeSize);
    const ULONG form = rangeSize ? rangeSize : returned;
    if (SUCCEEDED(hr) && form == 92) {
        std::memcpy(&guid, reply + 60, sizeof guid);
        driver.basicSupportType = guid, answered = true;
    } else if (SUCCEEDED(hr) && form == 72) {
        driver.standardRange = sim::DriverNodeDescription::RangeForm::Stepping, answered = true;
    } else if (SUCCEEDED(hr) && form == 64) {
        driver.standardRange = sim::DriverNodeDescription::RangeForm::Bounds, answered = true;
    } else if (FAILED(hr)) {
        refusal("driver basic support", hr, kAudioDevSpecific);
    }

    uint32_t terminals[64] = {};
    hr = node.Read(kOutputTerminalList, kKsGet, terminals, sizeof terminals, &returned);
    if (SUCCEEDED(hr) && returned >= 4 && returned <= sizeof terminals) {
        driver.outputTerminals.assign(terminals, terminals + returned / 4);
        answered = true;
    } else if (FAILED(hr)) {
        refusal("driver output terminals", hr, kOutputTerminalList);
    }
    // The sets of values addressed by index: the third-party set and the virtual-surround
    // set. Each answers its identity (id 1) and the number of values (id 2), and reads a
    // value by index (id 4). The driver serves one list of values for a node, so the first
    // set that counts them gives it; the identities are read for the replies they give.
    constexpr uint32_t kIdentity = 1, kCount = 2, kReadIndexed = 4;
    const GUID* const kIndexedSets[] = {&kThirdPartySet, &kVirtualSurroundSet};
    bool valuesRead = false;
    for (const GUID* set : kIndexedSets) {
        guid = GUID{};
        node.Read({*set, kIdentity}, kKsGet, &guid, sizeof guid, &returned, sizeof guid);
        uint32_t count = 0;
        hr = node.Read({*set, kCount}, kKsGet, &count, sizeof count, &returned, sizeof count);
        if (!valuesRead && FAILED(hr)) refusal("driver indexed value count", hr, {*set, kCount});
        if (valuesRead || FAILED(hr) || count == 0) continue;
        if (count > 4096) {
            notes.Refused("driver indexed values (a count of " + std::to_string(count) + ")", where, E_UNEXPECTED);
            valuesRead = true;
            continue;
        }
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t value[3] = {};
            hr = node.ReadIndexed({*set, kReadIndexed}, i, 1, value, sizeof value, &returned);
            if (FAILED(hr)) {
                // The machine that loads the file refuses every read of the set, so of the
                // values only their number is kept.
                refusal("driver indexed values", hr, {*set, kReadIndexed});
                values.assign(count, 0);
                break;
            }
            values.push_back(value[2]);  // raw 32-bit words (a float's bits where the host reads a float)
        }
        driver.indexedValues = std::move(values), answered = true;
        valuesRead = true;
        // The longer replies the library asks for: all values at once (the speaker
        // shifter's seventeen) and, of a render feature node, the spectrum bands. Only
        // whether they come back whole is kept; the bands are the driver's live data.
        std::vector<uint32_t> all(2 + std::max<uint32_t>(count, kSpectrumBandCount));
        if (count > 1)
            node.ReadIndexed({*set, kReadIndexed}, 0, count, all.data(), ULONG(sizeof(uint32_t) * (2 + count)),
                             &returned);
        if (set == &kThirdPartySet)
            node.ReadIndexed(kFeatureValuesGetById, kNodeSpectrumIndex, kSpectrumBandCount, all.data(),
                             ULONG(sizeof(uint32_t) * (2 + kSpectrumBandCount)), &returned);
    }
    if (std::optional<ULONG> shortest = node.Shortest()) driver.replyLimit = *shortest, answered = true;
    if (!answered) return;
    // The device-specific value the driver answers is the node's control value.
    for (const sim::ControlDescription& c : part->controls)
        if (c.kind == sim::ControlDescription::Kind::DeviceSpecific) {
            driver.value = c.value;
            driver.minimum = c.minimum;
            driver.maximum = c.maximum;
            driver.stepping = c.stepping;
        }
    part->driver = std::move(driver);
}

}  // namespace

void CaptureDriver(IKsControl* control, const std::string& where, Notes& notes, sim::AdapterDescription* adapter)
{
    uint32_t version = 0;
    HRESULT hr = SendFilterProperty(control, kDriverInterfaceVersion, kKsGet, &version, sizeof version);
    bool vendor = hr != static_cast<HRESULT>(0x80070492);
    if (SUCCEEDED(hr)) adapter->interfaceVersion = static_cast<uint16_t>(version >> 16);
    else Refusal(notes, "driver interface version", where, hr, adapter->deviceId, std::nullopt, kDriverInterfaceVersion);
    std::array<uint32_t, 8> words{};
    hr = SendFilterProperty(control, kDriverFeatureBitmap, kKsGet, words.data(), sizeof words);
    if (SUCCEEDED(hr)) adapter->featureBitmap = words;
    else if (hr == kDeviceNotReady) adapter->deviceNotReady = true;
    else Refusal(notes, "driver feature bitmap", where, hr, adapter->deviceId, std::nullopt, kDriverFeatureBitmap);

    // The version-3 feature words are a node request that the library sends on the part an
    // endpoint is bound to (a connector as often as a node): the first part that answers
    // gives them.
    for (const sim::PartDescription& part : adapter->parts) {
        words.fill(0);
        hr = SendNodeProperty(control, kGetSupportFeatureV3, kKsGet, part.localId, words.data(), sizeof words);
        if (SUCCEEDED(hr)) {
            adapter->featureV3 = words;
            break;
        }
    }

    for (sim::PartDescription& part : adapter->parts) {
        if (part.kind == ::Connector || std::memcmp(&part.subType, &kDevSpecific, sizeof(GUID)) != 0) continue;
        if (vendor) CaptureNode(control, adapter->deviceId, where + " part " + std::to_string(part.localId), notes, &part);
    }
}

}  // namespace kovra::capture
