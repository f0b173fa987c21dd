// A driver that answers with fewer bytes than a request needs: every command reads only
// what the driver said it returned, refuses the short answer and writes nothing.
#include "driver_machine_fixture.h"
#include "sim/driver/driver_request.h"

namespace kovra::test {
namespace {

class ShortReplies : public DriverMachineTest {
protected:
    void TearDown() override
    {
        sim::SetReplyLimit(0);
        DriverMachineTest::TearDown();
    }
};

TEST_F(ShortReplies, AreRefusedWithoutReadingPastWhatTheDriverReturned)
{
    Start();
    const tDeviceIdentifier speakers = Render(0), stereoMix = Capture(3);
    EXPECT_EQ(Set(speakers, "SpectrumControl", 1), KOVRA_OK);
    const uint32_t function = 2;
    const struct {
        const char* command;
        tDeviceIdentifier device;
        uint8_t flag;  // 2: a get that leaves the buffer as it is
        ULONG limit;
        uint32_t result;
    } cases[] = {
        {"RetaskingControl", speakers, 0, 2, KOVRA_READ_FAILED},
        {"StereoMixControl", stereoMix, 0, 12, KOVRA_OK},  // the identity is cut short: not the node
        {"StereoMixControl", stereoMix, 0, 2, KOVRA_OK},
        {"MicPositionControl", speakers, 0, 3, KOVRA_READ_FAILED},
        {"SpeakerShifterControl", speakers, 2, 72, KOVRA_UNSUPPORTED},
        {"Orvix_Z4Max_GetSpectrumControl", speakers, 0, 44, KOVRA_UNSUPPORTED},
        {"GetSpectrumData", speakers, 0, 36, KOVRA_UNSUPPORTED},
        {"SpectrumControl", speakers, 0, 3, KOVRA_UNSUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " cut to " + std::to_string(c.limit));
        HostBuffer buffer;
        sim::SetReplyLimit(c.limit);
        EXPECT_EQ(Call(c.device, c.command, buffer, c.flag, &function), c.result);
        sim::SetReplyLimit(0);
        EXPECT_TRUE(c.flag == 0 ? buffer.Cleared() : buffer.Untouched());
    }
    // A reply that holds what the command needs is still taken.
    HostBuffer buffer;
    sim::SetReplyLimit(4);
    EXPECT_EQ(Get(speakers, "SpectrumControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "1");
}

}  // namespace
}  // namespace kovra::test
