// The vendor driver's kernel-streaming property handling: IKsControl::KsProperty on an
// adapter's filter and on its nodes, answered from the adapter's description.
//
// Requests are dispatched through one table of (property set, property id) → handler;
// adding a property of the driver means adding a row and a handler. The answers follow
// what a kernel-streaming driver gives through IKsControl (ksproxy maps the driver's
// NTSTATUS to HRESULT_FROM_WIN32 of a Win32 error):
// - unknown property set: ERROR_SET_NOT_FOUND (1170); known set, unknown id, a node the
//   filter does not have, or an answer the description does not give: ERROR_NOT_FOUND;
//   a verb the property does not support: ERROR_INVALID_FUNCTION; a header shorter than
//   its form: E_INVALIDARG;
// - a reply buffer of 0 bytes: ERROR_MORE_DATA with the size needed in *BytesReturned; a
//   shorter buffer: ERROR_INSUFFICIENT_BUFFER with the size needed in *BytesReturned.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/driver/driver_request.h"
#include "sim/machine/machine.h"
#include "sim/windows/device_formats.h"
#include "sim/windows/topology.h"

namespace sim {
namespace {

using Kind = ControlDescription::Kind;
namespace ids = platform::ids;


// KSPROPTYPESETID_General {97E99BA0-BDEA-11CF-A5D6-28DB04C10000}
constexpr GUID kPropTypeSetGeneral{0x97e99ba0, 0xbdea, 0x11cf, {0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00}};
constexpr uint32_t kMemberSteppedRanges = 2;  // KSPROPERTY_MEMBER_STEPPEDRANGES
constexpr uint32_t kMemberRanges = 1;         // KSPROPERTY_MEMBER_RANGES

void Put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

// KSPROPERTY_DESCRIPTION (40 bytes) and KSPROPERTY_MEMBERSHEADER (16 bytes) of a range
// reply of `size` bytes.
void PutDescription(uint8_t* reply, uint32_t size, uint32_t membersFlags, uint32_t membersSize)
{
    Put32(reply + 0, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_BASICSUPPORT);  // AccessFlags
    Put32(reply + 4, size);                                                                     // DescriptionSize
    std::memcpy(reply + 8, &kPropTypeSetGeneral, sizeof(GUID));                                  // PropTypeSet.Set
    Put32(reply + 24, VT_I4);                                                                    // PropTypeSet.Id
    Put32(reply + 28, 0);                                                                        // PropTypeSet.Flags
    Put32(reply + 32, 1);                                                                        // MembersListCount
    Put32(reply + 36, 0);                                                                        // Reserved
    Put32(reply + 40, membersFlags);
    Put32(reply + 44, membersSize);
    Put32(reply + 48, 1);  // MembersCount
    Put32(reply + 52, 0);  // Flags
}

const std::optional<DriverNodeDescription>& DriverOf(const Request& r) { return r.node->State().driver; }

// ---- The vendor's filter properties ---------------------------------------------------

HRESULT InterfaceVersion(Request& r)
{
    const AdapterDescription& d = r.model.Driver();
    if (!d.interfaceVersion && !d.featureBitmap && !d.deviceNotReady) return kSetNotFound;  // not the vendor's driver
    if (r.verb != KSPROPERTY_TYPE_GET) return kUnsupportedVerb;
    if (!d.interfaceVersion) return kNotFound;
    uint32_t version = static_cast<uint32_t>(*d.interfaceVersion) << 16;
    return Reply(r, &version, sizeof version);
}

HRESULT FeatureBitmap(Request& r)
{
    const AdapterDescription& d = r.model.Driver();
    if (!d.interfaceVersion && !d.featureBitmap && !d.deviceNotReady) return kSetNotFound;
    if (r.verb != KSPROPERTY_TYPE_GET) return kUnsupportedVerb;
    if (d.deviceNotReady) return kDriverNotReady;
    if (!d.featureBitmap) return kNotFound;
    return Reply(r, d.featureBitmap->data(), sizeof(uint32_t) * 8);
}

// ---- The vendor's node properties -----------------------------------------------------

HRESULT FeatureV3(Request& r)
{
    const AdapterDescription& d = r.model.Driver();
    if (!d.featureV3) return kSetNotFound;
    if (r.verb != KSPROPERTY_TYPE_GET) return kUnsupportedVerb;
    return Reply(r, d.featureV3->data(), sizeof(uint32_t) * 8);
}

HRESULT NodeType(Request& r)
{
    const auto& driver = DriverOf(r);
    if (r.verb != KSPROPERTY_TYPE_GET) return kUnsupportedVerb;
    if (!driver || !driver->nodeType) return kNotFound;
    return Reply(r, &*driver->nodeType, sizeof(GUID), true);
}

HRESULT NodeFeature(Request& r)
{
    const auto& driver = DriverOf(r);
    if (r.verb != KSPROPERTY_TYPE_GET) return kUnsupportedVerb;
    if (!driver || !driver->featureGuid) return kNotFound;
    return Reply(r, &*driver->featureGuid, sizeof(GUID), true);
}

// The vendor's format check (a filter property, set only): S_OK when the driver takes the
// 40-byte format in the data buffer on one of the endpoints whose symbolic link names this
// filter, ERROR_NOT_SUPPORTED when it does not.
HRESULT FormatCheck(Request& r)
{
    const AdapterDescription& d = r.model.Driver();
    if (!d.interfaceVersion && !d.featureBitmap && !d.deviceNotReady) return kSetNotFound;
    if (r.verb != KSPROPERTY_TYPE_SET) return kUnsupportedVerb;
    if (r.dataLength < sizeof(WAVEFORMATEX)) {
        *r.returned = sizeof(WAVEFORMATEXTENSIBLE);
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    WAVEFORMATEXTENSIBLE format{};
    std::memcpy(&format, r.data, std::min<size_t>(r.dataLength, sizeof format));
    if (r.dataLength < sizeof format) format.Format.cbSize = 0;  // the extensible part was not sent
    FormatFacts facts = FactsOf(format.Format);
    if (IsWellFormedPcm(facts) && Machine::Current().AdapterTakes(r.model.DeviceId(), facts)) return S_OK;
    return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

// ---- KSPROPSETID_AudioEngine ----------------------------------------------------------

// The device formats an audio-engine node supports: a KSMULTIPLE_ITEM header and one
// KSDATAFORMAT with its WAVEFORMATEXTENSIBLE per format the driver takes on the render
// endpoints behind the filter. A buffer too small for the list fails as every driver
// property does (ERROR_MORE_DATA / ERROR_INSUFFICIENT_BUFFER with the size needed).
HRESULT EngineDeviceFormats(Request& r)
{
    if (!IsEqualGUID(r.node->SubType(), ids::KsNodeType_AudioEngine)) return kNotFound;
    if (r.verb != KSPROPERTY_TYPE_GET) return kUnsupportedVerb;
    std::vector<WAVEFORMATEXTENSIBLE> formats = Machine::Current().FormatsBehindAdapter(r.model.DeviceId(), eRender);
    constexpr size_t kEntry = sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEXTENSIBLE);
    std::vector<uint8_t> reply(sizeof(KSMULTIPLE_ITEM) + formats.size() * kEntry);
    KSMULTIPLE_ITEM header{static_cast<ULONG>(reply.size()), static_cast<ULONG>(formats.size())};
    std::memcpy(reply.data(), &header, sizeof header);
    for (size_t i = 0; i < formats.size(); ++i) {
        KSDATAFORMAT data{};
        data.FormatSize = static_cast<ULONG>(kEntry);
        data.SampleSize = formats[i].Format.nBlockAlign;
        data.MajorFormat = ids::KsDataFormat_TypeAudio;
        data.SubFormat = formats[i].SubFormat;
        data.Specifier = ids::KsDataFormat_SpecifierWaveFormatEx;
        uint8_t* at = reply.data() + sizeof header + i * kEntry;
        std::memcpy(at, &data, sizeof data);
        std::memcpy(at + sizeof data, &formats[i], sizeof formats[i]);
    }
    return Reply(r, reply.data(), static_cast<ULONG>(reply.size()), true);
}

// ---- KSPROPSETID_Audio ----------------------------------------------------------------

HRESULT DeviceSpecificRange(Request& r, const ControlDescription& value)
{
    const auto& driver = DriverOf(r);
    if (!driver) return kNotFound;
    if (driver->basicSupportType) {
        // The vendor's extended form: the node's type GUID at 60, maximum 80, minimum 84,
        // stepping 88.
        uint8_t reply[92] = {};
        PutDescription(reply, sizeof reply, kMemberSteppedRanges, 16);
        std::memcpy(reply + 60, &*driver->basicSupportType, sizeof(GUID));
        Put32(reply + 80, static_cast<uint32_t>(value.maximum));
        Put32(reply + 84, static_cast<uint32_t>(value.minimum));
        Put32(reply + 88, static_cast<uint32_t>(value.stepping));
        return Reply(r, reply, sizeof reply);
    }
    if (driver->standardRange == DriverNodeDescription::RangeForm::Stepping) {
        uint8_t reply[72] = {};  // + KSPROPERTY_STEPPING_LONG
        PutDescription(reply, sizeof reply, kMemberSteppedRanges, 16);
        Put32(reply + 56, static_cast<uint32_t>(value.stepping));
        Put32(reply + 64, static_cast<uint32_t>(value.minimum));
        Put32(reply + 68, static_cast<uint32_t>(value.maximum));
        return Reply(r, reply, sizeof reply);
    }
    if (driver->standardRange == DriverNodeDescription::RangeForm::Bounds) {
        uint8_t reply[64] = {};  // + KSPROPERTY_BOUNDS_LONG
        PutDescription(reply, sizeof reply, kMemberRanges, 8);
        Put32(reply + 56, static_cast<uint32_t>(value.minimum));
        Put32(reply + 60, static_cast<uint32_t>(value.maximum));
        return Reply(r, reply, sizeof reply);
    }
    return kNotFound;
}

// A node's device-specific value, in the node form or the node channel form (the channel
// is not looked at). A set that changes the value raises the control-change event of the
// node's IDeviceSpecificProperty, as the driver's KSEVENT_CONTROL_CHANGE does: process id
// 0 and the hardware-initiated event context.
HRESULT DeviceSpecificValue(Request& r)
{
    PartState& state = r.node->State();
    std::optional<ControlDescription> value = state.Control(Kind::DeviceSpecific);
    if (!value) return kNotFound;
    switch (r.verb) {
    case KSPROPERTY_TYPE_BASICSUPPORT:
        return DeviceSpecificRange(r, *value);
    case KSPROPERTY_TYPE_GET:
        if (r.model.Driver().deviceNotReady) return kDriverNotReady;
        return Reply(r, &value->value, sizeof value->value);
    case KSPROPERTY_TYPE_SET: {
        if (r.model.Driver().deviceNotReady) return kDriverNotReady;
        if (DriverOf(r) && DriverOf(r)->readOnly) return kUnsupportedVerb;
        int32_t next = 0;
        if (HRESULT hr = ReadInput(r, &next); FAILED(hr)) return hr;
        HRESULT hr = state.SetDeviceSpecific(next, 0, &ids::EventContext_HardwareInitiated);
        if (hr == E_NOINTERFACE) return kNotFound;
        return hr;
    }
    }
    return kUnsupportedVerb;
}

// ---- The vendor's feature nodes ------------------------------------------------------
// The output-terminal node's list and current type, and the indexed values of the
// third-party and virtual-surround nodes. While the driver is not ready it still names its
// nodes (identity queries and ranges come from its own tables) but reads and writes of
// values answer 0x80070015.

// The output-terminal set {ED76304D-B322-4ECB-9B9E-8E13C1465F04} and the virtual-surround
// node's set {369C31B9-34E6-4640-99B6-ADD16CF11994}.
constexpr GUID kOutputTerminalSet{0xed76304d, 0xb322, 0x4ecb, {0x9b, 0x9e, 0x8e, 0x13, 0xc1, 0x46, 0x5f, 0x04}};
constexpr GUID kVirtualSurroundSet{0x369c31b9, 0x34e6, 0x4640, {0x99, 0xb6, 0xad, 0xd1, 0x6c, 0xf1, 0x19, 0x94}};

// A request of the indexed sets: the node header, then index, count and (for a set) value.
struct IndexedRequest {
    uint32_t index = 0;
    uint32_t count = 0;
    std::optional<uint32_t> value;
};

std::optional<IndexedRequest> ReadIndexedRequest(const Request& r)
{
    constexpr ULONG kIndexAt = sizeof(KSNODEPROPERTY);
    if (!r.property || r.propertyLength < kIndexAt + 8) return std::nullopt;
    IndexedRequest request;
    std::memcpy(&request.index, r.property + kIndexAt, 4);
    std::memcpy(&request.count, r.property + kIndexAt + 4, 4);
    if (r.propertyLength >= kIndexAt + 12) {
        uint32_t value = 0;
        std::memcpy(&value, r.property + kIndexAt + 8, 4);
        request.value = value;
    }
    return request;
}

HRESULT ValueNotReady(const Request& r) { return r.model.Driver().deviceNotReady ? kDriverNotReady : S_OK; }

HRESULT OutputTerminalList(Request& r)
{
    const auto& driver = DriverOf(r);
    if (r.verb != KSPROPERTY_TYPE_GET) return kUnsupportedVerb;
    if (!driver || driver->outputTerminals.empty()) return kNotFound;
    if (HRESULT hr = ValueNotReady(r); FAILED(hr)) return hr;
    return Reply(r, driver->outputTerminals.data(), static_cast<ULONG>(driver->outputTerminals.size() * 4));
}

HRESULT OutputTerminalCurrent(Request& r)
{
    const auto& driver = DriverOf(r);
    if (r.verb != KSPROPERTY_TYPE_GET) return kUnsupportedVerb;
    if (!driver || driver->outputTerminals.empty()) return kNotFound;
    if (HRESULT hr = ValueNotReady(r); FAILED(hr)) return hr;
    std::optional<ControlDescription> value = r.node->State().Control(Kind::DeviceSpecific);
    if (!value) return kNotFound;
    return Reply(r, &value->value, sizeof value->value);
}

// The nodes whose set serves indexed values: the virtual-surround node for its own set, any
// node with a feature identity for the third-party set.
bool ServesIndexedValues(const Request& r, const GUID& set)
{
    const auto& driver = DriverOf(r);
    if (!driver) return false;
    if (IsEqualGUID(set, kVirtualSurroundSet)) return driver->nodeType && IsEqualGUID(*driver->nodeType, set);
    return driver->featureGuid.has_value();
}

HRESULT IndexedIdentity(Request& r, const GUID& set)
{
    if (r.verb != KSPROPERTY_TYPE_GET) return kUnsupportedVerb;
    if (!ServesIndexedValues(r, set)) return kNotFound;
    return Reply(r, &set, sizeof set);
}

HRESULT IndexedCount(Request& r, const GUID& set)
{
    if (r.verb != KSPROPERTY_TYPE_GET) return kUnsupportedVerb;
    if (!ServesIndexedValues(r, set)) return kNotFound;
    uint32_t count = static_cast<uint32_t>(DriverOf(r)->indexedValues.size());
    return Reply(r, &count, sizeof count);
}

HRESULT IndexedRead(Request& r, const GUID& set)
{
    if (!ServesIndexedValues(r, set)) return kNotFound;
    std::optional<IndexedRequest> request = ReadIndexedRequest(r);
    if (!request || request->count != 1) return E_INVALIDARG;
    if (HRESULT hr = ValueNotReady(r); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> hold(r.node->State().lock);
    const std::vector<uint32_t>& values = r.node->State().driver->indexedValues;
    if (request->index >= values.size()) return kNotFound;
    uint32_t reply[3] = {request->index, 1, values[request->index]};
    return Reply(r, reply, sizeof reply);
}

// The value travels in the request; no data buffer.
HRESULT IndexedWrite(Request& r, const GUID& set)
{
    if (!ServesIndexedValues(r, set)) return kNotFound;
    std::optional<IndexedRequest> request = ReadIndexedRequest(r);
    if (!request || request->count != 1 || !request->value) return E_INVALIDARG;
    if (HRESULT hr = ValueNotReady(r); FAILED(hr)) return hr;
    PartState& state = r.node->State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.driver->readOnly) return kUnsupportedVerb;
    if (request->index >= state.driver->indexedValues.size()) return kNotFound;
    state.driver->indexedValues[request->index] = *request->value;
    return S_OK;
}

HRESULT ThirdPartyValue(Request& r) { return IndexedCount(r, ids::KsPropSet_DriverNodeFeature); }
HRESULT VirtualSurroundIdentity(Request& r) { return IndexedIdentity(r, kVirtualSurroundSet); }
HRESULT VirtualSurroundValue(Request& r) { return IndexedCount(r, kVirtualSurroundSet); }
HRESULT VirtualSurroundIndexed(Request& r)
{
    if (r.verb == KSPROPERTY_TYPE_GET) return IndexedRead(r, kVirtualSurroundSet);
    if (r.verb == KSPROPERTY_TYPE_SET) return IndexedWrite(r, kVirtualSurroundSet);
    return kUnsupportedVerb;
}

// How a property is addressed.
enum class Address {
    Filter,      // filter form (24 bytes), no topology flag
    Node,        // node form (32 bytes or more) with the topology flag
    AnyNodeForm  // node form, with or without the topology flag (the vendor's V3 words,
                 // which the library sends with flags 1)
};

struct PropertyRow {
    const GUID* set;
    ULONG id;
    Address address;
    HRESULT (*handler)(Request&);
};

const PropertyRow kProperties[] = {
    {&ids::KsPropSet_DriverFilter, 2, Address::Filter, InterfaceVersion},
    {&ids::KsPropSet_DriverFilter, 1, Address::Filter, FeatureBitmap},
    {&ids::KsPropSet_DriverFilter, ids::KsProperty_DriverFilter_FormatCheck, Address::Filter, FormatCheck},
    {&ids::KsPropSet_AudioEngine, ids::KsProperty_AudioEngine_SupportedDeviceFormats, Address::Node,
     EngineDeviceFormats},
    {&ids::KsPropSet_DriverFeatureV3, 1, Address::AnyNodeForm, FeatureV3},
    {&ids::KsPropSet_DriverNodeType, 1, Address::Node, NodeType},
    {&ids::KsPropSet_DriverNodeFeature, 1, Address::Node, NodeFeature},
    {&ids::KsPropSet_Audio, ids::KsProperty_Audio_DevSpecific, Address::Node, DeviceSpecificValue},
    {&kOutputTerminalSet, 1, Address::Node, OutputTerminalList},
    {&kOutputTerminalSet, 2, Address::Node, OutputTerminalCurrent},
    {&ids::KsPropSet_DriverNodeFeature, 2, Address::Node, ThirdPartyValue},
    {&ids::KsPropSet_DriverNodeFeature, 3, Address::Node, [](Request& r) { return IndexedValues(r, 3); }},
    {&ids::KsPropSet_DriverNodeFeature, 4, Address::Node, [](Request& r) { return IndexedValues(r, 4); }},
    {&kVirtualSurroundSet, 1, Address::Node, VirtualSurroundIdentity},
    {&kVirtualSurroundSet, 2, Address::Node, VirtualSurroundValue},
    {&kVirtualSurroundSet, 4, Address::Node, VirtualSurroundIndexed},
    {&driver_ids::RetaskingSet, 1, Address::Filter, [](Request& r) { return RetaskingProperty(r, 1); }},
    {&driver_ids::RetaskingSet, 2, Address::Filter, [](Request& r) { return RetaskingProperty(r, 2); }},
    {&driver_ids::RetaskingSet, 3, Address::Filter, [](Request& r) { return RetaskingProperty(r, 3); }},
    {&driver_ids::RetaskingSet, 4, Address::Filter, [](Request& r) { return RetaskingProperty(r, 4); }},
    {&driver_ids::StereoMixSwitchSet, ids::KsProperty_Audio_DevSpecific, Address::Node, StereoMixSwitch},
    {&driver_ids::MicPositionSet, 1, Address::Node, MicPositionValue},
};

// The keys of a request that the machine's failures can name (FailureTargetKey): of the
// node it addresses (a request with the topology flag, whose node id the driver finds) or of
// the filter (one without), for its property and for every property; none for a request the
// driver cannot place.
std::vector<std::string> RequestTargets(const std::weak_ptr<TopologyModel>& weak, const void* property, ULONG length)
{
    auto model = weak.lock();
    if (!model || length < sizeof(KSPROPERTY)) return {};
    KSPROPERTY header;
    std::memcpy(&header, property, sizeof header);
    std::optional<uint32_t> part;
    if (header.Flags & KSPROPERTY_TYPE_TOPOLOGY) {
        if (length < sizeof(KSNODEPROPERTY)) return {};
        KSNODEPROPERTY node;
        std::memcpy(&node, property, sizeof node);
        Part* addressed = node.NodeId <= 0xFFFF ? model->FindNode(node.NodeId) : nullptr;
        if (!addressed) return {};
        part = addressed->LocalId();
    }
    return {FailureTargetKey(model->DeviceId(), part, KsPropertyName{header.Set, header.Id}),
            FailureTargetKey(model->DeviceId(), part, std::nullopt)};
}

class KsControlObject : public ComObject<IKsControl> {
public:
    explicit KsControlObject(std::weak_ptr<TopologyModel> model) : ComObject("KsControl"), model_(std::move(model)) {}

    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG propertyLength, void* propertyData,
                                         ULONG dataLength, ULONG* bytesReturned) override
    {
        if (!property || !bytesReturned) return E_POINTER;
        *bytesReturned = 0;
        SIM_CHECKPOINT_HR_ON_ANY("IKsControl::KsProperty", RequestTargets(model_, property, propertyLength));
        auto model = model_.lock();
        if (!model) return kDeviceInvalidated;
        return DriverKsProperty(*model, property, propertyLength, propertyData, dataLength, bytesReturned);
    }

    // The driver has no kernel-streaming methods or events the library uses.
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG, void*, ULONG, ULONG* bytesReturned) override
    {
        if (!method || !bytesReturned) return E_POINTER;
        *bytesReturned = 0;
        SIM_CHECKPOINT_HR("IKsControl::KsMethod");
        return kSetNotFound;
    }
    HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, void*, ULONG, ULONG* bytesReturned) override
    {
        if (!bytesReturned) return E_POINTER;
        *bytesReturned = 0;
        SIM_CHECKPOINT_HR("IKsControl::KsEvent");
        return kSetNotFound;
    }

private:
    std::weak_ptr<TopologyModel> model_;
};

std::atomic<ULONG> g_replyLimit{0};

}  // namespace

void SetReplyLimit(ULONG bytes) { g_replyLimit = bytes; }
ULONG ReplyLimit() { return g_replyLimit.load(); }

HRESULT DriverKsProperty(TopologyModel& model, const void* property, ULONG propertyLength, void* propertyData,
                         ULONG dataLength, ULONG* bytesReturned)
{
    *bytesReturned = 0;
    if (propertyLength < sizeof(KSPROPERTY)) return E_INVALIDARG;
    if (!propertyData && dataLength != 0) return E_POINTER;

    KSPROPERTY header;
    std::memcpy(&header, property, sizeof header);
    const bool topology = (header.Flags & KSPROPERTY_TYPE_TOPOLOGY) != 0;
    const ULONG verb = header.Flags & ~static_cast<ULONG>(KSPROPERTY_TYPE_TOPOLOGY);
    if (verb != KSPROPERTY_TYPE_GET && verb != KSPROPERTY_TYPE_SET && verb != KSPROPERTY_TYPE_BASICSUPPORT)
        return E_INVALIDARG;

    const PropertyRow* row = nullptr;
    bool knownSet = false;
    for (const PropertyRow& candidate : kProperties) {
        if (!IsEqualGUID(*candidate.set, header.Set)) continue;
        knownSet = true;
        if (candidate.id == header.Id) {
            row = &candidate;
            break;
        }
    }
    if (!knownSet) return kSetNotFound;
    if (!row) return kNotFound;

    Request request{model, verb, nullptr, propertyData, dataLength, bytesReturned};
    request.property = reinterpret_cast<const uint8_t*>(property);
    request.propertyLength = propertyLength;
    if (row->address != Address::Filter) {
        if (!topology && row->address == Address::Node) return kSetNotFound;  // a node property sent to the filter
        if (propertyLength < sizeof(KSNODEPROPERTY)) return E_INVALIDARG;
        KSNODEPROPERTY nodeHeader;
        std::memcpy(&nodeHeader, property, sizeof nodeHeader);
        if (nodeHeader.NodeId > 0xFFFF) return kNotFound;
        request.node = model.FindNode(nodeHeader.NodeId);
        if (!request.node) return kNotFound;
    } else if (topology) {
        return kNotFound;  // a filter property sent to a node
    }
    return row->handler(request);
}

ComObject<IKsControl>* NewKsControl(std::weak_ptr<TopologyModel> model) { return new KsControlObject(std::move(model)); }

}  // namespace sim
