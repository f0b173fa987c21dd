// The spectrum analyser of the default machine's codec: through its device I/O control on
// the device interface path, and raw from the speakers' render feature node.
#include <set>
#include <sstream>

#include "driver_machine_fixture.h"
#include "handler/handler_kit.h"
#include "sim/driver/spectrum.h"

namespace kovra::test {
namespace {

// The codec's wave filter, which every codec endpoint names as its device interface.
const char* kWavePath =
    "\\\\?\\hdaudio#func_01&ven_10ec&dev_0897&subsys_1043874f&rev_1000#4&2f1a6a5a&0&0001#{6994ad04-93ef-11d0-a3cc-"
    "00a0c9223196}\\ewave";

// Splits a comma-separated frame into integers: "1,20,3" gives 1, 20 and 3, and an empty text
// gives an empty list. An item that is not a number makes std::stoi throw, which fails the test.
std::vector<int> Numbers(const std::string& text)
{
    std::vector<int> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) values.push_back(std::stoi(item));
    return values;
}

// The two helpers stand for the two ways to the analyser: Frame() takes the text from the device
// I/O control, NodeBands() the raw integers from the render node.
class Spectrum : public DriverMachineTest {
protected:
    // A failed get is recorded but does not stop the test, so the caller may go on with an empty
    // text.
    std::string Frame(tDeviceIdentifier device)
    {
        HostBuffer buffer;
        EXPECT_EQ(Get(device, "GetSpectrumData", buffer), KOVRA_OK);
        return buffer.Text();
    }
    // Ten 32-bit values take 40 bytes, or units 0 to 19. The units from 20 onwards must be zero,
    // because the plain get clears the buffer before the values are copied in.
    std::vector<int32_t> NodeBands(tDeviceIdentifier device)
    {
        HostBuffer buffer;
        EXPECT_EQ(Get(device, "Orvix_Z4Max_GetSpectrumControl", buffer), KOVRA_OK);
        std::vector<int32_t> bands(10);
        std::memcpy(bands.data(), buffer.Bytes(), 40);
        EXPECT_TRUE(std::all_of(buffer.units + 20, buffer.units + HostBuffer::kUnits,
                                [](KovraChar u) { return u == 0; }));  // no text after the values
        return bands;
    }
};

// Follows the analyser through its states: zeros while off, ones when on but silent, and changing
// values from 1 to 100 while a stream plays.
TEST_F(Spectrum, TheAnalyserIsSwitchedOnAndMovesWhileAStreamPlays)
{
    Start();
    EXPECT_EQ(Frame(Render(0)), "0,0,0,0,0,0,0,0,0,0");  // off
    EXPECT_EQ(Set(Render(0), "SpectrumControl", 1), KOVRA_OK);
    EXPECT_TRUE(sim::SpectrumOn(W(kWavePath)));
    HostBuffer state;
    EXPECT_EQ(Get(Render(0), "SpectrumControl", state), KOVRA_OK);
    EXPECT_EQ(state.Text(), "1");
    EXPECT_EQ(Frame(Render(0)), "1,1,1,1,1,1,1,1,1,1");  // on, nothing playing

    sim::SetExternalStream(W(kDefaultSpeakers), true);
    std::set<std::string> frames;
    for (int i = 0; i < 4; ++i) {
        std::string frame = Frame(Render(0));
        std::vector<int> bands = Numbers(frame);
        ASSERT_EQ(bands.size(), 10u) << frame;
        for (int band : bands) EXPECT_TRUE(band >= 1 && band <= 100) << frame;
        // The set drops duplicates, so it reaches four entries only if no two frames are equal.
        frames.insert(frame);
    }
    EXPECT_EQ(frames.size(), 4u);  // every frame differs from the others

    // The external stream is still playing at this point, so the zeros that follow come from the
    // switch and not from silence.
    EXPECT_EQ(Set(Render(0), "SpectrumControl", 0), KOVRA_OK);
    EXPECT_EQ(Frame(Render(0)), "0,0,0,0,0,0,0,0,0,0");
}

TEST_F(Spectrum, RefusalsOfTheLibraryAndOfTheDriver)
{
    Start();
    const tDeviceIdentifier speakers = Render(0);
    HostBuffer buffer;
    // The fault column names a call that is made to fail; null leaves the refusal to the library
    // or to the driver itself.
    const struct {
        const char* what;
        tDeviceIdentifier device;
        const char* command;
        uint8_t flag;
        uint32_t value;
        const char* fault;
        uint32_t result;
    } cases[] = {
        {"data is get only", speakers, "GetSpectrumData", 1, 0, nullptr, KOVRA_UNSUPPORTED},
        {"no such device", Render(99), "GetSpectrumData", 0, 0, nullptr, KOVRA_NOT_FOUND},
        {"data flow 2", Device(2, 0), "SpectrumControl", 0, 0, nullptr, KOVRA_NOT_FOUND},
        {"the device cannot be opened", speakers, "GetSpectrumData", 0, 0, "CreateFileW", KOVRA_NO_DEVICE},
        {"the device cannot be opened to switch", speakers, "SpectrumControl", 1, 1, "CreateFileW", KOVRA_NO_DEVICE},
        {"the control fails", speakers, "GetSpectrumData", 0, 0, "DeviceIoControl", KOVRA_UNSUPPORTED},
        {"the control fails to read the state", speakers, "SpectrumControl", 0, 0, "DeviceIoControl",
         KOVRA_UNSUPPORTED},
        {"the driver refuses a switch value", speakers, "SpectrumControl", 1, 5, nullptr, KOVRA_UNSUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        buffer.Put(c.value);
        if (c.fault) sim::FaultPlan::FailCall(c.fault);
        EXPECT_EQ(Call(c.device, c.command, buffer, c.flag), c.result);
        sim::FaultPlan::Reset();
        // A refused get ends with a cleared buffer. A refused set leaves the host's value in units
        // 0 and 1 and the fill pattern behind it.
        if (c.flag == 0) {
            EXPECT_TRUE(buffer.Cleared());
        } else {
            EXPECT_EQ(BufferValue<uint32_t>(&buffer.pointer), c.value);
            EXPECT_EQ(buffer.units[2], HostBuffer::kFill);
        }
        // Compared after each row, because a control that fails after the device was opened must
        // still close the handle.
        EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles));
    }
    // Two rows tried to switch, one with a device that would not open and one with the value 5.
    // Neither may have turned the analyser on.
    EXPECT_FALSE(sim::SpectrumOn(W(kWavePath)));
}

TEST_F(Spectrum, AnEndpointOfAnotherMakersDriverHasNoAnalyser)
{
    // The speakers name the graphics card's HDMI interface: its driver does not know the
    // analyser's property.
    Endpoint(kDefaultSpeakers).symbolicLink =
        W("{2}.\\\\?\\hdaudio#func_01&ven_1d3a&dev_0117&subsys_1d3a0117&rev_1001#5&1c0e3f77&0&0001#{6994ad04-93ef-"
          "11d0-a3cc-00a0c9223196}\\hdmiwave");
    Start();
    HostBuffer buffer;
    // The interface can be opened, but its driver does not know the property. The code is
    // therefore the one for a failed control, not KOVRA_NO_DEVICE.
    EXPECT_EQ(Get(Render(0), "GetSpectrumData", buffer), KOVRA_UNSUPPORTED);
    EXPECT_TRUE(buffer.Cleared());
}

TEST_F(Spectrum, TheRenderNodeGivesTenRawValuesThatMoveWhileAStreamPlays)
{
    Start();
    // No SpectrumControl set comes first, yet the bands are 1 and not 0, so the node's values do
    // not depend on that switch.
    EXPECT_EQ(NodeBands(Render(0)), std::vector<int32_t>(10, 1));  // silent
    sim::SetExternalStream(W(kDefaultSpeakers), true);
    // Two gets in a row must differ as whole lists; a single band may well repeat.
    std::vector<int32_t> first = NodeBands(Render(0)), second = NodeBands(Render(0));
    EXPECT_NE(first, second);
    for (int32_t band : first) EXPECT_TRUE(band >= 1 && band <= 100) << band;
}

TEST_F(Spectrum, TheRenderNodeIsOnlyForRenderGetsOnADeviceWithTheNode)
{
    Start();
    const tDeviceIdentifier speakers = Render(0);
    const struct {
        const char* what;
        tDeviceIdentifier device;
        uint8_t flag;
        const char* fault;
        uint32_t result;
    } cases[] = {
        {"capture", Capture(0), 0, nullptr, KOVRA_UNSUPPORTED},
        {"set", speakers, 1, nullptr, KOVRA_UNSUPPORTED},
        {"no such device", Render(99), 0, nullptr, KOVRA_NO_DEVICE},
        {"headphones: no render feature node", Render(1), 0, nullptr, KOVRA_UNSUPPORTED},
        {"the topology object", speakers, 0, "IPart::GetTopologyObject", KOVRA_NOT_FOUND},
        {"the driver fails", speakers, 0, "IKsControl::KsProperty", KOVRA_UNSUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostBuffer buffer;
        if (c.fault) sim::FaultPlan::FailCall(c.fault);
        EXPECT_EQ(Call(c.device, "Orvix_Z4Max_GetSpectrumControl", buffer, c.flag), c.result);
        sim::FaultPlan::Reset();
        // A set is refused before the buffer is touched, whereas the gets in this table clear it
        // even when they fail.
        EXPECT_TRUE(c.flag == 1 ? buffer.Untouched() : buffer.Cleared());
    }
}

// The stream is opened by the library itself here, on the capture side, and must move the bands
// just as an outside stream does.
TEST_F(Spectrum, ADummyCaptureStreamMovesTheAnalyserOfItsDevice)
{
    Start();
    EXPECT_EQ(Set(Capture(0), "SpectrumControl", 1), KOVRA_OK);
    EXPECT_EQ(Frame(Capture(0)), "1,1,1,1,1,1,1,1,1,1");
    EXPECT_EQ(Set(Capture(0), "StartDummyCaptureStream", 1), KOVRA_OK);
    // The two frames may be fetched in either order, which does not matter because they are only
    // compared for being different.
    EXPECT_NE(Frame(Capture(0)), Frame(Capture(0)));
}

}  // namespace
}  // namespace kovra::test
