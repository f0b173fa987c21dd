// The parts the test machines are built from, in the fewest words: a subunit, a connector,
// a control on a part, a control with its levels, a driver node. The small machine of the
// simulated-system suites (sim_fixture.h) and the vendor and feature machines of the
// library suites (tests/library/test_machine.h) are all written with these.
//
//   topo.parts = {ExternalConnector(10, kSpeaker, Out), With(MakeSubunit(2, kVolume), Kind::VolumeLevel),
//                 DriverNode(6, guids::kVirtualSurroundNode)};
#pragma once
#include <optional>
#include <utility>
#include <vector>

#include "devices/node_types.h"
#include "machine_format/machine_description.h"

namespace simtest {

using Kind = sim::ControlDescription::Kind;

inline sim::PartDescription MakeSubunit(uint32_t id, const GUID& subType, const WCHAR* name = WIDE(""))
{
    sim::PartDescription p;
    p.localId = id;
    p.kind = ::Subunit;
    p.subType = subType;
    p.name = name;
    return p;
}

inline sim::PartDescription MakeConnector(uint32_t id, const GUID& subType, const WCHAR* name, ConnectorType type,
                                          DataFlow flow)
{
    sim::PartDescription p = MakeSubunit(id, subType, name);
    p.kind = ::Connector;
    p.connectorType = type;
    p.dataFlow = flow;
    return p;
}

// A jack of the machine's case.
inline sim::PartDescription ExternalConnector(uint32_t id, const GUID& subType, DataFlow flow,
                                              const WCHAR* name = WIDE(""))
{
    return MakeConnector(id, subType, name, Physical_External, flow);
}

inline sim::ControlDescription Control(Kind kind)
{
    sim::ControlDescription c;
    c.kind = kind;
    return c;
}

inline sim::ControlDescription Levels(Kind kind, std::vector<float> levels, float minDb, float maxDb, float stepDb)
{
    sim::ControlDescription c = Control(kind);
    c.levelsDb = std::move(levels);
    c.minDb = minDb;
    c.maxDb = maxDb;
    c.stepDb = stepDb;
    return c;
}

inline sim::PartDescription With(sim::PartDescription p, sim::ControlDescription c)
{
    p.controls.push_back(std::move(c));
    return p;
}
inline sim::PartDescription With(sim::PartDescription p, Kind kind) { return With(std::move(p), Control(kind)); }

// A device-specific node the vendor's driver answers for: its node type and feature, and
// the device-specific control the library reaches it through.
inline sim::PartDescription DriverNode(uint32_t id, std::optional<GUID> type, std::optional<GUID> feature = {})
{
    sim::PartDescription p = MakeSubunit(id, kovra::guids::kDevSpecific);
    sim::DriverNodeDescription d;
    d.nodeType = type;
    d.featureGuid = feature;
    p.driver = d;
    p.controls.push_back(Control(Kind::DeviceSpecific));
    return p;
}

}  // namespace simtest
