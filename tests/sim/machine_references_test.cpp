// The references of a machine description, held by the one set of rules that the reader
// refuses a file by and that capture keeps its description whole by: each broken reference
// is found at its place, and taking it away leaves a description that breaks none and keeps
// everything else.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine_format/machine_file.h"
#include "machine_format/references.h"

namespace {

using machine_format::BrokenReferences;
using machine_format::KeepReferencesWhole;
using machine_format::ReferencePlace;
using sim::MachineDescription;

// The one description that the tests start from; their bends count on its indexes and numbers. A
// link chain stands for its neighbouring pairs, so [4, 2, 3, 1] and [5, 6, 7] give
// adapters[0].links the order 4 -> 2, 2 -> 3, 3 -> 1, 5 -> 6, 6 -> 7. Being a raw string, it hands
// its backslashes to the JSON parser as they stand, and the parser undoes the escapes.
const char kMachine[] = R"json({
  "adapters": [
    {"name": "topo", "deviceId": "{2}.\\\\?\\x#y#z#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo",
     "parts": [
       {"id": 1, "kind": "connector", "subType": "speaker", "name": "Speaker", "dataFlow": "out"},
       {"id": 2, "subType": "volume", "name": "Volume",
        "controls": [{"kind": "volume", "levelsDb": [-6, -6], "minDb": -65.25, "maxDb": 0, "stepDb": 0.75}]},
       {"id": 3, "subType": "dev_specific", "name": "Switch",
        "controls": [{"kind": "device_specific", "value": 0, "minimum": 0, "maximum": 1, "stepping": 1}],
        "driver": {"nodeType": "device_specific", "value": 1, "minimum": 0, "maximum": 1}},
       {"id": 4, "kind": "connector", "subType": "audio_pin", "connectorType": "software_fixed", "dataFlow": "in"},
       {"id": 5, "kind": "connector", "subType": "microphone", "name": "Mic", "dataFlow": "in"},
       {"id": 6, "subType": "mux", "name": "Input Select", "controls": [{"kind": "input_selector", "selection": 5}]},
       {"id": 7, "kind": "connector", "subType": "audio_pin", "connectorType": "software_fixed", "dataFlow": "out"}],
     "links": [[4, 2, 3, 1], [5, 6, 7]]},
    {"name": "wave", "deviceId": "{2}.\\\\?\\x#y#z#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\wave",
     "parts": [
       {"id": 1, "kind": "connector", "subType": "audio_pin", "connectorType": "software_fixed", "dataFlow": "out"},
       {"id": 2, "kind": "connector", "subType": "audio_pin", "connectorType": "software_fixed", "dataFlow": "in"}]}],
  "connections": [{"a": {"adapter": "topo", "connector": 4}, "b": {"adapter": "wave", "connector": 1}},
                  {"a": {"adapter": "topo", "connector": 7}, "b": {"adapter": "wave", "connector": 2}}],
  "endpoints": [
    {"id": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}", "flow": "render", "state": "active",
     "adapter": "topo", "connector": 1, "volume": {"levelsDb": [-3, -3]}},
    {"id": "{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}", "flow": "capture", "state": "active",
     "adapter": "topo", "connector": 5}],
  "defaults": {"render": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}",
               "capture": "{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}"}
})json";

// Parses kMachine afresh on each call, so a test can bend its result without touching what another
// test or case sees.
MachineDescription Machine()
{
    MachineDescription machine;
    std::string error;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in a
    // function that returns one. A parse failure is reported with the reader's message and the
    // function still returns.
    EXPECT_TRUE(sim::ParseMachineDescription(kMachine, "m.json", &machine, &error)) << error;
    return machine;
}

// Supplies the wording for places in problem texts. The expected strings in kCases hold these
// forms, such as adapter "topo" and connection 0, so changing one means changing the other.
machine_format::PlaceNames Names(const MachineDescription& machine)
{
    machine_format::PlaceNames names;
    // The lambda holds a reference, so the machine must outlive the names and its adapters must
    // not be removed between making the names and using them.
    names.adapter = [&machine](size_t a) { return "\"" + machine.adapters[a].name + "\""; };
    names.connection = [](size_t c) { return "connection " + std::to_string(c); };
    return names;
}

// Counts the links of the first adapter, "topo", which is where the link cases push their extra
// one; the count is 5 as read.
size_t Links(const MachineDescription& m) { return m.adapters[0].links.size(); }

// One broken reference each, made on a description the reader took; where the rules find it,
// and what keeping the description whole leaves of it.
struct Case {
    const char* name;
    // Must break exactly one reference, since the loop asserts a single finding. A bend that would
    // upset a second rule has to clear that away itself.
    std::function<void(MachineDescription&)> bend;
    ReferencePlace::Kind kind;
    // The whole text expected from BrokenReferences, but just a part of what KeepReferencesWhole
    // reports.
    const char* problem;
    // Runs after the repair, with the description as read and the repaired one; it checks what is
    // particular to the case, while the loop checks what the cases have in common.
    std::function<void(const MachineDescription& before, const MachineDescription& after)> kept;
};

// Parts are reached by index, which is the local id less one: parts[5] is part 6, the input
// selector. The bends stay valid in other respects so that a single rule answers. Selection 2
// names a part that exists, but 2 links to 3 and not into 6, so the finding is about the missing
// link and not about a missing part.
const Case kCases[] = {
    {"a link to a part that is not there", [](MachineDescription& m) { m.adapters[0].links.push_back({2, 99}); },
     ReferencePlace::Kind::LinkTo, "no part with local id 99 in this adapter",
     [](const MachineDescription& b, const MachineDescription& a) { EXPECT_EQ(Links(a), Links(b)); }},
    {"a link from a part that is not there", [](MachineDescription& m) { m.adapters[0].links.push_back({98, 2}); },
     ReferencePlace::Kind::LinkFrom, "no part with local id 98 in this adapter",
     [](const MachineDescription& b, const MachineDescription& a) { EXPECT_EQ(Links(a), Links(b)); }},
    {"a part linked to itself", [](MachineDescription& m) { m.adapters[0].links.push_back({2, 2}); },
     ReferencePlace::Kind::LinkTo, "a part cannot link to itself",
     [](const MachineDescription& b, const MachineDescription& a) { EXPECT_EQ(Links(a), Links(b)); }},
    {"a link twice", [](MachineDescription& m) { m.adapters[0].links.push_back({2, 3}); },
     ReferencePlace::Kind::LinkTo, "duplicate link 2 -> 3",
     [](const MachineDescription& b, const MachineDescription& a) { EXPECT_EQ(Links(a), Links(b)); }},
    {"links that make a cycle", [](MachineDescription& m) { m.adapters[0].links.push_back({3, 2}); },
     ReferencePlace::Kind::Links, "the links make a cycle: 2 -> 3 -> 2",
     [](const MachineDescription& b, const MachineDescription& a) {
         // The bend added 3 -> 2 behind the existing 2 -> 3. The count alone would also hold if 2
         // -> 3 had been dropped, so the next check looks at the last link, which has to be 6 -> 7
         // again.
         EXPECT_EQ(Links(a), Links(b));
         EXPECT_EQ(a.adapters[0].links.back().from, 6u);  // the closing link went, the others stay
     }},
    {"a selection of a part that is not linked in",
     [](MachineDescription& m) { m.adapters[0].parts[5].controls[0].selection = 2; }, ReferencePlace::Kind::Selection,
     "selection 2 is not a part linked into part 6",
     [](const MachineDescription&, const MachineDescription& a) { EXPECT_TRUE(a.adapters[0].parts[5].controls.empty()); }},
    {"a control level above its range", [](MachineDescription& m) { m.adapters[0].parts[1].controls[0].levelsDb[1] = 6; },
     ReferencePlace::Kind::ControlLevel, "level outside minDb..maxDb",
     [](const MachineDescription&, const MachineDescription& a) {
         // A level is moved to the nearest limit and the control stays: 6 with a maxDb of 0
         // becomes 0. The other channel keeps its -6.
         EXPECT_EQ(a.adapters[0].parts[1].controls[0].levelsDb, (std::vector<float>{-6, 0}));
     }},
    {"a device-specific value outside its range", [](MachineDescription& m) { m.adapters[0].parts[2].controls[0].value = 5; },
     ReferencePlace::Kind::ControlValue, "value outside minimum..maximum",
     [](const MachineDescription&, const MachineDescription& a) {
         // Unlike a level, the value does not go to the nearest limit: 5 in 0..1 comes back as 0,
         // not as 1. The range itself is left alone.
         const sim::ControlDescription& c = a.adapters[0].parts[2].controls[0];
         EXPECT_EQ(c.value, 0);
         EXPECT_EQ(c.maximum, 1);
     }},
    {"a driver value outside its range", [](MachineDescription& m) { m.adapters[0].parts[2].driver->value = -1; },
     ReferencePlace::Kind::DriverValue, "value outside minimum..maximum",
     [](const MachineDescription&, const MachineDescription& a) { EXPECT_EQ(a.adapters[0].parts[2].driver->value, 0); }},
    {"a connection of a connector that is not software-fixed",
     [](MachineDescription& m) { m.adapters[1].parts[0].connectorType = Physical_External; },
     ReferencePlace::Kind::ConnectionEnd, "only software_fixed connectors can be joined",
     [](const MachineDescription&, const MachineDescription& a) { ASSERT_EQ(a.connections.size(), 1u); }},
    {"a connector joined twice", [](MachineDescription& m) { m.connections[1].connectorA = 4; },
     ReferencePlace::Kind::ConnectionEnd, R"(connector 4 of adapter "topo" is already joined by connection 0)",
     [](const MachineDescription&, const MachineDescription& a) {
         // An ASSERT in this lambda returns from the lambda alone, which is enough to guard the
         // index below it; the loop then goes on with its own checks.
         ASSERT_EQ(a.connections.size(), 1u);
         EXPECT_EQ(a.connections[0].connectorA, 4u);
     }},
    {"a connection inside one adapter",
     [](MachineDescription& m) {
         // Turns connection 1 from topo 7 - wave 2 into topo 7 - topo 4. Ends are matched by
         // device id, not by the short name that the JSON uses.
         m.connections[1].adapterB = m.adapters[0].deviceId;
         m.connections[1].connectorB = 4;
         // Connection 0 holds topo 4. Left in place, it would make connector 4 joined twice as
         // well, and the case would no longer test just the one rule.
         m.connections.erase(m.connections.begin());
     },
     ReferencePlace::Kind::Connection, "a connection joins connectors of two different adapters",
     [](const MachineDescription&, const MachineDescription& a) { EXPECT_TRUE(a.connections.empty()); }},
    {"an endpoint bound to a part that is no connector", [](MachineDescription& m) { m.endpoints[0].connector = 2; },
     ReferencePlace::Kind::Binding, R"(part 2 of adapter "topo" is not a connector)",
     [](const MachineDescription&, const MachineDescription& a) {
         // The endpoint itself stays in the list and loses its binding: the flag is cleared and
         // the adapter id emptied. The other endpoint must keep its own.
         EXPECT_FALSE(a.endpoints[0].hasTopology);
         EXPECT_TRUE(a.endpoints[0].adapter.empty());
         EXPECT_TRUE(a.endpoints[1].hasTopology);
     }},
    {"a render endpoint on an input connector", [](MachineDescription& m) { m.adapters[0].parts[0].dataFlow = In; },
     ReferencePlace::Kind::Binding, R"(a render endpoint needs a connector of data flow out, connector 1 of adapter "topo" is in)",
     [](const MachineDescription&, const MachineDescription& a) {
         // The part's flow was bent, not the endpoint, yet the binding is what gives way;
         // connector 1 stays in the adapter.
         EXPECT_FALSE(a.endpoints[0].hasTopology);
         EXPECT_TRUE(a.endpoints[1].hasTopology);
     }},
    {"an endpoint on a joined connector", [](MachineDescription& m) { m.endpoints[1].connector = 4; },
     ReferencePlace::Kind::Binding, R"(connector 4 of adapter "topo" is already joined by connection 0)",
     [](const MachineDescription&, const MachineDescription& a) {
         // Connector 4 has data flow in, as the microphone connector has, so the flow rule is
         // content and the finding comes from connection 0 holding the connector.
         EXPECT_FALSE(a.endpoints[1].hasTopology);
         EXPECT_EQ(a.connections.size(), 2u);  // the connection that joined it first keeps it
     }},
    {"an endpoint of an adapter that is not there", [](MachineDescription& m) { m.endpoints[1].adapter = WIDE("nowhere"); },
     ReferencePlace::Kind::Binding, R"(no adapter with device id "nowhere")",
     [](const MachineDescription&, const MachineDescription& a) { EXPECT_FALSE(a.endpoints[1].hasTopology); }},
    {"an endpoint volume level below its range", [](MachineDescription& m) { m.endpoints[0].volume.levelsDb[0] = -80; },
     ReferencePlace::Kind::VolumeLevel, "level outside minDb..maxDb",
     [](const MachineDescription&, const MachineDescription& a) {
         // The endpoint's volume gives levels but no range in the JSON; the floor expected here,
         // -65.25, is the same number as minDb of the volume control on part 2. The comparison is
         // exact, which works because -65.25 and -3 have exact float forms.
         EXPECT_EQ(a.endpoints[0].volume.levelsDb, (std::vector<float>{-65.25f, -3}));
     }},
    {"a default of the other flow", [](MachineDescription& m) { m.defaultRender = m.endpoints[1].id; },
     ReferencePlace::Kind::Default,
     R"(endpoint "{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}" is not a render endpoint)",
     [](const MachineDescription& b, const MachineDescription& a) {
         // The default is emptied, not replaced by another endpoint. The capture default names the
         // same endpoint that the bend put in the render default, and must survive.
         EXPECT_TRUE(a.defaultRender.empty());
         EXPECT_EQ(a.defaultCapture, b.defaultCapture);
     }},
    {"a default that is not active", [](MachineDescription& m) { m.endpoints[1].state = DEVICE_STATE_UNPLUGGED; },
     ReferencePlace::Kind::Default,
     R"(endpoint "{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}" is unplugged; only an active endpoint can be the default)",
     [](const MachineDescription&, const MachineDescription& a) { EXPECT_TRUE(a.defaultCapture.empty()); }},
    {"a failure of an endpoint that is not listed",
     [](MachineDescription& m) {
         // The id is well formed but differs from the listed render endpoint in its second half,
         // so the lookup by id is what fails. The code literal is too large for a signed 32-bit
         // integer, hence the cast.
         m.failures.push_back({"IAudioEndpointVolume::GetMute", "{0.0.0.00000000}.{99999999-2222-3333-4444-555555555555}",
                               static_cast<int32_t>(0x80070005)});
     },
     ReferencePlace::Kind::FailureEndpoint, R"(no endpoint with id "{0.0.0.00000000}.{99999999-2222-3333-4444-555555555555}")",
     [](const MachineDescription&, const MachineDescription& a) { EXPECT_TRUE(a.failures.empty()); }},
    {"a failure of a part that is not there",
     [](MachineDescription& m) {
         // Filled field by field because this failure is placed by adapter and part instead of by
         // endpoint id.
         sim::MachineFailure failure;
         failure.call = "IPart::GetName";
         failure.code = static_cast<int32_t>(0x80070005);
         failure.adapter = m.adapters[0].deviceId;
         // The adapter id is a real one, so the finding is about the part: topo has local ids 1 to
         // 7.
         failure.part = 99;
         m.failures.push_back(failure);
     },
     ReferencePlace::Kind::FailurePart, R"(adapter "topo" has no part with local id 99)",
     [](const MachineDescription&, const MachineDescription& a) { EXPECT_TRUE(a.failures.empty()); }},
};

// The base for the other tests: if the description broke a rule as read, the single finding
// expected for each case would no longer come from its bend alone.
TEST(MachineReferences, TheMachineAsReadBreaksNone)
{
    const MachineDescription machine = Machine();
    EXPECT_TRUE(BrokenReferences(machine, Names(machine)).empty());
}

TEST(MachineReferences, EachBrokenReferenceIsFoundAndTakenAwayAlone)
{
    for (const Case& c : kCases) {
        // Adds the case name to failure messages from this pass, including those raised inside the
        // kept lambda.
        SCOPED_TRACE(c.name);
        const MachineDescription before = Machine();
        MachineDescription bent = before;
        c.bend(bent);
        // Looked up before the repair, because KeepReferencesWhole changes the description in
        // place.
        const auto broken = BrokenReferences(bent, Names(bent));
        // Guards broken[0] below. A failure here ends the whole test, so the cases after this one
        // do not run.
        ASSERT_EQ(broken.size(), 1u);
        EXPECT_EQ(broken[0].place.kind, c.kind);
        EXPECT_EQ(broken[0].problem, c.problem);

        std::vector<std::string> leftOut;
        // The callback is told what was left out and where; the two are joined so that one string
        // can be searched and printed.
        KeepReferencesWhole(&bent, [&](const std::string& what, const std::string& where) { leftOut.push_back(what + " @ " + where); });
        // One broken reference must lead to one report, so a repair that took away something
        // further and said so fails here.
        ASSERT_EQ(leftOut.size(), 1u);
        // Searched for as a substring, since the report may say more than the problem. No names
        // are passed to KeepReferencesWhole, so its own wording of places must agree with that of
        // Names.
        EXPECT_NE(leftOut[0].find(c.problem), std::string::npos) << leftOut[0];
        EXPECT_TRUE(BrokenReferences(bent, Names(bent)).empty());
        c.kept(before, bent);
        // Nothing else goes: the parts and endpoints stay.
        EXPECT_EQ(bent.adapters[0].parts.size(), before.adapters[0].parts.size());
        EXPECT_EQ(bent.endpoints.size(), before.endpoints.size());
    }
}

// A reference that goes can break another: the link an input selector selects through.
TEST(MachineReferences, TakingOneAwayTakesAwayWhatHungOnIt)
{
    MachineDescription machine = Machine();
    // Appended at the end, so index 3 is still 5 -> 6 for the next line.
    machine.adapters[0].links.push_back({6, 6});  // a self-link, broken on its own
    machine.adapters[0].links[3] = {5, 99};       // the selector's input link, now to nowhere
    std::vector<std::string> leftOut;
    KeepReferencesWhole(&machine, [&](const std::string& what, const std::string&) { leftOut.push_back(what); });
    // The three are the self-link 6 -> 6, the link 5 -> 99, and the selector control of part 6: it
    // selects part 5, and with 5 -> 6 gone nothing links 5 into it.
    EXPECT_EQ(leftOut.size(), 3u);
    // The control goes but its part stays, so parts[5] is still part 6 here.
    EXPECT_TRUE(machine.adapters[0].parts[5].controls.empty());
    EXPECT_TRUE(BrokenReferences(machine, Names(machine)).empty());
}

}  // namespace
