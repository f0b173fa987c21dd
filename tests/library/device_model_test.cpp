/*
 * These tests drive the library's public calls against a simulated Windows audio machine and check
 * the device lists it builds. Each fixture test starts from the same vendor machine in
 * description_, edits adapters, parts or endpoints there, then calls Start() and reads the result
 * through GetDeviceCount, GetDeviceById or GetDevListPosById. Edits must come before Start(),
 * because that is when the description takes effect. Table-driven tests restore the description
 * and call KovraUnInit in every round, so no case inherits state from the one before. The later
 * tests cover teardown, logging, injected platform failures and, without the fixture, the capture
 * instance index.
 */
#include "devices/device_list.h"
#include "devices/discovery.h"
#include "devices/enumeration.h"
#include "driver/feature_bitmap.h"
#include "handler/command_handlers.h"
#include "frame/library_state.h"
#include "library_fixture.h"
#include "sim/windows/fx_properties.h"
#include "test_machine.h"

namespace kovra::test {
namespace {

class DeviceModel : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        description_ = VendorMachine();
    }

    // Returns a reference into description_.adapters. Take it afresh after description_ is
    // reassigned or an adapter is added, since either can move or replace the element.
    sim::AdapterDescription& Topo() { return description_.adapters[0]; }
    // Searches the first adapter only. An unknown id throws, so a mistyped number ends the test
    // instead of leaving the machine silently unedited.
    sim::PartDescription& Part(uint32_t localId)
    {
        for (auto& p : Topo().parts)
            if (p.localId == localId) return p;
        throw std::logic_error("no such part");
    }
    sim::EndpointDescription& Endpoint(const WCHAR* id)
    {
        for (auto& e : description_.endpoints)
            if (e.id == id) return e;
        throw std::logic_error("no such endpoint");
    }

    // Wraps GetDeviceById for both outcomes: a caller that expects a refusal passes the result
    // code and ignores the returned identifier.
    static tDeviceIdentifier Describe(uint32_t flow, uint32_t id, uint32_t expectResult = KOVRA_OK)
    {
        // The 0xAA filling makes a field the call failed to write show up as 170, where a zero
        // could pass for a real id, flow or type.
        tDeviceIdentifier device{0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(GetDeviceById(flow, id, &device), expectResult);
        return device;
    }

    static uint32_t DeviceCount(uint32_t flow)
    {
        // Starts at 170 for the same reason: a call that reports success without writing the count
        // cannot look like an empty list.
        uint32_t count = 0xAA;
        EXPECT_EQ(GetDeviceCount(flow, &count), KOVRA_OK);
        return count;
    }

};

// Walks the lists through their two states. After KovraInit alone they are empty; after Start()
// there is one render and one capture device.
TEST_F(DeviceModel, ListsAreEmptyUntilBuiltAndDescribeTheirDevices)
{
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    tDeviceIdentifier device{};
    EXPECT_EQ(GetDeviceById(0, 0, &device), KOVRA_LIST_EMPTY);
    EXPECT_EQ(GetDeviceById(1, 0, &device), KOVRA_LIST_EMPTY);
    // The list is still empty here, so this also fixes the order of the checks: a null output
    // pointer is reported ahead of KOVRA_LIST_EMPTY.
    EXPECT_EQ(GetDeviceById(0, 0, nullptr), KOVRA_NULL_ARGUMENT);
    EXPECT_EQ(GetDeviceCount(0, nullptr), KOVRA_NULL_ARGUMENT);
    KovraUnInit();

    // An ASSERT inside a helper returns from that helper only. The wrapper is what stops the test
    // when Start() fails.
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(DeviceCount(0), 1u);
    EXPECT_EQ(DeviceCount(1), 1u);
    // Flow 2 is accepted and has a list of its own with nothing in it, so the count call succeeds
    // with 0.
    EXPECT_EQ(DeviceCount(2), 0u);
    tDeviceIdentifier speakers = Describe(0, 0);
    EXPECT_EQ(speakers.Id, 0u);
    EXPECT_EQ(speakers.Type, 1u);
    EXPECT_EQ(speakers.DataFlow, 0u);
    EXPECT_EQ(speakers.State, 1u);
    tDeviceIdentifier mic = Describe(1, 0);
    EXPECT_EQ(mic.Type, 2u);
    EXPECT_EQ(mic.DataFlow, 1u);
    // The two misses differ. Flow 0 holds one device, so id 1 gives KOVRA_NO_DEVICE, while flow 2
    // holds none, so even id 0 gives KOVRA_LIST_EMPTY.
    Describe(0, 1, KOVRA_NO_DEVICE);
    Describe(2, 0, KOVRA_LIST_EMPTY);

    tDeviceRecord* record = GetDevListPosById(0, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(platform::ToUtf8(record->DeviceInstanceId), "hdaudio\\func_01&ven_10ec&dev_0897\\4&2f1a&0&0001");
    EXPECT_EQ(platform::ToUtf8(record->SymbolicLink),
              "\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\espeakers");
    EXPECT_EQ(record->TopologyDeviceId, platform::WString(kTopo));
    EXPECT_EQ(record->EndpointId, platform::WString(kRenderSpeakers));
    // Render paths run from the jack back to every source: the host pin, the microphone, the CD.
    ASSERT_EQ(record->DataPath.size(), 3u);
    EXPECT_EQ(record->DataPath[0].Path.size(), 9u);
    for (const auto& path : record->DataPath) {
        // Depth has to equal the position in the path, counting from 0, so the nine steps of the
        // first path carry 0 to 8.
        for (size_t depth = 0; depth < path.Path.size(); ++depth) EXPECT_EQ(path.Path[depth].Depth, depth);
    }
    EXPECT_EQ(GetDevListPosById(1, 0)->DataPath.size(), 2u);
    // A flow number without a list gives a null record.
    EXPECT_EQ(GetDevListPosById(3, 0), nullptr);
}

// Checks what discovery attached to each record's interface struct. Most controls are stored as a
// pair, the node and its callback object, and a pair counts as found only when both are set.
TEST_F(DeviceModel, DiscoveryStoresEveryControlAndAnalogPath)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Refers into the record owned by the device list, so it is valid only until the list is
    // rebuilt or freed.
    const tRenderDeviceInterface& render = *GetDevListPosById(0, 0)->RenderInterface;
    EXPECT_TRUE(render.BassNode.Node && render.BassNode.Callback);
    EXPECT_TRUE(render.TrebleNode.Node && render.TrebleNode.Callback);
    EXPECT_TRUE(render.VirtualSurroundEffectNode.Node && render.VirtualSurroundEffectNode.Callback);
    EXPECT_EQ(render.VirtualSurroundEffectNode.Callback->Kind(), 17u);
    EXPECT_EQ(render.BassNode.Callback->Kind(), 12u);
    EXPECT_TRUE(render.DevVolume && render.DevVolumeCallback && render.Meter);
    EXPECT_TRUE(render.AudioSession && render.AudioSessionCallback && render.Device);
    EXPECT_TRUE(render.EfxStore && render.MfxStore && render.SfxStore);
    // The microphone is mixed in with volume and mute; the CD input makes no render entry.
    ASSERT_EQ(render.AAPath.size(), 1u);
    // These are the device type numbers seen in the list test: 2 for the microphone as input and 1
    // for the speakers as output.
    EXPECT_EQ(render.AAPath[0].InputType, 2u);
    EXPECT_EQ(render.AAPath[0].OutputType, 1u);
    EXPECT_TRUE(render.AAPath[0].Volume.Node && render.AAPath[0].Mute.Node);
    // The callback carries the flow of the device it belongs to. A microphone volume found on a
    // render path reports 0, and the capture device's own volume below reports 1.
    EXPECT_EQ(render.AAPath[0].Volume.Callback->DataFlow(), 0u);

    const tCaptureDeviceInterface& capture = *GetDevListPosById(1, 0)->CaptureInterface;
    EXPECT_TRUE(capture.AGCNode.Node && capture.AGCNode.Callback);
    EXPECT_EQ(capture.AGCNode.Callback->Kind(), 14u);
    EXPECT_TRUE(capture.MuxNode);
    EXPECT_TRUE(capture.MixWithWaveNode.Node);
    ASSERT_TRUE(capture.AAVolumeNode.Node && capture.AAMuteNode.Node);
    EXPECT_EQ(capture.AAVolumeNode.Callback->DataFlow(), 1u);
    EXPECT_EQ(capture.AAVolumeNode.Callback->Kind(), 1u);
    // Starts at 0 so that a failed GetLocalId cannot match the expected part, 22.
    UINT localId = 0;
    capture.AAVolumeNode.Node->GetLocalId(&localId);
    EXPECT_EQ(localId, 22u);
}

// Follows the eight feature words from the driver to two places: the comma-separated text handed
// to the caller and the endpoint's property store.
TEST_F(DeviceModel, FeatureWordsAreReadAndStoredWithTheEndpoint)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    WCHAR text[512];
    KovraChar* buffer = reinterpret_cast<KovraChar*>(text);
    EXPECT_EQ(GetSupportFeature({0, 0, 0, 0}, &buffer, 0, 0), 0u);
    EXPECT_EQ(platform::ToUtf8(text), "1,2,3,4,5,6,7,8");
    // Words 0 and 4 go to the endpoint's persisted FxProperties store.
    for (auto [key, expected] : {std::pair{kFeatureWord0Key, 1u}, std::pair{kFeatureWord4Key, 5u}}) {
        platform::ScopedPropVariant stored;
        ASSERT_EQ(sim::ReadFxProperty(eRender, kRenderSpeakers, key, stored.Receive()), S_OK);
        EXPECT_EQ(stored.Get().vt, VT_UI4);
        EXPECT_EQ(stored.Get().ulVal, expected);
    }
    // No listed device matches an identifier that begins with 7, so the call returns
    // KOVRA_NOT_FOUND rather than falling back to another device.
    EXPECT_EQ(GetSupportFeature({7, 0, 0, 0}, &buffer, 0, 0), KOVRA_NOT_FOUND);
}

// One driver behaviour and its outcome. bend edits the first adapter before Start(), and kept says
// whether the render endpoint must be listed. featureResult and words are compared only when it
// is.
struct VendorCase {
    const char* name;
    std::function<void(sim::AdapterDescription&)> bend;
    bool kept;
    uint32_t featureResult;
    const char* words;
};

TEST_F(DeviceModel, VendorEndpointsAreRecognisedByEveryProbingPath)
{
    // The lambdas capture this array by reference, so it has to outlive the loop that runs them.
    const std::array<uint32_t, 8> bitmap{9, 0, 0, 0, 4, 0, 0, 0};
    const VendorCase cases[] = {
        {"version 3 with V3 words", [](auto&) {}, true, 0, "1,2,3,4,5,6,7,8"},
        {"version 3 without V3 words", [](auto& a) { a.featureV3.reset(); }, true, 0, "0,0,0,0,0,0,0,0"},
        {"version 2 asks for the bitmap",
         [&](auto& a) {
             // The V3 words stay in place, yet 9,0,0,0,4,0,0,0 is expected instead of 1 to 8. That
             // proves the version number chose the bitmap query.
             a.interfaceVersion = 2;
             a.featureBitmap = bitmap;
         },
         true, 0, "9,0,0,0,4,0,0,0"},
        {"no version, bitmap", [&](auto& a) {
             // Without a version the bitmap is still asked for, and its answer alone is enough to
             // keep the endpoint.
             a.interfaceVersion.reset();
             a.featureBitmap = bitmap;
         },
         true, 0, "9,0,0,0,4,0,0,0"},
        {"driver not ready", [&](auto& a) {
             a.interfaceVersion.reset();
             // A driver that is not ready still counts as the vendor's: the endpoint stays listed,
             // the feature call returns 3, and the text is eight zeros.
             a.deviceNotReady = true;
         },
         true, 3, "0,0,0,0,0,0,0,0"},
        {"another maker's driver", [&](auto& a) { a.interfaceVersion.reset(); a.featureV3.reset(); }, false, 0, ""},
    };
    for (const VendorCase& c : cases) {
        SCOPED_TRACE(c.name);
        description_ = VendorMachine();
        c.bend(Topo());
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(DeviceCount(0), c.kept ? 1u : 0u);
        if (c.kept) {
            // Cleared in every round so that text from the previous case cannot satisfy this one.
            WCHAR text[512] = {};
            KovraChar* buffer = reinterpret_cast<KovraChar*>(text);
            EXPECT_EQ(GetSupportFeature({0, 0, 0, 0}, &buffer, 0, 0), c.featureResult);
            EXPECT_EQ(platform::ToUtf8(text), c.words);
        }
        KovraUnInit();
        // Counted after KovraUnInit, since the live lists hold references to platform objects
        // until then.
        EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
    }
}

// The vendor check must follow the connection from the topology filter to a second adapter, as the
// first one no longer gives a version or V3 words.
TEST_F(DeviceModel, AnotherMakersFilterBehindASoftwareConnectorMakesItTheVendors)
{
    // The topology filter answers nothing; the wave filter behind its host pin does.
    Topo().interfaceVersion.reset();
    Topo().featureV3.reset();
    sim::AdapterDescription wave;
    // The hardware part of this id equals that of the speakers' symbolic link. Only the last
    // component differs, ewave in place of espeakers.
    wave.deviceId = WIDE("{2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave");
    sim::PartDescription bridge = ExternalConnector(1, guids::kCategoryAudio, Out);
    bridge.connectorType = Software_Fixed;
    wave.parts = {bridge};
    wave.featureBitmap = std::array<uint32_t, 8>{5, 0, 0, 0, 6, 0, 0, 0};
    // Added after the last use of Topo(), because growing the list can move the first adapter.
    description_.adapters.push_back(wave);
    // Joins part 1 of the topology filter to part 1 of the wave filter, the bridge built above.
    // The 5 and 6 expected below can be reached only across this link.
    description_.connections.push_back({kTopo, 1, wave.deviceId, 1});
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(DeviceCount(0), 1u);
    WCHAR text[512] = {};
    KovraChar* buffer = reinterpret_cast<KovraChar*>(text);
    EXPECT_EQ(GetSupportFeature({0, 0, 0, 0}, &buffer, 0, 0), 0u);
    EXPECT_EQ(platform::ToUtf8(text), "5,0,0,0,6,0,0,0");
}

// One jack setup and the type number it must give. jack, jackName and jacks replace the subtype,
// name and jack descriptions of the endpoint's jack part.
struct TypeCase {
    const char* name;
    EDataFlow flow;
    GUID jack;
    const char16_t* jackName;
    std::vector<KSJACK_DESCRIPTION> jacks;
    uint32_t expected;
};

// Leaves the other fields at zero, so cases differ only in connection type and location.
KSJACK_DESCRIPTION JackAt(EPcxConnectionType type, EPcxGeoLocation location)
{
    KSJACK_DESCRIPTION j{};
    j.ConnectionType = type;
    j.GeoLocation = location;
    return j;
}

TEST_F(DeviceModel, DeviceTypesAreRefinedByJackNameAndDescriptions)
{
    // The subtype gives a base type that other data may refine. Headphones become 16 in front and
    // 7 at the rear, S/PDIF on RCA is 11 for capture and 4 for render, and the name match ignores
    // case. Any jack may decide, not just the first: a quarter-inch jack in second place turns
    // speaker type 1 into 12.
    const TypeCase cases[] = {
        {"speaker", eRender, guids::kSpeaker, u"", {}, 1},
        {"speaker on a quarter-inch jack", eRender, guids::kSpeaker, u"",
         {JackAt(eConnType3Point5mm, eGeoLocRear), JackAt(eConnTypeQuarter, eGeoLocRear)}, 12},
        {"front microphone (second jack)", eCapture, guids::kMicrophone, u"",
         {JackAt(eConnType3Point5mm, eGeoLocRear), JackAt(eConnType3Point5mm, eGeoLocFront)}, 15},
        {"front headphones", eRender, guids::kHeadphones, u"", {JackAt(eConnType3Point5mm, eGeoLocFront)}, 16},
        {"rear headphones", eRender, guids::kHeadphones, u"", {JackAt(eConnType3Point5mm, eGeoLocRear)}, 7},
        {"S/PDIF capture on RCA", eCapture, guids::kSpdifInterface, u"", {JackAt(eConnTypeRCA, eGeoLocRear)}, 11},
        {"S/PDIF render on RCA", eRender, guids::kSpdifInterface, u"", {JackAt(eConnTypeRCA, eGeoLocRear)}, 4},
        {"stereo mix by name", eCapture, guids::kAnalogConnector, u"sTeReO mIx", {}, 8},
        {"other analog connector", eCapture, guids::kAnalogConnector, u"Aux", {}, 5},
        {"HDMI", eRender, guids::kHdmiInterface, u"", {}, 9},
        {"microphone array", eCapture, guids::kProcessingMicrophoneArray, u"", {}, 19},
        {"unknown", eRender, GUID{1, 2, 3, {4}}, u"", {}, 0},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        description_ = VendorMachine();
        // Part 10 is the jack on the render side and part 20 the one on the capture side.
        uint32_t jackId = c.flow == eRender ? 10 : 20;
        Part(jackId).subType = c.jack;
        // The cast relies on WCHAR being 16 bits wide, like char16_t. The names are string
        // literals, so the pointer itself stays valid throughout.
        Part(jackId).name = reinterpret_cast<const WCHAR*>(c.jackName);
        Part(jackId).jacks = c.jacks;
        ASSERT_NO_FATAL_FAILURE(Start());
        uint32_t flow = c.flow == eRender ? 0 : 1;
        // An unrecognised subtype does not drop the device: it is still listed, with type 0.
        ASSERT_EQ(DeviceCount(flow), 1u);
        EXPECT_EQ(Describe(flow, 0).Type, c.expected);
        KovraUnInit();
    }
}

// Describes three render endpoints and expects two ids: the disabled speakers take 0, the foreign
// one takes none, and the active copy takes 1.
TEST_F(DeviceModel, DisabledEndpointsAreListedWithoutInterfacesAndIdsStayInOrder)
{
    // Copied before the original is disabled, so the copy keeps its active state.
    sim::EndpointDescription second = Endpoint(kRenderSpeakers);
    second.id = WIDE("{0.0.0.00000000}.{10000000-0000-0000-0000-000000000002}");
    Endpoint(kRenderSpeakers).state = DEVICE_STATE_DISABLED;
    sim::EndpointDescription foreign = second;
    foreign.id = WIDE("{0.0.0.00000000}.{10000000-0000-0000-0000-000000000003}");
    foreign.hasTopology = false;  // no first part: skipped without taking an id
    // Placed between the other two render endpoints, where a skipped endpoint that used up an id
    // would push the last one from 1 to 2.
    description_.endpoints.insert(description_.endpoints.begin() + 1, foreign);
    description_.endpoints.push_back(second);

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(DeviceCount(0), 2u);
    tDeviceIdentifier disabled = Describe(0, 0);
    // The state is the Windows value itself: DEVICE_STATE_DISABLED is 2, and an active device
    // reports 1.
    EXPECT_EQ(disabled.State, 2u);
    EXPECT_FALSE(GetDevListPosById(0, 0)->RenderInterface);
    EXPECT_EQ(GetDevListPosById(0, 1)->EndpointId, second.id);
    EXPECT_TRUE(GetDevListPosById(0, 1)->RenderInterface);

    // Rebuilding gives the same ids when nothing changed.
    ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
    EXPECT_EQ(GetDevListPosById(0, 1)->EndpointId, second.id);
}

// KovraInitWithGUID limits the list to endpoints whose hardware also exposes an interface of the
// given class. In the second case the instance ends in 00012 and the endpoint's in 0001, so a
// comparison that stopped at the shorter text would wrongly keep it.
TEST_F(DeviceModel, TheGuidFilterKeepsEndpointsWhoseHardwareHasAnInterfaceOfTheClass)
{
    struct FilterCase {
        const char* name;
        const WCHAR* interfacePath;
        const WCHAR* uniqueId;
        uint32_t expected;
    } cases[] = {
        {"same hardware", WIDE("\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave"),
         nullptr, 1},
        {"another function of the device",
         WIDE("\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&00012#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave"),
         nullptr, 0},
        {"unique id without a dot passes", WIDE("\\\\?\\usb#vid_1234#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\x"),
         WIDE("no-instance-path"), 1},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        description_ = VendorMachine();
        // The machine offers this single interface for the class, so the path in the case alone
        // decides the match.
        description_.deviceInterfaces = {{guids::kCategoryAudio, c.interfacePath}};
        if (c.uniqueId) {
            // Without an instance path discovery would drop an active endpoint; a disabled
            // one shows what the filter alone decides.
            Endpoint(kRenderSpeakers).uniqueId = c.uniqueId;
            Endpoint(kRenderSpeakers).state = DEVICE_STATE_DISABLED;
        }
        // Built by hand because the GUID has to be given at initialisation, before the list is
        // created.
        sim::Machine::Current().Build(description_);
        ASSERT_EQ(KovraInitWithGUID(&guids::kCategoryAudio), KOVRA_OK);
        ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
        EXPECT_EQ(DeviceCount(0), c.expected);
        KovraUnInit();
    }
}

TEST_F(DeviceModel, TeardownUnregistersEveryNotificationObjectAndLogsItsSteps)
{
    ASSERT_NO_FATAL_FAILURE(Start({}, Logging::On));
    // Serves as the baseline for the rebuild. Registrations left over from the old lists would
    // push the later count above it.
    const size_t registrations = sim::Machine::Current().ControlChangeRegistrationCount();
    EXPECT_GT(registrations, 0u);
    // Two matches one render and one capture device, each with its own volume and session
    // registration.
    EXPECT_EQ(sim::Machine::Current().EndpointVolumeRegistrationCount(), 2u);
    EXPECT_EQ(sim::Machine::Current().SessionRegistrationCount(), 2u);
    // Rebuilding frees the old lists first (KovraUnInit closes the log before it frees them).
    ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
    EXPECT_EQ(sim::Machine::Current().ControlChangeRegistrationCount(), registrations);
    // The log is closed here, so the lines checked below come from the rebuild, not from the final
    // KovraUnInit.
    EnableLogFile(0, nullptr);
    ASSERT_EQ(KovraUnInit(), KOVRA_OK);
    EXPECT_EQ(sim::Machine::Current().ControlChangeRegistrationCount(), 0u);
    EXPECT_EQ(sim::Machine::Current().EndpointVolumeRegistrationCount(), 0u);
    EXPECT_EQ(sim::Machine::Current().SessionRegistrationCount(), 0u);
    std::string text = ReadAll(log_);
    const char* order[] = {
        "\tVantor=>FreeDeviceList:: Free capture device...",
        "\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 12...",
        "\tVantor=>FreeDeviceList:: Free render device...",
        "\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->AAPath...",
        "\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->Extra Node 7...",
        "\tVantor=>FreeDeviceList:: Free current device done, next...",
        "Vantor=>FreeDeviceList:: end",
    };
    size_t at = 0;
    for (const char* line : order) {
        // Each search starts where the last match was found, which enforces the order: capture
        // before render, then the closing line. A missing line leaves the position alone, so the
        // rest are still checked.
        size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if (found != std::string::npos) at = found;
    }
}

TEST_F(DeviceModel, FreeingAnEmptyListLogsOnlyItsStartAndEnd)
{
    auto path = TempFile("empty.log");
    ASSERT_EQ(EnableLogFile(1, Wide(path).c_str()), KOVRA_OK);
    // Called directly with no records and without KovraInit, so nothing else can add to the log.
    FreeDeviceRecords(0, nullptr);
    EnableLogFile(0, nullptr);
    std::string text = ReadAll(path);
    // The total of two, together with one start and one end below, leaves no room for a per-device
    // line.
    EXPECT_EQ(Count(text, "Vantor=>"), 2u) << text;
    EXPECT_EQ(Count(text, "FreeDeviceList:: start"), 1u);
    EXPECT_EQ(Count(text, "FreeDeviceList:: end"), 1u);
}

// Every checkpoint that CreateDeviceList passes, made to fail once in turn.
TEST_F(DeviceModel, EveryPlatformFailureWhileEnumeratingEndsInAResultAndLeaksNothing)
{
    sim::Machine::Current().Build(description_);
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    // Recording begins after KovraInit, so only checkpoints inside CreateDeviceList are counted.
    // The fault below is armed at the same point, which keeps the numbering equal.
    sim::FaultPlan::StartRecording();
    ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
    const size_t checkpoints = sim::FaultPlan::Recorded().size();
    // Guards against a loop that passes because hardly anything was recorded.
    ASSERT_GT(checkpoints, 50u);
    KovraUnInit();

    for (uint32_t n = 1; n <= checkpoints; ++n) {
        sim::FaultPlan::Reset();
        ASSERT_EQ(KovraInit(), KOVRA_OK);
        sim::FaultPlan::FailNthCheckpoint(n);
        uint32_t rc = CreateDeviceList();
        // Placed after the call, since the name of the failed checkpoint is known only then, and
        // before Reset() is called again.
        SCOPED_TRACE("failing checkpoint " + std::to_string(n) + ": " + sim::FaultPlan::LastInjected());
        EXPECT_TRUE(rc == 0 || rc == 1 || rc == 2) << rc;
        uint32_t count = 0;
        // The result is ignored because the list may not exist after a failure; count then stays 0
        // and the loop is skipped. Otherwise each device that did get listed must survive being
        // queried.
        GetDeviceCount(0, &count);
        for (uint32_t id = 0; id < count; ++id) {
            tDeviceIdentifier device{};
            GetDeviceById(0, id, &device);
        }
        // The fault plan is cleared before teardown, so an unreached fault cannot strike in
        // KovraUnInit and blur the leak check.
        sim::FaultPlan::Reset();
        EXPECT_EQ(KovraUnInit(), KOVRA_OK);
        sim::Machine::Current().Flush();
        EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
        EXPECT_EQ(sim::Machine::Current().ControlChangeRegistrationCount(), 0u);
    }
}

// The capture records an analog-path search looks at: in list order, those whose instance
// path holds the render record's (the same path, or a longer one with it anywhere inside),
// up to the first record without a path, which comes last. The index gives what a walk of
// the list gives.
TEST(CaptureInstanceIndexTest, GivesWhatAWalkOfTheListGives)
{
    const char* paths[] = {
        "hdaudio\\func_01\\4&2f1a&0&0001",        // 0
        "hdaudio\\func_01\\4&2f1a&0&0002",        // 1
        "x\\hdaudio\\func_01\\4&2f1a&0&0001\\y",  // 2: holds 0 inside a longer path
        "hdaudio\\func_01\\4&2f1a&0&0001",        // 3: the same path as 0
        "func_01",                                 // 4: shorter than the others
        "",                                        // 5: no path: the search stops here
        "hdaudio\\func_01\\4&2f1a&0&0001",        // 6: after the stop, never a candidate
    };
    // One chain, each record owning the next, and the records in order.
    std::unique_ptr<tDeviceRecord> head;
    std::vector<tDeviceRecord*> records;
    // slot points at the owner to be filled next: head first, then the Next member of the record
    // just made. The raw pointers in records stay valid as long as head lives.
    for (std::unique_ptr<tDeviceRecord>* slot = &head; const char* path : paths) {
        *slot = std::make_unique<tDeviceRecord>();
        (*slot)->DeviceInstanceId = platform::FromUtf8(path);
        records.push_back(slot->get());
        slot = &(*slot)->Next;
    }
    // A plain linear search that serves as the reference answer for the index.
    auto walk = [&](const platform::WString& id) {
        std::vector<tDeviceRecord*> found;
        for (tDeviceRecord* r = records[0]; r; r = r->Next.get()) {
            // The record without a path joins the result although it does not contain the id, and
            // it ends the walk. Record 6 is therefore never reached.
            if (r->DeviceInstanceId.empty()) {
                found.push_back(r);
                break;
            }
            if (r->DeviceInstanceId.find(id) != platform::WString::npos) found.push_back(r);
        }
        return found;
    };
    const CaptureInstanceIndex index(records[0]);
    // The ids cover a full path, shorter pieces found in several records, and one found nowhere.
    // func_01 gives records 0 to 5, while usb\vid_1234 gives only record 5, the stop.
    for (const char* asked : {"hdaudio\\func_01\\4&2f1a&0&0001", "hdaudio\\func_01\\4&2f1a&0&0002", "func_01",
                              "4&2f1a", "usb\\vid_1234"}) {
        SCOPED_TRACE(asked);
        EXPECT_EQ(index.Candidates(platform::FromUtf8(asked)), walk(platform::FromUtf8(asked)));
    }
    // Spelled out by hand so that the same mistake in both the walk and the index cannot go
    // unnoticed. Record 1 has another ending and record 4 is too short to hold the path.
    EXPECT_EQ(index.Candidates(platform::FromUtf8("hdaudio\\func_01\\4&2f1a&0&0001")),
              (std::vector<tDeviceRecord*>{records[0], records[2], records[3], records[5]}));
}

}  // namespace
}  // namespace kovra::test
