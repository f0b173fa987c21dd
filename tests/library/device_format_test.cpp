// The device-format commands over the simulated policy object: what each set writes, when
// it tries a second format, and what each get reports.
#include <optional>
#include <vector>

#include "dispatch/property_control.h"
#include "dispatch_fixture.h"
#include "format_helpers.h"
#include "sim/windows/com.h"

namespace kovra::test {
namespace {

// The same id goes to the simulated endpoint and to the library's record; it is what links the
// two.
inline const WCHAR* kFormatDevice = WIDE("{0.0.0.00000000}.{20000000-0000-0000-0000-000000000001}");

class DeviceFormatTest : public DispatchTest {
protected:
    // Record 0 of the render list: an endpoint with `current` whose driver takes `accepted`.
    static void UseEndpoint(const WAVEFORMATEXTENSIBLE& current, std::vector<WAVEFORMATEXTENSIBLE> accepted)
    {
        sim::EndpointDescription d;
        d.id = kFormatDevice;
        d.flow = eRender;
        d.state = DEVICE_STATE_ACTIVE;
        d.friendlyName = WIDE("Format Speakers");
        d.format = current;
        d.acceptedFormats = std::move(accepted);
        sim::Machine::Current().AddEndpoint(d);
        // Lets the new endpoint's notifications finish before the record is added by hand and a
        // test begins to count calls.
        sim::Machine::Current().Flush();
        AddDevice(0, 0, kFormatDevice, kNoStores);
    }
    // Dereferences the lookup directly, so UseEndpoint has to run first.
    static sim::Endpoint& Endpoint() { return *sim::Machine::Current().FindEndpoint(kFormatDevice); }
    // An empty result means the property cannot be read, which differs from a mask of 0. The set
    // table relies on this to show that rate, depth, format and mask commands leave the property
    // alone.
    static std::optional<uint32_t> Speakers()
    {
        uint32_t mask = 0;
        if (!Endpoint().Properties().ReadUInt32(platform::ids::PKEY_AudioEndpoint_PhysicalSpeakers, &mask))
            return std::nullopt;
        return mask;
    }
    // Sets take raw 32-bit words, not text. With 16-bit units, 96000 (0x00017700) is stored as
    // 0x7700, 0x0001. The fill comes first so that words past the given ones hold a known pattern;
    // the values have to fit the buffer.
    static void PutWords(HostBuffer& buffer, const std::vector<uint32_t>& words)
    {
        buffer.Fill(HostBuffer::kFill);
        std::memcpy(buffer.units, words.data(), words.size() * sizeof(uint32_t));
    }
};

// One row is a whole scenario: the endpoint's format, what its driver takes, the command, and the
// state afterwards. The attempt count is kept apart from the result because a success on the first
// format and one on the second return the same code.
struct SetCase {
    const char* name;
    uint32_t type;
    WAVEFORMATEXTENSIBLE current;
    std::vector<WAVEFORMATEXTENSIBLE> accepted;
    const char* command;
    // One word for most commands; DevFormatControl takes rate, depth and channels. In the overflow
    // row, 49087 * 48905 is 2400599735, above the largest int, 2147483647.
    std::vector<uint32_t> values;
    uint32_t result;
    size_t attempts;                 // SetDeviceFormat calls
    WAVEFORMATEXTENSIBLE expected;   // the endpoint's format afterwards
    std::optional<uint32_t> speakers;  // the physical-speaker property afterwards
};

// The arguments are channels, rate, container bits, valid bits and channel mask: here 24 valid
// bits in a 32-bit container.
const WAVEFORMATEXTENSIBLE k24In32 = Pcm(2, 48000, 32, 24, 0x3);
const WAVEFORMATEXTENSIBLE k16Stereo = Pcm(2, 48000, 16, 16, 0x3);
// Same rate, channels and depth as k16Stereo, but not extensible. The difference matters for type
// 4: from this format a request for 24 bits is written as 16-bit, while from k16Stereo it stays
// 24-bit.
const WAVEFORMATEXTENSIBLE kPlain = Plain(2, 48000, 16);

// The accepted lists steer the retries. A depth of 24 is tried in a 32-bit container and then in a
// 24-bit one; six channels try mask 0x3F and then 0x60F, while 4 and 8 channels succeed on the
// second try with 0x107 and 0xFF. Depths 16 and 32 and two channels get one attempt.
// DevFormatControl retries the depth but not the layout, so its six-channel row fails where
// DevChannelNumControl succeeds.
const SetCase kSetCases[] = {
    {"Rate96kOn24In32Stereo", 1, k24In32, {Pcm(2, 96000, 32, 24, 0x3)}, "DevSampleRateControl", {96000}, KOVRA_OK, 1,
     Pcm(2, 96000, 32, 24, 0x3), {}},
    {"RateRefused", 1, k24In32, {k24In32}, "DevSampleRateControl", {44100}, KOVRA_WRITE_FAILED, 1, k24In32, {}},
    {"RateOnPlainDigitalIs16BitStereo", 4, Plain(2, 48000, 24), {Pcm(2, 44100, 16, 16, 0x3)}, "DevSampleRateControl",
     {44100}, KOVRA_OK, 1, Pcm(2, 44100, 16, 16, 0x3), {}},
    {"Depth24In32First", 1, k16Stereo, {k24In32}, "DevBitDepthControl", {24}, KOVRA_OK, 1, k24In32, {}},
    {"Depth24RetriedIn24", 1, k16Stereo, {Pcm(2, 48000, 24, 24, 0x3)}, "DevBitDepthControl", {24}, KOVRA_OK, 2,
     Pcm(2, 48000, 24, 24, 0x3), {}},
    {"Depth24BothRefused", 1, k16Stereo, {k16Stereo}, "DevBitDepthControl", {24}, KOVRA_WRITE_FAILED, 2, k16Stereo, {}},
    {"Depth16TriedOnce", 1, k24In32, {k24In32}, "DevBitDepthControl", {16}, KOVRA_WRITE_FAILED, 1, k24In32, {}},
    {"Channels6FirstLayout", 1, k16Stereo, {Pcm(6, 48000, 16, 16, 0x3F)}, "DevChannelNumControl", {6}, KOVRA_OK, 1,
     Pcm(6, 48000, 16, 16, 0x3F), 0x3F},
    {"Channels6SideLayoutOnRetry", 1, k16Stereo, {Pcm(6, 48000, 16, 16, 0x60F)}, "DevChannelNumControl", {6}, KOVRA_OK,
     2, Pcm(6, 48000, 16, 16, 0x60F), 0x60F},
    {"Channels6BothRefusedStillSetSpeakers", 1, k16Stereo, {k16Stereo}, "DevChannelNumControl", {6},
     KOVRA_WRITE_FAILED, 2, k16Stereo, 0x60F},
    {"Channels8FrontCentrePairOnRetry", 1, k16Stereo, {Pcm(8, 48000, 16, 16, 0xFF)}, "DevChannelNumControl", {8},
     KOVRA_OK, 2, Pcm(8, 48000, 16, 16, 0xFF), 0xFF},
    {"Channels4BackCentreOnRetry", 1, k24In32, {Pcm(4, 48000, 32, 24, 0x107)}, "DevChannelNumControl", {4}, KOVRA_OK,
     2, Pcm(4, 48000, 32, 24, 0x107), 0x107},
    {"Channels2NoRetry", 1, Pcm(6, 48000, 16, 16, 0x3F), {Pcm(6, 48000, 16, 16, 0x3F)}, "DevChannelNumControl", {2},
     KOVRA_WRITE_FAILED, 1, Pcm(6, 48000, 16, 16, 0x3F), 0x3},
    {"Format44k16StereoOnPlainDigital", 4, kPlain, {Pcm(2, 44100, 16, 16, 0x3)}, "DevFormatControl", {44100, 16, 2},
     KOVRA_OK, 1, Pcm(2, 44100, 16, 16, 0x3), {}},
    {"FormatOnPlainDigitalForces16Bit", 4, kPlain, {k16Stereo}, "DevFormatControl", {48000, 24, 2}, KOVRA_OK, 1,
     k16Stereo, {}},
    {"FormatDigitalButExtensibleKeepsDepth", 4, k16Stereo, {k24In32}, "DevFormatControl", {48000, 24, 2}, KOVRA_OK, 1,
     k24In32, {}},
    {"Format24RetriedIn24", 1, k16Stereo, {Pcm(2, 96000, 24, 24, 0x3)}, "DevFormatControl", {96000, 24, 2}, KOVRA_OK,
     2, Pcm(2, 96000, 24, 24, 0x3), {}},
    {"Format32NotRetried", 1, k16Stereo, {k16Stereo}, "DevFormatControl", {48000, 32, 2}, KOVRA_WRITE_FAILED, 1,
     k16Stereo, {}},
    {"Format6ChannelsTriesOnlyTheFirstLayout", 1, k16Stereo, {Pcm(6, 48000, 16, 16, 0x60F)}, "DevFormatControl",
     {48000, 16, 6}, KOVRA_WRITE_FAILED, 1, k16Stereo, {}},
    // A host's 16-bit depth and channel count whose product overflows an int: refused, and
    // the block alignment is worked out without overflow.
    {"FormatOfHugeDepthAndChannelsIsRefused", 1, k16Stereo, {k16Stereo}, "DevFormatControl", {48000, 49087, 48905},
     KOVRA_WRITE_FAILED, 1, k16Stereo, {}},
    {"MaskNormalisesAPlainFormat", 1, kPlain, {k16Stereo}, "DevChanMaskControl", {0x3}, KOVRA_OK, 1, k16Stereo, {}},
    {"MaskRefused", 1, k16Stereo, {k16Stereo}, "DevChanMaskControl", {0x4}, KOVRA_WRITE_FAILED, 1, k16Stereo, {}},
};

class DeviceFormatSet : public DeviceFormatTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(DeviceFormatSet, WritesTheNormalisedFormatAndRetriesAsTheTableSays)
{
    const SetCase& c = GetParam();
    UseEndpoint(c.current, c.accepted);
    HostBuffer buffer;
    PutWords(buffer, c.values);
    // Recording starts after the endpoint is set up, so the count covers the command alone.
    sim::FaultPlan::StartRecording();
    EXPECT_EQ(Call({0, c.type, 0, 1}, c.command, buffer, kFlagSet), c.result);
    EXPECT_EQ(Recorded({"IPolicyConfigVista::SetDeviceFormat"}).size(), c.attempts);
    EXPECT_EQ(Describe(Endpoint().Format()), Describe(c.expected));
    // A channel set leaves the last mask it tried, even when the driver refused the format: 0x60F
    // after both six-channel attempts failed, 0x3 after the single stereo attempt.
    EXPECT_EQ(Speakers(), c.speakers);
}

// The row names become test names, so they have to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceFormatSet, ::testing::ValuesIn(kSetCases),
                         [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

struct GetCase {
    WAVEFORMATEXTENSIBLE current;
    const char* command;
    const char* text;
};

TEST_F(DeviceFormatTest, GetsWriteTheirFieldAsDecimalText)
{
    // The mask is reported in decimal: 0x63F is 1536 + 63 = 1599. The depth is the valid bits, so
    // 24 bits in a 32-bit container reads "24".
    const GetCase cases[] = {
        {Pcm(8, 48000, 16, 16, 0x63F), "DevChanMaskControl", "1599"},
        {k24In32, "DevBitDepthControl", "24"},
        {Pcm(2, 96000, 16, 16, 0x3), "DevSampleRateControl", "96000"},
        {Pcm(6, 48000, 16, 16, 0x3F), "DevChannelNumControl", "6"},
        {Plain(2, 44100, 16), "DevBitDepthControl", "16"},
    };
    UseEndpoint(k16Stereo, {});
    for (const GetCase& c : cases) {
        // Changes the endpoint directly, past the driver's list of accepted formats, which is why
        // that list can stay empty.
        Endpoint().SetFormat(c.current);
        HostBuffer buffer;
        EXPECT_EQ(Get({0, 1, 0, 1}, c.command, buffer), KOVRA_OK) << c.command;
        EXPECT_EQ(buffer.Text(), c.text) << c.command;
        EXPECT_TRUE(buffer.GuardIntact());
    }
}

TEST_F(DeviceFormatTest, FormatGetWritesRateContainerAndChannelsAsRawWords)
{
    UseEndpoint(k24In32, {});
    HostBuffer buffer;
    ASSERT_EQ(Get({0, 1, 0, 1}, "DevFormatControl", buffer), KOVRA_OK);
    // Three little-endian words: 48000 is 0xBB80, giving 80 BB 00 00; then 0x20, the 32-bit
    // container and not the 24 valid bits that DevBitDepthControl reports; then 2 channels.
    const uint8_t expected[12] = {0x80, 0xBB, 0, 0, 0x20, 0, 0, 0, 0x02, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes(), buffer.Bytes() + 12),
              std::vector<uint8_t>(expected, expected + 12));
    // Twelve bytes are six 16-bit units, so the check for zeros starts at unit 6.
    EXPECT_TRUE(std::all_of(buffer.units + 6, buffer.units + HostBuffer::kUnits, [](KovraChar u) { return u == 0; }))
        << "no text follows the three words";
    EXPECT_TRUE(buffer.GuardIntact());
}

TEST_F(DeviceFormatTest, AFailedFormatReadIsNoSuchDeviceForEveryFormatCommand)
{
    UseEndpoint(k16Stereo, {k16Stereo});
    for (const char* command :
         {"DevChanMaskControl", "DevFormatControl", "DevBitDepthControl", "DevSampleRateControl", "DevChannelNumControl"}) {
        for (uint8_t flag : {kFlagGet, kFlagSet}) {
            // Sets are included because they start from the endpoint's current format and change
            // part of it. When that read fails there is nothing to build on, so no write may
            // follow.
            sim::FaultPlan::FailCall("IPolicyConfigVista::GetDeviceFormat");
            sim::FaultPlan::StartRecording();
            HostBuffer buffer;
            buffer.Put(2);
            EXPECT_EQ(Call({0, 1, 0, 1}, command, buffer, flag), KOVRA_NOT_FOUND) << command;
            EXPECT_TRUE(Recorded({"IPolicyConfigVista::SetDeviceFormat"}).empty()) << command;
            // For a set the buffer is input, so clearing is asked of the get alone.
            EXPECT_TRUE(flag == kFlagSet || buffer.Cleared()) << command;
        }
    }
}

TEST_F(DeviceFormatTest, AnUnknownDeviceIsNoSuchDeviceExceptForANullArgumentWhereThatComesFirst)
{
    UseEndpoint(k16Stereo, {k16Stereo});
    // Large enough for every command's value: a role, a visibility value or an 8-byte format query.
    uint32_t value[2] = {0, 0};
    uint32_t* pointer = value;
    const uint64_t argument = reinterpret_cast<uintptr_t>(&pointer);
    struct Case {
        const char* command;
        uint64_t argument;
        uint32_t result;
    };
    // The rows with argument 0 show which check comes first. DefaultDeviceControl looks for the
    // device before the argument and reports it missing; EndpointEnableControl and IsSupportFormat
    // refuse the null before they look.
    const Case cases[] = {
        {"DevChanMaskControl", argument, KOVRA_NOT_FOUND},    {"DevFormatControl", argument, KOVRA_NOT_FOUND},
        {"DevBitDepthControl", argument, KOVRA_NOT_FOUND},    {"DevSampleRateControl", argument, KOVRA_NOT_FOUND},
        {"DevChannelNumControl", argument, KOVRA_NOT_FOUND},  {"DefaultDeviceControl", argument, KOVRA_NOT_FOUND},
        {"EndpointEnableControl", argument, KOVRA_NOT_FOUND}, {"IsSupportFormat", argument, KOVRA_NOT_FOUND},
        {"DefaultDeviceControl", 0, KOVRA_NOT_FOUND},         {"EndpointEnableControl", 0, KOVRA_NULL_ARGUMENT},
        {"IsSupportFormat", 0, KOVRA_NULL_ARGUMENT},
    };
    // The third identifier has an id and a flow that are valid in themselves, but UseEndpoint
    // fills just the render list.
    const tDeviceIdentifier missing[] = {{7, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 1, 1}};  // no id 7; data flow 2; empty list
    for (const Case& c : cases)
        for (const tDeviceIdentifier& device : missing)
            for (uint8_t flag : {kFlagGet, kFlagSet}) {
                HostBuffer buffer;
                EXPECT_EQ(Call(device, c.command, buffer, flag, c.argument), c.result)
                    << c.command << " id " << device.Id << " flow " << device.DataFlow << " flag " << int(flag);
            }
}

// Every call of a set failing in turn: a result code of the command, the platform's format
// copy freed on every path, and the endpoint left with its old format or the new one.
TEST_F(DeviceFormatTest, EachFailingCallOfASetGivesItsCodeAndFreesTheFormat)
{
    struct Case {
        const char* command;
        std::vector<uint32_t> values;
        WAVEFORMATEXTENSIBLE written;
    };
    const Case cases[] = {
        {"DevChannelNumControl", {6}, Pcm(6, 48000, 16, 16, 0x60F)},
        {"DevBitDepthControl", {24}, Pcm(2, 48000, 24, 24, 0x3)},
        {"DevFormatControl", {48000, 24, 2}, Pcm(2, 48000, 24, 24, 0x3)},
        {"DevSampleRateControl", {48000}, k16Stereo},
        {"DevChanMaskControl", {0x3}, k16Stereo},
    };
    // For six channels and 24 bits the driver takes only the second choice, 0x60F and the 24-bit
    // container. The clean run therefore goes through the retry, and the calls made there are
    // among those that fail in turn.
    UseEndpoint(k16Stereo, {k16Stereo, Pcm(6, 48000, 16, 16, 0x60F), Pcm(2, 48000, 24, 24, 0x3)});
    for (const Case& c : cases) {
        HostBuffer buffer;
        Endpoint().SetFormat(k16Stereo);
        PutWords(buffer, c.values);
        sim::FaultPlan::Reset();
        ASSERT_EQ(Call({0, 1, 0, 1}, c.command, buffer, kFlagSet), KOVRA_OK) << c.command;
        // The clean run counts the points where a call can fail. If it passed 5 of them, the loop
        // would repeat the set 5 times, failing the first, then the second, up to the fifth.
        const uint64_t passes = sim::FaultPlan::Passes();
        for (uint64_t n = 1; n <= passes; ++n) {
            SCOPED_TRACE(::testing::Message() << c.command << ", failing pass " << n);
            // An earlier pass may have ended with the new format. Each pass needs the old one
            // back, or the check that a failed set changes nothing would compare against the wrong
            // start.
            Endpoint().SetFormat(k16Stereo);
            PutWords(buffer, c.values);
            // Taken before the set, so a format copy left unfreed on an error path shows as a
            // higher count afterwards.
            const long memory = sim::OutstandingTaskMemory();
            sim::FaultPlan::FailNthCheckpoint(static_cast<uint32_t>(n));
            const uint32_t rc = Call({0, 1, 0, 1}, c.command, buffer, kFlagSet);
            // Read before the reset, while the plan still names the failed call; the reset then
            // keeps the fault away from the checks that follow.
            const std::string injected = sim::FaultPlan::LastInjected();
            sim::FaultPlan::Reset();
            // Success is allowed although a call failed: when the first SetDeviceFormat is the one
            // that fails, the retry can still write the format.
            EXPECT_TRUE(rc == KOVRA_OK || rc == KOVRA_NOT_FOUND || rc == KOVRA_WRITE_FAILED)
                << std::hex << rc << " after " << injected;
            EXPECT_EQ(sim::OutstandingTaskMemory(), memory) << injected;
            const std::string now = Describe(Endpoint().Format());
            EXPECT_TRUE(now == Describe(k16Stereo) || now == Describe(c.written)) << now << " after " << injected;
            // Stricter than the check above: a set that reports failure must leave the old format,
            // not just one of the two.
            if (rc != KOVRA_OK) {
                EXPECT_EQ(now, Describe(k16Stereo)) << injected;
            }
        }
    }
    sim::Machine::Current().Flush();
}

}  // namespace
}  // namespace kovra::test
