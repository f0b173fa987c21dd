// A vendor machine for the feature-switch tests: every driver node a feature command
// addresses, on one topology adapter (links point in the direction of the signal):
//   speakers: pin 1 -> bass 2 -> treble 3 -> surround 4 -> amplifier 5 -> device 6
//             -> terminal 7 -> third party 8 -> speaker jack 10
//   s/pdif:   pin 11 -> s/pdif jack 12
//   mic:      mic jack 20 -> agc 21 -> mux 22 -> mix 23 -> preview 24 -> encoder 25
//             -> third party 26 -> pin 27 (audio category); line jack 30 -> mux 22
// Each test bends what it needs before Start().
#pragma once
#include <cstring>

#include "test_machine.h"

namespace kovra::test {

// In a Windows endpoint id the last digit of the leading group gives the flow, 0 for render and 1
// for capture, so these ids must agree with the flow each endpoint gets in FeatureMachine.
inline const WCHAR* kFeatureSpeakers = WIDE("{0.0.0.00000000}.{20000000-0000-0000-0000-000000000001}");
inline const WCHAR* kFeatureSpdif = WIDE("{0.0.0.00000000}.{20000000-0000-0000-0000-000000000002}");
inline const WCHAR* kFeatureMic = WIDE("{0.0.1.00000000}.{20000000-0000-0000-0000-000000000011}");

// Copies the bit pattern instead of converting the number: 0.75f becomes 0x3F400000, where a cast
// would give 0. The tests send decibel levels through a 32-bit word in the same way.
inline uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The value and bounds are written through driver, so DriverNode must have set it up.
inline sim::PartDescription ValueNode(uint32_t id, const GUID& type, int32_t value, int32_t minimum, int32_t maximum,
                                      std::optional<GUID> feature = {})
{
    sim::PartDescription p = DriverNode(id, type, feature);
    p.driver->value = value;
    p.driver->minimum = minimum;
    p.driver->maximum = maximum;
    return p;
}

inline sim::MachineDescription FeatureMachine()
{
    using K = sim::ControlDescription::Kind;
    sim::AdapterDescription topo;
    topo.deviceId = kTopo;
    sim::PartDescription pin = Jack(1, guids::kCategoryAudio, In);
    pin.connectorType = Software_Fixed;
    sim::PartDescription spdifPin = Jack(11, guids::kCategoryAudio, In);
    spdifPin.connectorType = Software_Fixed;

    sim::PartDescription bass = WithControl(Node(2, guids::kTone), K::Bass);
    sim::PartDescription treble = WithControl(Node(3, guids::kTone), K::Treble);
    // The loop holds pointers so that the edits reach bass and treble themselves, and it has to
    // run before both are copied into topo.parts. The +12 dB limit is what makes a write of 40 dB
    // fail.
    for (auto* tone : {&bass, &treble}) {
        tone->controls[0].minDb = -12;
        tone->controls[0].maxDb = 12;
        tone->controls[0].stepDb = 1;
    }
    sim::PartDescription surround = ValueNode(4, guids::kVirtualSurroundNode, 0, 0, 1);
    // Slot 1 carries a float as its bits; slots 0 and 2 are plain integers.
    surround.driver->indexedValues = {2, FloatBits(0.75f), 40};
    sim::PartDescription amplifier = ValueNode(5, guids::kHpAmplifierNode, 1, 0, 3);
    amplifier.driver->stepping = 1;
    amplifier.driver->standardRange = sim::DriverNodeDescription::RangeForm::Stepping;
    sim::PartDescription device = ValueNode(6, guids::kDeviceSpecificNode, 10, 0, 255);
    device.driver->standardRange = sim::DriverNodeDescription::RangeForm::Bounds;
    sim::PartDescription terminal = ValueNode(7, guids::kOutputTerminalTypeNode, 1, 0, 7);
    terminal.driver->outputTerminals = {1, 3, 7};
    sim::PartDescription thirdParty = ValueNode(8, guids::kThirdPartyNode, 0, 0, 1, guids::kRenderThirdPartyFeature);
    thirdParty.driver->indexedValues = {1, FloatBits(0.5f), 12};

    sim::PartDescription mux = WithControl(Node(22, guids::kMux), K::InputSelector);
    // The selection is the local id of the part feeding the multiplexer. 30 is the line jack, so
    // the microphone's path, which enters through part 21, starts unselected.
    mux.controls[0].selection = 30;
    sim::PartDescription captureThirdParty =
        ValueNode(26, guids::kThirdPartyNode, 0, 0, 1, guids::kCaptureThirdPartyFeature);
    captureThirdParty.driver->indexedValues = {5};

    // The parts are copied here, so a later change to a local such as mux has no effect on the
    // machine.
    topo.parts = {
        pin,
        bass,
        treble,
        surround,
        amplifier,
        device,
        terminal,
        thirdParty,
        Jack(10, guids::kSpeaker, Out),
        spdifPin,
        Jack(12, guids::kSpdifInterface, Out),
        Jack(20, guids::kMicrophone, In),
        WithControl(Node(21, guids::kAgc), K::AutoGainControl),
        mux,
        ValueNode(23, guids::kMixWithWaveNode, 0, 0, 1),
        ValueNode(24, guids::kRecordingPreviewNode, 0, 0, 1),
        ValueNode(25, guids::kHwEncoderNode, 0, 0, 1),
        captureThirdParty,
        Jack(27, guids::kCategoryAudio, Out),
        Jack(30, guids::kLineConnector, In),
    };
    // Each pair is {from, to} by local id. Keep {30, 22} last: a test removes the line input with
    // pop_back().
    topo.links = {{1, 2},   {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},   {7, 8},   {8, 10},
                  {11, 12}, {20, 21}, {21, 22}, {22, 23}, {23, 24}, {24, 25}, {25, 26}, {26, 27},
                  {30, 22}};
    topo.interfaceVersion = 3;
    // 0x60 sets both 0x40 and 0x20 in word 0. With 0x40 alone IsSupportDTSInteractive answers "1",
    // with 0x20 alone "0".
    topo.featureV3 = std::array<uint32_t, 8>{0x60, 0, 0, 0, 0, 0, 0, 0};

    // The endpoints share one adapter and one unique id, so the connector, a jack's local id, is
    // what ties each to its own chain.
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
    machine.endpoints = {endpoint(kFeatureMic, eCapture, WIDE("Microphone"), 20),
                         endpoint(kFeatureSpeakers, eRender, WIDE("Speakers"), 10),
                         endpoint(kFeatureSpdif, eRender, WIDE("S/PDIF"), 12)};
    return machine;
}

}  // namespace kovra::test
