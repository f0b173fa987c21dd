// Machine descriptions in JSON: the default machine and what it must hold, refusals of
// broken files, the readable names, and reading a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/failed_call.h"
#include "platform/ids.h"
#include "platform/own_interfaces.h"
#include "sim/machine/default_machine.h"
#include "sim/machine/faults.h"
#include "sim/machine/default_machine_file.h"
#include "sim/machine/machine.h"
#include "machine_format/machine_file.h"
#include "sim_fixture.h"

namespace {

using sim::AdapterDescription;
using sim::EndpointDescription;
using sim::MachineDescription;
using sim::PartDescription;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GuidText(const GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

std::string Utf8(const platform::WString& text) { return platform::ToUtf8(text); }

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Subtypes and driver answers by the values the library compares them with.
const char* const kSpeaker = "{DFF21CE1-F70F-11D0-B917-00A0C9223196}";
const char* const kHeadphones = "{DFF21CE2-F70F-11D0-B917-00A0C9223196}";
const char* const kHeadset = "{DFF21DE2-F70F-11D0-B917-00A0C9223196}";
const char* const kMicrophone = "{DFF21BE1-F70F-11D0-B917-00A0C9223196}";
const char* const kLineConnector = "{DFF21FE3-F70F-11D0-B917-00A0C9223196}";
const char* const kSpdif = "{DFF21FE5-F70F-11D0-B917-00A0C9223196}";
const char* const kAnalogConnector = "{DFF21FE1-F70F-11D0-B917-00A0C9223196}";
const char* const kCdPlayer = "{DFF220E3-F70F-11D0-B917-00A0C9223196}";
const char* const kHdmi = "{D1B9CC2A-F519-417F-91C9-55FA65481001}";
const char* const kVolume = "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1}";
const char* const kMute = "{02B223C0-C557-11D0-8A2B-00A0C9255AC1}";
const char* const kSum = "{DA441A60-C556-11D0-8A2B-00A0C9255AC1}";
const char* const kTone = "{7607E580-C557-11D0-8A2B-00A0C9255AC1}";
const char* const kAgc = "{E88C9BA0-C557-11D0-8A2B-00A0C9255AC1}";
const char* const kLoudness = "{41887440-C558-11D0-8A2B-00A0C9255AC1}";
const char* const kMux = "{2CEAF780-C556-11D0-8A2B-00A0C9255AC1}";
const char* const kDevSpecific = "{941C7AC0-C559-11D0-8A2B-00A0C9255AC1}";
const char* const kAudioPin = "{6994AD04-93EF-11D0-A3CC-00A0C9223196}";
const char* const kHpAmplifier = "{BAE3AD68-0CB6-4A9A-94B5-0BB628C41D7A}";
const char* const kVirtualSurround = "{369C31B9-34E6-4640-99B6-ADD16CF11994}";
const char* const kMicPosition = "{C268AAF7-E045-4B5B-B4AD-02F4FA2586ED}";
const char* const kThirdParty = "{561BABB8-E02F-4500-9BEF-E0BE8B7C4630}";
const char* const kSpeakerShifterFeature = "{10FB641C-4F95-4AFF-BC19-74FCAD262392}";
const char* const kRenderThirdPartyFeature = "{A10E540A-4BC1-40E1-9446-6C254FA53CBB}";
const char* const kCaptureThirdPartyFeature = "{8F5774D6-A5EF-486B-BFFF-74FA5D5090DD}";
const char* const kStereoMixNode = "{8C5716E6-C984-492E-A2FB-1385F2D0F3C9}";
const char* const kMixWithWave = "{FDA49636-C86D-4E91-A707-A1252E3F19E6}";
const char* const kRecordingPreview = "{97491449-E534-4A7E-B14F-941B207D586D}";
const char* const kHardwareEncoder = "{DB357A6F-C4B1-4390-8C07-CBDFA9D5C047}";

const char* const kCodecInstance = "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_1043874F&REV_1000\\4&2F1A6A5A&0&0001";

// ---------------------------------------------------------------------------------------
// Walking a description as the library walks the live topology.

class Topology {
public:
    explicit Topology(const MachineDescription& machine) : machine_(machine) {}

    const AdapterDescription& Adapter(const platform::WString& deviceId) const
    {
        for (const AdapterDescription& adapter : machine_.adapters)
            if (adapter.deviceId == deviceId) return adapter;
        throw std::runtime_error("no adapter " + Utf8(deviceId));
    }
    static const PartDescription& Part(const AdapterDescription& adapter, uint32_t localId)
    {
        for (const PartDescription& part : adapter.parts)
            if (part.localId == localId) return part;
        throw std::runtime_error("no part " + std::to_string(localId));
    }
    const EndpointDescription& Endpoint(const std::string& friendlyName) const
    {
        for (const EndpointDescription& endpoint : machine_.endpoints)
            if (Utf8(endpoint.friendlyName) == friendlyName) return endpoint;
        throw std::runtime_error("no endpoint " + friendlyName);
    }

    // Every path from the endpoint's connector to a part with nothing further, depth first in
    // link order: towards the parts feeding a render jack, away from a capture jack.
    std::vector<std::vector<uint32_t>> Paths(const EndpointDescription& endpoint) const
    {
        const AdapterDescription& adapter = Adapter(endpoint.adapter);
        std::vector<std::vector<uint32_t>> paths;
        std::vector<uint32_t> path;
        std::function<void(uint32_t)> walk = [&](uint32_t id) {
            path.push_back(id);
            bool leaf = true;
            for (const sim::LinkDescription& link : adapter.links) {
                uint32_t here = endpoint.flow == eRender ? link.to : link.from;
                uint32_t next = endpoint.flow == eRender ? link.from : link.to;
                if (here != id) continue;
                leaf = false;
                walk(next);
            }
            if (leaf) paths.push_back(path);
            path.pop_back();
        };
        walk(endpoint.connector);
        return paths;
    }

    // Whether the vendor's driver answers for the endpoint, decided as the library decides
    // it: the adapter answers the interface version (3 or more) or the feature bitmap, or
    // the adapter behind the first software-fixed connector reachable from the endpoint's
    // connector (in the direction of its data flow) answers the feature bitmap.
    bool AnswersVendor(const EndpointDescription& endpoint) const
    {
        const AdapterDescription& adapter = Adapter(endpoint.adapter);
        if (!adapter.answersKsControl) return false;
        if (adapter.interfaceVersion.value_or(0) >= 3 || adapter.featureBitmap || adapter.deviceNotReady) return true;
        const PartDescription& jack = Part(adapter, endpoint.connector);
        std::function<const PartDescription*(const PartDescription&)> find = [&](const PartDescription& part) {
            if (part.kind == Connector && part.connectorType == Software_Fixed) return &part;
            for (const sim::LinkDescription& link : adapter.links) {
                uint32_t here = jack.dataFlow == Out ? link.to : link.from;
                uint32_t next = jack.dataFlow == Out ? link.from : link.to;
                if (here != part.localId) continue;
                if (const PartDescription* found = find(Part(adapter, next))) return found;
            }
            return static_cast<const PartDescription*>(nullptr);
        };
        const PartDescription* software = find(jack);
        if (!software) return false;
        for (const sim::ConnectionDescription& c : machine_.connections) {
            const platform::WString* other = nullptr;
            if (c.adapterA == adapter.deviceId && c.connectorA == software->localId) other = &c.adapterB;
            if (c.adapterB == adapter.deviceId && c.connectorB == software->localId) other = &c.adapterA;
            if (other) {
                const AdapterDescription& behind = Adapter(*other);
                return behind.answersKsControl && (behind.featureBitmap || behind.deviceNotReady);
            }
        }
        return false;
    }

    // The driver's node types on a path, and for third-party nodes their feature GUIDs.
    std::set<std::string> DriverAnswers(const AdapterDescription& adapter, const std::vector<uint32_t>& path) const
    {
        std::set<std::string> answers;
        for (uint32_t id : path) {
            const PartDescription& part = Part(adapter, id);
            if (GuidText(part.subType) != kDevSpecific || !part.driver) continue;
            if (part.driver->nodeType) answers.insert(GuidText(*part.driver->nodeType));
            if (part.driver->featureGuid) answers.insert(GuidText(*part.driver->featureGuid));
            if (part.driver->basicSupportType) answers.insert("basic support " + GuidText(*part.driver->basicSupportType));
        }
        return answers;
    }
    std::vector<std::string> SubTypes(const AdapterDescription& adapter, const std::vector<uint32_t>& path) const
    {
        std::vector<std::string> subTypes;
        for (uint32_t id : path) subTypes.push_back(GuidText(Part(adapter, id).subType));
        return subTypes;
    }

private:
    const MachineDescription& machine_;
};

// libkovra.so builds its machine while the program's static objects are being made, so the
// reader must not depend on static objects of its own. This one is made before them (the
// test's objects come first in the link).
struct ParsedAtStart {
    ParsedAtStart() { parsed = sim::ParseMachineDescription(sim::DefaultMachineJson(), "default.json", &machine, &error); }
    bool parsed = false;
    MachineDescription machine;
    std::string error;
} g_parsedAtStart;

TEST(MachineFileTest, ParsesWhileStaticObjectsAreBeingMade)
{
    EXPECT_TRUE(g_parsedAtStart.parsed) << g_parsedAtStart.error;
    EXPECT_EQ(g_parsedAtStart.machine.endpoints.size(), 11u);
}

class DefaultMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(sim::ParseMachineDescription(sim::DefaultMachineJson(), "default.json", &machine_, &error)) << error;
    }
    MachineDescription machine_;
    Topology topology_{machine_};
};

TEST_F(DefaultMachineTest, BuildsWithoutLeavingAnythingOut)
{
    EXPECT_EQ(sim::DescriptionProblems(machine_), std::vector<std::string>{});
}

TEST_F(DefaultMachineTest, ListsTheCodecsAndTheOtherMakersEndpointsWithTheirStates)
{
    struct Expected {
        const char* friendlyName;
        EDataFlow flow;
        DWORD state;
        const char* jack;  // subtype of the connector the endpoint is bound to
        bool vendor;       // the vendor's driver answers for it
    };
    const Expected expected[] = {
        {"Speakers (Norvane High Definition Audio)", eRender, DEVICE_STATE_ACTIVE, kSpeaker, true},
        {"Headphones (Norvane High Definition Audio)", eRender, DEVICE_STATE_ACTIVE, kHeadphones, true},
        {"Line Out (Norvane High Definition Audio)", eRender, DEVICE_STATE_UNPLUGGED, kLineConnector, true},
        {"Digital Output (Norvane High Definition Audio)", eRender, DEVICE_STATE_DISABLED, kSpdif, true},
        {"Graphix HDMI Output (Graphix Display Audio)", eRender, DEVICE_STATE_ACTIVE, kHdmi, false},
        {"Headset Earphone (Acme USB Headset)", eRender, DEVICE_STATE_ACTIVE, kHeadset, false},
        {"Microphone (Norvane High Definition Audio)", eCapture, DEVICE_STATE_ACTIVE, kMicrophone, true},
        {"Front Mic (Norvane High Definition Audio)", eCapture, DEVICE_STATE_ACTIVE, kMicrophone, true},
        {"Line In (Norvane High Definition Audio)", eCapture, DEVICE_STATE_ACTIVE, kLineConnector, true},
        {"Stereo Mix (Norvane High Definition Audio)", eCapture, DEVICE_STATE_ACTIVE, kAnalogConnector, true},
        {"Headset Microphone (Acme USB Headset)", eCapture, DEVICE_STATE_ACTIVE, kMicrophone, false},
    };
    ASSERT_EQ(machine_.endpoints.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const EndpointDescription& endpoint = machine_.endpoints[i];
        SCOPED_TRACE(expected[i].friendlyName);
        EXPECT_EQ(Utf8(endpoint.friendlyName), expected[i].friendlyName);
        EXPECT_EQ(endpoint.flow, expected[i].flow);
        EXPECT_EQ(endpoint.state, expected[i].state);
        EXPECT_TRUE(endpoint.hasTopology);
        const AdapterDescription& adapter = topology_.Adapter(endpoint.adapter);
        EXPECT_EQ(GuidText(Topology::Part(adapter, endpoint.connector).subType), expected[i].jack);
        EXPECT_EQ(topology_.AnswersVendor(endpoint), expected[i].vendor);
        // The codec's endpoints all carry the codec's instance path; the others do not.
        std::string uniqueId = Utf8(endpoint.uniqueId);
        EXPECT_EQ(uniqueId == std::string("{1}.") + kCodecInstance, expected[i].vendor) << uniqueId;
        EXPECT_EQ(Utf8(endpoint.symbolicLink).rfind("{2}.\\\\?\\", 0), 0u) << Utf8(endpoint.symbolicLink);
    }
    EXPECT_EQ(Utf8(machine_.defaultRender), Utf8(topology_.Endpoint("Speakers (Norvane High Definition Audio)").id));
    EXPECT_EQ(Utf8(machine_.defaultCapture), Utf8(topology_.Endpoint("Microphone (Norvane High Definition Audio)").id));
}

TEST_F(DefaultMachineTest, VendorAnswersComeFromTheTopologyFilterOrFromTheFilterBehindTheSoftwareConnector)
{
    const AdapterDescription& codec = topology_.Adapter(topology_.Endpoint("Speakers (Norvane High Definition Audio)").adapter);
    EXPECT_EQ(codec.interfaceVersion.value_or(0), 3);
    EXPECT_TRUE(codec.featureV3.has_value());
    EXPECT_TRUE(codec.featureBitmap.has_value());
    EXPECT_EQ(Utf8(codec.deviceId).rfind("{2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897&subsys_1043874f&rev_1000#", 0), 0u);

    // The digital output's own filter answers nothing: the driver is found one filter further.
    const AdapterDescription& spdif = topology_.Adapter(topology_.Endpoint("Digital Output (Norvane High Definition Audio)").adapter);
    EXPECT_FALSE(spdif.interfaceVersion || spdif.featureBitmap || spdif.featureV3 || spdif.deviceNotReady);

    for (const char* other : {"Graphix HDMI Output (Graphix Display Audio)", "Headset Earphone (Acme USB Headset)",
                              "Headset Microphone (Acme USB Headset)"}) {
        const AdapterDescription& adapter = topology_.Adapter(topology_.Endpoint(other).adapter);
        EXPECT_FALSE(adapter.interfaceVersion || adapter.featureBitmap || adapter.featureV3 || adapter.deviceNotReady) << other;
    }
}

TEST_F(DefaultMachineTest, DeviceInterfacesMatchTheEndpointsInstancePathsAsTheGuidFilterCompares)
{
    // The filter's core of a device path: cut before the first '{', without the first four
    // and the last character.
    std::set<std::string> cores;
    for (const sim::DeviceInterfaceDescription& device : machine_.deviceInterfaces) {
        if (GuidText(device.classGuid) != kAudioPin) continue;
        std::string path = Utf8(device.devicePath);
        std::string cut = path.substr(0, path.find('{'));
        ASSERT_GT(cut.size(), 5u) << path;
        cores.insert(Upper(cut.substr(4, cut.size() - 5)));
    }
    for (const EndpointDescription& endpoint : machine_.endpoints) {
        std::string uniqueId = Utf8(endpoint.uniqueId);
        std::string instance = uniqueId.substr(uniqueId.find('.') + 1);
        std::replace(instance.begin(), instance.end(), '\\', '#');
        EXPECT_EQ(cores.count(Upper(instance)), 1u) << Utf8(endpoint.friendlyName) << ": " << instance;
    }
}

TEST_F(DefaultMachineTest, EveryAudioDeviceHasHardwareIdsAndADriverKeyWithItsValues)
{
    std::set<std::string> instances;
    for (const sim::DeviceInterfaceDescription& device : machine_.deviceInterfaces) {
        std::string path = Utf8(device.devicePath);
        std::string instance = path.substr(4, path.find('{') - 5);
        std::replace(instance.begin(), instance.end(), '#', '\\');
        instances.insert(Upper(instance));
    }
    ASSERT_EQ(machine_.devices.size(), instances.size());
    for (const sim::SetupDeviceDescription& device : machine_.devices) {
        const std::string instance = Utf8(device.instanceId);
        EXPECT_EQ(instances.count(instance), 1u) << instance;
        ASSERT_FALSE(device.hardwareIds.empty()) << instance;
        // The most specific id carries the revision the firmware command reports.
        EXPECT_NE(Utf8(device.hardwareIds[0]).find("&REV_"), std::string::npos) << instance;
        EXPECT_FALSE(device.driver.empty()) << instance;
        EXPECT_TRUE(device.driverVersion && device.driverDesc) << instance;
    }
    EXPECT_EQ(Utf8(machine_.diagnostics.directXVersion), "DirectX 12");
    EXPECT_TRUE(machine_.diagnostics.present);
}

TEST_F(DefaultMachineTest, RenderPathsCarryTheDriverNodesTonesAndMixedAnalogInputs)
{
    const EndpointDescription& speakers = topology_.Endpoint("Speakers (Norvane High Definition Audio)");
    const AdapterDescription& codec = topology_.Adapter(speakers.adapter);
    auto paths = topology_.Paths(speakers);
    ASSERT_FALSE(paths.empty());

    // The first path holds the render driver nodes and the two tone nodes.
    std::set<std::string> answers = topology_.DriverAnswers(codec, paths[0]);
    for (const char* answer : {kVirtualSurround, kMicPosition, kThirdParty, kSpeakerShifterFeature, kRenderThirdPartyFeature})
        EXPECT_EQ(answers.count(answer), 1u) << answer;
    std::vector<std::string> controls;
    for (uint32_t id : paths[0]) {
        const PartDescription& part = Topology::Part(codec, id);
        if (GuidText(part.subType) == kTone && !part.controls.empty())
            controls.push_back(part.controls[0].kind == sim::ControlDescription::Kind::Bass     ? "bass"
                               : part.controls[0].kind == sim::ControlDescription::Kind::Treble ? "treble"
                                                                                                : "other");
    }
    EXPECT_EQ(controls, (std::vector<std::string>{"treble", "bass"}));  // walked from the jack

    // Microphone, line in and CD are mixed in, each through a volume and a mute before the sum.
    std::set<std::string> mixedInputs;
    for (const auto& path : paths) {
        std::vector<std::string> subTypes = topology_.SubTypes(codec, path);
        const std::string& input = subTypes.back();
        if (input != kMicrophone && input != kLineConnector && input != kCdPlayer) continue;
        std::vector<std::string> towardsSum;  // from the input towards the jack, up to the sum
        for (auto it = subTypes.rbegin() + 1; it != subTypes.rend() && *it != kSum; ++it)
            if (*it == kVolume || *it == kMute) towardsSum.push_back(*it);
        EXPECT_EQ(towardsSum, (std::vector<std::string>{kVolume, kMute})) << input;
        EXPECT_NE(std::find(subTypes.begin(), subTypes.end(), kSum), subTypes.end()) << input;
        mixedInputs.insert(input);
    }
    EXPECT_EQ(mixedInputs, (std::set<std::string>{kMicrophone, kLineConnector, kCdPlayer}));

    // The headphone amplifier answers the basic-support query as well as the node-type query.
    const EndpointDescription& headphones = topology_.Endpoint("Headphones (Norvane High Definition Audio)");
    std::set<std::string> headphoneAnswers = topology_.DriverAnswers(codec, topology_.Paths(headphones).at(0));
    EXPECT_EQ(headphoneAnswers.count(kHpAmplifier), 1u);
    EXPECT_EQ(headphoneAnswers.count(std::string("basic support ") + kHpAmplifier), 1u);
}

TEST_F(DefaultMachineTest, CapturePathsToTheHostPinCarryTheCaptureNodes)
{
    struct Expected {
        const char* friendlyName;
        std::vector<std::string> subTypes;  // present on the path to the host pin
        std::vector<std::string> answers;   // driver answers on it
    };
    const Expected expected[] = {
        {"Microphone (Norvane High Definition Audio)",
         {kAgc, kMux, kVolume, kMute},
         {kMixWithWave, kRecordingPreview, kHardwareEncoder, kThirdParty, kCaptureThirdPartyFeature}},
        {"Line In (Norvane High Definition Audio)", {kLoudness, kMux}, {kMixWithWave}},
        {"Front Mic (Norvane High Definition Audio)", {kAgc, kVolume, kMute}, {}},
        {"Stereo Mix (Norvane High Definition Audio)", {kVolume, kMute}, {kStereoMixNode}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.friendlyName);
        const EndpointDescription& endpoint = topology_.Endpoint(e.friendlyName);
        const AdapterDescription& codec = topology_.Adapter(endpoint.adapter);
        std::vector<uint32_t> chosen;
        for (const auto& path : topology_.Paths(endpoint))
            if (GuidText(Topology::Part(codec, path.back()).subType) == kAudioPin && chosen.empty()) chosen = path;
        ASSERT_FALSE(chosen.empty()) << "no path to a host pin";
        std::vector<std::string> subTypes = topology_.SubTypes(codec, chosen);
        for (const std::string& subType : e.subTypes)
            EXPECT_NE(std::find(subTypes.begin(), subTypes.end(), subType), subTypes.end()) << subType;
        std::set<std::string> answers = topology_.DriverAnswers(codec, chosen);
        for (const std::string& answer : e.answers) EXPECT_EQ(answers.count(answer), 1u) << answer;
    }
}

TEST_F(DefaultMachineTest, JacksDescribeFrontPanelQuarterInchAndCoaxialConnectors)
{
    struct Expected {
        const char* friendlyName;
        EPcxConnectionType connection;  // of some jack of the endpoint
        EPcxGeoLocation location;
    };
    const Expected expected[] = {
        {"Headphones (Norvane High Definition Audio)", eConnType3Point5mm, eGeoLocFront},
        {"Front Mic (Norvane High Definition Audio)", eConnType3Point5mm, eGeoLocFront},
        {"Microphone (Norvane High Definition Audio)", eConnType3Point5mm, eGeoLocRear},
        {"Speakers (Norvane High Definition Audio)", eConnTypeQuarter, eGeoLocRear},
        {"Digital Output (Norvane High Definition Audio)", eConnTypeRCA, eGeoLocRear},
    };
    for (const Expected& e : expected) {
        const EndpointDescription& endpoint = topology_.Endpoint(e.friendlyName);
        const PartDescription& jack = Topology::Part(topology_.Adapter(endpoint.adapter), endpoint.connector);
        bool found = std::any_of(jack.jacks.begin(), jack.jacks.end(), [&](const KSJACK_DESCRIPTION& d) {
            return d.ConnectionType == e.connection && d.GeoLocation == e.location;
        });
        EXPECT_TRUE(found) << e.friendlyName;
    }
    // The unplugged line out's jack says so; the stereo mix is the analog connector of that name.
    const EndpointDescription& lineOut = topology_.Endpoint("Line Out (Norvane High Definition Audio)");
    const PartDescription& lineOutJack = Topology::Part(topology_.Adapter(lineOut.adapter), lineOut.connector);
    ASSERT_EQ(lineOutJack.jacks.size(), 1u);
    EXPECT_FALSE(lineOutJack.jacks[0].IsConnected);
    const EndpointDescription& stereoMix = topology_.Endpoint("Stereo Mix (Norvane High Definition Audio)");
    EXPECT_EQ(Utf8(Topology::Part(topology_.Adapter(stereoMix.adapter), stereoMix.connector).name), "Stereo Mix");
}

// ---------------------------------------------------------------------------------------
// Refusals

// A small machine that every broken case changes in one place.
const char kBase[] = R"json({
  "adapters": [
    {
      "name": "topo",
      "deviceId": "{2}.\\\\?\\hdaudio#func_01&ven_1111&dev_2222#1&2&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo",
      "interfaceVersion": 3,
      "featureBitmap": [1, 2, 3, 4, 5, 6, 7, 8],
      "parts": [
        {"id": 1, "kind": "connector", "subType": "speaker", "name": "Speaker", "dataFlow": "out",
         "jacks": [{"connection": "3.5mm", "location": "rear", "color": "#FF8000"}]},
        {"id": 2, "subType": "volume", "name": "Volume", "controls": [{"kind": "volume", "levelsDb": [-6, -6]}]},
        {"id": 3, "subType": "mux", "name": "Select", "controls": [{"kind": "input_selector", "selection": 4}]},
        {"id": 4, "kind": "connector", "subType": "audio_pin", "name": "Bridge", "connectorType": "software_fixed", "dataFlow": "in"}
      ],
      "links": [[4, 3, 2, 1]]
    },
    {
      "name": "wave", "deviceId": "{2}.\\\\?\\hdaudio#func_01&ven_1111&dev_2222#1&2&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave",
      "parts": [{"id": 7, "kind": "connector", "subType": "audio_pin", "connectorType": "software_fixed", "dataFlow": "out"}]
    }
  ],
  "connections": [{"a": {"adapter": "topo", "connector": 4}, "b": {"adapter": "wave", "connector": 7}}],
  "endpoints": [
    {"id": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}", "flow": "render", "state": "active",
     "adapter": "topo", "connector": 1,
     "mfx": {"values": [{"key": "{BD341FFB-9FD1-4ED4-8159-7999D546EA8A},1", "value": 12}]}},
    {"id": "{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}", "flow": "capture", "topology": false}
  ],
  "deviceInterfaces": [{"class": "kscategory_audio", "path": "\\\\?\\hdaudio#x#y#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo"}],
  "defaults": {"render": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}"}
}
)json";

// kBase with the only occurrence of `find` replaced.
std::string Edited(const std::string& find, const std::string& replace)
{
    std::string text = kBase;
    size_t at = text.find(find);
    if (at == std::string::npos || text.find(find, at + 1) != std::string::npos)
        throw std::runtime_error("not exactly once in the base: " + find);
    return text.replace(at, find.size(), replace);
}

TEST(MachineFileTest, TheBaseOfTheBrokenCasesIsValid)
{
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(kBase, "base.json", &machine, &error)) << error;
    EXPECT_EQ(machine.adapters.size(), 2u);
    EXPECT_EQ(machine.endpoints.size(), 2u);
}

struct BrokenCase {
    const char* what;
    const char* find;
    const char* replace;
    const char* place;    // a JSON pointer, or line:column for text that is not JSON
    const char* problem;  // part of the message
};

class BrokenMachineFileTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenMachineFileTest, IsRefusedNamingTheFileThePlaceAndTheProblem)
{
    const BrokenCase& c = GetParam();
    std::string text = Edited(c.find, c.replace);
    MachineDescription machine;
    machine.defaultCapture = WIDE("untouched");
    std::string error;
    EXPECT_FALSE(sim::ParseMachineDescription(text, "broken.json", &machine, &error));
    bool lineColumn = c.place[0] >= '0' && c.place[0] <= '9';
    std::string prefix = std::string("broken.json") + (lineColumn ? ":" : ": ") + c.place + ": ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    EXPECT_EQ(Utf8(machine.defaultCapture), "untouched") << "the output changed on failure";
    EXPECT_TRUE(machine.adapters.empty());
}

const BrokenCase kBrokenCases[] = {
    {"not JSON", R"("links": [[4, 3, 2, 1]]
    },)", R"("links": [[4, 3, 2, 1]
    },)", "16:5", "syntax error"},
    {"value where a key belongs", "\"defaults\": {", "\"defaults\": {\"render\": [", "30:35",
     "syntax error while parsing array - unexpected ':'"},
    {"duplicate key", R"("name": "Speaker",)", R"("name": "Speaker", "name": "Again",)", "/adapters/0/parts/0/name",
     "duplicate key"},
    {"unknown top-level key", "\"defaults\":", "\"default\":", "/default",
     "unknown key, expected one of about, adapters, connections, endpoints, deviceInterfaces, devices, diagnostics, defaults"},
    {"unknown part key", R"("subType": "volume")", R"("subtype": "volume")", "/adapters/0/parts/1/subtype", "unknown key"},
    {"wrong type", R"({"id": 2,)", R"({"id": "two",)", "/adapters/0/parts/1/id",
     R"(expected an unsigned integer or a "0x..." hexadecimal text, got "two")"},
    {"negative id", R"({"id": 2,)", R"({"id": -2,)", "/adapters/0/parts/1/id", "expected an unsigned integer, got -2"},
    {"bad GUID", R"("subType": "volume")", R"("subType": "{3A5ACC00-C557-11D0-8A2B}")", "/adapters/0/parts/1/subType",
     R"(expected a GUID "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" or one of speaker, headphones,)"},
    {"GUID without braces", R"("subType": "volume")", R"("subType": "3A5ACC00-C557-11D0-8A2B-00A0C9255AC1")",
     "/adapters/0/parts/1/subType", "expected a GUID"},
    {"unknown subtype name", R"("subType": "speaker")", R"("subType": "spekaer")", "/adapters/0/parts/0/subType",
     R"(got "spekaer")"},
    {"unknown state", R"("state": "active")", R"("state": "on")", "/endpoints/0/state",
     R"(expected one of active, disabled, unplugged, notpresent, got "on")"},
    {"unknown flow", R"("flow": "capture")", R"("flow": "input")", "/endpoints/1/flow",
     R"(expected one of render, capture, got "input")"},
    {"wrong type of flag", R"("topology": false)", R"("topology": "no")", "/endpoints/1/topology",
     R"(expected true or false, got "no")"},
    {"duplicate local id", R"({"id": 3,)", R"({"id": 2,)", "/adapters/0/parts/2/id", "duplicate local id 2 in this adapter"},
    {"link to a missing part", "[[4, 3, 2, 1]]", "[[4, 3, 9, 1]]", "/adapters/0/links/0/2",
     "no part with local id 9 in this adapter"},
    {"link to itself", "[[4, 3, 2, 1]]", "[[4, 3, 2, 1], [2, 2]]", "/adapters/0/links/1/1", "a part cannot link to itself"},
    {"duplicate link", "[[4, 3, 2, 1]]", "[[4, 3, 2, 1], [3, 2]]", "/adapters/0/links/1/1", "duplicate link 3 -> 2"},
    {"cycle", "[[4, 3, 2, 1]]", "[[4, 3, 2, 1], [2, 3]]", "/adapters/0/links", "the links make a cycle: 2 -> 3 -> 2"},
    {"endpoint bound to a missing adapter", R"("adapter": "topo", "connector": 1)", R"("adapter": "topology", "connector": 1)",
     "/endpoints/0/adapter", R"(no adapter named "topology")"},
    {"endpoint bound to a missing connector", R"("adapter": "topo", "connector": 1)", R"("adapter": "topo", "connector": 5)",
     "/endpoints/0/connector", R"(adapter "topo" has no part with local id 5)"},
    {"endpoint bound to a subunit", R"("adapter": "topo", "connector": 1)", R"("adapter": "topo", "connector": 2)",
     "/endpoints/0/connector", R"(part 2 of adapter "topo" is not a connector)"},
    {"endpoint bound to a joined connector", R"("adapter": "topo", "connector": 1)", R"("adapter": "topo", "connector": 4)",
     "/endpoints/0/connector", R"(connector 4 of adapter "topo" is already joined by /connections/0)"},
    {"endpoint with a topology but no binding", R"("adapter": "topo", "connector": 1,)", "", "/endpoints/0",
     R"(missing key "adapter")"},
    {"connection to a missing connector", R"("adapter": "wave", "connector": 7)", R"("adapter": "wave", "connector": 8)",
     "/connections/0/b/connector", R"(adapter "wave" has no part with local id 8)"},
    {"connection of a physical connector", R"("adapter": "topo", "connector": 4)", R"("adapter": "topo", "connector": 1)",
     "/connections/0/a/connector", "only software_fixed connectors can be joined"},
    {"duplicate endpoint id", R"("{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}", "flow": "capture")",
     R"("{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}", "flow": "render")", "/endpoints/1/id",
     "duplicate endpoint id"},
    {"endpoint id of the other flow", R"("{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}")",
     R"("{0.0.0.00000000}.{11111111-2222-3333-4444-666666666666}")", "/endpoints/1/id",
     R"(expected a capture endpoint id "{0.0.1.00000000}.{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}")"},
    {"default of no endpoint", R"("defaults": {"render": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}"})",
     R"("defaults": {"render": "{0.0.0.00000000}.{11111111-2222-3333-4444-777777777777}"})", "/defaults/render",
     "no endpoint with id"},
    {"default of the other flow", R"("defaults": {"render")", R"("defaults": {"capture")", "/defaults/capture",
     "is not a capture endpoint"},
    {"feature bitmap of seven words", "[1, 2, 3, 4, 5, 6, 7, 8]", "[1, 2, 3, 4, 5, 6, 7]", "/adapters/0/featureBitmap",
     "expected 8 words, got 7"},
    {"interface version out of range", R"("interfaceVersion": 3)", R"("interfaceVersion": 70000)",
     "/adapters/0/interfaceVersion", "must be at most 65535, got 70000"},
    {"jacks on a subunit", R"("name": "Volume",)", R"("name": "Volume", "jacks": [],)", "/adapters/0/parts/1/jacks",
     "only a part of kind connector has this key"},
    {"key of another control kind", R"({"kind": "volume", "levelsDb": [-6, -6]})", R"({"kind": "mute", "levelsDb": [-6, -6]})",
     "/adapters/0/parts/1/controls/0/levelsDb", "unknown key, expected one of kind, enabled"},
    {"unknown control kind", R"({"kind": "volume",)", R"({"kind": "gain",)", "/adapters/0/parts/1/controls/0/kind",
     R"(expected one of volume, mute, bass, treble, agc, loudness, input_selector, device_specific, got "gain")"},
    {"level outside the range", R"("levelsDb": [-6, -6])", R"("levelsDb": [-6, 6])", "/adapters/0/parts/1/controls/0/levelsDb/1",
     "level outside minDb..maxDb"},
    {"selection of no input", R"("selection": 4)", R"("selection": 2)", "/adapters/0/parts/2/controls/0/selection",
     "selection 2 is not a part linked into part 3"},
    {"bad property key", R"(},1", "value": 12)", R"(}:1", "value": 12)", "/endpoints/0/mfx/values/0/key",
     R"(expected a property key "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX},pid")"},
    {"bad colour", R"("color": "#FF8000")", R"("color": "orange")", "/adapters/0/parts/0/jacks/0/color",
     R"(expected a colour "#RRGGBB" or a COLORREF number, got "orange")"},
    {"DTS APO4 mode that is not listed", R"("state": "active",
     "adapter")", R"("state": "active", "dtsApo4": {"modes": ["Music"], "mode": "Game"},
     "adapter")", "/endpoints/0/dtsApo4/mode", "not one of the listed modes"},
    {"DTS APO4 mode listed twice", R"("state": "active",
     "adapter")", R"("state": "active", "dtsApo4": {"modes": ["Music", "Music"]},
     "adapter")", "/endpoints/0/dtsApo4/modes/1", "duplicate operating mode"},
    {"node value that is not a number", R"("name": "Volume",)", R"("name": "Volume", "driver": {"values": [1, "x"]},)",
     "/adapters/0/parts/1/driver/values/1", "expected"},
    {"jack without location", R"("location": "rear", )", "", "/adapters/0/parts/0/jacks/0", R"(missing key "location")"},
    {"adapter without device id",
     R"("name": "wave", "deviceId": "{2}.\\\\?\\hdaudio#func_01&ven_1111&dev_2222#1&2&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave",)",
     R"("name": "wave",)", "/adapters/1", R"(missing key "deviceId")"},
    {"duplicate adapter name", R"("name": "wave")", R"("name": "topo")", "/adapters/1/name", R"(duplicate adapter name "topo")"},
    {"duplicate adapter device id in another case", R"({6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave")",
     R"({6994AD04-93EF-11D0-A3CC-00A0C9223196}\\ETOPO")", "/adapters/1/deviceId", "duplicate adapter device id"},
    {"object for an array", "[1, 2, 3, 4, 5, 6, 7, 8]", R"({"words": 8})", "/adapters/0/featureBitmap",
     "expected an array, got an object"},
    // Failures.
    {"failure of a call the machine cannot fail", R"("defaults": {)",
     R"("failures": [{"call": "IFoo::Bar", "hresult": "0x80004005"}], "defaults": {)", "/failures/0/call",
     "expected one of CoCreateInstance, IAudioEndpointVolume::GetChannelCount"},
    {"class failure without its class", R"("defaults": {)", R"("failures": [{"call": "CoCreateInstance"}], "defaults": {)",
     "/failures/0", R"(missing key "class")"},
    {"class of a call that creates none", R"("defaults": {)",
     R"("failures": [{"call": "IDtsApo4Control::GetManager", "class": "policy_config", "hresult": "0x80004005"}], "defaults": {)",
     "/failures/0/class", "only a CoCreateInstance failure names a class"},
    {"endpoint of a call of no endpoint", R"("defaults": {)",
     R"("failures": [{"call": "IDtsApo4Control::GetManager", "endpoint": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}", "hresult": "0x80004005"}], "defaults": {)",
     "/failures/0/endpoint", "is not a call of an endpoint"},
    {"failure of an endpoint that is not there", R"("defaults": {)",
     R"("failures": [{"call": "IAudioEndpointVolume::GetMute", "endpoint": "{0.0.0.00000000}.{11111111-2222-3333-4444-000000000000}", "hresult": "0x80004005"}], "defaults": {)",
     "/failures/0/endpoint", "no endpoint with id"},
    {"failure without its code", R"("defaults": {)",
     R"("failures": [{"call": "IAudioEndpointVolume::GetMute"}], "defaults": {)", "/failures/0", R"(missing key "hresult")"},
    {"failure that succeeds", R"("defaults": {)",
     R"("failures": [{"call": "CoCreateInstance", "class": "policy_config", "hresult": 1}], "defaults": {)",
     "/failures/0/hresult", "expected a failure code (0x80000000 or more)"},
    {"the same failure twice", R"("defaults": {)",
     R"("failures": [{"call": "CoCreateInstance", "class": "policy_config"}, {"call": "CoCreateInstance", "class": "{294935ce-f637-4e7c-a41b-ab255460b862}", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/1", "a second failure of the same call on the same target"},
    {"failure of a part of an adapter that is not there", R"("defaults": {)",
     R"("failures": [{"call": "IPart::GetName", "adapter": "topology", "part": 2, "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/adapter", R"(no adapter named "topology")"},
    {"failure of a part that is not there", R"("defaults": {)",
     R"("failures": [{"call": "IPart::GetName", "adapter": "topo", "part": 9, "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/part", R"(adapter "topo" has no part with local id 9)"},
    {"failure of a driver node that is not there", R"("defaults": {)",
     R"("failures": [{"call": "IKsControl::KsProperty", "adapter": "wave", "part": 2, "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/part", R"(adapter "wave" has no part with local id 2)"},
    {"part failure naming an adapter but no part", R"("defaults": {)",
     R"("failures": [{"call": "IConnector::GetType", "adapter": "topo", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0", R"(missing key "part")"},
    {"part failure naming a part but no adapter", R"("defaults": {)",
     R"("failures": [{"call": "IPart::GetName", "part": 2, "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0", R"(missing key "adapter")"},
    {"driver failure naming a property but no adapter", R"("defaults": {)",
     R"("failures": [{"call": "IKsControl::KsProperty", "property": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1},1", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0", R"(missing key "adapter")"},
    {"part of a call of an endpoint", R"("defaults": {)",
     R"("failures": [{"call": "IAudioEndpointVolume::GetMute", "part": 2, "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/part", "IAudioEndpointVolume::GetMute is not a call of an adapter's part or driver"},
    {"adapter of a call of the system", R"("defaults": {)",
     R"("failures": [{"call": "IMMDeviceCollection::GetCount", "adapter": "topo", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/adapter", "is not a call of an adapter's part or driver"},
    {"property of a call of the system", R"("defaults": {)",
     R"("failures": [{"call": "IMMDeviceCollection::GetCount", "property": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1},1", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/property", "is not a call of an adapter's part or driver"},
    {"property of a part's call", R"("defaults": {)",
     R"("failures": [{"call": "IAudioVolumeLevel::GetLevel", "adapter": "topo", "part": 2, "property": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1},1", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/property", "only an IKsControl::KsProperty failure names a property"},
    {"endpoint of a part's call", R"("defaults": {)",
     R"("failures": [{"call": "IPart::GetName", "endpoint": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/endpoint", "IPart::GetName is not a call of an endpoint"},
    {"class of a driver request", R"("defaults": {)",
     R"("failures": [{"call": "IKsControl::KsProperty", "class": "policy_config", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/class", "only a CoCreateInstance failure names a class"},
    {"property without its id", R"("defaults": {)",
     R"("failures": [{"call": "IKsControl::KsProperty", "adapter": "topo", "property": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1}", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/property", R"(expected a property "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX},id")"},
    {"property with a hexadecimal id", R"("defaults": {)",
     R"("failures": [{"call": "IKsControl::KsProperty", "adapter": "topo", "property": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1},0x1", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/property", "expected a property"},
    {"property id beyond 32 bits", R"("defaults": {)",
     R"("failures": [{"call": "IKsControl::KsProperty", "adapter": "topo", "property": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1},4294967296", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/property", "expected a property"},
    {"property set by a name", R"("defaults": {)",
     R"("failures": [{"call": "IKsControl::KsProperty", "adapter": "topo", "part": 2, "property": "volume,1", "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/property", "expected a property"},
    {"property as a number", R"("defaults": {)",
     R"("failures": [{"call": "IKsControl::KsProperty", "adapter": "topo", "property": 1, "hresult": "0x80070005"}], "defaults": {)",
     "/failures/0/property", "expected a property"},
    {"the same failure of a part twice", R"("defaults": {)",
     R"("failures": [{"call": "IPart::GetName", "adapter": "topo", "part": 2, "hresult": "0x80070005"}, {"call": "IPart::GetName", "adapter": "topo", "part": 2, "hresult": "0x80004005"}], "defaults": {)",
     "/failures/1", "a second failure of the same call on the same target"},
    {"the same driver failure twice, its set in another case", R"("defaults": {)",
     R"("failures": [{"call": "IKsControl::KsProperty", "adapter": "topo", "part": 2, "property": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1},28", "hresult": "0x80070005"}, {"call": "IKsControl::KsProperty", "adapter": "topo", "part": 2, "property": "{3a5acc00-c557-11d0-8a2b-00a0c9255ac1},28", "hresult": "0x80004005"}], "defaults": {)",
     "/failures/1", "a second failure of the same call on the same target"},
    {"the same filter failure twice", R"("defaults": {)",
     R"("failures": [{"call": "IKsControl::KsProperty", "adapter": "topo", "hresult": "0x80070005"}, {"call": "IKsControl::KsProperty", "adapter": "topo", "hresult": "0x80004005"}], "defaults": {)",
     "/failures/1", "a second failure of the same call on the same target"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BrokenMachineFileTest, ::testing::ValuesIn(kBrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ? *p : '_';
                             return name;
                         });

// ---------------------------------------------------------------------------------------
// Readable names

// A readable name and the GUID it stands for, as the library knows the GUID.
struct NamedGuidCase {
    const char* name;
    const char* guid;
};
const NamedGuidCase kNamedGuidCases[] = {
    {"speaker", kSpeaker},
    {"headphones", kHeadphones},
    {"headset", kHeadset},
    {"microphone", kMicrophone},
    {"desktop_microphone", "{DFF21BE2-F70F-11D0-B917-00A0C9223196}"},
    {"microphone_array", "{DFF21BE5-F70F-11D0-B917-00A0C9223196}"},
    {"line_connector", kLineConnector},
    {"spdif", kSpdif},
    {"digital_audio_interface", "{DFF21FE2-F70F-11D0-B917-00A0C9223196}"},
    {"analog_connector", kAnalogConnector},
    {"cd_player", kCdPlayer},
    {"hdmi", kHdmi},
    {"stereo_mix_name", "{00DFF077-96E3-11D2-AC4C-00C04F8EFB68}"},
    {"volume", kVolume},
    {"mute", kMute},
    {"sum", kSum},
    {"tone", kTone},
    {"agc", kAgc},
    {"loudness", kLoudness},
    {"mux", kMux},
    {"dev_specific", kDevSpecific},
    {"audio_pin", kAudioPin},
    {"kscategory_audio", kAudioPin},
    {"hp_amplifier", kHpAmplifier},
    {"mic_position", kMicPosition},
    {"virtual_surround", kVirtualSurround},
    {"speaker_shifter", kSpeakerShifterFeature},
    {"third_party", kThirdParty},
    {"third_party_render_feature", kRenderThirdPartyFeature},
    {"third_party_capture_feature", kCaptureThirdPartyFeature},
    {"stereo_mix", kStereoMixNode},
    {"mix_with_wave", kMixWithWave},
    {"recording_preview", kRecordingPreview},
    {"hardware_encoder", kHardwareEncoder},
    {"device_specific", "{A63DF7EA-8A37-450D-832C-5B9064235851}"},
    {"output_terminal_type", "{0D18F5A4-5721-4A07-92E5-843099FA8FDB}"},
};

// The GUID fields of the base machine, each given `value`.
MachineDescription WithGuids(const std::string& value)
{
    std::string text = Edited(R"("subType": "volume")", "\"subType\": \"" + value + "\"");
    size_t at = text.find(R"("name": "Select")");
    text.insert(at, "\"driver\": {\"nodeType\": \"" + value + "\", \"feature\": \"" + value + "\", \"basicSupport\": \"" +
                        value + "\"}, ");
    MachineDescription machine;
    std::string error;
    EXPECT_TRUE(sim::ParseMachineDescription(text, "names.json", &machine, &error)) << value << ": " << error;
    return machine;
}

TEST(MachineFileTest, GuidFieldsTakeReadableNamesAndGuidTextsInEitherCase)
{
    for (const NamedGuidCase& c : kNamedGuidCases) {
        SCOPED_TRACE(c.name);
        std::string lower = c.guid;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) { return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch; });
        for (const std::string& value : {std::string(c.name), std::string(c.guid), lower}) {
            MachineDescription machine = WithGuids(value);
            if (machine.adapters.empty()) continue;  // reported by WithGuids
            const PartDescription& volume = machine.adapters[0].parts[1];
            EXPECT_EQ(GuidText(volume.subType), c.guid) << value;
            const PartDescription& select = machine.adapters[0].parts[2];
            ASSERT_TRUE(select.driver.has_value());
            EXPECT_EQ(GuidText(select.driver->nodeType.value_or(GUID{})), c.guid) << value;
            EXPECT_EQ(GuidText(select.driver->featureGuid.value_or(GUID{})), c.guid) << value;
            EXPECT_EQ(GuidText(select.driver->basicSupportType.value_or(GUID{})), c.guid) << value;
        }
    }
}

// A readable name of another vocabulary, put in place of `find`, and the value it gives.
struct NamedValueCase {
    const char* find;
    const char* replace;
    std::function<uint32_t(const MachineDescription&)> read;
    uint32_t expected;
};

TEST(MachineFileTest, EnumeratedFieldsTakeTheirReadableNames)
{
    auto state = [](const MachineDescription& m) -> uint32_t { return m.endpoints[1].state; };
    auto flow = [](const MachineDescription& m) -> uint32_t { return m.endpoints[1].flow; };
    auto jack = [](const MachineDescription& m) { return m.adapters[0].parts[0].jacks.at(0); };
    auto bridge = [](const MachineDescription& m) { return m.adapters[0].parts[3]; };
    const NamedValueCase cases[] = {
        {R"("topology": false)", R"("topology": false, "state": "active")", state, DEVICE_STATE_ACTIVE},
        {R"("topology": false)", R"("topology": false, "state": "disabled")", state, DEVICE_STATE_DISABLED},
        {R"("topology": false)", R"("topology": false, "state": "unplugged")", state, DEVICE_STATE_UNPLUGGED},
        {R"("topology": false)", R"("topology": false, "state": "notpresent")", state, DEVICE_STATE_NOTPRESENT},
        {R"("flow": "capture", "topology": false)", R"("flow": "capture", "topology": false)", flow, eCapture},
        {R"("location": "rear")", R"("location": "front")", [&](const MachineDescription& m) -> uint32_t { return jack(m).GeoLocation; },
         eGeoLocFront},
        {R"("connection": "3.5mm")", R"("connection": "quarter")",
         [&](const MachineDescription& m) -> uint32_t { return jack(m).ConnectionType; }, eConnTypeQuarter},
        {R"("connection": "3.5mm")", R"("connection": "rca")",
         [&](const MachineDescription& m) -> uint32_t { return jack(m).ConnectionType; }, eConnTypeRCA},
        {R"("color": "#FF8000")", R"("color": "#FF8000")", [&](const MachineDescription& m) -> uint32_t { return jack(m).Color; },
         0x000080FFu},  // COLORREF is 0x00BBGGRR
        {R"("color": "#FF8000")", R"("color": 255)", [&](const MachineDescription& m) -> uint32_t { return jack(m).Color; }, 0xFFu},
        {R"("color": "#FF8000")", R"("color": "#FF8000", "general": "internal")",
         [&](const MachineDescription& m) -> uint32_t { return jack(m).GenLocation; }, eGenLocInternal},
        {R"("color": "#FF8000")", R"("color": "#FF8000", "port": "integrated")",
         [&](const MachineDescription& m) -> uint32_t { return jack(m).PortConnection; }, ePortConnIntegratedDevice},
        {R"("color": "#FF8000")", R"("color": "#FF8000", "connected": false)",
         [&](const MachineDescription& m) -> uint32_t { return jack(m).IsConnected; }, FALSE},
        {R"("connectorType": "software_fixed", "dataFlow": "in")", R"("connectorType": "software_fixed", "dataFlow": "out")",
         [&](const MachineDescription& m) -> uint32_t { return bridge(m).dataFlow; }, Out},
        {R"("subType": "audio_pin", "name": "Bridge")", R"("subType": "audio_pin", "name": "Bridge")",
         [&](const MachineDescription& m) -> uint32_t { return bridge(m).kind; }, Connector},
        {R"("featureBitmap": [1, 2, 3, 4, 5, 6, 7, 8])", R"("featureBitmap": [1, 2, 3, 4, 5, 6, 7, "0xFFFFFFFF"])",
         [](const MachineDescription& m) -> uint32_t { return m.adapters[0].featureBitmap.value().at(7); }, 0xFFFFFFFFu},
    };
    for (const NamedValueCase& c : cases) {
        SCOPED_TRACE(c.replace);
        MachineDescription machine;
        std::string error;
        ASSERT_TRUE(sim::ParseMachineDescription(Edited(c.find, c.replace), "names.json", &machine, &error)) << error;
        EXPECT_EQ(c.read(machine), c.expected);
    }
}

TEST(MachineFileTest, OmittedFieldsTakeTheDescriptionsDefaults)
{
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(kBase, "base.json", &machine, &error)) << error;

    const EndpointDescription defaults;
    const EndpointDescription& capture = machine.endpoints[1];  // only id, flow and "topology": false
    EXPECT_EQ(capture.state, defaults.state);
    EXPECT_FALSE(capture.hasTopology);
    EXPECT_TRUE(capture.adapter.empty());
    EXPECT_EQ(capture.hasMeter, defaults.hasMeter);
    EXPECT_EQ(capture.hasSession, defaults.hasSession);
    EXPECT_EQ(capture.volume.present, defaults.volume.present);
    EXPECT_EQ(capture.volume.levelsDb, defaults.volume.levelsDb);
    EXPECT_EQ(capture.volume.minDb, defaults.volume.minDb);
    EXPECT_EQ(capture.volume.stepDb, defaults.volume.stepDb);
    EXPECT_EQ(capture.efx.present, defaults.efx.present);
    EXPECT_TRUE(capture.mfx.values.empty());
    EXPECT_EQ(capture.format.Format.nChannels, 0) << "a zero format stands for the machine's default";

    const AdapterDescription& wave = machine.adapters[1];
    const AdapterDescription adapterDefaults;
    EXPECT_EQ(wave.answersKsControl, adapterDefaults.answersKsControl);
    EXPECT_FALSE(wave.interfaceVersion || wave.featureBitmap || wave.featureV3 || wave.deviceNotReady);

    const PartDescription partDefaults;
    const PartDescription& volume = machine.adapters[0].parts[1];
    EXPECT_EQ(volume.kind, partDefaults.kind);
    EXPECT_EQ(volume.connectorType, partDefaults.connectorType);
    EXPECT_FALSE(volume.driver.has_value());
    const sim::ControlDescription controlDefaults;
    ASSERT_EQ(volume.controls.size(), 1u);
    EXPECT_EQ(volume.controls[0].minDb, controlDefaults.minDb);
    EXPECT_EQ(volume.controls[0].maxDb, controlDefaults.maxDb);
    EXPECT_EQ(volume.controls[0].stepDb, controlDefaults.stepDb);
    EXPECT_EQ(volume.controls[0].levelsDb, (std::vector<float>{-6.0f, -6.0f}));
    const KSJACK_DESCRIPTION& jack = machine.adapters[0].parts[0].jacks.at(0);
    EXPECT_TRUE(jack.IsConnected) << "a described jack is plugged unless it says otherwise";
    EXPECT_EQ(jack.GenLocation, eGenLocPrimaryBox);
    EXPECT_EQ(jack.PortConnection, ePortConnJack);
    EXPECT_TRUE(machine.defaultCapture.empty());
}

// ---------------------------------------------------------------------------------------
// Files

// Machine files on disk, read on no machine.
class MachineFileOnDiskTest : public simtest::SimMachineTest {
protected:
    void BuildMachine() override { EmptyMachine(); }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        SimMachineTest::TearDown();
    }
    std::string Write(const std::string& text)
    {
        path_ = std::filesystem::temp_directory_path() /
                ("kovra_machine_file_test_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".json");
        std::FILE* file = std::fopen(path_.string().c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        return path_.string();
    }
    std::filesystem::path path_;
};

TEST_F(MachineFileOnDiskTest, LoadsWhatWasWritten)
{
    const char text[] = R"json({
  "adapters": [{"name": "usb", "deviceId": "{2}.\\\\?\\usb#vid_1234&pid_0001#1&2#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global",
                "ksControl": false,
                "parts": [{"id": 3, "kind": "connector", "subType": "headset", "name": "Headset", "dataFlow": "out",
                           "jacks": [{"connection": "unknown", "location": "front", "port": "integrated"}]},
                          {"id": 4, "subType": "volume", "name": "Volume"}],
                "links": [[4, 3]]}],
  "endpoints": [{"id": "{0.0.0.00000000}.{aaaaaaaa-0000-0000-0000-000000000001}", "flow": "render", "state": "unplugged",
                 "friendlyName": "Headset (USB)", "uniqueId": "{1}.USB\\VID_1234&PID_0001\\1&2",
                 "adapter": "usb", "connector": 3, "meter": false,
                 "volume": {"levelsDb": [-3], "minDb": -30, "maxDb": 0, "stepDb": 1, "muted": true},
                 "sfx": {"present": false},
                 "format": {"channels": 2, "sampleRate": 44100, "bitsPerSample": 24, "validBitsPerSample": 20}}],
  "deviceInterfaces": [{"class": "{6994AD04-93EF-11D0-A3CC-00A0C9223196}", "path": "\\\\?\\usb#vid_1234&pid_0001#1&2#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global"}]
})json";
    std::string path = Write(text);
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::LoadMachineDescription(path, &machine, &error)) << error;

    ASSERT_EQ(machine.adapters.size(), 1u);
    const AdapterDescription& adapter = machine.adapters[0];
    EXPECT_EQ(Utf8(adapter.deviceId), "{2}.\\\\?\\usb#vid_1234&pid_0001#1&2#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global");
    EXPECT_FALSE(adapter.answersKsControl);
    ASSERT_EQ(adapter.parts.size(), 2u);
    EXPECT_EQ(adapter.parts[0].localId, 3u);
    EXPECT_EQ(adapter.parts[0].kind, Connector);
    EXPECT_EQ(GuidText(adapter.parts[0].subType), kHeadset);
    EXPECT_EQ(Utf8(adapter.parts[0].name), "Headset");
    EXPECT_EQ(adapter.parts[0].jacks.at(0).PortConnection, ePortConnIntegratedDevice);
    ASSERT_EQ(adapter.links.size(), 1u);
    EXPECT_EQ(adapter.links[0].from, 4u);
    EXPECT_EQ(adapter.links[0].to, 3u);

    ASSERT_EQ(machine.endpoints.size(), 1u);
    const EndpointDescription& endpoint = machine.endpoints[0];
    EXPECT_EQ(Utf8(endpoint.id), "{0.0.0.00000000}.{aaaaaaaa-0000-0000-0000-000000000001}");
    EXPECT_EQ(endpoint.state, static_cast<DWORD>(DEVICE_STATE_UNPLUGGED));
    EXPECT_EQ(Utf8(endpoint.friendlyName), "Headset (USB)");
    EXPECT_EQ(Utf8(endpoint.uniqueId), "{1}.USB\\VID_1234&PID_0001\\1&2");
    EXPECT_EQ(endpoint.adapter, adapter.deviceId);
    EXPECT_EQ(endpoint.connector, 3u);
    EXPECT_FALSE(endpoint.hasMeter);
    EXPECT_EQ(endpoint.volume.levelsDb, (std::vector<float>{-3.0f}));
    EXPECT_EQ(endpoint.volume.minDb, -30.0f);
    EXPECT_TRUE(endpoint.volume.muted);
    EXPECT_FALSE(endpoint.sfx.present);
    EXPECT_TRUE(endpoint.efx.present);
    const WAVEFORMATEXTENSIBLE& format = endpoint.format;
    EXPECT_EQ(format.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(format.Format.nChannels, 2);
    EXPECT_EQ(format.Format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.Format.wBitsPerSample, 24);
    EXPECT_EQ(format.Format.nBlockAlign, 6);
    EXPECT_EQ(format.Format.nAvgBytesPerSec, 44100u * 6);
    EXPECT_EQ(format.Format.cbSize, 22);
    EXPECT_EQ(format.Samples.wValidBitsPerSample, 20);
    EXPECT_EQ(format.dwChannelMask, 3u);
    EXPECT_EQ(GuidText(format.SubFormat), "{00000001-0000-0010-8000-00AA00389B71}");

    ASSERT_EQ(machine.deviceInterfaces.size(), 1u);
    EXPECT_EQ(GuidText(machine.deviceInterfaces[0].classGuid), kAudioPin);
}

TEST(MachineFileTest, DevicesAndDiagnosticsAreReadAndChecked)
{
    const char text[] = R"json({
  "devices": [{"instanceId": "USB\\VID_1234&PID_0001&MI_00\\1&2", "hardwareIds": ["USB\\VID_1234&PID_0001&REV_0200&MI_00"],
               "driver": "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0004", "driverVersion": "1.2", "driverDesc": "Headset"},
              {"instanceId": "PCI\\VEN_8086&DEV_A170\\3&1"}],
  "diagnostics": {"present": false, "directXVersion": "DirectX 9.0c"}
})json";
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(text, "devices.json", &machine, &error)) << error;
    ASSERT_EQ(machine.devices.size(), 2u);
    const sim::SetupDeviceDescription& usb = machine.devices[0];
    EXPECT_EQ(Utf8(usb.instanceId), "USB\\VID_1234&PID_0001&MI_00\\1&2");
    ASSERT_EQ(usb.hardwareIds.size(), 1u);
    EXPECT_EQ(Utf8(usb.hardwareIds[0]), "USB\\VID_1234&PID_0001&REV_0200&MI_00");
    EXPECT_EQ(Utf8(usb.driver), "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0004");
    EXPECT_EQ(Utf8(usb.driverVersion.value_or(WIDE(""))), "1.2");
    EXPECT_EQ(Utf8(usb.driverDesc.value_or(WIDE(""))), "Headset");
    EXPECT_TRUE(machine.devices[1].hardwareIds.empty());
    EXPECT_FALSE(machine.devices[1].driverVersion);
    EXPECT_FALSE(machine.diagnostics.present);
    EXPECT_EQ(Utf8(machine.diagnostics.directXVersion), "DirectX 9.0c");

    struct Refused {
        const char* text;
        const char* message;
    };
    const Refused refused[] = {
        {R"({"devices": [{"instanceId": "A\\B"}, {"instanceId": "a\\b"}]})",
         "x.json: /devices/1/instanceId: duplicate device instance id"},
        {R"({"devices": [{"instanceId": "A\\B", "driverVersion": "1"}]})", "x.json: /devices/0: driverVersion and driverDesc need a driver key"},
        {R"({"devices": [{"instanceId": "A\\B", "hardwareIds": [""]}]})", "x.json: /devices/0/hardwareIds/0: must not be empty"},
        {R"({"devices": [{"instanceId": "A\\B", "driver": "{4d36e96c-e325-11ce-bfc1-08002be10318}\\\\0001"}]})",
         "x.json: /devices/0/driver: expected a registry key path below the class key"},
        {R"({"diagnostics": {"version": "12"}})", "x.json: /diagnostics/version: unknown key"},
    };
    for (const Refused& r : refused) {
        MachineDescription m;
        EXPECT_FALSE(sim::ParseMachineDescription(r.text, "x.json", &m, &error)) << r.text;
        EXPECT_EQ(error.rfind(r.message, 0), 0u) << error;
    }
}

// The text about the file, a capture's notes (the HRESULT as capture writes it, or as a
// number, negative for a signed failure code) and the names adapters go by are read.
TEST(MachineFileTest, TheAboutTheCaptureNotesAndTheAdapterNamesAreRead)
{
    const std::string text = Edited(R"("defaults": {)", R"("about": "Captured from a board",
  "captureNotes": [{"what": "volume range", "where": "endpoint {0.0.0.00000000}.{x}", "hresult": "0x88890004"},
                   {"what": "jack 1", "where": "adapter x", "hresult": -2147024891},
                   {"what": "endpoint", "where": "endpoint 2", "hresult": 2147943568},
                   {"what": "default endpoint", "where": "render", "hresult": "0x00000001"}],
  "defaults": {)");
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(text, "notes.json", &machine, &error)) << error;
    EXPECT_EQ(machine.about, "Captured from a board");
    ASSERT_EQ(machine.adapters.size(), 2u);
    EXPECT_EQ(machine.adapters[0].name, "topo");
    EXPECT_EQ(machine.adapters[1].name, "wave");
    ASSERT_EQ(machine.captureNotes.size(), 4u);
    EXPECT_EQ(machine.captureNotes[0].what, "volume range");
    EXPECT_EQ(machine.captureNotes[0].where, "endpoint {0.0.0.00000000}.{x}");
    EXPECT_EQ(static_cast<uint32_t>(machine.captureNotes[0].hresult), 0x88890004u);
    EXPECT_EQ(static_cast<uint32_t>(machine.captureNotes[1].hresult), 0x80070005u);
    EXPECT_EQ(static_cast<uint32_t>(machine.captureNotes[2].hresult), 0x80070490u);
    EXPECT_EQ(machine.captureNotes[3].hresult, 1);

    struct Refused {
        const char* notes;
        const char* message;
    };
    const Refused refused[] = {
        {R"([{"what": "a", "where": "b", "hresult": "0x1", "call": "c"}])", "x.json: /captureNotes/0/call: unknown key"},
        {R"([{"what": "a", "hresult": "0x1"}])", "x.json: /captureNotes/0: missing key \"where\""},
        {R"([{"where": "b", "hresult": "0x1"}])", "x.json: /captureNotes/0: missing key \"what\""},
        {R"([{"what": "a", "where": "b"}])", "x.json: /captureNotes/0: missing key \"hresult\""},
        {R"([{"what": "a", "where": "b", "hresult": "E_FAIL"}])", "x.json: /captureNotes/0/hresult: expected an unsigned integer or a \"0x...\""},
        {R"([{"what": "a", "where": "b", "hresult": "0x100000000"}])", "x.json: /captureNotes/0/hresult: must be at most 4294967295"},
        {R"([{"what": "a", "where": "b", "hresult": -2147483649}])", "x.json: /captureNotes/0/hresult: must be a 32-bit signed integer"},
        {R"([{"what": 1, "where": "b", "hresult": "0x1"}])", "x.json: /captureNotes/0/what: expected a string, got 1"},
        {R"({"what": "a"})", "x.json: /captureNotes: expected an array, got an object"},
    };
    for (const Refused& r : refused) {
        MachineDescription m;
        EXPECT_FALSE(sim::ParseMachineDescription(std::string(R"({"captureNotes": )") + r.notes + "}", "x.json", &m, &error))
            << r.notes;
        EXPECT_EQ(error.rfind(r.message, 0), 0u) << error;
    }
    EXPECT_FALSE(sim::ParseMachineDescription(R"({"about": ["a"]})", "x.json", &machine, &error));
    EXPECT_EQ(error, "x.json: /about: expected a string, got an array");
}

TEST_F(MachineFileOnDiskTest, RefusalsNameTheFileByItsPath)
{
    std::string path = Write("{\"adapters\": [], \"endpoints\": [{\"id\": 1}]}");
    std::string error;
    MachineDescription machine;
    EXPECT_FALSE(sim::LoadMachineDescription(path, &machine, &error));
    EXPECT_EQ(error, path + ": /endpoints/0: missing key \"flow\"");

    std::string missing = path + ".missing";
    EXPECT_FALSE(sim::LoadMachineDescription(missing, &machine, &error));
    EXPECT_EQ(error.rfind(missing + ": cannot read the file", 0), 0u) << error;
}

// A file at the limit loads; one byte more is refused with one line, before it is parsed.
TEST_F(MachineFileOnDiskTest, AFileAbove16MiBIsRefused)
{
    const std::string machine = R"({"adapters": [], "endpoints": []})";
    std::string text = machine + std::string(sim::kMachineFileLimit - machine.size(), ' ');
    ASSERT_EQ(text.size(), 16u << 20);
    std::string error;
    MachineDescription loaded;
    EXPECT_TRUE(sim::LoadMachineDescription(Write(text), &loaded, &error)) << error;

    text.push_back(' ');
    const std::string path = Write(text);
    EXPECT_FALSE(sim::LoadMachineDescription(path, &loaded, &error));
    EXPECT_EQ(error, path + ": larger than 16777216 bytes (16 MiB), the most a machine file may hold");
    EXPECT_FALSE(sim::ParseMachineDescription(text, "big.json", &loaded, &error));
    EXPECT_EQ(error, "big.json: larger than 16777216 bytes (16 MiB), the most a machine file may hold");
}

// ---------------------------------------------------------------------------------------
// The machine a process starts on

// Counts the endpoints the device enumerator lists, by flow and state mask.
UINT CountEndpoints(IMMDeviceEnumerator* enumerator, EDataFlow flow, DWORD stateMask)
{
    platform::ComPtr<IMMDeviceCollection> collection;
    HRESULT hr = enumerator->EnumAudioEndpoints(flow, stateMask, collection.Receive());
    EXPECT_EQ(hr, S_OK) << "EnumAudioEndpoints";
    UINT count = 0;
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(collection->GetCount(&count), S_OK) << "IMMDeviceCollection::GetCount";
    }
    return count;
}

std::string EndpointId(IMMDevice* device)
{
    platform::CoTaskMem<WCHAR> id;
    EXPECT_EQ(device->GetId(id.Receive()), S_OK) << "IMMDevice::GetId";
    return id.Get() ? Utf8(id.Get()) : std::string();
}

class StartMachineTest : public MachineFileOnDiskTest {
protected:
    void SetUp() override
    {
        MachineFileOnDiskTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override
    {
        sim::Machine::Current().Reset();
        sim::Machine::Current().SetUnavailable(S_OK);
        platform::CoUninitialize();
        MachineFileOnDiskTest::TearDown();
    }
    HRESULT CreateEnumerator(platform::ComPtr<IMMDeviceEnumerator>* enumerator)
    {
        return platform::CoCreateInstance(platform::ids::CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                                          platform::IidOf<IMMDeviceEnumerator>(), enumerator->ReceiveVoid());
    }
};

TEST_F(StartMachineTest, TheDefaultMachineIsLiveBehindTheEnumerator)
{
    std::string error;
    ASSERT_TRUE(sim::BuildStartMachine(sim::Machine::Current(), nullptr, &error)) << error;
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    ASSERT_EQ(CreateEnumerator(&enumerator), S_OK) << "CoCreateInstance(MMDeviceEnumerator)";

    const DWORD listed = DEVICE_STATE_ACTIVE | DEVICE_STATE_DISABLED | DEVICE_STATE_UNPLUGGED;
    EXPECT_EQ(CountEndpoints(enumerator.Get(), eRender, listed), 6u);
    EXPECT_EQ(CountEndpoints(enumerator.Get(), eCapture, listed), 5u);
    EXPECT_EQ(CountEndpoints(enumerator.Get(), eRender, DEVICE_STATE_ACTIVE), 4u);
    EXPECT_EQ(CountEndpoints(enumerator.Get(), eRender, DEVICE_STATE_DISABLED), 1u);
    EXPECT_EQ(CountEndpoints(enumerator.Get(), eRender, DEVICE_STATE_UNPLUGGED), 1u);
    EXPECT_EQ(CountEndpoints(enumerator.Get(), eCapture, DEVICE_STATE_ACTIVE), 5u);

    platform::ComPtr<IMMDevice> speakers;
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, speakers.Receive()), S_OK) << "GetDefaultAudioEndpoint";
    EXPECT_EQ(EndpointId(speakers.Get()), "{0.0.0.00000000}.{787b3d4a-3152-4edd-8f7d-b4c2527bc3ca}");

    // The speakers' topology connector leads to the codec's speaker jack.
    platform::ComPtr<IDeviceTopology> topology;
    ASSERT_EQ(speakers->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_ALL, nullptr, topology.ReceiveVoid()), S_OK)
        << "IMMDevice::Activate(IDeviceTopology)";
    platform::ComPtr<IConnector> connector;
    ASSERT_EQ(topology->GetConnector(0, connector.Receive()), S_OK) << "IDeviceTopology::GetConnector";
    platform::ComPtr<IConnector> jack;
    ASSERT_EQ(connector->GetConnectedTo(jack.Receive()), S_OK) << "IConnector::GetConnectedTo";
    platform::ComPtr<IPart> part;
    ASSERT_EQ(jack.As(&part), S_OK) << "QueryInterface(IPart)";
    platform::CoTaskMem<WCHAR> name;
    ASSERT_EQ(part->GetName(name.Receive()), S_OK) << "IPart::GetName";
    EXPECT_EQ(Utf8(name.Get()), "Speaker");
    GUID subType{};
    ASSERT_EQ(part->GetSubType(&subType), S_OK) << "IPart::GetSubType";
    EXPECT_EQ(GuidText(subType), kSpeaker);
    platform::ComPtr<IDeviceTopology> adapter;
    ASSERT_EQ(part->GetTopologyObject(adapter.Receive()), S_OK) << "IPart::GetTopologyObject";
    platform::CoTaskMem<WCHAR> adapterId;
    ASSERT_EQ(adapter->GetDeviceId(adapterId.Receive()), S_OK) << "IDeviceTopology::GetDeviceId";
    EXPECT_EQ(Utf8(adapterId.Get()),
              "{2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897&subsys_1043874f&rev_1000#4&2f1a6a5a&0&0001#"
              "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo");
}

TEST_F(StartMachineTest, AMachineFileIsBuiltInsteadOfTheDefault)
{
    std::string path = Write(R"json({
  "adapters": [{"name": "a", "deviceId": "{2}.\\\\?\\x#y#z#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\t",
                "parts": [{"id": 1, "kind": "connector", "subType": "speaker", "dataFlow": "out"}]}],
  "endpoints": [{"id": "{0.0.0.00000000}.{aaaaaaaa-0000-0000-0000-000000000002}", "flow": "render", "adapter": "a", "connector": 1}]
})json");
    std::string error;
    ASSERT_TRUE(sim::BuildStartMachine(sim::Machine::Current(), path.c_str(), &error)) << error;
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    ASSERT_EQ(CreateEnumerator(&enumerator), S_OK) << "CoCreateInstance(MMDeviceEnumerator)";
    EXPECT_EQ(CountEndpoints(enumerator.Get(), eRender, DEVICE_STATEMASK_ALL), 1u);
    EXPECT_EQ(CountEndpoints(enumerator.Get(), eCapture, DEVICE_STATEMASK_ALL), 0u);
}

// A machine file's failures take effect on the machine built from it: a class that is not
// registered, a service that does not answer, one endpoint's volume refusing a call. Tests'
// fault plans come and go without taking them away; the next machine has none.
TEST_F(StartMachineTest, TheFailuresOfAMachineFileTakeEffect)
{
    std::string path = Write(R"json({
  "endpoints": [{"id": "{0.0.0.00000000}.{aaaaaaaa-0000-0000-0000-000000000001}", "flow": "render", "topology": false},
                {"id": "{0.0.0.00000000}.{aaaaaaaa-0000-0000-0000-000000000002}", "flow": "render", "topology": false}],
  "failures": [
    {"call": "CoCreateInstance", "class": "policy_config"},
    {"call": "CoCreateInstance", "class": "dts_apo4_control", "hresult": "0x80080005"},
    {"call": "IAudioEndpointVolume::GetChannelCount", "endpoint": "{0.0.0.00000000}.{AAAAAAAA-0000-0000-0000-000000000002}",
     "hresult": "0x80004001"}
  ]
})json");
    std::string error;
    ASSERT_TRUE(sim::BuildStartMachine(sim::Machine::Current(), path.c_str(), &error)) << error;
    sim::FaultPlan::Reset();  // a test's plan, not the machine's failures
    auto create = [](const CLSID& clsid, const IID& iid) {
        void* object = nullptr;
        HRESULT hr = platform::CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, &object);
        if (object) static_cast<IUnknown*>(object)->Release();
        return hr;
    };
    const IID& policy = platform::IidOf<IPolicyConfigVista>();
    EXPECT_EQ(create(platform::ids::CLSID_PolicyConfig, policy), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(create(platform::ids::CLSID_DtsApo4Control, platform::IidOf<IDtsApo4Control>()),
              static_cast<HRESULT>(0x80080005));
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    ASSERT_EQ(CreateEnumerator(&enumerator), S_OK) << "the enumerator is not among the failures";
    const std::pair<const WCHAR*, HRESULT> kVolumes[] = {{WIDE("{0.0.0.00000000}.{aaaaaaaa-0000-0000-0000-000000000001}"), S_OK},
                                                         {WIDE("{0.0.0.00000000}.{aaaaaaaa-0000-0000-0000-000000000002}"),
                                                          static_cast<HRESULT>(0x80004001)}};
    for (const auto& [id, expected] : kVolumes) {
        platform::ComPtr<IMMDevice> device;
        ASSERT_EQ(enumerator->GetDevice(id, device.Receive()), S_OK);
        platform::ComPtr<IAudioEndpointVolume> volume;
        ASSERT_EQ(device->Activate(platform::IidOf<IAudioEndpointVolume>(), CLSCTX_ALL, nullptr, volume.ReceiveVoid()), S_OK);
        UINT channels = 0;
        EXPECT_EQ(volume->GetChannelCount(&channels), expected) << Utf8(id);
        BOOL muted = FALSE;
        EXPECT_EQ(volume->GetMute(&muted), S_OK) << "only the call named fails";
    }
    // The default machine has no failures.
    enumerator.Reset();
    ASSERT_TRUE(sim::BuildStartMachine(sim::Machine::Current(), "", nullptr));
    EXPECT_EQ(create(platform::ids::CLSID_PolicyConfig, policy), S_OK);
}

// A machine file that makes one part's IPart::GetName fail: the loaded machine answers that
// HRESULT for that part alone (its other calls work, the adapter's other parts answer), and
// the trace learns the call that failed. The next machine has none.
TEST_F(StartMachineTest, APartsFailureOfAMachineFileTakesEffectOnThatPartAlone)
{
    std::string path = Write(R"json({
  "adapters": [{"name": "a", "deviceId": "{2}.\\\\?\\x#y#z#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\t",
                "parts": [{"id": 1, "kind": "connector", "subType": "speaker", "name": "Speaker", "dataFlow": "out"},
                          {"id": 40, "subType": "volume", "name": "Volume"}],
                "links": [[40, 1]]}],
  "endpoints": [{"id": "{0.0.0.00000000}.{aaaaaaaa-0000-0000-0000-000000000002}", "flow": "render", "adapter": "a", "connector": 1}],
  "failures": [{"call": "IPart::GetName", "adapter": "a", "part": 40, "hresult": "0x80070005"}]
})json");
    std::string error;
    ASSERT_TRUE(sim::BuildStartMachine(sim::Machine::Current(), path.c_str(), &error)) << error;
    sim::FaultPlan::Reset();  // a test's plan, not the machine's failures
    auto nameOf = [&](UINT localId, std::string* name) {
        platform::ComPtr<IMMDeviceEnumerator> enumerator;
        EXPECT_EQ(CreateEnumerator(&enumerator), S_OK);
        platform::ComPtr<IMMDevice> filter;
        EXPECT_EQ(enumerator->GetDevice(WIDE("{2}.\\\\?\\X#Y#Z#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\T"), filter.Receive()),
                  S_OK);
        platform::ComPtr<IDeviceTopology> topology;
        EXPECT_EQ(filter->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_ALL, nullptr, topology.ReceiveVoid()), S_OK);
        platform::ComPtr<IPart> part;
        EXPECT_EQ(topology->GetPartById(localId, part.Receive()), S_OK);
        UINT id = 0;
        EXPECT_EQ(part->GetLocalId(&id), S_OK) << "only the call named fails";
        platform::CoTaskMem<WCHAR> text;
        platform::ForgetFailedCall();
        HRESULT hr = part->GetName(text.Receive());
        if (SUCCEEDED(hr)) *name = Utf8(text.Get());
        return hr;
    };
    std::string name;
    EXPECT_EQ(nameOf(40, &name), static_cast<HRESULT>(0x80070005));
    EXPECT_EQ(std::string(platform::LastFailedCall().call), "IPart::GetName");
    EXPECT_EQ(platform::LastFailedCall().code, static_cast<int32_t>(0x80070005));
    EXPECT_EQ(nameOf(1, &name), S_OK);
    EXPECT_EQ(name, "Speaker");

    ASSERT_TRUE(sim::BuildStartMachine(sim::Machine::Current(), "", nullptr));
    ASSERT_TRUE(sim::BuildStartMachine(sim::Machine::Current(), Write(R"json({
  "adapters": [{"name": "a", "deviceId": "{2}.\\\\?\\x#y#z#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\t",
                "parts": [{"id": 1, "kind": "connector", "subType": "speaker", "name": "Speaker", "dataFlow": "out"},
                          {"id": 40, "subType": "volume", "name": "Volume"}]}]
})json").c_str(), &error)) << error;
    EXPECT_EQ(nameOf(40, &name), S_OK) << "a machine without the failure";
    EXPECT_EQ(name, "Volume");
}

TEST_F(StartMachineTest, AMachineFileThatCannotBeLoadedLeavesNoAudioService)
{
    const std::string missing = (std::filesystem::temp_directory_path() / "kovra-no-such-machine.json").string();
    const std::string refused = Write(R"json({"endpoints": [{"id": "x", "flow": "sideways"}]})json");
    for (const std::string& path : {missing, refused}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(sim::BuildStartMachine(sim::Machine::Current(), path.c_str(), &error));
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_TRUE(sim::Machine::Current().Endpoints(eAll, DEVICE_STATEMASK_ALL).empty());
        platform::ComPtr<IMMDeviceEnumerator> enumerator;
        EXPECT_EQ(CreateEnumerator(&enumerator), sim::kNoMachine);
        EXPECT_FALSE(enumerator);
    }
    // The default machine brings the audio service back.
    ASSERT_TRUE(sim::BuildStartMachine(sim::Machine::Current(), "", nullptr));
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    EXPECT_EQ(CreateEnumerator(&enumerator), S_OK);
}

// The failures of a part's call and of the driver's requests, as the description keeps them:
// the adapter's device id, the part, the property; the keys the simulated system matches.
TEST(MachineFileTest, ReadsTheFailuresOfPartsAndOfDriverRequests)
{
    const std::string text = Edited(R"("defaults": {)", R"("failures": [
      {"call": "IPart::GetName", "adapter": "topo", "part": 2, "hresult": "0x80070005"},
      {"call": "IKsControl::KsProperty", "adapter": "topo", "part": 3, "property": "{3a5acc00-c557-11d0-8a2b-00a0c9255ac1},28", "hresult": "0x8007001F"},
      {"call": "IKsControl::KsProperty", "adapter": "topo", "property": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1},2", "hresult": "0x8007001F"},
      {"call": "IKsControl::KsProperty", "adapter": "wave", "part": 7, "hresult": "0x80004005"},
      {"call": "IKsControl::KsProperty", "adapter": "wave", "hresult": "0x80004005"},
      {"call": "IKsControl::KsProperty", "hresult": "0x80004005"},
      {"call": "IAudioMute::GetMute", "hresult": "0x80004005"}
    ], "defaults": {)");
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(text, "failures.json", &machine, &error)) << error;
    ASSERT_EQ(machine.failures.size(), 7u);
    const platform::WString topo = machine.adapters[0].deviceId, wave = machine.adapters[1].deviceId;
    const GUID set{0x3a5acc00, 0xc557, 0x11d0, {0x8a, 0x2b, 0x00, 0xa0, 0xc9, 0x25, 0x5a, 0xc1}};
    struct Expected {
        const char* call;
        platform::WString adapter;
        std::optional<uint32_t> part;
        std::optional<uint32_t> propertyId;  // of `set`
        uint32_t code;
    };
    const Expected expected[] = {
        {"IPart::GetName", topo, 2, std::nullopt, 0x80070005},
        {"IKsControl::KsProperty", topo, 3, 28, 0x8007001F},
        {"IKsControl::KsProperty", topo, std::nullopt, 2, 0x8007001F},
        {"IKsControl::KsProperty", wave, 7, std::nullopt, 0x80004005},
        {"IKsControl::KsProperty", wave, std::nullopt, std::nullopt, 0x80004005},
        {"IKsControl::KsProperty", {}, std::nullopt, std::nullopt, 0x80004005},
        {"IAudioMute::GetMute", {}, std::nullopt, std::nullopt, 0x80004005},
    };
    for (size_t i = 0; i < machine.failures.size(); ++i) {
        SCOPED_TRACE(i);
        const sim::MachineFailure& f = machine.failures[i];
        const Expected& e = expected[i];
        EXPECT_EQ(f.call, e.call);
        EXPECT_EQ(Utf8(f.adapter), Utf8(e.adapter));
        EXPECT_EQ(f.part, e.part);
        EXPECT_EQ(f.property.has_value(), e.propertyId.has_value());
        if (f.property && e.propertyId) {
            EXPECT_EQ(GuidText(f.property->set), GuidText(set));
            EXPECT_EQ(f.property->id, *e.propertyId);
        }
        EXPECT_EQ(static_cast<uint32_t>(f.code), e.code);
        EXPECT_TRUE(f.target.empty());
    }
    // The keys: the adapter's device id, the part as its global id writes it, the property.
    const std::string topoId = Utf8(topo);
    EXPECT_EQ(sim::FailureTargetKeyOf(machine.failures[0]), topoId + "/00000002");
    EXPECT_EQ(sim::FailureTargetKeyOf(machine.failures[1]), topoId + "/00000003|" + GuidText(set) + ",28");
    EXPECT_EQ(sim::FailureTargetKeyOf(machine.failures[2]), topoId + "|" + GuidText(set) + ",2");
    EXPECT_EQ(sim::FailureTargetKeyOf(machine.failures[4]), Utf8(wave));
    EXPECT_EQ(sim::FailureTargetKeyOf(machine.failures[5]), "");
}

// A driver request's failure on an adapter whose filter gives no IKsControl, or on a part
// that node requests do not reach (a subunit has its node id), is one that cannot happen.
TEST(MachineFileTest, RefusesDriverFailuresThatNoRequestMeets)
{
    struct Case {
        const char* what;
        const char* before;  // of the base, where `insert` goes
        const char* insert;
        const char* failure;
        const char* place;
        const char* problem;
    } cases[] = {
        {"a filter without IKsControl", R"("name": "wave")", R"("ksControl": false, )",
         R"({"call": "IKsControl::KsProperty", "adapter": "wave", "hresult": "0x80004005"})", "/failures/0/adapter",
         R"(adapter "wave" gives no IKsControl ("ksControl": false))"},
        {"a connector whose node id a subunit has", R"({"id": 2, "subType": "volume")",
         R"({"id": 65538, "kind": "connector", "subType": "audio_pin"}, )",
         R"({"call": "IKsControl::KsProperty", "adapter": "topo", "part": 65538, "hresult": "0x80004005"})",
         "/failures/0/part", R"(a request to node 2 of adapter "topo" reaches part 2, not part 65538)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = Edited(R"("defaults": {)", std::string(R"("failures": [)") + c.failure + R"(], "defaults": {)");
        text.insert(text.find(c.before), c.insert);
        MachineDescription machine;
        std::string error;
        EXPECT_FALSE(sim::ParseMachineDescription(text, "broken.json", &machine, &error));
        const std::string prefix = std::string("broken.json: ") + c.place + ": ";
        EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        // Without the failure the file is a machine.
        std::string without = text;
        without.replace(without.find(c.failure), std::string(c.failure).size(), "");
        EXPECT_TRUE(sim::ParseMachineDescription(without, "fixed.json", &machine, &error)) << error;
    }
}

TEST(MachineFileTest, AnEndpointsAcceptedFormatsAndPlainFormatsAreRead)
{
    const std::string accepted =
        R"("adapter": "topo", "connector": 1, "format": {"channels": 2, "sampleRate": 44100, "bitsPerSample": 16, "extensible": false},
           "acceptedFormats": [{"channels": 6, "sampleRate": 48000, "bitsPerSample": 32, "validBitsPerSample": 24, "channelMask": "0x60F"},
                               {"channels": 1, "sampleRate": 16000, "bitsPerSample": 16}],)";
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(Edited(R"("adapter": "topo", "connector": 1,)", accepted), "formats.json",
                                             &machine, &error))
        << error;
    const EndpointDescription& render = machine.endpoints[0];
    EXPECT_EQ(render.format.Format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(render.format.Format.cbSize, 0);
    EXPECT_EQ(render.format.Format.nBlockAlign, 4);
    ASSERT_TRUE(render.acceptedFormats.has_value());
    ASSERT_EQ(render.acceptedFormats->size(), 2u);
    const WAVEFORMATEXTENSIBLE& six = (*render.acceptedFormats)[0];
    EXPECT_EQ(six.Format.nBlockAlign, 24);
    EXPECT_EQ(six.Samples.wValidBitsPerSample, 24);
    EXPECT_EQ(six.dwChannelMask, 0x60Fu);
    EXPECT_EQ((*render.acceptedFormats)[1].dwChannelMask, 0x4u) << "mono is front centre unless the file says otherwise";
    EXPECT_FALSE(machine.endpoints[1].acceptedFormats.has_value()) << "absent: the driver's default list";

    std::string plainWithMask = accepted;
    plainWithMask.replace(plainWithMask.find(R"("extensible": false)"), 19, R"("extensible": false, "channelMask": 3)");
    EXPECT_FALSE(sim::ParseMachineDescription(Edited(R"("adapter": "topo", "connector": 1,)", plainWithMask),
                                              "formats.json", &machine, &error));
    EXPECT_NE(error.find("/endpoints/0/format/channelMask"), std::string::npos) << error;
}

}  // namespace

namespace {

// The driver's feature-node answers and the hook's switches, as a file gives them.
TEST(MachineFileTest, ReadsTheFeatureNodeAnswersAndTheHookSwitches)
{
    std::string text = Edited(
        R"({"id": 2, "subType": "volume", "name": "Volume", "controls": [{"kind": "volume", "levelsDb": [-6, -6]}]},)",
        R"({"id": 2, "subType": "dev_specific", "name": "Terminal",
            "driver": {"nodeType": "output_terminal_type", "range": "bounds", "value": 1, "maximum": 7,
                       "terminals": [1, 3, 7], "values": [-1, {"float": 0.5}], "readOnly": true, "replyLimit": 2}},)");
    text.replace(text.rfind('}'), 1, R"(, "hook": {"EnableEX": 1})" "\n}");
    MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(text, "features.json", &machine, &error)) << error;
    const sim::DriverNodeDescription& d = machine.adapters[0].parts[1].driver.value();
    EXPECT_EQ(d.standardRange, sim::DriverNodeDescription::RangeForm::Bounds);
    EXPECT_EQ(d.outputTerminals, (std::vector<uint32_t>{1, 3, 7}));
    EXPECT_EQ(d.indexedValues, (std::vector<uint32_t>{0xFFFFFFFFu, 0x3F000000u}));
    EXPECT_TRUE(d.readOnly);
    EXPECT_EQ(d.replyLimit, 2u);
    ASSERT_EQ(machine.hookSwitches.size(), 1u);
    EXPECT_EQ(Utf8(machine.hookSwitches[0].first), "EnableEX");
    EXPECT_EQ(machine.hookSwitches[0].second, 1u);

    std::string badRange = text;
    badRange.replace(badRange.find("\"bounds\""), 8, "\"steps\"");
    EXPECT_FALSE(sim::ParseMachineDescription(badRange, "features.json", &machine, &error));
    EXPECT_NE(error.find("range"), std::string::npos) << error;
}

}  // namespace
