// The commands on the driver's private nodes: headphone amplifier, device-specific value,
// output terminal, the capture switches, third-party and virtual-surround values.
#include "feature_switch_fixture.h"

namespace kovra::test {
namespace {

// Exercises the commands that reach the simulated driver's private nodes and compares return code,
// host text and, for some sets, the value the node really holds. A test bends the machine
// description first, through Part or Topo, and then calls Start; a test that needs several
// machines calls KovraUnInit before the next Start. Read and Set then send a command to the
// speakers or the microphone, with a selector where the command takes one: a single word for the
// value commands, an Operation of three words for the third-party and surround commands. The fault
// tests at the end run a command once undisturbed to count its driver requests or platform calls,
// then repeat it with each of these failing in turn.
class DriverNodeCommand : public FeatureSwitchTest {};

// One read: the return code goes in expected and the text left in the host's buffer in text, which
// is empty wherever the command fails.
struct RangeCase {
    const char* command;
    uint32_t selector;
    uint32_t expected;
    const char* text;
};

TEST_F(DriverNodeCommand, ValueNodesAnswerTheirValueAndRange)
{
    // The other tests leave the maximum at 3. With 6 and a step of 2, the amplifier's four
    // selectors have four different answers (value 1, maximum 6, minimum 0, step 2), so a mix-up
    // of two range fields cannot pass.
    Part(5).driver->maximum = 6;
    Part(5).driver->stepping = 2;
    Start();
    // Selectors 0 to 2 ask for value, maximum and minimum, and only the amplifier also answers 3,
    // the step. The terminal command differs: 1 gives the number of types and 2 a single number
    // for the list. In each command the first selector past its last one answers 0xFFFFFFFF.
    const RangeCase cases[] = {
        {"HPAmplifierControl", 0, 0, "1"},            {"HPAmplifierControl", 1, 0, "6"},
        {"HPAmplifierControl", 2, 0, "0"},            {"HPAmplifierControl", 3, 0, "2"},  // the 72-byte form's step
        {"HPAmplifierControl", 4, 0xFFFFFFFF, ""},    {"DeviceSpecificControl", 0, 0, "10"},
        {"DeviceSpecificControl", 1, 0, "255"},       {"DeviceSpecificControl", 2, 0, "0"},
        {"DeviceSpecificControl", 3, 0xFFFFFFFF, ""}, {"OutputTerminalTypeControl", 0, 0, "1"},
        {"OutputTerminalTypeControl", 1, 0, "3"},     {"OutputTerminalTypeControl", 2, 0, "5"},  // {1, 3, 7}
        {"OutputTerminalTypeControl", 3, 0xFFFFFFFF, ""},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " selector " + std::to_string(c.selector));
        Indirect<uint32_t> selector(c.selector);
        EXPECT_EQ(Read(speakers_, c.command, selector.Argument()), std::make_pair(c.expected, std::string(c.text)));
    }
    // A null selector must be refused like an absent one, with 0x10002, which keeps it apart from
    // a selector that arrives but has no meaning, answered with 0xFFFFFFFF.
    Indirect<uint32_t> none = Indirect<uint32_t>::Null();
    for (const char* command : {"HPAmplifierControl", "DeviceSpecificControl", "OutputTerminalTypeControl"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Read(speakers_, command).first, 0x10002u);
        EXPECT_EQ(Read(speakers_, command, none.Argument()).first, 0x10002u);
        Indirect<uint32_t> selector(0);
        // Selector 0 is valid, so these two results come from the device alone: the microphone is
        // found but has no such node and gives 0xFFFFFFFF, while id 5 in the render flow is no
        // device of this machine and gives 2.
        EXPECT_EQ(Read(mic_, command, selector.Argument()).first, 0xFFFFFFFFu);
        EXPECT_EQ(Read(tDeviceIdentifier{5, 1, 0, 1}, command, selector.Argument()).first, 2u);
        Indirect<uint32_t> range(1);
        EXPECT_EQ(Set(speakers_, command, 1, range.Argument()), 0xFFFFFFFFu);  // only the value is set
    }
}

// A machine whose driver fails the node-type query of the amplifier's node (a failure the
// machine describes, with a code of its own) is one whose driver does not name that node:
// the amplifier's command answers as it does when the driver gives the node no type.
TEST_F(DriverNodeCommand, AFailingNodeTypeQueryIsANodeTheDriverDoesNotName)
{
    // Gathers code and text of all four amplifier selectors from whichever machine is running, so
    // that two machines can be compared with a single vector comparison.
    auto answers = [&] {
        std::vector<std::pair<uint32_t, std::string>> read;
        for (uint32_t s : {0u, 1u, 2u, 3u}) {
            Indirect<uint32_t> selector(s);
            read.push_back(Read(speakers_, "HPAmplifierControl", selector.Argument()));
        }
        return read;
    };
    // The copy is taken before the node type is removed. The third run starts from it, so that run
    // differs from the first only by the described failure, not by a missing type as well.
    const sim::MachineDescription machine = description_;
    Start();
    const auto served = answers();
    KovraUnInit();

    Part(5).driver->nodeType.reset();
    Start();
    const auto unnamed = answers();
    KovraUnInit();
    // Guards the final comparison: if removing the type changed nothing, the last check would also
    // pass for a library that never looks at the type.
    ASSERT_NE(unnamed, served) << "the node's type decides the command";

    description_ = machine;
    // The failure names adapter, part and property, so it is meant for the type query of node 5
    // alone; value and range requests to the same node are not described as failing.
    sim::MachineFailure failure;
    failure.call = "IKsControl::KsProperty";
    failure.code = static_cast<int32_t>(0x8007001F);
    failure.adapter = kTopo;
    failure.part = 5;
    failure.property = sim::KsPropertyName{platform::ids::KsPropSet_DriverNodeType, 1};
    description_.failures = {failure};
    Start();
    EXPECT_EQ(answers(), unnamed);
}

TEST_F(DriverNodeCommand, TheMarkedRangeFormFindsAndServesTheAmplifier)
{
    Part(5).driver->nodeType.reset();  // discovered through its basic-support reply alone
    Part(5).driver->basicSupportType = guids::kHpAmplifierNode;
    Part(5).driver->maximum = 6;
    Part(5).driver->stepping = 2;
    Start();
    // The first element spells out std::pair because the list's element type is deduced from it;
    // the bare braces after it convert to that type. Selectors 1, 2 and 3 are maximum, minimum and
    // step.
    for (auto [selector, text] : {std::pair{1u, "6"}, {2u, "0"}, {3u, "2"}}) {
        Indirect<uint32_t> argument(selector);
        EXPECT_EQ(Read(speakers_, "HPAmplifierControl", argument.Argument()).second, text) << selector;
    }
}

// A range reply that fits no known layout must end in 0xFFFFFFFF. The 64-byte reply is shorter
// than the 72-byte form that carries the step, so a step taken from it would come from bytes the
// driver never returned.
TEST_F(DriverNodeCommand, ARangeReplyOfNeitherFormGivesNoValue)
{
    Part(5).driver->standardRange = sim::DriverNodeDescription::RangeForm::Bounds;  // 64 bytes
    Part(6).driver->standardRange = sim::DriverNodeDescription::RangeForm::None;
    Start();
    Indirect<uint32_t> step(3), maximum(1);
    EXPECT_EQ(Read(speakers_, "HPAmplifierControl", step.Argument()).first, 0xFFFFFFFFu);
    EXPECT_EQ(Read(speakers_, "DeviceSpecificControl", maximum.Argument()).first, 0xFFFFFFFFu);
}

TEST_F(DriverNodeCommand, SetsReachTheNodeAndTheDriverRefusesValuesOutOfRange)
{
    Part(7).driver->readOnly = true;
    Start();
    Indirect<uint32_t> value(0);
    // The bad values lie past the end of the range. DeviceSpecificControl ends at 255, so 256 is
    // the first value refused; the amplifier ends at 3 here, so 2 is taken and 9 is not.
    const struct {
        const char* command;
        uint32_t part;
        uint32_t good, bad;
        uint32_t badResult;
    } cases[] = {
        {"HPAmplifierControl", 5, 2, 9, 0x10003},
        {"DeviceSpecificControl", 6, 200, 256, 0x10003},
        {"OutputTerminalTypeControl", 7, 3, 3, 0x10003},  // read-only: the good value is refused too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        uint32_t result = Set(speakers_, c.command, c.good, value.Argument());
        // The value is taken from the simulated node itself, not through the library, so a set
        // that reports success without writing is caught. The read-only terminal node must still
        // hold its initial 1.
        int32_t live = Live(c.part).Control(sim::ControlDescription::Kind::DeviceSpecific)->value;
        if (c.part == 7) {
            EXPECT_EQ(result, 0x10003u);
            EXPECT_EQ(live, 1);
        } else {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(live, int32_t(c.good));
            EXPECT_EQ(Read(speakers_, c.command, value.Argument()).second, std::to_string(c.good));
        }
        EXPECT_EQ(Set(speakers_, c.command, c.bad, value.Argument()), c.badResult);
    }
}

TEST_F(DriverNodeCommand, AnEmptyTerminalListAnswersNothing)
{
    Part(7).driver->outputTerminals.clear();
    Start();
    // Selector 1 normally answers the number of types, yet an empty list is a failure with
    // 0xFFFFFFFF and not the text "0".
    for (uint32_t s : {1u, 2u}) {
        Indirect<uint32_t> selector(s);
        EXPECT_EQ(Read(speakers_, "OutputTerminalTypeControl", selector.Argument()).first, 0xFFFFFFFFu) << s;
    }
}

TEST_F(DriverNodeCommand, CaptureSwitchesReadAndWriteTheirNodes)
{
    Part(25).driver->readOnly = true;
    Start();
    // These commands take no selector, and the part number is only used to pick out node 25, which
    // was made read-only above.
    const struct {
        const char* command;
        uint32_t part;
    } switches[] = {{"MixWithWaveControl", 23}, {"RecordingPreviewControl", 24}, {"HWENCControl", 25}};
    for (const auto& s : switches) {
        SCOPED_TRACE(s.command);
        EXPECT_EQ(Read(mic_, s.command).second, "0");
        EXPECT_EQ(Read(speakers_, s.command).first, 0xFFFFFFFFu);
        // Id 4 in the capture flow does not exist, which gives 2; the speakers exist but lack the
        // node, which gives 0xFFFFFFFF.
        EXPECT_EQ(Read(tDeviceIdentifier{4, 2, 1, 1}, s.command).first, 2u);
        uint32_t result = Set(mic_, s.command, 1);
        // A refused write must leave the old state visible: the read-only switch answers 0x10003
        // to the set and still reads "0", where the other two read "1".
        bool readOnly = s.part == 25;
        EXPECT_EQ(result, readOnly ? 0x10003u : 0u);
        EXPECT_EQ(Read(mic_, s.command).second, readOnly ? "0" : "1");
        EXPECT_EQ(Set(mic_, s.command, 2), 0x10003u);  // beyond the node's range
    }
}

// The selector's words are operation, index and kind. Kind decides how the value is written out:
// index 1 with kind 1 gives "0.500000", index 2 with kind 0 gives "12".
struct OperationCase {
    Operation selector;
    uint32_t expected;
    const char* text;
};

TEST_F(DriverNodeCommand, ThirdPartyFeatureValuesByOperation)
{
    Start();
    // Operation 1 answers a GUID, 2 the number of values and 4 the value at an index. The count is
    // 3, so indexes 0 to 2 exist and index 3 fails. Operation 3 belongs to sets and fails in a
    // read. With kAll in both words the selector itself is refused with 0x10002, but kAll as the
    // operation with a real index gives 0xFFFFFFFF.
    const OperationCase cases[] = {
        {{1, 0, 0}, 0, "{A10E540A-4BC1-40E1-9446-6C254FA53CBB}"},
        {{2, 0, 0}, 0, "3"},
        {{4, 0, 0}, 0, "1"},
        {{4, 1, 1}, 0, "0.500000"},
        {{4, 2, 0}, 0, "12"},
        {{4, 3, 0}, 0xFFFFFFFF, ""},  // no value at index 3
        {{kAll, kAll, 0}, 0x10002, ""},
        {{kAll, 0, 0}, 0xFFFFFFFF, ""},
        {{3, 0, 0}, 0xFFFFFFFF, ""},
        {{5, 0, 0}, 0xFFFFFFFF, ""},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selector.operation << "/" << c.selector.index << "/" << c.selector.kind);
        Indirect<Operation> selector(c.selector);
        EXPECT_EQ(Read(speakers_, "ThirdPartyFeatureControl", selector.Argument()),
                  std::make_pair(c.expected, std::string(c.text)));
    }
    Indirect<Operation> capture(Operation{2, 0, 0});
    EXPECT_EQ(Read(mic_, "ThirdPartyFeatureControl", capture.Argument()).second, "1");  // its own node
    EXPECT_EQ(Read(speakers_, "ThirdPartyFeatureControl").first, 0x10002u);
}

TEST_F(DriverNodeCommand, ThirdPartyFeatureSetsOnlyWithOperationThree)
{
    Start();
    // Index 2 holds 12 on a fresh machine, so reading back 7 with operation 4 shows that the write
    // arrived.
    Indirect<Operation> write(Operation{3, 2, 0});
    ASSERT_EQ(Set(speakers_, "ThirdPartyFeatureControl", 7, write.Argument()), 0u);
    Indirect<Operation> read(Operation{4, 2, 0});
    EXPECT_EQ(Read(speakers_, "ThirdPartyFeatureControl", read.Argument()).second, "7");

    Indirect<Operation> wrong(Operation{2, 0, 0});
    uint32_t result = 0;
    // A set with any operation other than the writing one must be turned away before a request
    // goes to the driver, hence the count of 0. The command's own result leaves the lambda through
    // the captured variable, because the helper returns the count.
    EXPECT_EQ(KsPropertyCalls([&] { result = Set(speakers_, "ThirdPartyFeatureControl", 1, wrong.Argument()); }), 0u);
    EXPECT_EQ(result, 0x10002u);
    // The operation is right and only the index is wrong, so the answer is 0xFFFFFFFF and not the
    // 0x10002 of a wrong selector.
    Indirect<Operation> outside(Operation{3, 9, 0});
    EXPECT_EQ(Set(speakers_, "ThirdPartyFeatureControl", 1, outside.Argument()), 0xFFFFFFFFu);
}

TEST_F(DriverNodeCommand, VirtualSurroundSwitchAndValues)
{
    Start();
    // Operation 4 with kAll as index addresses the on/off switch, and with a real index one of the
    // values. Unlike the third-party command, this one uses operation 4 for sets too.
    Indirect<Operation> sw(Operation{4, kAll, 0});
    EXPECT_EQ(Read(speakers_, "VirtualSurroundEffectControl", sw.Argument()).second, "0");
    ASSERT_EQ(Set(speakers_, "VirtualSurroundEffectControl", 1, sw.Argument()), 0u);
    EXPECT_EQ(Live(4).Control(sim::ControlDescription::Kind::DeviceSpecific)->value, 1);
    EXPECT_EQ(Read(speakers_, "VirtualSurroundEffectControl", sw.Argument()).second, "1");
    EXPECT_EQ(Set(speakers_, "VirtualSurroundEffectControl", 5, sw.Argument()), 0x10003u);

    Indirect<Operation> indexed(Operation{4, 0, 0});
    ASSERT_EQ(Set(speakers_, "VirtualSurroundEffectControl", 9, indexed.Argument()), 0u);
    EXPECT_EQ(Read(speakers_, "VirtualSurroundEffectControl", indexed.Argument()).second, "9");

    const OperationCase cases[] = {
        {{1, 0, 0}, 0, "{369C31B9-34E6-4640-99B6-ADD16CF11994}"},
        {{2, 0, 0}, 0, "3"},
        {{4, 1, 1}, 0, "0.750000"},
        {{4, 7, 0}, 0xFFFFFFFF, ""},
        {{kAll, kAll, 0}, 0x10002, ""},
        {{kAll, 1, 0}, 0xFFFFFFFF, ""},
        {{3, 0, 0}, 0xFFFFFFFF, ""},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selector.operation << "/" << c.selector.index << "/" << c.selector.kind);
        Indirect<Operation> selector(c.selector);
        EXPECT_EQ(Read(speakers_, "VirtualSurroundEffectControl", selector.Argument()),
                  std::make_pair(c.expected, std::string(c.text)));
    }
    // Operation 3, which writes in the third-party command, is refused here.
    Indirect<Operation> wrong(Operation{3, 0, 0});
    EXPECT_EQ(Set(speakers_, "VirtualSurroundEffectControl", 1, wrong.Argument()), 0x10002u);
    EXPECT_EQ(Read(mic_, "VirtualSurroundEffectControl", sw.Argument()).first, 0xFFFFFFFFu);
    EXPECT_EQ(Read(speakers_, "VirtualSurroundEffectControl").first, 0x10002u);
}

TEST_F(DriverNodeCommand, ADriverThatIsNotReadyRefusesValues)
{
    Topo().deviceNotReady = true;
    Start();
    // The same driver state shows up differently by request: a value read gives 0x10004, a set
    // 0x10003 and an indexed read 0xFFFFFFFF, while the maximum is still answered.
    Indirect<uint32_t> value(0), maximum(1);
    EXPECT_EQ(Read(speakers_, "HPAmplifierControl", value.Argument()).first, 0x10004u);
    EXPECT_EQ(Read(speakers_, "HPAmplifierControl", maximum.Argument()).second, "3");  // ranges are the driver's own
    EXPECT_EQ(Set(speakers_, "DeviceSpecificControl", 1, value.Argument()), 0x10003u);
    EXPECT_EQ(Read(mic_, "MixWithWaveControl").first, 0x10004u);
    Indirect<Operation> indexed(Operation{4, 0, 0});
    EXPECT_EQ(Read(speakers_, "ThirdPartyFeatureControl", indexed.Argument()).first, 0xFFFFFFFFu);
}

TEST_F(DriverNodeCommand, AFilterWithoutKsControlIsNotTheVendors)
{
    Start();
    // The filter stops answering IKsControl after discovery.
    sim::FaultPlan::FailAlways("IMMDevice::Activate");
    Indirect<uint32_t> value(0);
    EXPECT_EQ(Read(speakers_, "HPAmplifierControl", value.Argument()).first, 0xFFFFFFFFu);
    sim::FaultPlan::Reset();
    // Failures on the way to the node, in reading a part's local id or looking up the endpoint,
    // answer 0x10001, apart from the 0xFFFFFFFF for a filter that offers no control interface.
    sim::FaultPlan::FailCall("IPart::GetLocalId");
    EXPECT_EQ(Read(speakers_, "HPAmplifierControl", value.Argument()).first, 0x10001u);
    sim::FaultPlan::FailCall("IMMDeviceEnumerator::GetDevice");
    EXPECT_EQ(Read(mic_, "HWENCControl").first, 0x10001u);
}

// Every request of every node command fails in turn: the command answers its failure code,
// writes nothing and holds nothing afterwards.
TEST_F(DriverNodeCommand, EveryFailingDriverRequestGivesAFailureAndWritesNothing)
{
    Start();
    // A flag of 1 makes the call a set, with 1 put in the buffer beforehand; 0 makes it a read.
    struct Request {
        const char* command;
        bool render;
        uint8_t flag;
        Operation selector;
    };
    const Request requests[] = {
        {"HPAmplifierControl", true, 0, {0, 0, 0}},        {"HPAmplifierControl", true, 0, {3, 0, 0}},
        {"HPAmplifierControl", true, 1, {0, 0, 0}},        {"DeviceSpecificControl", true, 0, {1, 0, 0}},
        {"OutputTerminalTypeControl", true, 0, {1, 0, 0}}, {"OutputTerminalTypeControl", true, 0, {2, 0, 0}},
        {"OutputTerminalTypeControl", true, 1, {0, 0, 0}}, {"MixWithWaveControl", false, 0, {0, 0, 0}},
        {"ThirdPartyFeatureControl", true, 0, {1, 0, 0}},  {"ThirdPartyFeatureControl", true, 0, {4, 1, 1}},
        {"ThirdPartyFeatureControl", true, 1, {3, 0, 0}},  {"VirtualSurroundEffectControl", true, 0, {4, kAll, 0}},
        {"VirtualSurroundEffectControl", true, 1, {4, 1, 0}},
    };
    for (const Request& r : requests) {
        // A selector of the first word alone for the value commands, of all three for the others.
        Indirect<Operation> argument(r.selector);
        tDeviceIdentifier device = r.render ? speakers_ : mic_;
        auto call = [&](HostBuffer& buffer) {
            if (r.flag == 1) buffer.Put(1);
            return Call(device, r.command, buffer, r.flag, argument.Argument());
        };
        // The undisturbed run must succeed, and its number of requests bounds the loop below. For
        // a command that sends three requests, the loop would fail the first, the second and the
        // third, each in a call of its own.
        size_t requestsSent = KsPropertyCalls([&] {
            HostBuffer buffer;
            EXPECT_EQ(call(buffer), 0u) << r.command;
        });
        // With a count of 0 the loop would not run and the test would pass without checking
        // anything.
        ASSERT_GT(requestsSent, 0u) << r.command;
        for (size_t n = 1; n <= requestsSent; ++n) {
            SCOPED_TRACE(testing::Message() << r.command << " flag " << int(r.flag) << ", request " << n << " fails");
            sim::FaultPlan::FailCall("IKsControl::KsProperty", static_cast<uint32_t>(n));
            HostBuffer buffer;
            uint32_t result = call(buffer);
            // Which code comes back depends on the request that failed. 0x10001 and 0x10002 are
            // not accepted, since neither the endpoint lookup nor the selector is at fault here.
            EXPECT_TRUE(result == 0x10003 || result == 0x10004 || result == 0xFFFFFFFF) << std::hex << result;
            // A failed read must leave the buffer cleared. In a set the buffer holds the host's
            // own input, so only its guard is checked.
            EXPECT_TRUE(r.flag == 0 ? buffer.Cleared() : buffer.GuardIntact());
            sim::FaultPlan::Reset();
        }
    }
}

}  // namespace
}  // namespace kovra::test

namespace kovra::test {
namespace {

// A driver that answers short: what it did not return is never read.
TEST_F(DriverNodeCommand, ShortRepliesAreReadOnlyAsFarAsTheDriverAnswered)
{
    // The limit is the number of bytes the driver returns. A terminal type takes four, so 4 bytes
    // yield a count of 1. With 8 bytes the first two types arrive and selector 2 still answers 5,
    // as it does for the full list. A limit of 2 or 3 cuts into a single 32-bit value, which must
    // then fail and not be completed from stale memory.
    const struct {
        uint32_t part;
        uint32_t limit;
        bool render;
        const char* command;
        Operation selector;
        uint32_t expected;
        const char* text;
    } cases[] = {
        {5, 2, true, "HPAmplifierControl", {0, 0, 0}, 0x10004, ""},
        {5, 70, true, "HPAmplifierControl", {1, 0, 0}, 0xFFFFFFFF, ""},  // neither 72 bytes nor the marked form
        {6, 60, true, "DeviceSpecificControl", {1, 0, 0}, 0xFFFFFFFF, ""},
        {7, 4, true, "OutputTerminalTypeControl", {1, 0, 0}, 0, "1"},  // one of the three types received
        {7, 8, true, "OutputTerminalTypeControl", {2, 0, 0}, 0, "5"},
        {8, 3, true, "ThirdPartyFeatureControl", {2, 0, 0}, 0xFFFFFFFF, ""},
        {8, 8, true, "ThirdPartyFeatureControl", {4, 1, 1}, 0xFFFFFFFF, ""},
        {23, 3, false, "MixWithWaveControl", {0, 0, 0}, 0x10004, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " limit " << c.limit);
        // Each case starts from a fresh description, otherwise the reply limit of the previous
        // case would stay on its node.
        description_ = FeatureMachine();
        Part(c.part).driver->replyLimit = c.limit;
        Start();
        Indirect<Operation> selector(c.selector);
        EXPECT_EQ(Read(c.render ? speakers_ : mic_, c.command, selector.Argument()),
                  std::make_pair(c.expected, std::string(c.text)));
        KovraUnInit();
    }
}

}  // namespace
}  // namespace kovra::test

namespace kovra::test {
namespace {

// Any platform call on the way failing in turn (not only the driver's requests): each
// command answers, writes only on success, and leaves nothing held (checked at tear-down).
TEST_F(DriverNodeCommand, EveryFailingPlatformCallIsAnsweredAndLeavesNothingHeld)
{
    Start();
    // As above, a flag of 1 is a set, here with the value 0; the letter picks one of three devices
    // because the commands do not all live on the same endpoint.
    struct Case {
        const char* command;
        char device;  // s speakers, d s/pdif, m microphone
        uint8_t flag;
        Operation selector;
    };
    const Case cases[] = {
        {"HPAmplifierControl", 's', 0, {2, 0, 0}},
        {"OutputTerminalTypeControl", 's', 0, {2, 0, 0}},
        {"ThirdPartyFeatureControl", 's', 0, {4, 1, 1}},
        {"VirtualSurroundEffectControl", 's', 1, {4, kAll, 0}},
        {"HWEQBassControl", 's', 1, {0, 0, 0}},
        {"ADCSelectorControl", 'm', 1, {0, 0, 0}},
        {"EXControl", 'm', 1, {0, 0, 0}},
        {"SoraiSurround71Control", 's', 0, {0, 0, 0}},
        {"IsSupportDTSInteractive", 'd', 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Indirect<Operation> argument(c.selector);
        tDeviceIdentifier device = c.device == 's' ? speakers_ : c.device == 'd' ? spdif_ : mic_;
        auto call = [&](HostBuffer& buffer) {
            if (c.flag == 1) buffer.Put(0);
            return Call(device, c.command, buffer, c.flag, argument.Argument());
        };
        // This run only counts the checkpoints passed, so its result is not looked at.
        sim::FaultPlan::StartRecording();
        {
            HostBuffer buffer;
            call(buffer);
        }
        const size_t checkpoints = sim::FaultPlan::Recorded().size();
        sim::FaultPlan::Reset();
        ASSERT_GT(checkpoints, 0u) << c.command;
        for (size_t n = 1; n <= checkpoints; ++n) {
            sim::FaultPlan::FailNthCheckpoint(static_cast<uint32_t>(n));
            HostBuffer buffer;
            uint32_t result = call(buffer);
            // The trace is built after the call because only then is it known which platform call
            // was made to fail, and before the reset that follows.
            SCOPED_TRACE(testing::Message() << c.command << ": " << sim::FaultPlan::LastInjected() << " fails");
            sim::FaultPlan::Reset();
            EXPECT_TRUE(buffer.GuardIntact());
            // A command may get by without the call that failed, so a result of 0 is accepted.
            // Only a read that reports failure has to leave the buffer cleared.
            if (result != 0 && c.flag == 0) {
                EXPECT_TRUE(buffer.Cleared()) << std::hex << result;
            }
        }
    }
}

}  // namespace
}  // namespace kovra::test
