// The library on the default machine: it keeps the vendor codec's endpoints, drops the
// other makers' (an HDMI output, a USB headset), describes each by its jack, and finds the
// driver's nodes and the analog paths the default machine was made to show.
#include "devices/device_list.h"
#include "library_fixture.h"
#include "sim/machine/default_machine.h"

namespace kovra::test {
namespace {

// SetUp prepares the machine but does not start the library, because one test initialises it with
// a GUID filter instead of calling Start.
class DefaultMachine : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        UseDefaultMachine();
    }

    static uint32_t DeviceCount(uint32_t flow)
    {
        // A start value that is no plausible count: if the call returned KOVRA_OK without writing,
        // the result would be 170 and not pass for a real one.
        uint32_t count = 0xAA;
        EXPECT_EQ(GetDeviceCount(flow, &count), KOVRA_OK);
        return count;
    }
    // Returns a reference to the library's own record, not a copy. A missing record throws with
    // its flow and id, so the test fails with a clear message instead of dereferencing null.
    static const tDeviceRecord& Record(uint32_t flow, uint32_t id)
    {
        const tDeviceRecord* record = GetDevListPosById(flow, id);
        if (!record) throw std::logic_error("no record " + std::to_string(flow) + ":" + std::to_string(id));
        return *record;
    }
};

TEST_F(DefaultMachine, KeepsTheCodecsEndpointsAndDescribesThemByTheirJacks)
{
    // A fatal assertion inside a helper leaves only that helper. The wrapper ends the test too, so
    // nothing below runs on a library that did not start.
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Expected {
        uint32_t flow;
        const char* endpointId;
        uint32_t type;
        uint32_t state;
    };
    // Row order is part of the expectation: a row's place among the rows of its flow is the id it
    // must have. The HDMI output and the headset have no row, so keeping one would also break the
    // counts below.
    const Expected expected[] = {
        {0, "{0.0.0.00000000}.{787b3d4a-3152-4edd-8f7d-b4c2527bc3ca}", kTypeSpeakerQuarterInch, DEVICE_STATE_ACTIVE},
        {0, "{0.0.0.00000000}.{cf529066-33b0-4306-b4ec-0b45bdfc02d9}", kTypeFrontHeadphones, DEVICE_STATE_ACTIVE},
        {0, "{0.0.0.00000000}.{a2d2bd25-8fbb-4c32-8a5a-64183171d9c9}", kTypeLine, DEVICE_STATE_UNPLUGGED},
        {0, "{0.0.0.00000000}.{4a673df7-36d3-45fe-a59e-2816f7e879e5}", kTypeDigital, DEVICE_STATE_DISABLED},
        {1, "{0.0.1.00000000}.{c0b2948d-c4fd-4169-988e-ddff2646a3c6}", kTypeMicrophone, DEVICE_STATE_ACTIVE},
        {1, "{0.0.1.00000000}.{718641fb-19a8-4c82-abfb-2aa68beaa936}", kTypeFrontMicrophone, DEVICE_STATE_ACTIVE},
        {1, "{0.0.1.00000000}.{f8cbbd24-fa5a-4ff1-ba25-d8ddb74a56af}", kTypeLine, DEVICE_STATE_ACTIVE},
        {1, "{0.0.1.00000000}.{d6355af0-b15a-495e-a142-784fa443cdb6}", kTypeStereoMix, DEVICE_STATE_ACTIVE},
    };
    EXPECT_EQ(DeviceCount(0), 4u);
    EXPECT_EQ(DeviceCount(1), 4u);
    // One id counter per flow. The four render rows take ids 0 to 3, then the first capture row
    // starts again at 0.
    uint32_t next[2] = {0, 0};
    for (const Expected& e : expected) {
        uint32_t id = next[e.flow]++;
        SCOPED_TRACE(e.endpointId);
        // Filled with a pattern, so that a Type or State left unwritten by the call does not match
        // by chance.
        tDeviceIdentifier device{0xAA, 0xAA, 0xAA, 0xAA};
        ASSERT_EQ(GetDeviceById(e.flow, id, &device), KOVRA_OK);
        EXPECT_EQ(device.Type, e.type);
        EXPECT_EQ(device.State, e.state);
        EXPECT_EQ(platform::ToUtf8(Record(e.flow, id).EndpointId), e.endpointId);
        // All eight endpoints must lead back to the same codec function, which ties each record to
        // the kept device and not merely to a matching endpoint id.
        EXPECT_EQ(platform::ToUtf8(Record(e.flow, id).DeviceInstanceId),
                  "hdaudio\\func_01&ven_10ec&dev_0897&subsys_1043874f&rev_1000\\4&2f1a6a5a&0&0001");
    }
}

TEST_F(DefaultMachine, TheGuidFilterOfTheAudioCategoryKeepsTheSameEndpoints)
{
    // KSCATEGORY_AUDIO {6994AD04-93EF-11D0-A3CC-00A0C9223196}
    const GUID audio{0x6994ad04, 0x93ef, 0x11d0, {0xa3, 0xcc, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
    // These steps stand in place of Start because the init call here takes the filter. The machine
    // comes first, since the list is created from its endpoints.
    sim::Machine::Current().Build(description_);
    ASSERT_EQ(KovraInitWithGUID(&audio), KOVRA_OK);
    ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
    EXPECT_EQ(DeviceCount(0), 4u);
    EXPECT_EQ(DeviceCount(1), 4u);
}

TEST_F(DefaultMachine, DiscoveryFindsTheDriverNodesTonesAndAnalogPaths)
{
    ASSERT_NO_FATAL_FAILURE(Start());

    // A borrowed pointer; the record keeps ownership. It can be null, as the disabled output below
    // shows, so it is asserted before use.
    const tRenderDeviceInterface* speakers = Record(0, 0).RenderInterface.get();
    ASSERT_NE(speakers, nullptr);
    EXPECT_TRUE(speakers->BassNode.Node && speakers->TrebleNode.Node);
    EXPECT_TRUE(speakers->VirtualSurroundEffectNode.Node);
    EXPECT_TRUE(speakers->MicPositionNode.Node);
    EXPECT_TRUE(speakers->SpeakerShifterNode.Node);
    EXPECT_TRUE(speakers->ThirdPartyFeatureNode.Node);
    EXPECT_TRUE(speakers->DeviceSpecificNode);
    EXPECT_TRUE(speakers->OutputTerminalTypeNode);
    // Microphone and line in are mixed into the speakers; the CD input has no capture device
    // and no entry.
    ASSERT_EQ(speakers->AAPath.size(), 2u);
    // The entries are compared by position, so the order, microphone before line in, is checked
    // along with the content.
    EXPECT_EQ(speakers->AAPath[0].InputType, kTypeMicrophone);
    EXPECT_EQ(speakers->AAPath[1].InputType, kTypeLine);
    for (const tAAPathEntry& entry : speakers->AAPath) {
        // The path names the general speaker type, although the endpoint itself is listed as
        // kTypeSpeakerQuarterInch.
        EXPECT_EQ(entry.OutputType, kTypeSpeaker);
        EXPECT_TRUE(entry.Volume.Node && entry.Mute.Node);
    }

    const tRenderDeviceInterface* headphones = Record(0, 1).RenderInterface.get();
    ASSERT_NE(headphones, nullptr);
    EXPECT_TRUE(headphones->HPAmplifierNode.Node);
    const tRenderDeviceInterface* lineOut = Record(0, 2).RenderInterface.get();
    ASSERT_NE(lineOut, nullptr) << "an unplugged endpoint has its interfaces";
    EXPECT_TRUE(lineOut->ThirdPartyNode.Node);
    EXPECT_TRUE(lineOut->AAPath.empty());
    EXPECT_EQ(Record(0, 3).RenderInterface, nullptr) << "a disabled endpoint has none";

    const tCaptureDeviceInterface* microphone = Record(1, 0).CaptureInterface.get();
    ASSERT_NE(microphone, nullptr);
    EXPECT_TRUE(microphone->AGCNode.Node && microphone->MuxNode);
    EXPECT_TRUE(microphone->MixWithWaveNode.Node && microphone->RecordingPreviewNode.Node && microphone->HWENCNode.Node);
    EXPECT_TRUE(microphone->ThirdPartyFeatureNode.Node);
    EXPECT_TRUE(microphone->AAVolumeNode.Node && microphone->AAMuteNode.Node);
    // A monitoring field is expected only where the monitoring path has a node apart from the
    // capture path's. The shared AGC therefore fills AGCNode and leaves AAAGCNode empty, while
    // line in has two loudness nodes and fills both fields.
    EXPECT_FALSE(microphone->AAAGCNode.Node) << "the monitoring path shares the capture path's AGC node";

    const tCaptureDeviceInterface* lineIn = Record(1, 2).CaptureInterface.get();
    ASSERT_NE(lineIn, nullptr);
    EXPECT_TRUE(lineIn->LoudnessNode.Node);
    EXPECT_TRUE(lineIn->AALoudnessNode.Node) << "the monitoring path has a loudness node of its own";
    EXPECT_TRUE(lineIn->AAVolumeNode.Node && lineIn->AAMuteNode.Node);

    // Capture record 3 is the stereo mix. The number is a node id in the default machine's
    // topology, so renumbering that topology means changing it here.
    EXPECT_EQ(Record(1, 3).StereoMixNodeId, 60u);
}

}  // namespace
}  // namespace kovra::test
