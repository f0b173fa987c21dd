// The references between the parts of a machine description that every machine file is
// held to: a link joins two parts of its adapter, once, and the links make no cycle; an
// input selector selects a linked input; a connection joins two software-fixed connectors
// of two adapters; an endpoint is bound to a connector of its data flow; no connector is
// joined or bound twice; a default endpoint is a listed active endpoint of its flow; a
// failure names a listed endpoint, or a part of a listed adapter (for a driver request, one
// a node request reaches, of an adapter that gives IKsControl); and levels and 32-bit values
// lie inside the range given with them.
//
// The reader refuses a file that breaks one (naming the place as a JSON pointer); a writer
// whose knowledge of a machine has gaps (machine capture, where one refused call can leave
// a reference without its target) keeps a description the reader takes by dropping each
// reference that would break one, and is told of each. Both use the one set of rules here.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "machine_format/machine_description.h"

namespace machine_format {

// Where a broken reference stands in a description, by position.
struct ReferencePlace {
    enum class Kind {
        LinkFrom,       // adapters[adapter].links[link]: its `from` part
        LinkTo,         // ... its `to` part (and the link itself: a self-link, a second link)
        Links,          // adapters[adapter].links as a whole (a cycle; `link` closes it)
        Selection,      // adapters[adapter].parts[part].controls[control]: the selection
        ControlLevel,   // ... its levels: levelsDb[level]
        ControlValue,   // ... its 32-bit value
        DriverValue,    // adapters[adapter].parts[part].driver: its 32-bit value
        ConnectionEnd,  // connections[connection], end 0 (a) or 1 (b): the connector
        Connection,     // connections[connection] as a whole
        Binding,        // endpoints[endpoint]: the connector it is bound to
        VolumeLevel,    // endpoints[endpoint].volume.levelsDb[level]
        Default,        // the default endpoint of `flow`
        FailureEndpoint,  // failures[failure]: the endpoint it names
        FailureAdapter,   // ... the adapter it names
        FailurePart,      // ... the part it names
    };
    Kind kind = Kind::Links;
    size_t adapter = 0, part = 0, control = 0, link = 0, level = 0, connection = 0, end = 0, endpoint = 0, failure = 0;
    EDataFlow flow = eRender;
};

struct BrokenReference {
    ReferencePlace place;
    std::string problem;
};

// How the adapter at a position is named in messages (the reader: its name in the file);
// and how a connection is named where a connector it joins is used again.
struct PlaceNames {
    std::function<std::string(size_t adapter)> adapter;
    std::function<std::string(size_t connection)> connection;
};

// Every reference of `machine` that does not hold, in the order a file lists them: the
// adapters (links, cycles, selections, levels and values), the connections, the endpoints,
// the defaults, the failures. At most one cycle of an adapter is reported.
std::vector<BrokenReference> BrokenReferences(const sim::MachineDescription& machine, const PlaceNames& names);

// What was left out (`what`) and where in the machine (`where`: "adapter ...",
// "endpoint ...", "defaults", ...).
using LeftOut = std::function<void(const std::string& what, const std::string& where)>;

// Drops from `machine` every reference that does not hold, calling `leftOut` for each: a
// link, a selector or a connection is taken away, an endpoint loses its binding (it has no
// topology then), a default or a failure goes, a level is brought into its range, and a value
// outside its range goes with the range.
void KeepReferencesWhole(sim::MachineDescription* machine, const LeftOut& leftOut);

}  // namespace machine_format
