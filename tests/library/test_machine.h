// The vendor machines the device-model, driver and feature tests build, as descriptions in
// code so that each test can bend one thing (a driver answer, a state, a missing node)
// before it starts the library on one.
//
// VendorMachine(), topology adapter "topo" (links point in the direction of the signal):
//   render:  pin 1 -> vol 2 -> sum 3 -> bass 4 -> treble 5 -> devspec 6 -> vol 7 -> mute 8 -> speaker jack 10
//            mic jack 20 -> vol 22 -> mute 21 -> sum 3
//            cd jack 40 -> vol 42 -> mute 41 -> sum 3
//   capture: mic jack 20 -> agc 31 -> mux 32 -> devspec 33 -> pin 34 (audio category)
//
// FeatureMachine(), for the feature-switch tests: every driver node a feature command
// addresses, on one topology adapter:
//   speakers: pin 1 -> bass 2 -> treble 3 -> surround 4 -> amplifier 5 -> device 6
//             -> terminal 7 -> third party 8 -> speaker jack 10
//   s/pdif:   pin 11 -> s/pdif jack 12
//   mic:      mic jack 20 -> agc 21 -> mux 22 -> mix 23 -> preview 24 -> encoder 25
//             -> third party 26 -> pin 27 (audio category); line jack 30 -> mux 22
#pragma once
#include <cstring>

#include "devices/node_types.h"
#include "../sim/machine_builder.h"
#include "machine_format/machine_description.h"

namespace kovra::test {

// Both machines use this id for their one adapter, and their endpoints name it in `adapter`.
// Without the leading "{2}." it is the interface path listed in VendorMachine(), so the two
// strings must change together.
inline const WCHAR* kTopo = WIDE("{2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo");
// The same device as in kTopo, written as an instance path: upper case, with backslashes in place
// of the # separators. Endpoints prefix it with "{1}." to form their uniqueId.
inline const WCHAR* kInstance = WIDE("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&2F1A&0&0001");
inline const WCHAR* kRenderSpeakers = WIDE("{0.0.0.00000000}.{10000000-0000-0000-0000-000000000001}");
inline const WCHAR* kCaptureMic = WIDE("{0.0.1.00000000}.{10000000-0000-0000-0000-000000000011}");

// The parts, as the simulated-system suites write theirs.
using simtest::DriverNode;
using simtest::ExternalConnector;
using simtest::Kind;
using simtest::MakeSubunit;
using simtest::With;

// Returned by value, so each test bends its own copy without affecting another test's machine.
inline sim::MachineDescription VendorMachine()
{
    sim::AdapterDescription topo;
    topo.deviceId = kTopo;
    sim::PartDescription pin = ExternalConnector(1, guids::kCategoryAudio, In);
    // Replaces the type ExternalConnector gave the part, because this pin is where the stream
    // enters the adapter and not a jack.
    pin.connectorType = Software_Fixed;
    // The numbers are the part ids that the links and the endpoints' connectors refer to, so
    // renumbering a part means changing those too. Parts 4 and 5 have the same subunit type and
    // differ only in their control, Bass or Treble.
    topo.parts = {
        pin,
        With(MakeSubunit(2, guids::kVolume), Kind::VolumeLevel),
        MakeSubunit(3, guids::kSum),
        With(MakeSubunit(4, guids::kTone), Kind::Bass),
        With(MakeSubunit(5, guids::kTone), Kind::Treble),
        DriverNode(6, guids::kVirtualSurroundNode),
        With(MakeSubunit(7, guids::kVolume), Kind::VolumeLevel),
        With(MakeSubunit(8, guids::kMute), Kind::Mute),
        ExternalConnector(10, guids::kSpeaker, Out),
        ExternalConnector(20, guids::kMicrophone, In),
        With(MakeSubunit(22, guids::kVolume), Kind::VolumeLevel),
        With(MakeSubunit(21, guids::kMute), Kind::Mute),
        With(MakeSubunit(31, guids::kAgc), Kind::AutoGainControl),
        With(MakeSubunit(32, guids::kMux), Kind::InputSelector),
        DriverNode(33, guids::kMixWithWaveNode),
        ExternalConnector(34, guids::kCategoryAudio, Out),
        ExternalConnector(40, guids::kCdPlayer, In),
        With(MakeSubunit(42, guids::kVolume), Kind::VolumeLevel),
        With(MakeSubunit(41, guids::kMute), Kind::Mute),
    };
    // Each pair is {from, to} by part id. Sum 3 has three inputs (2, 21 and 41), and mic jack 20
    // feeds two paths, one through 22 into the speakers and one through 31 to the capture pin. A
    // walk against the signal from the speakers therefore branches at 3.
    topo.links = {{1, 2},  {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},   {7, 8},  {8, 10},
                  {20, 22}, {22, 21}, {21, 3}, {20, 31}, {31, 32}, {32, 33}, {33, 34}, {40, 42},
                  {42, 41}, {41, 3}};
    topo.interfaceVersion = 3;
    // Eight different values, so a word read from the wrong position gives a visibly wrong result.
    topo.featureV3 = std::array<uint32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};

    sim::EndpointDescription speakers;
    speakers.id = kRenderSpeakers;
    speakers.flow = eRender;
    speakers.friendlyName = WIDE("Speakers");
    speakers.uniqueId = platform::WString(WIDE("{1}.")) + kInstance;
    // This link ends in a different filter name from kTopo. A test whose driver check must reach
    // the topology filter replaces it, as the supported-format tests do.
    speakers.symbolicLink = WIDE("{2}.\\\\?\\HDAUDIO#FUNC_01&VEN_10EC&DEV_0897#4&2F1A&0&0001#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\ESPEAKERS");
    speakers.adapter = kTopo;
    // The id of the speaker jack in the adapter's parts; this number ties the endpoint to its path
    // through the topology.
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
    // The microphone comes first, so code that bends an endpoint should select it by flow or id
    // and not by position.
    machine.endpoints = {mic, speakers};
    machine.deviceInterfaces = {
        {guids::kCategoryAudio, WIDE("\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo")},
    };
    return machine;
}

// ---- the feature machine -------------------------------------------------------------
inline const WCHAR* kFeatureSpeakers = WIDE("{0.0.0.00000000}.{20000000-0000-0000-0000-000000000001}");
inline const WCHAR* kFeatureSpdif = WIDE("{0.0.0.00000000}.{20000000-0000-0000-0000-000000000002}");
inline const WCHAR* kFeatureMic = WIDE("{0.0.1.00000000}.{20000000-0000-0000-0000-000000000011}");

// Copies the bytes instead of converting the number: 0.75f becomes 0x3F400000 and 0.5f becomes
// 0x3F000000. This lets a float sit in a list of 32-bit words.
inline uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The current value comes before the bounds: (10, 0, 255) means 10 within 0 to 255. Nothing checks
// that the value lies inside them. The node must come from DriverNode, whose `driver` part is
// written to here.
inline sim::PartDescription ValueNode(uint32_t id, const GUID& type, int32_t value, int32_t minimum, int32_t maximum,
                                      std::optional<GUID> feature = {})
{
    sim::PartDescription p = DriverNode(id, type, feature);
    p.driver->value = value;
    p.driver->minimum = minimum;
    p.driver->maximum = maximum;
    return p;
}

// The three endpoints have separate paths that share no part. The S/PDIF path is just a pin and a
// jack, so it offers a render device with none of the driver nodes.
inline sim::MachineDescription FeatureMachine()
{
    sim::AdapterDescription topo;
    topo.deviceId = kTopo;
    sim::PartDescription pin = ExternalConnector(1, guids::kCategoryAudio, In);
    pin.connectorType = Software_Fixed;
    sim::PartDescription spdifPin = ExternalConnector(11, guids::kCategoryAudio, In);
    spdifPin.connectorType = Software_Fixed;

    sim::PartDescription bass = With(MakeSubunit(2, guids::kTone), Kind::Bass);
    sim::PartDescription treble = With(MakeSubunit(3, guids::kTone), Kind::Treble);
    // Sets the range on the first control, the one With added: -12 to 12 dB in steps of 1, which
    // is 25 settings.
    for (auto* tone : {&bass, &treble}) {
        tone->controls[0].minDb = -12;
        tone->controls[0].maxDb = 12;
        tone->controls[0].stepDb = 1;
    }
    sim::PartDescription surround = ValueNode(4, guids::kVirtualSurroundNode, 0, 0, 1);
    // The middle entry holds a float's bit pattern between two plain integers, so a reader has to
    // know the type from the index.
    surround.driver->indexedValues = {2, FloatBits(0.75f), 40};
    sim::PartDescription amplifier = ValueNode(5, guids::kHpAmplifierNode, 1, 0, 3);
    amplifier.driver->stepping = 1;
    // The amplifier describes its range with a step and the device node below with bounds only, so
    // both forms occur on one machine.
    amplifier.driver->standardRange = sim::DriverNodeDescription::RangeForm::Stepping;
    sim::PartDescription device = ValueNode(6, guids::kDeviceSpecificNode, 10, 0, 255);
    device.driver->standardRange = sim::DriverNodeDescription::RangeForm::Bounds;
    sim::PartDescription terminal = ValueNode(7, guids::kOutputTerminalTypeNode, 1, 0, 7);
    // Only some values of the 0 to 7 range are listed; the current value, 1, is among them.
    terminal.driver->outputTerminals = {1, 3, 7};
    // This node and part 26 have the same type GUID. Only the feature GUID, render or capture,
    // tells them apart.
    sim::PartDescription thirdParty = ValueNode(8, guids::kThirdPartyNode, 0, 0, 1, guids::kRenderThirdPartyFeature);
    thirdParty.driver->indexedValues = {1, FloatBits(0.5f), 12};

    sim::PartDescription mux = With(MakeSubunit(22, guids::kMux), Kind::InputSelector);
    // The selection is the id of the part feeding the mux. Of its two inputs, 21 and 30, the line
    // jack starts selected and not the microphone path.
    mux.controls[0].selection = 30;
    sim::PartDescription captureThirdParty =
        ValueNode(26, guids::kThirdPartyNode, 0, 0, 1, guids::kCaptureThirdPartyFeature);
    // One entry only, where the render node has three, so just index 0 exists here.
    captureThirdParty.driver->indexedValues = {5};

    // The list copies the parts built above, so any change to them must be made before this point.
    topo.parts = {
        pin,
        bass,
        treble,
        surround,
        amplifier,
        device,
        terminal,
        thirdParty,
        ExternalConnector(10, guids::kSpeaker, Out),
        spdifPin,
        ExternalConnector(12, guids::kSpdifInterface, Out),
        ExternalConnector(20, guids::kMicrophone, In),
        With(MakeSubunit(21, guids::kAgc), Kind::AutoGainControl),
        mux,
        ValueNode(23, guids::kMixWithWaveNode, 0, 0, 1),
        ValueNode(24, guids::kRecordingPreviewNode, 0, 0, 1),
        ValueNode(25, guids::kHwEncoderNode, 0, 0, 1),
        captureThirdParty,
        ExternalConnector(27, guids::kCategoryAudio, Out),
        ExternalConnector(30, guids::kLineConnector, In),
    };
    topo.links = {{1, 2},   {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},   {7, 8},   {8, 10},
                  {11, 12}, {20, 21}, {21, 22}, {22, 23}, {23, 24}, {24, 25}, {25, 26}, {26, 27},
                  {30, 22}};
    topo.interfaceVersion = 3;
    topo.featureV3 = std::array<uint32_t, 8>{0x60, 0, 0, 0, 0, 0, 0, 0};

    // Fills what the endpoints have in common. They all get the same uniqueId, so only the id
    // tells them apart, and no symbolic link is set.
    auto endpoint = [](const WCHAR* id, EDataFlow flow, const WCHAR* name, uint32_t connector) {
        sim::EndpointDescription e;
        e.id = id;
        e.flow = flow;
        e.friendlyName = name;
        e.uniqueId = platform::WString(WIDE("{1}.")) + kInstance;
        e.adapter = kTopo;
        e.connector = connector;
        return e;
    };
    sim::MachineDescription machine;
    machine.adapters = {topo};
    // The last argument is the jack's part id: 20, 10 and 12. Among the render endpoints the
    // speakers come before S/PDIF. Unlike VendorMachine(), no device interfaces are listed.
    machine.endpoints = {endpoint(kFeatureMic, eCapture, WIDE("Microphone"), 20),
                         endpoint(kFeatureSpeakers, eRender, WIDE("Speakers"), 10),
                         endpoint(kFeatureSpdif, eRender, WIDE("S/PDIF"), 12)};
    return machine;
}

}  // namespace kovra::test
