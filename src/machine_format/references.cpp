/*
 * Checks that what one piece of a machine description says about another holds true, and can
 * repair a description where it does not. Rules walks the adapters, connections, endpoints,
 * defaults and failures in that order and lists each broken reference with its place, given as
 * indexes into the description, and a message. KeepReferencesWhole takes the first entry of that
 * list, removes or corrects what it points to through Drop, reports it, and runs the check again
 * until the list is empty. Places are therefore good only until the description next changes.
 */
#include "machine_format/references.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "machine_format/message_text.h"
#include "machine_format/vocabulary.h"
#include "platform/wide.h"

namespace machine_format {
namespace {

using sim::AdapterDescription;
using sim::ControlDescription;
using sim::MachineDescription;
using sim::PartDescription;
using Kind = ReferencePlace::Kind;

// The kinds whose levelsDb is held against minDb..maxDb. Drop corrects levels by the same two
// fields, so a kind added here is both checked and repaired.
bool HasLevels(ControlDescription::Kind kind)
{
    return kind == ControlDescription::Kind::VolumeLevel || kind == ControlDescription::Kind::Bass ||
           kind == ControlDescription::Kind::Treble;
}

// Both bounds belong to the range. A NaN level fails both comparisons and so counts as outside.
bool Inside(float level, float minimum, float maximum) { return level >= minimum && level <= maximum; }

// One check of one machine. It keeps references to the machine and the names, so both must outlive
// it, and it gathers state (broken_, uses_) as it goes, so an object serves for a single Run.
class Rules {
public:
    Rules(const MachineDescription& machine, const PlaceNames& names) : machine_(machine), names_(names) {}

    // The order matters. Connections claim their connectors in uses_ before endpoints do, so when
    // both want the same connector it is the endpoint's binding that is reported, and that
    // KeepReferencesWhole would drop, while the connection stays.
    std::vector<BrokenReference> Run()
    {
        for (size_t a = 0; a < machine_.adapters.size(); ++a) Adapter(a);
        for (size_t c = 0; c < machine_.connections.size(); ++c) Connection(c);
        for (size_t e = 0; e < machine_.endpoints.size(); ++e) Endpoint(e);
        Default(eRender, machine_.defaultRender);
        Default(eCapture, machine_.defaultCapture);
        for (size_t f = 0; f < machine_.failures.size(); ++f) Failure(f);
        // broken_ is a member, so without the move the return would copy the list. The object is
        // spent afterwards.
        return std::move(broken_);
    }

private:
    void Break(ReferencePlace place, std::string problem) { broken_.push_back({place, std::move(problem)}); }

    static ReferencePlace At(Kind kind)
    {
        ReferencePlace place;
        place.kind = kind;
        return place;
    }

    // Gives the first part with that id, or null. `adapter` must be a valid index, so callers that
    // start from a device id look at AdapterOf's result first. The pointer goes into the machine
    // and lasts as long as its list of parts is unchanged.
    const PartDescription* Part(size_t adapter, uint32_t localId) const
    {
        for (const PartDescription& part : machine_.adapters[adapter].parts)
            if (part.localId == localId) return &part;
        return nullptr;
    }

    void Adapter(size_t a)
    {
        const AdapterDescription& adapter = machine_.adapters[a];
        for (size_t p = 0; p < adapter.parts.size(); ++p) Ranges(a, p);

        // The links whose parts exist, each once: the graph the cycle check walks.
        std::set<std::pair<uint32_t, uint32_t>> seen;
        // Keeps each link's index beside its target, so that Cycle can name the very link that
        // closes a cycle.
        std::map<uint32_t, std::vector<std::pair<uint32_t, size_t>>> next;  // from -> (to, link)
        for (size_t l = 0; l < adapter.links.size(); ++l) {
            const sim::LinkDescription& link = adapter.links[l];
            ReferencePlace place = At(Kind::LinkFrom);
            place.adapter = a;
            place.link = l;
            bool whole = true;
            // `place` starts at the from end and moves to the to end once the first id is found. A
            // link with both ends missing is thus reported once, for its from end.
            for (uint32_t id : {link.from, link.to}) {
                if (!Part(a, id)) {
                    Break(place, "no part with local id " + std::to_string(id) + " in this adapter");
                    whole = false;
                    break;
                }
                place.kind = Kind::LinkTo;
            }
            if (!whole) continue;
            // A self link or a repeated link is reported here and kept out of the graph, so Cycle
            // does not report it a second time. With 3 -> 5 listed twice, the first stays and the
            // second is the duplicate.
            if (link.from == link.to) {
                Break(place, "a part cannot link to itself");
            } else if (!seen.emplace(link.from, link.to).second) {
                Break(place, "duplicate link " + std::to_string(link.from) + " -> " + std::to_string(link.to));
            } else {
                next[link.from].push_back({link.to, l});
            }
        }
        Cycle(a, next);

        // An input selector selects one of the parts linked into it.
        for (size_t p = 0; p < adapter.parts.size(); ++p) {
            const PartDescription& part = adapter.parts[p];
            for (size_t c = 0; c < part.controls.size(); ++c) {
                const ControlDescription& control = part.controls[c];
                if (control.kind != ControlDescription::Kind::InputSelector) continue;
                // Looks through the adapter's own links, not the filtered graph. A selection made
                // through a link already reported as broken still passes here, and fails on the
                // next check once that link has been dropped.
                bool input = std::any_of(adapter.links.begin(), adapter.links.end(), [&](const sim::LinkDescription& link) {
                    return link.to == part.localId && link.from == control.selection;
                });
                if (input) continue;
                ReferencePlace place = At(Kind::Selection);
                place.adapter = a;
                place.part = p;
                place.control = c;
                Break(place, "selection " + std::to_string(control.selection) + " is not a part linked into part " +
                                 std::to_string(part.localId));
            }
        }
    }

    // Levels inside their range, 32-bit values inside theirs.
    void Ranges(size_t a, size_t p)
    {
        const PartDescription& part = machine_.adapters[a].parts[p];
        ReferencePlace place;
        place.adapter = a;
        place.part = p;
        for (size_t c = 0; c < part.controls.size(); ++c) {
            const ControlDescription& control = part.controls[c];
            // One place is reused for the whole part; the kind and the level are filled in only
            // when something is broken.
            place.control = c;
            // A range that is no range (its minimum above its maximum) is the reader's to refuse.
            if (HasLevels(control.kind) && control.minDb <= control.maxDb) {
                for (size_t i = 0; i < control.levelsDb.size(); ++i) {
                    if (Inside(control.levelsDb[i], control.minDb, control.maxDb)) continue;
                    place.kind = Kind::ControlLevel;
                    place.level = i;
                    Break(place, "level outside minDb..maxDb");
                }
            } else if (control.kind == ControlDescription::Kind::DeviceSpecific && control.minimum <= control.maximum &&
                       (control.value < control.minimum || control.value > control.maximum)) {
                place.kind = Kind::ControlValue;
                Break(place, "value outside minimum..maximum");
            }
        }
        // The part's driver value follows the same rule as a device-specific control: a range
        // whose minimum is above its maximum is passed over, and both bounds are allowed values.
        if (part.driver && part.driver->minimum <= part.driver->maximum &&
            (part.driver->value < part.driver->minimum || part.driver->value > part.driver->maximum)) {
            place.kind = Kind::DriverValue;
            Break(place, "value outside minimum..maximum");
        }
    }

    // The links make no cycle: the library walks every path to its end. The walk keeps its
    // own stack (each part on the path with the number of its links followed so far), so a
    // long chain of links cannot exhaust the thread's stack.
    void Cycle(size_t a, std::map<uint32_t, std::vector<std::pair<uint32_t, size_t>>>& next)
    {
        // None is a part not yet reached, OnPath one whose links are still being followed, Done
        // one from which no cycle can be reached. A link to a Done part needs no second walk, so
        // each link is followed at most once.
        enum class Mark { None, OnPath, Done };
        std::map<uint32_t, Mark> marks;
        struct Step {
            uint32_t id;
            size_t followed;
        };
        std::vector<Step> path;
        // Starts from every part, since a cycle may be out of reach from the others. Parts already
        // marked by an earlier walk are skipped.
        for (const PartDescription& part : machine_.adapters[a].parts) {
            if (marks[part.localId] != Mark::None) continue;
            marks[part.localId] = Mark::OnPath;
            path.push_back({part.localId, 0});
            while (!path.empty()) {
                Step& step = path.back();
                // The lookup adds an empty list for a part without links, which is then finished
                // at once. Adding to a map leaves references to its other entries valid, so
                // `links` stays good.
                const auto& links = next[step.id];
                if (step.followed == links.size()) {
                    marks[step.id] = Mark::Done;
                    path.pop_back();
                    continue;
                }
                const uint32_t to = links[step.followed].first;
                const size_t link = links[step.followed].second;
                // Counted before the push below, which may move the vector's elements and leave
                // `step` dangling. The part resumes with its next link when the walk comes back to
                // it.
                ++step.followed;
                if (marks[to] == Mark::OnPath) {
                    std::string cycle;
                    // Only the stretch of the path from the repeated part onward is the cycle.
                    // With links 1 -> 2, 2 -> 3 and 3 -> 2 the path is 1, 2, 3 when the third link
                    // meets 2, so the text reads "2 -> 3 -> 2" and the place names the third link.
                    auto from = std::find_if(path.begin(), path.end(), [&](const Step& s) { return s.id == to; });
                    for (; from != path.end(); ++from) cycle += std::to_string(from->id) + " -> ";
                    ReferencePlace place = At(Kind::Links);
                    place.adapter = a;
                    place.link = link;
                    Break(place, "the links make a cycle: " + cycle + std::to_string(to));
                    // One cycle for an adapter in a run. Others come up in later runs, after this
                    // one has been broken.
                    return;
                }
                if (marks[to] == Mark::None) {
                    marks[to] = Mark::OnPath;
                    path.push_back({to, 0});
                }
            }
        }
    }

    // The adapter a description names by device id; npos when none has it.
    size_t AdapterOf(const platform::WString& deviceId) const
    {
        // Device ids are compared without regard to case, and the first match wins. Comparing the
        // indexes this returns, rather than the texts, is how other methods tell whether two ids
        // mean the same adapter.
        for (size_t a = 0; a < machine_.adapters.size(); ++a)
            if (platform::WideEqualsNoCase(machine_.adapters[a].deviceId, deviceId)) return a;
        return SIZE_MAX;
    }

    // The connector `localId` of the adapter with `deviceId`, which must exist, be a
    // connector and not be joined or bound already; it is then used by `use`. Null when
    // broken (and said so at `place`).
    const PartDescription* Connector(const platform::WString& deviceId, uint32_t localId, const ReferencePlace& place,
                                     const std::string& use)
    {
        size_t a = AdapterOf(deviceId);
        if (a == SIZE_MAX) {
            Break(place, "no adapter with device id " + Quoted(platform::ToUtf8(deviceId)));
            return nullptr;
        }
        // Asked for before anything is known to be broken, so the name callbacks must be usable
        // even for a machine without faults in its references.
        const std::string adapter = names_.adapter(a);
        const PartDescription* part = Part(a, localId);
        if (!part) {
            Break(place, "adapter " + adapter + " has no part with local id " + std::to_string(localId));
            return nullptr;
        }
        // The leading :: reaches the Windows part type; inside this class the plain name means
        // this method.
        if (part->kind != ::Connector) {
            Break(place, "part " + std::to_string(localId) + " of adapter " + adapter + " is not a connector");
            return nullptr;
        }
        auto taken = uses_.find({a, localId});
        if (taken != uses_.end()) {
            Break(place, "connector " + std::to_string(localId) + " of adapter " + adapter + " is already " + taken->second);
            return nullptr;
        }
        // The claim is made before the caller tests connector type or data flow, and stays for the
        // rest of the run even if those tests fail. A later user of the same connector is then
        // reported too.
        uses_.emplace(std::make_pair(a, localId), use);
        return part;
    }

    void Connection(size_t c)
    {
        const sim::ConnectionDescription& connection = machine_.connections[c];
        // Both ends go through the same checks in turn. If they name one and the same connector,
        // the first end claims it and the second is reported as already joined by this very
        // connection.
        const std::pair<const platform::WString*, uint32_t> ends[2] = {{&connection.adapterA, connection.connectorA},
                                                                       {&connection.adapterB, connection.connectorB}};
        for (size_t end = 0; end < 2; ++end) {
            ReferencePlace place = At(Kind::ConnectionEnd);
            place.connection = c;
            place.end = end;
            const PartDescription* part = Connector(*ends[end].first, ends[end].second, place, "joined by " + names_.connection(c));
            // Stops at the first broken end, so a connection gives at most one entry in a run.
            if (!part) return;
            if (part->connectorType != Software_Fixed) {
                Break(place, "only software_fixed connectors can be joined");
                return;
            }
        }
        // Both adapters are known to exist by now, so equal indexes mean one adapter and never two
        // failed lookups.
        if (AdapterOf(connection.adapterA) == AdapterOf(connection.adapterB)) {
            ReferencePlace place = At(Kind::Connection);
            place.connection = c;
            Break(place, "a connection joins connectors of two different adapters");
        }
    }

    void Endpoint(size_t e)
    {
        const sim::EndpointDescription& endpoint = machine_.endpoints[e];
        // An endpoint without an adapter is bound to nothing, which is allowed; its volume levels
        // are checked all the same.
        if (!endpoint.adapter.empty()) {
            ReferencePlace place = At(Kind::Binding);
            place.endpoint = e;
            const std::string id = platform::ToUtf8(endpoint.id);
            if (const PartDescription* part = Connector(endpoint.adapter, endpoint.connector, place, "bound to endpoint " + id)) {
                // A render endpoint's signal leaves the adapter through an output connector (a
                // jack), a capture endpoint's enters through an input one.
                const bool render = endpoint.flow == eRender;
                const DataFlow needed = render ? Out : In;
                if (part->dataFlow != needed)
                    Break(place, std::string("a ") + (render ? "render" : "capture") + " endpoint needs a connector of data flow " +
                                     (needed == Out ? "out" : "in") + ", connector " + std::to_string(endpoint.connector) +
                                     " of adapter " + names_.adapter(AdapterOf(endpoint.adapter)) + " is " +
                                     (part->dataFlow == Out ? "out" : "in"));
            }
        }
        const sim::EndpointVolumeDescription& volume = endpoint.volume;
        // The range test sits in the loop condition, so a reversed range, or one with a NaN bound,
        // skips all the levels.
        for (size_t i = 0; volume.minDb <= volume.maxDb && i < volume.levelsDb.size(); ++i) {
            if (Inside(volume.levelsDb[i], volume.minDb, volume.maxDb)) continue;
            ReferencePlace place = At(Kind::VolumeLevel);
            place.endpoint = e;
            place.level = i;
            Break(place, "level outside minDb..maxDb");
        }
    }

    void Default(EDataFlow flow, const platform::WString& id)
    {
        // An empty id means that this data flow has no default, which is no broken reference.
        if (id.empty()) return;
        ReferencePlace place = At(Kind::Default);
        place.flow = flow;
        const std::string shown = Quoted(platform::ToUtf8(id));
        auto endpoint = std::find_if(machine_.endpoints.begin(), machine_.endpoints.end(),
                                     [&](const sim::EndpointDescription& e) { return platform::WideEqualsNoCase(e.id, id); });
        const char* flowName = flow == eRender ? "render" : "capture";
        if (endpoint == machine_.endpoints.end()) {
            Break(place, "no endpoint with id " + shown);
        } else if (endpoint->flow != flow) {
            Break(place, "endpoint " + shown + " is not a " + flowName + " endpoint");
        } else if (endpoint->state != DEVICE_STATE_ACTIVE) {
            // Windows makes only an active endpoint the default of its data flow.
            const char* state = vocabulary::NameOf(vocabulary::kStates, endpoint->state);
            Break(place, "endpoint " + shown + " is " + (state ? state : "in no known state") +
                             "; only an active endpoint can be the default");
        }
    }

    // The endpoint, or the adapter and part, a failure names. A class is no reference: a
    // failure of a class the machine does not have is one of a class that is not registered.
    void Failure(size_t f)
    {
        const sim::MachineFailure& failure = machine_.failures[f];
        ReferencePlace place;
        place.failure = f;
        // A target that is no class is taken as an endpoint id, and the adapter and part of the
        // failure are then not looked at. With a class as target, or none, the check goes on to
        // the adapter.
        if (!failure.target.empty() && !sim::TargetIsClass(failure)) {
            const platform::WString id = platform::FromUtf8(failure.target);
            if (std::none_of(machine_.endpoints.begin(), machine_.endpoints.end(),
                             [&](const sim::EndpointDescription& e) { return platform::WideEqualsNoCase(e.id, id); })) {
                place.kind = Kind::FailureEndpoint;
                Break(place, "no endpoint with id " + Quoted(failure.target));
            }
            return;
        }
        if (failure.adapter.empty()) return;
        place.kind = Kind::FailureAdapter;
        const size_t a = AdapterOf(failure.adapter);
        if (a == SIZE_MAX) {
            Break(place, "no adapter with device id " + Quoted(platform::ToUtf8(failure.adapter)));
            return;
        }
        const AdapterDescription& adapter = machine_.adapters[a];
        const bool request = failure.call == "IKsControl::KsProperty";
        // Tested before the part, as without this interface a request fails on the adapter
        // whatever part it names.
        if (request && !adapter.answersKsControl) {
            Break(place, "adapter " + names_.adapter(a) + " gives no IKsControl (\"ksControl\": false)");
            return;
        }
        if (!failure.part) return;
        place.kind = Kind::FailurePart;
        const uint32_t localId = *failure.part;
        if (!Part(a, localId)) {
            Break(place, "adapter " + names_.adapter(a) + " has no part with local id " + std::to_string(localId));
            return;
        }
        // Other calls may name any part the adapter has; the node rule below is for property
        // requests alone.
        if (!request) return;
        // A node request names its node by the low 16 bits of the local id, and the driver
        // takes the part of that node id as the simulated topology finds it: the first
        // subunit, else the first part. A failure of a node no request reaches is broken.
        const uint32_t node = localId & 0xFFFF;
        // Suppose connector 0x10003 is listed before subunit 3. Both have node 3: the connector is
        // taken first, then gives way to the subunit, which nothing replaces. A failure for part
        // 65539 (0x10003) is then broken, as the request reaches part 3.
        const PartDescription* reached = nullptr;
        for (const PartDescription& part : adapter.parts)
            if ((part.localId & 0xFFFF) == node && (!reached || (reached->kind == ::Connector && part.kind != ::Connector)))
                reached = &part;
        if (reached && reached->localId != localId)
            Break(place, "a request to node " + std::to_string(node) + " of adapter " + names_.adapter(a) + " reaches part " +
                             std::to_string(reached->localId) + ", not part " + std::to_string(localId));
    }

    const MachineDescription& machine_;
    const PlaceNames& names_;
    std::vector<BrokenReference> broken_;
    // Keyed by the adapter's index rather than its device id, so that two spellings of one id meet
    // in the same entry.
    std::map<std::pair<size_t, uint32_t>, std::string> uses_;  // connectors joined or bound, and by what
};

// Where a place is, as a capture's note says it.
std::string NoteWhere(const MachineDescription& machine, const ReferencePlace& place)
{
    // These index the machine only when called, since a place has meaningful indexes only for its
    // own kind. A default, for example, has no adapter to look up.
    auto adapter = [&] { return "adapter " + platform::ToUtf8(machine.adapters[place.adapter].deviceId); };
    auto part = [&] { return adapter() + " part " + std::to_string(machine.adapters[place.adapter].parts[place.part].localId); };
    switch (place.kind) {
    case Kind::LinkFrom:
    case Kind::LinkTo:
    case Kind::Links:
        return adapter();
    case Kind::Selection:
    case Kind::ControlLevel:
    case Kind::ControlValue:
        return part();
    case Kind::DriverValue:
        return part() + " driver";
    case Kind::ConnectionEnd:
    case Kind::Connection:
        return "connections";
    case Kind::Binding:
    case Kind::VolumeLevel:
        return "endpoint " + platform::ToUtf8(machine.endpoints[place.endpoint].id);
    case Kind::Default:
        return "defaults";
    case Kind::FailureEndpoint:
    case Kind::FailureAdapter:
    case Kind::FailurePart:
        return "failures";
    }
    return {};
}

std::string LinkText(const sim::LinkDescription& link)
{
    return "link " + std::to_string(link.from) + " -> " + std::to_string(link.to);
}

// Takes the broken reference away; what was left out, for the note.
std::string Drop(MachineDescription* machine, const ReferencePlace& place)
{
    switch (place.kind) {
    case Kind::LinkFrom:
    case Kind::LinkTo:
    case Kind::Links: {
        auto& links = machine->adapters[place.adapter].links;
        // The text is made before the erase, after which the index means another link or none.
        std::string what = LinkText(links[place.link]);
        links.erase(links.begin() + static_cast<std::ptrdiff_t>(place.link));
        return what;
    }
    case Kind::Selection: {
        auto& controls = machine->adapters[place.adapter].parts[place.part].controls;
        controls.erase(controls.begin() + static_cast<std::ptrdiff_t>(place.control));
        return "input selector";
    }
    case Kind::ControlLevel:
    case Kind::VolumeLevel: {
        // Levels are corrected, not erased: the index is the channel, and erasing one would shift
        // the channels after it.
        float* level;
        float minimum, maximum;
        if (place.kind == Kind::ControlLevel) {
            ControlDescription& control = machine->adapters[place.adapter].parts[place.part].controls[place.control];
            level = &control.levelsDb[place.level];
            minimum = control.minDb, maximum = control.maxDb;
        } else {
            sim::EndpointVolumeDescription& volume = machine->endpoints[place.endpoint].volume;
            level = &volume.levelsDb[place.level];
            minimum = volume.minDb, maximum = volume.maxDb;
        }
        *level = std::isnan(*level) ? minimum : std::clamp(*level, minimum, maximum);
        return "level of channel " + std::to_string(place.level) + " (brought into its range)";
    }
    case Kind::ControlValue:
    case Kind::DriverValue: {
        PartDescription& part = machine->adapters[place.adapter].parts[place.part];
        // A freshly made control supplies the default numbers, for a driver value as well. Value,
        // bounds and stepping are reset together, so the value is not left beside a range it does
        // not fit.
        const ControlDescription none;
        auto reset = [&](int32_t* value, int32_t* minimum, int32_t* maximum, int32_t* stepping) {
            *value = none.value, *minimum = none.minimum, *maximum = none.maximum, *stepping = none.stepping;
        };
        if (place.kind == Kind::ControlValue) {
            ControlDescription& c = part.controls[place.control];
            reset(&c.value, &c.minimum, &c.maximum, &c.stepping);
        } else {
            reset(&part.driver->value, &part.driver->minimum, &part.driver->maximum, &part.driver->stepping);
        }
        return "value and range";
    }
    case Kind::ConnectionEnd:
    case Kind::Connection:
        machine->connections.erase(machine->connections.begin() + static_cast<std::ptrdiff_t>(place.connection));
        return "connection " + std::to_string(place.connection);
    case Kind::Binding: {
        // The endpoint itself stays and only becomes unbound. With its adapter empty, the next
        // check passes over the binding.
        sim::EndpointDescription& endpoint = machine->endpoints[place.endpoint];
        endpoint.adapter.clear();
        endpoint.connector = 0;
        endpoint.hasTopology = false;
        return "binding to its adapter connector";
    }
    case Kind::Default:
        (place.flow == eRender ? machine->defaultRender : machine->defaultCapture).clear();
        return std::string("default ") + (place.flow == eRender ? "render" : "capture") + " endpoint";
    case Kind::FailureEndpoint:
    case Kind::FailureAdapter:
    case Kind::FailurePart: {
        // The call's name is copied out before the failure that holds it is erased.
        std::string what = "failure of " + machine->failures[place.failure].call;
        machine->failures.erase(machine->failures.begin() + static_cast<std::ptrdiff_t>(place.failure));
        return what;
    }
    }
    return {};
}

}  // namespace

// Reads the machine without changing it. An empty list means that nothing broken was found.
std::vector<BrokenReference> BrokenReferences(const MachineDescription& machine, const PlaceNames& names)
{
    return Rules(machine, names).Run();
}

void KeepReferencesWhole(MachineDescription* machine, const LeftOut& leftOut)
{
    PlaceNames names;
    // Adapters are shown by name, or by device id when the name is empty. SIZE_MAX as the limit
    // keeps long names from being cut. The machine is read at each call, so the names follow the
    // changes made below.
    names.adapter = [machine](size_t a) {
        const sim::AdapterDescription& adapter = machine->adapters[a];
        return Quoted(adapter.name.empty() ? platform::ToUtf8(adapter.deviceId) : adapter.name, SIZE_MAX);
    };
    names.connection = [](size_t c) { return "connection " + std::to_string(c); };
    // One reference at a time: taking one away can break another (a link an input selector
    // selects through), and positions move.
    for (;;) {
        // If link 7 -> 9 is dropped because part 7 is missing, a selector on part 9 that selects 7
        // passes in this round and is found broken, and dropped, in the next.
        std::vector<BrokenReference> broken = BrokenReferences(*machine, names);
        if (broken.empty()) return;
        const ReferencePlace& place = broken.front().place;
        // Worked out before Drop, which makes the indexes in `place` stale. The problem text is a
        // string of its own and can still be used afterwards.
        const std::string where = NoteWhere(*machine, place);
        const std::string what = Drop(machine, place);
        leftOut(what + " (" + broken.front().problem + ")", where);
    }
}

}  // namespace machine_format
