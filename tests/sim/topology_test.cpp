// Device topologies of the simulated machine: adapters reached through their device ids,
// parts and their links, connectors across software connections and endpoint bindings,
// and what objects held across a reset answer.
#include <functional>
#include <map>
#include <optional>

#include "platform/failed_call.h"

#include "sim_fixture.h"

namespace simtest {
namespace {

// Adds nothing to the fixture: unlike SimulatedDevices it keeps the machine the base class builds,
// and tests that need another one call Build themselves.
class TopologyTest : public SimMachineTest {};

// Every path from `start` to a part with nothing further in the walk's direction, as the
// library's topology traversal builds them: each path the list of local ids.
std::vector<std::vector<UINT>> Paths(IPart* start, bool incoming)
{
    // A depth-first walk. The chain holds the ids from the start to the current part and is copied
    // into the result at each end. From part 5 incoming it records 5, 20, 4, 3, 2, 1, unwinds to
    // 4, then records 5, 20, 4, 12, 11, 10. No visited parts are remembered, so the links must
    // form no cycle.
    std::vector<std::vector<UINT>> paths;
    std::vector<UINT> chain;
    // A std::function rather than auto, because the lambda calls itself through the captured
    // reference and a lambda cannot name its own auto variable.
    std::function<void(IPart*)> walk = [&](IPart* part) {
        UINT id = 0;
        EXPECT_EQ(part->GetLocalId(&id), S_OK);
        chain.push_back(id);
        ComPtr<IPartsList> list;
        HRESULT hr = incoming ? part->EnumPartsIncoming(list.Receive()) : part->EnumPartsOutgoing(list.Receive());
        // Not found is the normal end of a path here, not a failure. A successful call must
        // therefore give at least one part, or the path would be lost without being recorded.
        if (hr == E_NOTFOUND) {
            EXPECT_FALSE(list) << "a failed EnumParts must null its out-parameter";
            paths.push_back(chain);
        } else {
            EXPECT_EQ(hr, S_OK) << "EnumParts at part " << id << ": " << Hex(hr);
            UINT count = 0;
            if (list) {
                EXPECT_EQ(list->GetCount(&count), S_OK);
            }
            EXPECT_GT(count, 0u) << "a parts list is never empty";
            for (UINT i = 0; i < count; ++i) {
                ComPtr<IPart> next;
                ASSERT_EQ(list->GetPart(i, next.Receive()), S_OK);
                walk(next.Get());
            }
        }
        // Undoes the push for both branches, so the caller's next sibling starts from the same
        // prefix.
        chain.pop_back();
    };
    walk(start);
    return paths;
}

TEST_F(TopologyTest, AnAdapterIsADeviceOfItsOwnThatEnumerationDoesNotList)
{
    // The adapter opens through the same GetDevice as an endpoint and reports itself active, but
    // it must refuse IMMEndpoint, which is how a caller can tell the two kinds of device apart.
    ComPtr<IMMDevice> filter = Device(kTopo);
    ASSERT_TRUE(filter);
    platform::CoTaskMemString id;
    ASSERT_EQ(filter->GetId(id.Receive()), S_OK);
    EXPECT_EQ(Text(id.Get()), Text(kTopo));
    DWORD state = 0;
    EXPECT_EQ(filter->GetState(&state), S_OK);
    EXPECT_EQ(state, static_cast<DWORD>(DEVICE_STATE_ACTIVE));
    ComPtr<IMMEndpoint> endpoint;
    EXPECT_EQ(filter->QueryInterface(platform::IidOf<IMMEndpoint>(), endpoint.ReceiveVoid()), E_NOINTERFACE);
    EXPECT_FALSE(endpoint);

    // Device ids compare without case, as Windows compares them.
    WString upper = kTopo;
    // Folds only the letters a to z, which leaves the digits, braces and separators of the id as
    // they are.
    for (WCHAR& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<WCHAR>(c - 'a' + 'A');
    EXPECT_TRUE(Device(upper.c_str()));

    // Asks for both data flows and every state, so disabled endpoints count too. An adapter
    // missing from this list is left out because of what it is, not because of a filter.
    ComPtr<IMMDeviceCollection> all;
    ASSERT_EQ(Enumerator()->EnumAudioEndpoints(eAll, DEVICE_STATEMASK_ALL, all.Receive()), S_OK);
    UINT count = 0;
    ASSERT_EQ(all->GetCount(&count), S_OK);
    EXPECT_EQ(count, 5u) << "only the endpoints are listed";

    ComPtr<IMMDevice> none;
    // An id that names nothing answers not found and leaves the pointer null.
    EXPECT_EQ(Enumerator()->GetDevice(WIDE("{2}.\\\\?\\no#such#filter"), none.Receive()), E_NOTFOUND);
    EXPECT_FALSE(none);
}

TEST_F(TopologyTest, ATopologyListsItsConnectorsAndSubunitsInDescriptionOrder)
{
    ComPtr<IDeviceTopology> topology = Topology(kTopo);
    ASSERT_TRUE(topology);
    platform::CoTaskMemString id;
    ASSERT_EQ(topology->GetDeviceId(id.Receive()), S_OK);
    EXPECT_EQ(Text(id.Get()), Text(kTopo));

    // Each count bounds a loop below, and the connector count is then reused as the first index
    // out of range.
    UINT connectors = 0, subunits = 0;
    ASSERT_EQ(topology->GetConnectorCount(&connectors), S_OK);
    ASSERT_EQ(topology->GetSubunitCount(&subunits), S_OK);
    std::vector<UINT> connectorIds, subunitIds;
    for (UINT i = 0; i < connectors; ++i) {
        ComPtr<IConnector> connector;
        ASSERT_EQ(topology->GetConnector(i, connector.Receive()), S_OK);
        connectorIds.push_back(LocalId(connector.Get()));
    }
    for (UINT i = 0; i < subunits; ++i) {
        ComPtr<ISubunit> subunit;
        ASSERT_EQ(topology->GetSubunit(i, subunit.Receive()), S_OK);
        subunitIds.push_back(LocalId(subunit.Get()));
    }
    EXPECT_EQ(connectorIds, (std::vector<UINT>{1, 5, 10, 15, 16}));
    // The ids are compared unsorted: 20 stands between 4 and 11 because the order is that of the
    // description, not of the numbers.
    EXPECT_EQ(subunitIds, (std::vector<UINT>{2, 3, 4, 20, 11, 12, 13, 14, 30, 31}));

    ComPtr<IConnector> beyond;
    EXPECT_EQ(topology->GetConnector(connectors, beyond.Receive()), E_INVALIDARG);
    EXPECT_FALSE(beyond);
    ComPtr<IPart> missing;
    // 99 is in neither list above. Looking up an unknown part id is a bad argument, whereas an
    // unknown device id answers E_NOTFOUND.
    EXPECT_EQ(topology->GetPartById(99, missing.Receive()), E_INVALIDARG);
    EXPECT_FALSE(missing);
}

TEST_F(TopologyTest, APartTellsItsIdentityAndIsAConnectorOrASubunit)
{
    ComPtr<IPart> jack = PartOf(kTopo, 5);
    ASSERT_TRUE(jack);
    platform::CoTaskMemString name, global;
    ASSERT_EQ(jack->GetName(name.Receive()), S_OK);
    EXPECT_EQ(Text(name.Get()), "Speakers");
    ASSERT_EQ(jack->GetGlobalId(global.Receive()), S_OK);
    // The global id is the device id, a slash and the local id as eight hexadecimal digits.
    EXPECT_EQ(Text(global.Get()), Text(kTopo) + "/00000005");
    // Starts as the wrong answer, so a call that returns S_OK without writing its result fails the
    // check. The connector type and the data flow below start wrong for the same reason.
    PartType type = Subunit;
    ASSERT_EQ(jack->GetPartType(&type), S_OK);
    EXPECT_EQ(type, Connector);
    GUID subType{};
    ASSERT_EQ(jack->GetSubType(&subType), S_OK);
    EXPECT_TRUE(IsEqualGUID(subType, kSpeaker));

    ComPtr<IConnector> connector;
    EXPECT_EQ(jack->QueryInterface(platform::IidOf<IConnector>(), connector.ReceiveVoid()), S_OK);
    ConnectorType connectorType = Unknown_Connector;
    EXPECT_EQ(connector->GetType(&connectorType), S_OK);
    EXPECT_EQ(connectorType, Physical_External);
    DataFlow flow = In;
    EXPECT_EQ(connector->GetDataFlow(&flow), S_OK);
    EXPECT_EQ(flow, Out);
    ComPtr<ISubunit> notASubunit;
    // A part is exactly one of the two kinds: the connector refuses ISubunit here, and the volume
    // below refuses IConnector.
    EXPECT_EQ(jack->QueryInterface(platform::IidOf<ISubunit>(), notASubunit.ReceiveVoid()), E_NOINTERFACE);

    ComPtr<IPart> volume = PartOf(kTopo, 2);
    ComPtr<IConnector> notAConnector;
    EXPECT_EQ(volume->QueryInterface(platform::IidOf<IConnector>(), notAConnector.ReceiveVoid()), E_NOINTERFACE);
    EXPECT_FALSE(notAConnector);
    ComPtr<ISubunit> subunit;
    EXPECT_EQ(volume->QueryInterface(platform::IidOf<ISubunit>(), subunit.ReceiveVoid()), S_OK);

    // One object per part: the same part found twice is the same object.
    ComPtr<IPart> again = PartOf(kTopo, 2);
    // COM identity is decided on IUnknown alone; pointers to other interfaces of one object may
    // differ, so both references are brought to IUnknown before they are compared.
    ComPtr<IUnknown> a, b;
    volume->QueryInterface(platform::IidOf<IUnknown>(), a.ReceiveVoid());
    again->QueryInterface(platform::IidOf<IUnknown>(), b.ReceiveVoid());
    EXPECT_EQ(a.Get(), b.Get());

    ComPtr<IDeviceTopology> owner;
    // The way back up from a part to its adapter. The topology's device id, not its pointer, shows
    // that it is the right one.
    ASSERT_EQ(volume->GetTopologyObject(owner.Receive()), S_OK);
    platform::CoTaskMemString ownerId;
    ASSERT_EQ(owner->GetDeviceId(ownerId.Receive()), S_OK);
    EXPECT_EQ(Text(ownerId.Get()), Text(kTopo));
}

TEST_F(TopologyTest, ControlInterfacesAreListedAndActivated)
{
    // Each row names a part with exactly one control interface and the IID it must report. The
    // test then activates that same IID, so what the part lists and what it can activate have to
    // agree.
    struct Case {
        UINT localId;
        const IID* iid;
    } cases[] = {
        {2, &platform::IidOf<IAudioVolumeLevel>()}, {3, &platform::IidOf<IAudioMute>()},
        {13, &platform::IidOf<IAudioAutoGainControl>()}, {14, &platform::IidOf<IAudioInputSelector>()},
        // A driver node has the device-specific value the driver keeps for it.
        {20, &platform::IidOf<IDeviceSpecificProperty>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << c.localId);
        ComPtr<IPart> part = PartOf(kTopo, c.localId);
        UINT count = 0;
        ASSERT_EQ(part->GetControlInterfaceCount(&count), S_OK);
        ASSERT_EQ(count, 1u);
        ComPtr<IControlInterface> control;
        ASSERT_EQ(part->GetControlInterface(0, control.Receive()), S_OK);
        GUID iid{};
        ASSERT_EQ(control->GetIID(&iid), S_OK);
        EXPECT_TRUE(IsEqualGUID(iid, *c.iid));
        platform::CoTaskMemString name;
        EXPECT_EQ(control->GetName(name.Receive()), S_OK);
        // With a count of 1, index 1 is the first one out of range.
        ComPtr<IControlInterface> beyond;
        EXPECT_EQ(part->GetControlInterface(1, beyond.Receive()), E_INVALIDARG);
        ComPtr<IUnknown> object;
        EXPECT_EQ(part->Activate(CLSCTX_ALL, *c.iid, object.ReceiveVoid()), S_OK);
        EXPECT_TRUE(object);
    }
    ComPtr<IPart> sum = PartOf(kTopo, 4);
    // Starts at 1 so that the zero has to be written by the call. A part without controls still
    // answers S_OK to the count and refuses only the activation.
    UINT count = 1;
    EXPECT_EQ(sum->GetControlInterfaceCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ComPtr<IAudioVolumeLevel> none;
    EXPECT_EQ(sum->Activate(CLSCTX_ALL, platform::IidOf<IAudioVolumeLevel>(), none.ReceiveVoid()), E_NOINTERFACE);
    EXPECT_FALSE(none);
    // A level control is also an IPerChannelDbLevel.
    ComPtr<IAudioVolumeLevel> level = ControlOf<IAudioVolumeLevel>(kTopo, 2);
    // IAudioVolumeLevel derives from IPerChannelDbLevel, so the object must answer for its base
    // interface as well. LevelRead below relies on the same shared methods.
    ComPtr<IPerChannelDbLevel> base;
    EXPECT_EQ(level->QueryInterface(platform::IidOf<IPerChannelDbLevel>(), base.ReceiveVoid()), S_OK);
}

TEST_F(TopologyTest, JackDescriptionsComeFromTheirConnector)
{
    // Connector 10 describes two jacks. Index 1 is the last valid one and must be the front 3.5 mm
    // jack, while index 2, equal to the count, is refused.
    ComPtr<IKsJackDescription> jacks = ControlOf<IKsJackDescription>(kTopo, 10);
    ASSERT_TRUE(jacks);
    UINT count = 0;
    ASSERT_EQ(jacks->GetJackCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    KSJACK_DESCRIPTION front{};
    ASSERT_EQ(jacks->GetJackDescription(1, &front), S_OK);
    EXPECT_EQ(front.GeoLocation, eGeoLocFront);
    EXPECT_EQ(front.ConnectionType, eConnType3Point5mm);
    KSJACK_DESCRIPTION beyond{};
    EXPECT_EQ(jacks->GetJackDescription(2, &beyond), E_INVALIDARG);

    // Jack descriptions belong to connectors, so a subunit refuses the interface at activation
    // instead of returning an object with no jacks.
    ComPtr<IPart> volume = PartOf(kTopo, 2);
    ComPtr<IKsJackDescription> none;
    EXPECT_EQ(volume->Activate(CLSCTX_INPROC_SERVER, platform::IidOf<IKsJackDescription>(), none.ReceiveVoid()),
              E_NOINTERFACE);
}

TEST_F(TopologyTest, WalksFollowTheLinksAndEndWithNotFoundAtTheEdges)
{
    ComPtr<IPart> speaker = PartOf(kTopo, 5);
    // Part 4 has two inputs, so the incoming walk forks there into two full paths, each of which
    // repeats the shared start 5, 20, 4. The order of the paths is the order in which
    // EnumPartsIncoming lists the inputs.
    EXPECT_EQ(Paths(speaker.Get(), true), (std::vector<std::vector<UINT>>{{5, 20, 4, 3, 2, 1}, {5, 20, 4, 12, 11, 10}}));
    // The jack is bound to an endpoint, yet the walk ends on it at once: EnumParts follows links
    // inside one topology and does not cross a connection to another device.
    EXPECT_EQ(Paths(speaker.Get(), false), (std::vector<std::vector<UINT>>{{5}}));

    ComPtr<IPart> mic = PartOf(kTopo, 10);
    // The outgoing walk forks at the microphone jack itself, one branch going to the speaker jack
    // and the other to connector 15.
    EXPECT_EQ(Paths(mic.Get(), false),
              (std::vector<std::vector<UINT>>{{10, 11, 12, 4, 20, 5}, {10, 13, 14, 30, 15}}));

    ComPtr<IPart> mux = PartOf(kTopo, 14);
    ComPtr<IPartsList> inputs;
    ASSERT_EQ(mux->EnumPartsIncoming(inputs.Receive()), S_OK);
    UINT count = 0;
    ASSERT_EQ(inputs->GetCount(&count), S_OK);
    // Two inputs make 0 and 1 the valid indices, so asking for index 2 must fail.
    EXPECT_EQ(count, 2u);
    ComPtr<IPart> beyond;
    EXPECT_EQ(inputs->GetPart(count, beyond.Receive()), E_INVALIDARG);

    // Part 31 is listed among the subunits but has no links, so both directions answer not found.
    // A walk never meets it; it can be reached only by index or by id.
    ComPtr<IPart> isolated = PartOf(kTopo, 31);
    ComPtr<IPartsList> nothing;
    EXPECT_EQ(isolated->EnumPartsIncoming(nothing.Receive()), E_NOTFOUND);
    EXPECT_EQ(isolated->EnumPartsOutgoing(nothing.Receive()), E_NOTFOUND);
    EXPECT_FALSE(nothing);
}

TEST_F(TopologyTest, AnEndpointsOwnConnectorLeadsToTheAdapterConnectorItIsBoundTo)
{
    // The flow is that of the endpoint's own connector and is the reverse of the jack's: jack 5
    // sends data Out, so the speakers' connector takes it In. For the capture endpoints the
    // connector's flow is Out.
    struct Case {
        const WCHAR* endpoint;
        UINT jack;
        DataFlow flow;
    } cases[] = {{kSpeakers, 5, In}, {kMic, 10, Out}, {kLine, 16, Out}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.endpoint));
        ComPtr<IDeviceTopology> topology = Topology(c.endpoint);
        ASSERT_TRUE(topology);
        platform::CoTaskMemString id;
        ASSERT_EQ(topology->GetDeviceId(id.Receive()), S_OK);
        EXPECT_EQ(Text(id.Get()), Text(c.endpoint));
        // The subunit count starts at 9 so that the expected zero must really be written. An
        // endpoint's topology is a single connector and nothing else.
        UINT connectors = 0, subunits = 9;
        EXPECT_EQ(topology->GetConnectorCount(&connectors), S_OK);
        EXPECT_EQ(topology->GetSubunitCount(&subunits), S_OK);
        EXPECT_EQ(connectors, 1u);
        EXPECT_EQ(subunits, 0u);

        ComPtr<IConnector> own;
        ASSERT_EQ(topology->GetConnector(0, own.Receive()), S_OK);
        ConnectorType type = Unknown_Connector;
        EXPECT_EQ(own->GetType(&type), S_OK);
        // An endpoint's connector is a fixed software connection, unlike the adapter's jack 5,
        // which is a physical external one.
        EXPECT_EQ(type, Software_Fixed);
        DataFlow flow = Out;
        EXPECT_EQ(own->GetDataFlow(&flow), S_OK);
        EXPECT_EQ(flow, c.flow);
        BOOL connected = FALSE;
        EXPECT_EQ(own->IsConnected(&connected), S_OK);
        EXPECT_TRUE(connected);

        ComPtr<IConnector> jack;
        ASSERT_EQ(own->GetConnectedTo(jack.Receive()), S_OK);
        EXPECT_EQ(LocalId(jack.Get()), c.jack);
        platform::CoTaskMemString device, connector;
        // The two id calls name the same peer at different depths: the first gives the adapter's
        // device id, the second the jack's global id, which begins with that device id.
        ASSERT_EQ(own->GetDeviceIdConnectedTo(device.Receive()), S_OK);
        EXPECT_EQ(Text(device.Get()), Text(kTopo));
        ASSERT_EQ(own->GetConnectorIdConnectedTo(connector.Receive()), S_OK);
        char expected[16];
        // Builds the tail of the global id in hexadecimal: jack 10 becomes /0000000a and jack 16
        // becomes /00000010. With the terminator that is 10 of the 16 bytes.
        std::snprintf(expected, sizeof expected, "/%08x", c.jack);
        EXPECT_EQ(Text(connector.Get()), Text(kTopo) + expected);

        // And back: the jack is connected to the endpoint.
        ComPtr<IConnector> back;
        // The binding is stored once in the endpoint's description but must be answered from both
        // ends.
        ASSERT_EQ(jack->GetConnectedTo(back.Receive()), S_OK);
        platform::CoTaskMemString backDevice;
        ASSERT_EQ(jack->GetDeviceIdConnectedTo(backDevice.Receive()), S_OK);
        EXPECT_EQ(Text(backDevice.Get()), Text(c.endpoint));
        ComPtr<IPartsList> nothing;
        ComPtr<IPart> ownPart;
        // The endpoint's connector is a part too, but its connection to the jack is no link, so
        // enumerating parts from it finds nothing.
        ASSERT_EQ(own->QueryInterface(platform::IidOf<IPart>(), ownPart.ReceiveVoid()), S_OK);
        EXPECT_EQ(ownPart->EnumPartsIncoming(nothing.Receive()), E_NOTFOUND);
    }
}

TEST_F(TopologyTest, TheSoftwareConnectionJoinsTheTopologyToTheWaveFilter)
{
    ComPtr<IPart> pin = PartOf(kTopo, 1);
    ComPtr<IConnector> connector;
    ASSERT_EQ(pin->QueryInterface(platform::IidOf<IConnector>(), connector.ReceiveVoid()), S_OK);
    ComPtr<IConnector> bridge;
    ASSERT_EQ(connector->GetConnectedTo(bridge.Receive()), S_OK);
    // Local ids are unique only within one topology: this 2 is a connector of the wave filter,
    // while part 2 of the topology filter is a volume control. Hence the check of the device id
    // below.
    EXPECT_EQ(LocalId(bridge.Get()), 2u);
    ComPtr<IPart> bridgePart;
    ASSERT_EQ(bridge->QueryInterface(platform::IidOf<IPart>(), bridgePart.ReceiveVoid()), S_OK);
    ComPtr<IDeviceTopology> wave;
    ASSERT_EQ(bridgePart->GetTopologyObject(wave.Receive()), S_OK);
    platform::CoTaskMemString id;
    ASSERT_EQ(wave->GetDeviceId(id.Receive()), S_OK);
    EXPECT_EQ(Text(id.Get()), Text(kWave));
    // From the bridge the walk stays in the wave filter and ends at its connector 1. To go from a
    // jack to the host side a caller has to walk, cross with GetConnectedTo and walk again.
    EXPECT_EQ(Paths(bridgePart.Get(), true), (std::vector<std::vector<UINT>>{{2, 3, 1}}));

    ComPtr<IConnector> back;
    // The connection is symmetric: from the wave filter's side it leads back to pin 1.
    ASSERT_EQ(bridge->GetConnectedTo(back.Receive()), S_OK);
    EXPECT_EQ(LocalId(back.Get()), 1u);

    // A connector that nothing is joined to.
    ComPtr<IPart> host = PartOf(kWave, 1);
    ComPtr<IConnector> hostConnector;
    ASSERT_EQ(host->QueryInterface(platform::IidOf<IConnector>(), hostConnector.ReceiveVoid()), S_OK);
    // Starts as TRUE so that FALSE must come from the call. IsConnected succeeds on a loose
    // connector; the calls that ask for its peer are the ones that answer not found.
    BOOL connected = TRUE;
    EXPECT_EQ(hostConnector->IsConnected(&connected), S_OK);
    EXPECT_FALSE(connected);
    ComPtr<IConnector> none;
    EXPECT_EQ(hostConnector->GetConnectedTo(none.Receive()), E_NOTFOUND);
    // Pins the constant to the Win32 error it wraps: ERROR_NOT_FOUND is 1168, or 0x490, which
    // makes the HRESULT 0x80070490.
    EXPECT_EQ(E_NOTFOUND, HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_FALSE(none);
    platform::CoTaskMemString noId;
    EXPECT_EQ(hostConnector->GetDeviceIdConnectedTo(noId.Receive()), E_NOTFOUND);
    EXPECT_EQ(hostConnector->GetConnectorIdConnectedTo(noId.Receive()), E_NOTFOUND);
}

TEST_F(TopologyTest, EndpointsWithoutTopologyOrWithoutBindingSayWhatWindowsSays)
{
    // The device itself is found, so the refusal comes from its Activate: this endpoint has no
    // topology at all, unlike the disabled one below, whose topology exists but leads nowhere.
    ComPtr<IMMDevice> virtualEndpoint = Device(kVirtual);
    ComPtr<IDeviceTopology> none;
    EXPECT_EQ(virtualEndpoint->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_ALL, nullptr, none.ReceiveVoid()),
              E_NOINTERFACE);
    EXPECT_FALSE(none);

    // A disabled endpoint still has its topology; this one is bound to nothing.
    ComPtr<IDeviceTopology> topology = Topology(kDisabled);
    ASSERT_TRUE(topology);
    ComPtr<IConnector> own;
    // The connector is there even with no binding, so a caller must be ready for GetConnectedTo to
    // fail after GetConnector has succeeded.
    ASSERT_EQ(topology->GetConnector(0, own.Receive()), S_OK);
    ComPtr<IConnector> nothing;
    EXPECT_EQ(own->GetConnectedTo(nothing.Receive()), E_NOTFOUND);
}

TEST_F(TopologyTest, AddedAndRemovedEndpointsBindAndUnbindTheirConnector)
{
    sim::Machine& machine = sim::Machine::Current();
    // The adapter id and the connector's local id together form the binding. AddEndpoint has to
    // join the existing connector 1 to the new endpoint without the machine being built again.
    sim::EndpointDescription usb;
    usb.id = WIDE("{0.0.0.00000000}.{20000000-0000-0000-0000-0000000000aa}");
    usb.adapter = kOther;
    usb.connector = 1;
    machine.AddEndpoint(usb);
    {
        // The inner scope drops these references before the endpoint is removed, and the part is
        // looked up afresh afterwards.
        ComPtr<IPart> jack = PartOf(kOther, 1);
        ComPtr<IConnector> connector;
        ASSERT_EQ(jack->QueryInterface(platform::IidOf<IConnector>(), connector.ReceiveVoid()), S_OK);
        platform::CoTaskMemString id;
        ASSERT_EQ(connector->GetDeviceIdConnectedTo(id.Receive()), S_OK);
        EXPECT_EQ(Text(id.Get()), Text(usb.id.c_str()));
    }
    machine.RemoveEndpoint(usb.id);
    ComPtr<IPart> jack = PartOf(kOther, 1);
    ComPtr<IConnector> connector;
    ASSERT_EQ(jack->QueryInterface(platform::IidOf<IConnector>(), connector.ReceiveVoid()), S_OK);
    ComPtr<IConnector> none;
    // After the removal the connector answers just like one that was never bound.
    EXPECT_EQ(connector->GetConnectedTo(none.Receive()), E_NOTFOUND);
}

TEST_F(TopologyTest, ObjectsHeldAcrossAResetKnowThemselvesButNotTheirTopology)
{
    // All four objects are taken before the reset, because afterwards there is no machine to get
    // them from. They cover a part, a control, a topology and a driver interface.
    ComPtr<IPart> volume = PartOf(kTopo, 2);
    ComPtr<IAudioVolumeLevel> level = ControlOf<IAudioVolumeLevel>(kTopo, 2);
    ComPtr<IDeviceTopology> topology = Topology(kTopo);
    ComPtr<IKsControl> ks = Activate<IKsControl>(Device(kTopo).Get());
    sim::Machine::Current().Reset();

    UINT id = 0;
    // What an object knows of itself outlives the machine: the part still has its id and the
    // control its level of -12 dB.
    EXPECT_EQ(volume->GetLocalId(&id), S_OK);
    EXPECT_EQ(id, 2u);
    float db = 0;
    EXPECT_EQ(level->GetLevel(0, &db), S_OK);
    EXPECT_FLOAT_EQ(db, -12.0f);
    ComPtr<IPartsList> list;
    // Whatever needs the rest of the topology must fail with the invalidated code. Not found would
    // be wrong here, since a walk such as Paths would take it for the ordinary end of a path.
    EXPECT_EQ(volume->EnumPartsIncoming(list.Receive()), sim::kDeviceInvalidated);
    ComPtr<IConnector> connector;
    EXPECT_EQ(topology->GetConnector(0, connector.Receive()), sim::kDeviceInvalidated);
    // A property request goes through to the driver, which is gone as well, so it fails the same
    // way instead of returning an old value.
    KSPROPERTY request{};
    request.Set = platform::ids::KsPropSet_DriverFilter;
    request.Id = 2;
    request.Flags = KSPROPERTY_TYPE_GET;
    uint32_t version = 0;
    ULONG returned = 0;
    EXPECT_EQ(ks->KsProperty(&request, sizeof request, &version, sizeof version, &returned), sim::kDeviceInvalidated);
    // The fixture rebuilds nothing: the test's own references are what is left.
    EXPECT_GT(sim::ExternalReferenceCount(), 0u);
}

// The benchmark's machines have 64 endpoints: building one and walking every endpoint to
// its jack stays cheap (lookups by id are hashed, not searched).
TEST_F(TopologyTest, ALargeMachineIsBuiltAndWalked)
{
    sim::MachineDescription d;
    sim::AdapterDescription adapter;
    adapter.deviceId = kTopo;
    for (uint32_t i = 0; i < 64; ++i) {
        // Connectors take the ids 100 to 163 and volumes 200 to 263, so the ranges cannot meet.
        // For i = 5, volume 205 is linked with jack 105, and endpoint 5 is bound to connector 105.
        adapter.parts.push_back(MakeConnector(100 + i, kSpeaker, WIDE("Jack"), Physical_External, Out));
        adapter.parts.push_back(MakeSubunit(200 + i, kVolume, WIDE("Volume")));
        adapter.links.push_back({200 + i, 100 + i});
        sim::EndpointDescription e;
        char id[64];
        // Pads i to twelve decimal digits, the width of a GUID's last group, so every id is
        // distinct. The result takes 55 characters and a terminator, which fits in 64.
        std::snprintf(id, sizeof id, "{0.0.0.00000000}.{30000000-0000-0000-0000-%012u}", i);
        e.id = platform::FromUtf8(id);
        e.adapter = kTopo;
        e.connector = 100 + i;
        d.endpoints.push_back(e);
    }
    // This copies the adapter, so it has to come after the loop; parts added to the local variable
    // later would not reach the machine.
    d.adapters = {adapter};
    sim::Machine::Current().Build(d);
    ComPtr<IMMDeviceEnumerator> enumerator = Enumerator();
    for (const sim::EndpointDescription& e : d.endpoints) {
        ComPtr<IMMDevice> device;
        ASSERT_EQ(enumerator->GetDevice(e.id.c_str(), device.Receive()), S_OK);
        ComPtr<IDeviceTopology> topology = Activate<IDeviceTopology>(device.Get());
        ComPtr<IConnector> own, jack;
        ASSERT_EQ(topology->GetConnector(0, own.Receive()), S_OK);
        ASSERT_EQ(own->GetConnectedTo(jack.Receive()), S_OK);
        EXPECT_EQ(LocalId(jack.Get()), e.connector);
        ComPtr<IPart> part;
        ASSERT_EQ(jack->QueryInterface(platform::IidOf<IPart>(), part.ReceiveVoid()), S_OK);
        // Each jack has one volume linked to it, so the incoming walk must give one path. A jack
        // joined to two volumes would give two.
        EXPECT_EQ(Paths(part.Get(), true).size(), 1u);
    }
}

TEST_F(TopologyTest, DescriptionProblemsNameWhatBuildLeavesOut)
{
    sim::MachineDescription d = TestMachine();
    // The unchanged description has no problems, so the four counted below all come from the edits
    // that follow.
    EXPECT_TRUE(sim::DescriptionProblems(d).empty());
    // Four separate mistakes: a second part with local id 2, a link to a part 77, a connection
    // from something that is not a connector, and an endpoint bound to a connector 78. Each has to
    // be reported once.
    d.adapters[0].parts.push_back(MakeSubunit(2, kSum, WIDE("again")));
    d.adapters[0].links.push_back({2, 77});
    d.connections.push_back({kTopo, 4, kWave, 2});  // 4 is a subunit
    d.endpoints[0].connector = 78;
    std::vector<std::string> problems = sim::DescriptionProblems(d);
    EXPECT_EQ(problems.size(), 4u);
    // Build leaves them out and goes on.
    sim::Machine::Current().Build(d);
    // Of the two parts numbered 2 the first keeps the id, so the name is still that of the
    // original volume and not "again".
    ComPtr<IPart> part = PartOf(kTopo, 2);
    platform::CoTaskMemString name;
    ASSERT_EQ(part->GetName(name.Receive()), S_OK);
    EXPECT_EQ(Text(name.Get()), "Master Volume");
}

TEST_F(TopologyTest, InjectedFaultsReachTheCaller)
{
    ComPtr<IPart> speaker = PartOf(kTopo, 5);
    // The part is fetched before the plan exists, so no lookup can use up the fault meant for the
    // enumeration.
    sim::ScopedFaultPlan plan;
    // The 1 selects the next call of that name: the first enumeration fails with E_FAIL, the
    // default code, and the second succeeds. The failing call must also leave the list null.
    sim::FaultPlan::FailCall("IPart::EnumPartsIncoming", 1);
    ComPtr<IPartsList> list;
    EXPECT_EQ(speaker->EnumPartsIncoming(list.Receive()), E_FAIL);
    EXPECT_FALSE(list);
    EXPECT_EQ(speaker->EnumPartsIncoming(list.Receive()), S_OK);
    list.Reset();

    ComPtr<IConnector> connector;
    ASSERT_EQ(speaker->QueryInterface(platform::IidOf<IConnector>(), connector.ReceiveVoid()), S_OK);
    // The optional third argument replaces E_FAIL, so a test can choose the error the caller has
    // to deal with.
    sim::FaultPlan::FailCall("IConnector::GetConnectedTo", 1, static_cast<int32_t>(E_ACCESSDENIED));
    ComPtr<IConnector> peer;
    EXPECT_EQ(connector->GetConnectedTo(peer.Receive()), E_ACCESSDENIED);
    EXPECT_FALSE(peer);
    EXPECT_EQ(sim::FaultPlan::LastInjected(), "IConnector::GetConnectedTo");

    // A sweep over the walk from the endpoint to its jack: every step can fail, and
    // each failure leaves nothing held.
    for (uint32_t nth = 1; nth <= 12; ++nth) {
        // Clears the previous round's fault, so each round fails at one checkpoint only, counted
        // afresh from the creation of the enumerator.
        sim::FaultPlan::Reset();
        sim::FaultPlan::FailNthCheckpoint(nth);
        // Created directly here because this step may itself be the one to fail, in which case the
        // round ends with nothing further to call.
        ComPtr<IMMDeviceEnumerator> enumerator;
        if (FAILED(sim::CreateDeviceEnumerator(platform::IidOf<IMMDeviceEnumerator>(), enumerator.ReceiveVoid())))
            continue;
        ComPtr<IMMDevice> device;
        ComPtr<IDeviceTopology> topology;
        ComPtr<IConnector> own, jack;
        // The && chain stops at the first failure, so no later step is called through a null
        // pointer. The results are not checked: any step may fail, depending on the round.
        if (SUCCEEDED(enumerator->GetDevice(kSpeakers, device.Receive())) &&
            SUCCEEDED(device->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_ALL, nullptr, topology.ReceiveVoid())) &&
            SUCCEEDED(topology->GetConnector(0, own.Receive())))
            own->GetConnectedTo(jack.Receive());
    }
}

// The machine's failures of a part's calls: each call a machine file can make fail on a
// part answers the failure's code on that part, and on another part what it answers
// without the failure; the trace learns the call. The adapter's device id compares
// ignoring case.
template <class I, class F>
HRESULT OnControl(IPart* part, F call)
{
    // If the activation fails, its code is returned and the call is not made, so the lambda never
    // gets a null control. A failure set on IPart::Activate reaches the caller this way.
    ComPtr<I> control;
    HRESULT hr = part->Activate(CLSCTX_ALL, platform::IidOf<I>(), control.ReceiveVoid());
    return FAILED(hr) ? hr : call(control.Get());
}

// The same pattern for connectors. A part's interface comes from QueryInterface here and not from
// Activate, so only the connector's own method can meet the failure set on it.
template <class F>
HRESULT OnConnector(IPart* part, F call)
{
    ComPtr<IConnector> connector;
    HRESULT hr = part->QueryInterface(platform::IidOf<IConnector>(), connector.ReceiveVoid());
    return FAILED(hr) ? hr : call(connector.Get());
}

// Uses the first control interface, so the part must have at least one for the call to reach
// GetName or GetIID; otherwise the error of GetControlInterface is returned.
template <class F>
HRESULT OnControlInterface(IPart* part, F call)
{
    ComPtr<IControlInterface> control;
    HRESULT hr = part->GetControlInterface(0, control.Receive());
    return FAILED(hr) ? hr : call(control.Get());
}

// One body for volume, bass and treble, which share these methods through IPerChannelDbLevel. The
// selector is 0 for the channel count, 1 for the range, and anything else for the level, the last
// two read on channel 0.
template <class I>
HRESULT LevelRead(IPart* part, int which)
{
    return OnControl<I>(part, [&](I* level) {
        UINT channels = 0;
        float low = 0, high = 0, step = 0, db = 0;
        return which == 0 ? level->GetChannelCount(&channels)
               : which == 1 ? level->GetLevelRange(0, &low, &high, &step)
                            : level->GetLevel(0, &db);
    });
}

TEST_F(TopologyTest, TheMachinesFailureOfAPartsCallAnswersOnThatPartAlone)
{
    // The name is the key under which the failure is set and the trace is checked, so it must
    // match the method that the lambda calls. The failing part has to answer S_OK without the
    // failure; the other part may answer anything, as long as it answers the same again.
    struct Case {
        const char* call;
        UINT failing, other;
        // Only the HRESULT comes back. Whatever the call returns besides is released or dropped
        // inside the lambda, so no reference outlives it.
        std::function<HRESULT(IPart*)> invoke;
    };
    const Case cases[] = {
        {"IPart::GetName", 2, 11, [](IPart* p) { platform::CoTaskMemString t; return p->GetName(t.Receive()); }},
        {"IPart::GetLocalId", 2, 11, [](IPart* p) { UINT id = 0; return p->GetLocalId(&id); }},
        {"IPart::GetGlobalId", 2, 11, [](IPart* p) { platform::CoTaskMemString t; return p->GetGlobalId(t.Receive()); }},
        {"IPart::GetPartType", 2, 11, [](IPart* p) { PartType t{}; return p->GetPartType(&t); }},
        {"IPart::GetSubType", 2, 11, [](IPart* p) { GUID g{}; return p->GetSubType(&g); }},
        {"IPart::GetControlInterfaceCount", 2, 11, [](IPart* p) { UINT n = 0; return p->GetControlInterfaceCount(&n); }},
        {"IPart::GetControlInterface", 2, 11,
         [](IPart* p) { ComPtr<IControlInterface> c; return p->GetControlInterface(0, c.Receive()); }},
        {"IPart::EnumPartsIncoming", 2, 11, [](IPart* p) { ComPtr<IPartsList> l; return p->EnumPartsIncoming(l.Receive()); }},
        {"IPart::EnumPartsOutgoing", 2, 11, [](IPart* p) { ComPtr<IPartsList> l; return p->EnumPartsOutgoing(l.Receive()); }},
        {"IPart::GetTopologyObject", 2, 11,
         [](IPart* p) { ComPtr<IDeviceTopology> t; return p->GetTopologyObject(t.Receive()); }},
        {"IPart::Activate", 2, 11, [](IPart* p) { return OnControl<IAudioVolumeLevel>(p, [](IAudioVolumeLevel*) { return S_OK; }); }},
        {"IConnector::GetType", 5, 10, [](IPart* p) { return OnConnector(p, [](IConnector* c) { ConnectorType t{}; return c->GetType(&t); }); }},
        {"IConnector::GetDataFlow", 5, 10, [](IPart* p) { return OnConnector(p, [](IConnector* c) { DataFlow f{}; return c->GetDataFlow(&f); }); }},
        {"IConnector::IsConnected", 1, 5, [](IPart* p) { return OnConnector(p, [](IConnector* c) { BOOL b = FALSE; return c->IsConnected(&b); }); }},
        {"IConnector::GetConnectedTo", 1, 5,
         [](IPart* p) { return OnConnector(p, [](IConnector* c) { ComPtr<IConnector> to; return c->GetConnectedTo(to.Receive()); }); }},
        {"IConnector::GetConnectorIdConnectedTo", 1, 5,
         [](IPart* p) { return OnConnector(p, [](IConnector* c) { platform::CoTaskMemString t; return c->GetConnectorIdConnectedTo(t.Receive()); }); }},
        {"IConnector::GetDeviceIdConnectedTo", 1, 5,
         [](IPart* p) { return OnConnector(p, [](IConnector* c) { platform::CoTaskMemString t; return c->GetDeviceIdConnectedTo(t.Receive()); }); }},
        {"IKsJackDescription::GetJackCount", 5, 10,
         [](IPart* p) { return OnControl<IKsJackDescription>(p, [](IKsJackDescription* j) { UINT n = 0; return j->GetJackCount(&n); }); }},
        {"IKsJackDescription::GetJackDescription", 5, 10,
         [](IPart* p) { return OnControl<IKsJackDescription>(p, [](IKsJackDescription* j) { KSJACK_DESCRIPTION d{}; return j->GetJackDescription(0, &d); }); }},
        {"IControlInterface::GetName", 2, 11,
         [](IPart* p) { return OnControlInterface(p, [](IControlInterface* c) { platform::CoTaskMemString t; return c->GetName(t.Receive()); }); }},
        {"IControlInterface::GetIID", 2, 11,
         [](IPart* p) { return OnControlInterface(p, [](IControlInterface* c) { GUID g{}; return c->GetIID(&g); }); }},
        {"IAudioVolumeLevel::GetChannelCount", 2, 11, [](IPart* p) { return LevelRead<IAudioVolumeLevel>(p, 0); }},
        {"IAudioVolumeLevel::GetLevelRange", 2, 11, [](IPart* p) { return LevelRead<IAudioVolumeLevel>(p, 1); }},
        {"IAudioVolumeLevel::GetLevel", 2, 11, [](IPart* p) { return LevelRead<IAudioVolumeLevel>(p, 2); }},
        {"IAudioBass::GetChannelCount", 40, 41, [](IPart* p) { return LevelRead<IAudioBass>(p, 0); }},
        {"IAudioBass::GetLevelRange", 40, 41, [](IPart* p) { return LevelRead<IAudioBass>(p, 1); }},
        {"IAudioBass::GetLevel", 40, 41, [](IPart* p) { return LevelRead<IAudioBass>(p, 2); }},
        {"IAudioTreble::GetChannelCount", 40, 41, [](IPart* p) { return LevelRead<IAudioTreble>(p, 0); }},
        {"IAudioTreble::GetLevelRange", 40, 41, [](IPart* p) { return LevelRead<IAudioTreble>(p, 1); }},
        {"IAudioTreble::GetLevel", 40, 41, [](IPart* p) { return LevelRead<IAudioTreble>(p, 2); }},
        {"IAudioMute::GetMute", 3, 12,
         [](IPart* p) { return OnControl<IAudioMute>(p, [](IAudioMute* m) { BOOL b = FALSE; return m->GetMute(&b); }); }},
        {"IAudioAutoGainControl::GetEnabled", 13, 40,
         [](IPart* p) { return OnControl<IAudioAutoGainControl>(p, [](IAudioAutoGainControl* c) { BOOL b = FALSE; return c->GetEnabled(&b); }); }},
        {"IAudioLoudness::GetEnabled", 40, 41,
         [](IPart* p) { return OnControl<IAudioLoudness>(p, [](IAudioLoudness* c) { BOOL b = FALSE; return c->GetEnabled(&b); }); }},
        {"IAudioInputSelector::GetSelection", 14, 40,
         [](IPart* p) { return OnControl<IAudioInputSelector>(p, [](IAudioInputSelector* c) { UINT id = 0; return c->GetSelection(&id); }); }},
        {"IDeviceSpecificProperty::GetValue", 20, 30,
         [](IPart* p) {
             return OnControl<IDeviceSpecificProperty>(p, [](IDeviceSpecificProperty* c) {
                 int32_t v = 0;
                 // The size goes in as the room available, so it has to be set to four bytes
                 // before the call.
                 DWORD size = sizeof v;
                 return c->GetValue(&v, &size);
             });
         }},
        {"IDeviceSpecificProperty::Get4BRange", 20, 30,
         [](IPart* p) {
             return OnControl<IDeviceSpecificProperty>(p, [](IDeviceSpecificProperty* c) {
                 LONG low = 0, high = 0, step = 0;
                 return c->Get4BRange(&low, &high, &step);
             });
         }},
        {"IDeviceSpecificProperty::GetType", 20, 30,
         [](IPart* p) { return OnControl<IDeviceSpecificProperty>(p, [](IDeviceSpecificProperty* c) { VARTYPE t{}; return c->GetType(&t); }); }},
    };
    // Two parts with every control kind the small machine lacks, linked in.
    sim::MachineDescription machine = TestMachine();
    // Parts 40 and 41 are alike, so that for bass, treble and loudness one can fail while the
    // other shows the ordinary answer. Part 40 also serves as the other part for the gain control
    // and the input selector.
    for (UINT id : {40u, 41u}) {
        sim::PartDescription tone = MakeSubunit(id, kovra::guids::kTone, WIDE("Tone"));
        for (Kind kind : {Kind::Bass, Kind::Treble, Kind::Loudness, Kind::AutoGainControl, Kind::InputSelector})
            tone = With(std::move(tone), kind);
        // The input selector is the last kind in the loop, which makes it the control at the back.
        // Its selection, 4, is the part that the link below joins to this one; reordering the
        // kinds would set the selection on a different control.
        tone.controls.back().selection = 4;
        machine.adapters[0].parts.push_back(tone);
        machine.adapters[0].links.push_back({4, id});
    }
    platform::WString adapter = kTopo;
    // The failure is registered under the capitalised id while the parts are looked up through
    // kTopo, so every row also shows that the adapter is matched without case.
    for (WCHAR& c : adapter)
        if (c >= 'a' && c <= 'z') c = static_cast<WCHAR>(c - 'a' + 'A');
    // A code that nothing else in these tests expects, so it cannot be mistaken for a part's
    // ordinary answer.
    const HRESULT kCode = static_cast<HRESULT>(0x8007001F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The first build has no failures and provides the baseline. It is repeated for each row,
        // so no row depends on the one before.
        sim::Machine::Current().Build(machine);
        HRESULT failingBefore = c.invoke(PartOf(kTopo, c.failing).Get());
        HRESULT otherBefore = c.invoke(PartOf(kTopo, c.other).Get());
        // A row whose call does not work to begin with would prove nothing, so it stops the test
        // here.
        ASSERT_EQ(failingBefore, S_OK) << Hex(failingBefore);

        sim::MachineDescription failing = machine;
        // The failure names a call, a code, an adapter and one part. It goes into a copy, so the
        // machine used for the baseline and for the last check stays without it.
        failing.failures.push_back({c.call, "", kCode, adapter, c.failing, std::nullopt});
        sim::Machine::Current().Build(failing);
        // Both parts come from the new build and are fetched before the trace is cleared, which
        // leaves only the invoked call to be recorded.
        ComPtr<IPart> part = PartOf(kTopo, c.failing), other = PartOf(kTopo, c.other);
        // Without this, a call recorded in an earlier row could be read as this one's.
        platform::ForgetFailedCall();
        EXPECT_EQ(c.invoke(part.Get()), kCode);
        // Read before the other part is tried, since that part may itself answer with an error and
        // replace the recorded call.
        EXPECT_EQ(std::string(platform::LastFailedCall().call), c.call);
        EXPECT_EQ(c.invoke(other.Get()), otherBefore) << "another part";
        // The fault plan's reset keeps the machine's failures; the machine's reset takes them.
        sim::FaultPlan::Reset();
        EXPECT_EQ(c.invoke(part.Get()), kCode);
        // Both references are dropped before the reset, and the last check fetches the part again
        // from the rebuilt machine.
        part.Reset();
        other.Reset();
        sim::Machine::Current().Reset();
        sim::Machine::Current().Build(machine);
        // The same description without the failure works again, so the reset did remove it.
        EXPECT_EQ(c.invoke(PartOf(kTopo, c.failing).Get()), S_OK);
    }
}

// The benchmarks' clock of time inside the simulated system: only while the thread
// measures, once per outermost method (a method inside another counts with it).
TEST_F(TopologyTest, TimeInsideTheSimulatedSystemIsCountedOncePerOutermostMethod)
{
    ComPtr<IMMDevice> filter = Device(kTopo);
    ASSERT_TRUE(filter);
    DWORD state = 0;
    // Started and stopped with nothing in between: the call that follows runs outside the
    // measurement, so the count must stay at 0.
    sim::EntryTimer::Start();
    sim::EntryTimer::Stop();
    EXPECT_EQ(filter->GetState(&state), S_OK);
    EXPECT_EQ(sim::EntryTimer::Entries(), 0u) << "counted while not measuring";

    sim::EntryTimer::Start();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(filter->GetState(&state), S_OK);
    // Three separate calls, none inside another, make three entries.
    EXPECT_EQ(sim::EntryTimer::Entries(), 3u);
    {
        // The two timers stand for methods already entered, and GetState then opens its own inside
        // them. All three levels count as one entry, so the total goes from 3 to 4.
        sim::EntryTimer outer;
        sim::EntryTimer inner;
        EXPECT_EQ(filter->GetState(&state), S_OK);
    }
    EXPECT_EQ(sim::EntryTimer::Entries(), 4u);
    // Read while still measuring and compared again after the stop, to show that a later call adds
    // neither an entry nor any time.
    const uint64_t measured = sim::EntryTimer::Nanoseconds();
    EXPECT_GT(measured, 0u);
    sim::EntryTimer::Stop();
    EXPECT_EQ(filter->GetState(&state), S_OK);
    EXPECT_EQ(sim::EntryTimer::Entries(), 4u);
    EXPECT_EQ(sim::EntryTimer::Nanoseconds(), measured);
}

}  // namespace
}  // namespace simtest
