// A small vendor machine for the device-model tests, built as a description in code so
// that each test can bend one thing (a driver answer, a state, a missing node).
//
// Topology adapter "topo" (links point in the direction of the signal):
//   render:  pin 1 -> vol 2 -> sum 3 -> bass 4 -> treble 5 -> devspec 6 -> vol 7 -> mute 8 -> speaker jack 10
//            mic jack 20 -> vol 22 -> mute 21 -> sum 3
//            cd jack 40 -> vol 42 -> mute 41 -> sum 3
//   capture: mic jack 20 -> agc 31 -> mux 32 -> devspec 33 -> pin 34 (audio category)
#pragma once
#include "devices/node_types.h"
#include "sim/machine/machine_description.h"

namespace kovra::test {

inline const WCHAR* kTopo = WIDE("{2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo");
inline const WCHAR* kInstance = WIDE("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&2F1A&0&0001");
inline const WCHAR* kRenderSpeakers = WIDE("{0.0.0.00000000}.{10000000-0000-0000-0000-000000000001}");
inline const WCHAR* kCaptureMic = WIDE("{0.0.1.00000000}.{10000000-0000-0000-0000-000000000011}");

inline sim::PartDescription Node(uint32_t id, const GUID& subType, const char16_t* name = u"")
{
    sim::PartDescription p;
    p.localId = id;
    p.kind = Subunit;
    p.subType = subType;
    p.name = reinterpret_cast<const WCHAR*>(name);
    return p;
}

inline sim::PartDescription Jack(uint32_t id, const GUID& subType, DataFlow flow)
{
    sim::PartDescription p = Node(id, subType);
    p.kind = Connector;
    p.connectorType = Physical_External;
    p.dataFlow = flow;
    return p;
}

inline sim::PartDescription WithControl(sim::PartDescription p, sim::ControlDescription::Kind kind)
{
    sim::ControlDescription c;
    c.kind = kind;
    p.controls.push_back(c);
    return p;
}

inline sim::PartDescription DriverNode(uint32_t id, std::optional<GUID> type, std::optional<GUID> feature = {})
{
    sim::PartDescription p = Node(id, guids::kDevSpecific);
    sim::DriverNodeDescription d;
    d.nodeType = type;
    d.featureGuid = feature;
    p.driver = d;
    p.controls.push_back({sim::ControlDescription::Kind::DeviceSpecific});
    return p;
}

inline sim::MachineDescription VendorMachine()
{
    using K = sim::ControlDescription::Kind;
    sim::AdapterDescription topo;
    topo.deviceId = kTopo;
    sim::PartDescription pin = Jack(1, guids::kCategoryAudio, In);
    pin.connectorType = Software_Fixed;
    topo.parts = {
        pin,
        WithControl(Node(2, guids::kVolume), K::VolumeLevel),
        Node(3, guids::kSum),
        WithControl(Node(4, guids::kTone), K::Bass),
        WithControl(Node(5, guids::kTone), K::Treble),
        DriverNode(6, guids::kVirtualSurroundNode),
        WithControl(Node(7, guids::kVolume), K::VolumeLevel),
        WithControl(Node(8, guids::kMute), K::Mute),
        Jack(10, guids::kSpeaker, Out),
        Jack(20, guids::kMicrophone, In),
        WithControl(Node(22, guids::kVolume), K::VolumeLevel),
        WithControl(Node(21, guids::kMute), K::Mute),
        WithControl(Node(31, guids::kAgc), K::AutoGainControl),
        WithControl(Node(32, guids::kMux), K::InputSelector),
        DriverNode(33, guids::kMixWithWaveNode),
        Jack(34, guids::kCategoryAudio, Out),
        Jack(40, guids::kCdPlayer, In),
        WithControl(Node(42, guids::kVolume), K::VolumeLevel),
        WithControl(Node(41, guids::kMute), K::Mute),
    };
    topo.links = {{1, 2},  {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},   {7, 8},  {8, 10},
                  {20, 22}, {22, 21}, {21, 3}, {20, 31}, {31, 32}, {32, 33}, {33, 34}, {40, 42},
                  {42, 41}, {41, 3}};
    topo.interfaceVersion = 3;
    topo.featureV3 = std::array<uint32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};

    sim::EndpointDescription speakers;
    speakers.id = kRenderSpeakers;
    speakers.flow = eRender;
    speakers.friendlyName = WIDE("Speakers");
    speakers.uniqueId = platform::WString(WIDE("{1}.")) + kInstance;
    speakers.symbolicLink = WIDE("{2}.\\\\?\\HDAUDIO#FUNC_01&VEN_10EC&DEV_0897#4&2F1A&0&0001#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\ESPEAKERS");
    speakers.adapter = kTopo;
    speakers.connector = 10;

    sim::EndpointDescription mic;
    mic.id = kCaptureMic;
    mic.flow = eCapture;
    mic.friendlyName = WIDE("Microphone");
    mic.uniqueId = platform::WString(WIDE("{1}.")) + kInstance;
    mic.adapter = kTopo;
    mic.connector = 20;

    sim::MachineDescription machine;
    machine.adapters = {topo};
    machine.endpoints = {mic, speakers};
    machine.deviceInterfaces = {
        {guids::kCategoryAudio, WIDE("\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo")},
    };
    return machine;
}

}  // namespace kovra::test
