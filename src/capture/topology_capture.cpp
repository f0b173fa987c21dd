/*
 * Describes audio adapters by walking Core Audio's device topology, starting from a connector
 * given to AdapterOf. The first time an adapter is met, its parts, controls, jacks and links are
 * read, and then its software-fixed connectors are followed. That leads back into AdapterOf for
 * the adapter at the other end, so the capture is recursive and spreads over joined filters.
 * Adapters and connections gather in the members until Write hands them over, which makes Write
 * the last call. A refused read becomes a note, and where a call on a part failed, also a failure
 * filed under the adapter named in reading_.
 */
#include "capture/topology_capture.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "capture/driver_capture.h"
#include "platform/ids.h"
#include "machine_format/vocabulary.h"
#include "platform/owners.h"
#include "platform/wide.h"

namespace kovra::capture {
namespace {

using platform::ComPtr;
using ControlKind = sim::ControlDescription::Kind;

using machine_format::vocabulary::kConnectorTypes;
using machine_format::vocabulary::kJackConnections;
using machine_format::vocabulary::kJackGeneralLocations;
using machine_format::vocabulary::kJackLocations;
using machine_format::vocabulary::kJackPorts;
using machine_format::vocabulary::NameOf;

// The control interfaces a part may offer, each with its kind in the description, the
// name notes give it, and the interface's name, which its calls' names begin with.
struct ControlRow {
    const GUID* iid;
    const char* name;
    ControlKind kind;
    const char* interfaceName;
};
// Controls finds its row by interface id and then switches on the row's kind. A new row needs a
// case there as well, or its control would be kept with nothing but the description's defaults.
const ControlRow kControls[] = {
    {&platform::IidOf<IAudioVolumeLevel>(), "volume", ControlKind::VolumeLevel, "IAudioVolumeLevel"},
    {&platform::IidOf<IAudioBass>(), "bass", ControlKind::Bass, "IAudioBass"},
    {&platform::IidOf<IAudioTreble>(), "treble", ControlKind::Treble, "IAudioTreble"},
    {&platform::IidOf<IAudioMute>(), "mute", ControlKind::Mute, "IAudioMute"},
    {&platform::IidOf<IAudioAutoGainControl>(), "agc", ControlKind::AutoGainControl, "IAudioAutoGainControl"},
    {&platform::IidOf<IAudioLoudness>(), "loudness", ControlKind::Loudness, "IAudioLoudness"},
    {&platform::IidOf<IAudioInputSelector>(), "input_selector", ControlKind::InputSelector, "IAudioInputSelector"},
    {&platform::IidOf<IDeviceSpecificProperty>(), "device_specific", ControlKind::DeviceSpecific,
     "IDeviceSpecificProperty"},
};

std::string Utf8OrEmpty(const WCHAR* text) { return text ? platform::ToUtf8(text) : std::string(); }

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using Link = std::pair<uint32_t, uint32_t>;  // from, to (local ids)

// One order of the links in which every part's outgoing links and every part's incoming
// links come in the order the part lists them, so that a machine built from the file lists
// them so too (the walk from a connector follows a part's inputs in that order). It is the
// order of `outgoing` wherever that keeps the inputs' order; a link only one side lists is
// kept too. Windows lists both from one set of connections, so such an order exists; a
// list that contradicts the others loses its own order rather than a link.
std::vector<Link> LinkOrder(const std::vector<Link>& outgoing,
                            const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& incoming)
{
    // As an example, let parts 1 and 2 both lead to part 3, and let part 3 list its inputs as 2,
    // 1. The outgoing links are (1,3) at index 0 and (2,3) at index 1, and the inputs give the
    // chain 1, 0. Link 0 then waits for link 1, and the result is (2,3), (1,3).
    std::vector<Link> links;
    std::map<Link, size_t> index;
    // Gives the link's index and appends the link if it is new. A link listed by both of its ends
    // thus gets one index, which is what ties the two lists together.
    auto add = [&](const Link& link) {
        if (index.emplace(link, links.size()).second) links.push_back(link);
        return index[link];
    };
    for (const Link& link : outgoing) add(link);
    std::vector<std::set<size_t>> after(links.size());
    std::vector<std::vector<size_t>> chains;
    std::map<uint32_t, std::vector<size_t>> byFrom;
    // At this point links holds just the outgoing ones. A link that is found later in an input
    // list gets no place in its source's chain, since the source never said where it belongs.
    for (size_t i = 0; i < links.size(); ++i) byFrom[links[i].first].push_back(i);
    for (auto& [from, chain] : byFrom) chains.push_back(chain);
    for (const auto& [to, inputs] : incoming) {
        std::vector<size_t> chain;
        for (uint32_t from : inputs) chain.push_back(add({from, to}));
        chains.push_back(chain);
    }
    // The input lists may have added links, so the tables indexed by link get their full size
    // here, before the chains are turned into edges.
    after.resize(links.size());
    std::vector<size_t> before(links.size(), 0);  // links that must come first, not yet placed
    // Two neighbours in a chain become one edge, from the earlier link to the later. The insert
    // tells whether the edge is new, so an edge found in two chains is counted once, to match the
    // single decrement when its first link is placed. A link repeated side by side is skipped, as
    // it would otherwise wait for itself.
    for (const std::vector<size_t>& chain : chains)
        for (size_t i = 1; i < chain.size(); ++i)
            if (chain[i - 1] != chain[i] && after[chain[i - 1]].insert(chain[i]).second) ++before[chain[i]];
    // Kahn's order, the earliest link of `outgoing` first among those free to go.
    std::set<size_t> ready;
    for (size_t i = 0; i < links.size(); ++i)
        if (before[i] == 0) ready.insert(i);
    std::vector<Link> order;
    std::vector<bool> placed(links.size(), false);
    while (order.size() < links.size()) {
        // With the chains 0, 1 and 1, 0 both links wait for each other and none is ready. Link 0
        // is then let through, which frees link 1, and the order is 0, 1. As long as the loop runs
        // some link is unplaced, so this search finds one and the loop ends.
        if (ready.empty()) {
            // Contradicting lists: the earliest link left goes next.
            for (size_t i = 0; i < links.size(); ++i)
                if (!placed[i]) {
                    ready.insert(i);
                    break;
                }
        }
        size_t next = *ready.begin();
        ready.erase(ready.begin());
        if (placed[next]) continue;
        placed[next] = true;
        order.push_back(links[next]);
        // A link let through early may still be named by links placed after it. The test of placed
        // keeps it from being counted down and made ready a second time.
        for (size_t later : after[next])
            if (!placed[later] && --before[later] == 0) ready.insert(later);
    }
    return order;
}

}  // namespace

bool TopologyCapture::AdapterOf(IConnector* connector, platform::WString* adapter, uint32_t* localId)
{
    ComPtr<IPart> part;
    ComPtr<IDeviceTopology> topology;
    platform::CoTaskMemString deviceId;
    UINT id = 0;
    HRESULT hr = ComPtr<IConnector>::Share(connector).As(&part);
    if (SUCCEEDED(hr)) hr = part->GetLocalId(&id);
    if (SUCCEEDED(hr)) hr = part->GetTopologyObject(topology.Receive());
    if (SUCCEEDED(hr) && topology) hr = topology->GetDeviceId(deviceId.Receive());
    // A call that succeeds but hands out a null pointer counts as a refusal too, and is noted as
    // E_POINTER because hr holds no error to report.
    if (FAILED(hr) || !topology || !deviceId) {
        notes_.Refused("adapter of a connector", "a connector", FAILED(hr) ? hr : E_POINTER);
        return false;
    }
    *adapter = deviceId.Get();
    *localId = id;
    // The outputs are set before this call, which may run through many other adapters before it
    // returns. An adapter already met returns at once, so repeated calls for connectors of one
    // filter cost little.
    Adapter(topology.Get(), Utf8OrEmpty(deviceId.Get()));
    return !adapter->empty();
}

void TopologyCapture::Adapter(IDeviceTopology* topology, const std::string& deviceId)
{
    // The id is entered before anything is read, and this ends the recursion. If adapter A is
    // joined to B, reading B leads back to A, and A is found here and passed over.
    if (!met_.insert(deviceId).second) return;
    std::string where = "adapter " + deviceId;

    sim::AdapterDescription adapter;
    adapter.deviceId = platform::FromUtf8(deviceId);
    reading_ = adapter.deviceId;
    std::vector<Link> outgoing;  // each part's links in the order it lists them, part after part
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> incoming;  // part -> the parts it lists as inputs
    std::vector<std::pair<ComPtr<IConnector>, uint32_t>> fixed;  // software-fixed connectors
    UINT connectors = 0, subunits = 0;
    // A refused count is taken as zero, so the other kind of part is still read and the adapter is
    // still described.
    HRESULT hr = topology->GetConnectorCount(&connectors);
    if (FAILED(hr)) notes_.Refused("connectors", where, hr), connectors = 0;
    hr = topology->GetSubunitCount(&subunits);
    if (FAILED(hr)) notes_.Refused("subunits", where, hr), subunits = 0;
    // One index runs over the connectors and then the subunits. With 2 connectors and 3 subunits,
    // i goes from 0 to 4, and i = 2 is subunit 0.
    for (UINT i = 0; i < connectors + subunits; ++i) {
        ComPtr<IPart> part;
        ComPtr<IConnector> connector;
        if (i < connectors) {
            hr = topology->GetConnector(i, connector.Receive());
            if (SUCCEEDED(hr)) hr = connector.As(&part);
        } else {
            ComPtr<ISubunit> subunit;
            hr = topology->GetSubunit(i - connectors, subunit.Receive());
            if (SUCCEEDED(hr)) hr = subunit.As(&part);
        }
        if (FAILED(hr) || !part) {
            notes_.Refused(i < connectors ? "connector " + std::to_string(i) : "subunit " + std::to_string(i - connectors),
                           where, FAILED(hr) ? hr : E_POINTER);
            continue;
        }
        sim::PartDescription p;
        // A part without a local id is dropped whole, because links and connections name parts by
        // that id.
        if (!Part(part.Get(), where, &p)) continue;
        // Copied out here because p is moved into the adapter before its neighbours are read.
        const uint32_t localId = p.localId;
        if (connector && p.kind == ::Connector && p.connectorType == Software_Fixed) fixed.emplace_back(connector, localId);
        adapter.parts.push_back(std::move(p));

        // Both directions are asked for, since LinkOrder needs the order at each end of a link and
        // keeps links that one end alone reports.
        for (uint32_t to : Neighbours(part.Get(), localId, false, where)) outgoing.push_back({localId, to});
        incoming.emplace_back(localId, Neighbours(part.Get(), localId, true, where));
    }
    for (const Link& link : LinkOrder(outgoing, incoming)) adapter.links.push_back({link.first, link.second});
    Driver(adapter.deviceId, where, &adapter);
    // A copy, because adapter is moved from on the next line. A reference into adapters_ would not
    // do either, as the connections below may add adapters and make the vector move its elements.
    const platform::WString id = adapter.deviceId;
    adapters_.push_back(std::move(adapter));
    // Connection looks up both ends in adapters_, so this adapter has to be stored before its
    // connectors are followed. Adapters found on the way are appended behind it: if A is at
    // position 0 and leads to B, B is at position 1 by the time the connection is recorded.
    for (auto& [connector, localId] : fixed) Connection(connector.Get(), id, localId, where);
}

// The filter's IKsControl comes from the device its id names, as the library opens it.
void TopologyCapture::Driver(const platform::WString& deviceId, const std::string& where, sim::AdapterDescription* adapter)
{
    // The enumerator is created when first needed and then kept for later adapters. If creation
    // fails, the adapter is left as it is and the next adapter tries again.
    if (!enumerator_)
        platform::CoCreateInstance(platform::ids::CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                                   platform::IidOf<IMMDeviceEnumerator>(), enumerator_.ReceiveVoid());
    if (!enumerator_) return;
    ComPtr<IMMDevice> device;
    ComPtr<IKsControl> control;
    HRESULT hr = enumerator_->GetDevice(deviceId.c_str(), device.Receive());
    if (SUCCEEDED(hr) && device) hr = device->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, control.ReceiveVoid());
    // A filter that does not give the interface is recorded as such in the description, without a
    // note.
    if (FAILED(hr) || !control) {
        adapter->answersKsControl = false;
        return;
    }
    CaptureDriver(control.Get(), where, notes_, adapter);
}

void TopologyCapture::PartFailed(const std::string& what, const std::string& where, HRESULT hr, const std::string& call,
                                 uint32_t localId)
{
    sim::MachineFailure failure;
    failure.call = call;
    failure.code = static_cast<int32_t>(hr);
    // The failure is filed under reading_ and not under an id from the caller. Whoever reads a
    // part must therefore have set reading_ to that part's adapter first, as Adapter and
    // Connection do.
    failure.adapter = reading_;
    failure.part = localId;
    notes_.Failed(what, where, std::move(failure));
}

std::vector<uint32_t> TopologyCapture::Neighbours(IPart* part, uint32_t localId, bool upstream, const std::string& where)
{
    ComPtr<IPartsList> list;
    UINT count = 0;
    HRESULT hr = upstream ? part->EnumPartsIncoming(list.Receive()) : part->EnumPartsOutgoing(list.Receive());
    // A part at the end of a path has no list to give: Windows answers E_NOTFOUND.
    if (FAILED(hr) && hr != E_NOTFOUND)
        PartFailed(upstream ? "inputs" : "outputs", where + " part " + std::to_string(localId), hr,
                   upstream ? "IPart::EnumPartsIncoming" : "IPart::EnumPartsOutgoing", localId);
    // Every failure gives an empty list here, including the E_NOTFOUND that is not reported above.
    if (FAILED(hr) || !list || FAILED(list->GetCount(&count))) count = 0;
    std::vector<uint32_t> ids;
    for (UINT j = 0; j < count; ++j) {
        ComPtr<IPart> next;
        UINT nextId = 0;
        // A neighbour that cannot be read is left out of this list. The link can still come from
        // the list of the part at its other end, as LinkOrder merges both.
        if (SUCCEEDED(list->GetPart(j, next.Receive())) && next && SUCCEEDED(next->GetLocalId(&nextId)))
            ids.push_back(nextId);
    }
    return ids;
}

void TopologyCapture::Connection(IConnector* connector, const platform::WString& adapter, uint32_t localId,
                                 const std::string& where)
{
    const std::string what = "connection of connector " + std::to_string(localId);
    BOOL connected = FALSE;
    // Set again for each connector, because following an earlier one may have captured other
    // adapters and left reading_ at the last of them. Without this, failures below would be filed
    // under the wrong adapter.
    reading_ = adapter;
    HRESULT hr = connector->IsConnected(&connected);
    if (FAILED(hr)) PartFailed(what, where, hr, "IConnector::IsConnected", localId);
    // A connector that is not connected is an ordinary state and leaves no note, while a failed
    // query was reported just above.
    if (FAILED(hr) || !connected) return;
    ComPtr<IConnector> other;
    hr = connector->GetConnectedTo(other.Receive());
    if (FAILED(hr)) {
        PartFailed(what, where, hr, "IConnector::GetConnectedTo", localId);
        return;
    }
    if (!other) {
        notes_.Refused(what, where, E_POINTER);
        return;
    }
    platform::WString otherAdapter;
    uint32_t otherId = 0;
    // AdapterOf captures the other adapter if it is new, so that it can be found below. A
    // connection that leads back into the same adapter, with case ignored in the ids, is not
    // recorded.
    if (!AdapterOf(other.Get(), &otherAdapter, &otherId) || platform::WideEqualsNoCase(otherAdapter, adapter)) return;
    // Gives the number of adapters when the id is not found, which is tested below before the
    // position is used. Positions stay valid because adapters_ is only appended to until Write.
    auto position = [this](const platform::WString& deviceId) {
        size_t i = 0;
        while (i < adapters_.size() && !platform::WideEqualsNoCase(adapters_[i].deviceId, deviceId)) ++i;
        return i;
    };
    auto a = std::make_pair(position(adapter), localId), b = std::make_pair(position(otherAdapter), otherId);
    if (a.first == adapters_.size() || b.first == adapters_.size()) return;
    // The connection is met from both ends, and sorting them makes both finds equal, so that the
    // set keeps one. Seen from adapter 1, connector 2, the pair is (1,2), (0,5) and is swapped to
    // (0,5), (1,2), which is just what adapter 0 finds.
    if (b < a) std::swap(a, b);
    connections_.emplace(a, b);
}

// Fails only when the local id is refused, since nothing can refer to the part without it. Other
// refusals are reported and leave a default in place, and the part is kept.
bool TopologyCapture::Part(IPart* part, const std::string& adapterWhere, sim::PartDescription* p)
{
    UINT localId = 0;
    HRESULT hr = part->GetLocalId(&localId);
    if (FAILED(hr)) {
        notes_.Refused("local id of a part", adapterWhere, hr);
        return false;
    }
    std::string where = adapterWhere + " part " + std::to_string(localId);
    p->localId = localId;
    PartType kind = Subunit;
    // After a failure the kind is set back to Subunit, so nothing the call may have left in it is
    // used. Such a part skips the connector reads below, and Adapter does not follow its
    // connection.
    if (FAILED(hr = part->GetPartType(&kind))) PartFailed("part type", where, hr, "IPart::GetPartType", localId), kind = Subunit;
    // A part whose subtype is refused keeps none (a zero GUID), and the machine that loads
    // the file refuses it too.
    if (FAILED(hr = part->GetSubType(&p->subType))) PartFailed("subtype", where, hr, "IPart::GetSubType", localId), p->subType = GUID{};
    platform::CoTaskMemString name;
    // A failed call is filed as a failure of the part, to be repeated by the machine that loads
    // the file. Success without a name is just noted, as there is no error code to repeat.
    if (SUCCEEDED(hr = part->GetName(name.Receive())) && name) p->name = name.Get();
    else if (FAILED(hr)) PartFailed("name", where, hr, "IPart::GetName", localId);
    else notes_.Refused("name", where, E_POINTER);
    p->kind = kind == ::Connector ? ::Connector : Subunit;
    if (p->kind == ::Connector) {
        ComPtr<IConnector> connector;
        ConnectorType type = Unknown_Connector;
        DataFlow flow = In;
        hr = ComPtr<IPart>::Share(part).As(&connector);
        if (FAILED(hr)) {
            notes_.Refused("connector", where, hr);  // a connector part that is no IConnector
        } else {
            // A type that has no name in kConnectorTypes leaves the description's default in
            // place.
            if (SUCCEEDED(hr = connector->GetType(&type)) && NameOf(kConnectorTypes, type)) p->connectorType = type;
            else if (FAILED(hr)) PartFailed("connector type", where, hr, "IConnector::GetType", localId);
            if (SUCCEEDED(hr = connector->GetDataFlow(&flow))) {
                p->dataFlow = flow == Out ? Out : In;
            } else {
                PartFailed("connector data flow", where, hr, "IConnector::GetDataFlow", localId);
                // The flow stays at its default for now, and Write fills it in once the endpoints
                // are known. The key uses the UTF-8 form of the device id, and Write converts the
                // endpoint's adapter in the same way to find it.
                flowUnknown_.emplace(platform::ToUtf8(reading_), localId);
            }
        }
        Jacks(part, where, p);
    }
    Controls(part, where, p);
    return true;
}

void TopologyCapture::Jacks(IPart* part, const std::string& where, sim::PartDescription* out)
{
    ComPtr<IKsJackDescription> jacks;
    if (FAILED(part->Activate(CLSCTX_ALL, platform::IidOf<IKsJackDescription>(), jacks.ReceiveVoid())) || !jacks)
        return;  // a connector without jacks
    out->offersJacks = true;  // until a jack is read
    UINT count = 0;
    HRESULT hr = jacks->GetJackCount(&count);
    if (FAILED(hr)) {
        PartFailed("jack count", where, hr, "IKsJackDescription::GetJackCount", out->localId);
        return;
    }
    for (UINT i = 0; i < count; ++i) {
        KSJACK_DESCRIPTION jack{};
        if (FAILED(hr = jacks->GetJackDescription(i, &jack))) {
            PartFailed("jack " + std::to_string(i), where, hr, "IKsJackDescription::GetJackDescription", out->localId);
            continue;
        }
        // A jack is described by its connection and location; values outside the known ones
        // cannot be written, and such a jack is left out.
        const char* connection = NameOf(kJackConnections, jack.ConnectionType);
        const char* location = NameOf(kJackLocations, jack.GeoLocation);
        const char* general = NameOf(kJackGeneralLocations, jack.GenLocation);
        const char* port = NameOf(kJackPorts, jack.PortConnection);
        if (!connection || !location || !general || !port) {
            notes_.Refused("jack " + std::to_string(i) + " (a value outside the known ones)", where, E_INVALIDARG);
            continue;
        }
        // Any nonzero BOOL means true, so a driver's 2, for example, is stored as TRUE, which is
        // 1.
        jack.IsConnected = jack.IsConnected != FALSE ? TRUE : FALSE;
        out->jacks.push_back(jack);
    }
    // The flag remains set only for a part that offers the interface but yielded no jack. If one
    // of two jacks is left out, the list holds one and the flag is false; if both are left out,
    // the flag is true. The return after a refused jack count leaves it true as well.
    out->offersJacks = out->jacks.empty();
}

// A control whose reads fail is kept with what was read and the description's defaults for
// the rest, so that the machine that loads the file has the control and refuses the same
// reads; one whose kind cannot be told (its interface is refused) is left out.
void TopologyCapture::Controls(IPart* part, const std::string& where, sim::PartDescription* out)
{
    const uint32_t localId = out->localId;
    UINT count = 0;
    HRESULT hr = part->GetControlInterfaceCount(&count);
    if (FAILED(hr)) PartFailed("control interfaces", where, hr, "IPart::GetControlInterfaceCount", localId), count = 0;
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IControlInterface> control;
        GUID iid{};
        const std::string what = "control interface " + std::to_string(i);
        if (FAILED(hr = part->GetControlInterface(i, control.Receive()))) {
            PartFailed(what, where, hr, "IPart::GetControlInterface", localId);
            continue;
        }
        if (!control) {
            notes_.Refused(what, where, E_POINTER);
            continue;
        }
        if (FAILED(hr = control->GetIID(&iid))) {
            PartFailed(what, where, hr, "IControlInterface::GetIID", localId);
            continue;
        }
        const ControlRow* row = nullptr;
        for (const ControlRow& r : kControls)
            if (SameGuid(*r.iid, iid)) row = &r;
        if (!row) continue;  // an interface the library does not read
        sim::ControlDescription c;
        c.kind = row->kind;
        const std::string name = row->name;
        const std::string interfaceName = row->interfaceName;
        // Captures hr by reference and reports its value at the time of the call, so it has to be
        // called before hr is assigned again.
        auto failed = [&](const std::string& value, const char* method) {
            PartFailed(name + " " + value, where, hr, interfaceName + "::" + method, localId);
        };
        ComPtr<IUnknown> object;
        if (FAILED(hr = part->Activate(CLSCTX_ALL, iid, object.ReceiveVoid())) || !object) {
            // Here the kind is already known, so a refused activation keeps the control with its
            // defaults. Success without an object is noted and the control left out, as there is
            // no failed call for the loading machine to repeat.
            if (FAILED(hr)) PartFailed(name + " control", where, hr, "IPart::Activate", localId);
            else notes_.Refused(name + " control", where, E_POINTER);
            if (FAILED(hr)) out->controls.push_back(std::move(c));
            continue;
        }
        BOOL flag = FALSE;
        // Activate was asked for iid, so the pointer is to that interface although it is held as
        // IUnknown. The casts below from void pointer make no check, and hold only while each row
        // of kControls pairs the right kind with its id.
        void* raw = object.Get();
        switch (row->kind) {
        case ControlKind::VolumeLevel:
        case ControlKind::Bass:
        case ControlKind::Treble: {
            // The volume, bass and treble interfaces add no methods of their own to
            // IPerChannelDbLevel, so one case can read all three through that base.
            auto* level = static_cast<IPerChannelDbLevel*>(raw);
            UINT channels = 0;
            // With the channel count refused, the break still stores the control with default
            // levels, whereas a count of zero leaves the control out altogether.
            if (FAILED(hr = level->GetChannelCount(&channels))) {
                failed("channel count", "GetChannelCount");
                break;
            }
            if (channels == 0) {
                notes_.Refused(name + " channel count", where, E_UNEXPECTED);  // a level control of no channel
                continue;
            }
            // The range of channel 0 stands for all channels, as the description has one range per
            // control. If the call fails, c is rebuilt so that no partly written range survives,
            // and its kind has to be set again.
            if (FAILED(hr = level->GetLevelRange(0, &c.minDb, &c.maxDb, &c.stepDb))) {
                failed("range", "GetLevelRange");
                c = sim::ControlDescription{};
                c.kind = row->kind;
            }
            // The description's default levels are removed first, so that an entry's position is
            // its channel number. A refused channel must therefore be filled in and not skipped:
            // with minDb -96, channel 0 at -10 and channel 1 refused, the list is -10, -96.
            c.levelsDb.clear();
            for (UINT ch = 0; ch < channels; ++ch) {
                float db = 0;
                if (FAILED(hr = level->GetLevel(ch, &db))) {
                    failed("level of channel " + std::to_string(ch), "GetLevel");
                    db = c.minDb;
                }
                c.levelsDb.push_back(db);
            }
            break;
        }
        case ControlKind::Mute:
            if (SUCCEEDED(hr = static_cast<IAudioMute*>(raw)->GetMute(&flag))) c.enabled = flag != FALSE;
            else failed("value", "GetMute");
            break;
        case ControlKind::AutoGainControl:
            if (SUCCEEDED(hr = static_cast<IAudioAutoGainControl*>(raw)->GetEnabled(&flag))) c.enabled = flag != FALSE;
            else failed("value", "GetEnabled");
            break;
        case ControlKind::Loudness:
            if (SUCCEEDED(hr = static_cast<IAudioLoudness*>(raw)->GetEnabled(&flag))) c.enabled = flag != FALSE;
            else failed("value", "GetEnabled");
            break;
        case ControlKind::InputSelector: {
            UINT selection = 0;
            if (SUCCEEDED(hr = static_cast<IAudioInputSelector*>(raw)->GetSelection(&selection))) c.selection = selection;
            else failed("value", "GetSelection");
            break;
        }
        case ControlKind::DeviceSpecific: {
            auto* property = static_cast<IDeviceSpecificProperty*>(raw);
            LONG value = 0, minimum = 0, maximum = 0, stepping = 1;
            // Tells GetValue how many bytes value can take, and the call may change it.
            DWORD size = sizeof value;
            // The range and the value are read independently, so a refused range does not keep the
            // value from being read.
            if (SUCCEEDED(hr = property->Get4BRange(&minimum, &maximum, &stepping))) {
                c.minimum = minimum;
                c.maximum = maximum;
                c.stepping = stepping;
            } else {
                failed("range", "Get4BRange");
            }
            if (SUCCEEDED(hr = property->GetValue(&value, &size))) c.value = value;
            else failed("value", "GetValue");
            break;
        }
        }
        out->controls.push_back(std::move(c));
    }
}

void TopologyCapture::Write(const std::vector<sim::EndpointDescription>& endpoints,
                            std::vector<sim::AdapterDescription>* adapters,
                            std::vector<sim::ConnectionDescription>* connections)
{
    for (const sim::EndpointDescription& endpoint : endpoints) {
        // Just the connectors whose flow was refused are changed, so a flow that was read from the
        // device is not overruled by an endpoint. A render endpoint gives Out and any other gives
        // In. A connector that no endpoint is bound to keeps its default.
        if (!endpoint.hasTopology || !flowUnknown_.count({platform::ToUtf8(endpoint.adapter), endpoint.connector})) continue;
        for (sim::AdapterDescription& adapter : adapters_)
            if (adapter.deviceId == endpoint.adapter)
                for (sim::PartDescription& part : adapter.parts)
                    if (part.localId == endpoint.connector) part.dataFlow = endpoint.flow == eRender ? Out : In;
    }
    // The connections hold positions in adapters_, so they are turned into device ids before the
    // vector is moved away at the end. After that move met_ still holds the ids, and a later
    // AdapterOf would not capture those adapters again.
    for (const auto& [a, b] : connections_) {
        sim::ConnectionDescription connection;
        connection.adapterA = adapters_[a.first].deviceId;
        connection.connectorA = a.second;
        connection.adapterB = adapters_[b.first].deviceId;
        connection.connectorB = b.second;
        connections->push_back(std::move(connection));
    }
    *adapters = std::move(adapters_);
}

}  // namespace kovra::capture
