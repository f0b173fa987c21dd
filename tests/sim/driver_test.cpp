// The vendor driver's kernel-streaming properties, asked through the IKsControl of an
// adapter's filter device as the library asks them.
#include <cstring>
#include <optional>

#include "platform/failed_call.h"
#include "sim_fixture.h"

namespace simtest {
namespace {

// The driver's refusals are told apart: a property set it does not know, a known set without that
// property or node, a size query with no buffer, and a buffer that is there but too short.
const HRESULT kSetNotFound = HRESULT_FROM_WIN32(1170);
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
const HRESULT kMoreData = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
const HRESULT kTooSmall = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
const GUID kUnknownSet{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// A request in one of the three kernel-streaming layouts: filter (24 bytes), node (32), node
// channel (40).
struct Request {
    GUID set;
    ULONG id;
    ULONG flags;
    // Send writes this into the header in any case, but the driver is given it only if length
    // reaches past the 24 bytes of the filter layout.
    ULONG node = 0;
    ULONG length = 24;
};

// What came back from one request. The data keeps its requested size even when the driver filled
// less, so returned says how much of it counts.
struct Answer {
    HRESULT hr;
    ULONG returned;
    std::vector<uint8_t> data;
};

// Fills in the largest layout, the 40-byte node channel form, and passes just r.length bytes of
// it, so one routine can send each of the three forms, and headers that are too short. An input
// must hold at least dataLength bytes.
Answer Send(IKsControl* ks, const Request& r, ULONG dataLength, const void* input = nullptr)
{
    KSNODEPROPERTY_AUDIO_CHANNEL header{};
    header.NodeProperty.Property.Set = r.set;
    header.NodeProperty.Property.Id = r.id;
    header.NodeProperty.Property.Flags = r.flags;
    header.NodeProperty.NodeId = r.node;
    // Stands for all channels instead of a single one.
    header.Channel = -1;
    Answer a;
    a.data.assign(dataLength, 0);
    if (input) std::memcpy(a.data.data(), input, dataLength);
    // A marker that no row expects, so a driver that leaves the count unwritten is caught even
    // where the answer should be 0.
    a.returned = 0xDEAD;
    // With no data length the pointer is null too, which is how a caller asks for the size.
    a.hr = ks->KsProperty(&header.NodeProperty.Property, r.length, dataLength ? a.data.data() : nullptr, dataLength,
                          &a.returned);
    return a;
}

// Reads four bytes at a byte offset, not a word index, and does not check the range: at + 4 must
// lie within the data. Word(a, 28) is the last word of a 32-byte reply.
uint32_t Word(const Answer& a, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, a.data.data() + at, sizeof value);
    return value;
}

// The same rule as for Word, with 16 bytes: offset 60 reads bytes 60 to 75 of the reply.
GUID GuidAt(const Answer& a, size_t at)
{
    GUID g{};
    std::memcpy(&g, a.data.data() + at, sizeof g);
    return g;
}

class Driver : public SimMachineTest {
protected:
    // Goes through the adapter's filter device, since an endpoint would refuse IKsControl. kOther
    // gives the interface only when the machine is built with answersKsControl.
    ComPtr<IKsControl> Ks(const WCHAR* adapter) { return Activate<IKsControl>(Device(adapter).Get()); }
};

TEST_F(Driver, TheFilterDeviceGivesTheDriversIKsControlAndTheTopology)
{
    ComPtr<IMMDevice> filter = Device(kTopo);
    EXPECT_TRUE(Activate<IKsControl>(filter.Get()));
    EXPECT_TRUE(Activate<IDeviceTopology>(filter.Get()));
    ComPtr<IAudioEndpointVolume> none;
    EXPECT_EQ(filter->Activate(platform::IidOf<IAudioEndpointVolume>(), CLSCTX_ALL, nullptr, none.ReceiveVoid()),
              E_NOINTERFACE);

    ComPtr<IMMDevice> other = Device(kOther);
    ComPtr<IKsControl> ks;
    // A refused activation must leave the pointer empty, which the next check confirms.
    EXPECT_EQ(other->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, ks.ReceiveVoid()), E_NOINTERFACE);
    EXPECT_FALSE(ks);
    // An endpoint is not a filter.
    ComPtr<IMMDevice> speakers = Device(kSpeakers);
    EXPECT_EQ(speakers->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, ks.ReceiveVoid()), E_NOINTERFACE);
}

TEST_F(Driver, EachRequestGetsItsAnswer)
{
    // The topology flag decides whether a request is for a node or for the filter; the header's
    // length alone does not.
    const ULONG get = KSPROPERTY_TYPE_GET, nodeGet = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY;
    const ULONG basic = KSPROPERTY_TYPE_BASICSUPPORT | KSPROPERTY_TYPE_TOPOLOGY;
    namespace ids = platform::ids;
    struct Case {
        const char* name;
        const WCHAR* adapter;
        // Rows that give only set, id and flags use node 0 and the 24-byte filter header.
        Request request;
        ULONG dataLength;
        HRESULT hr;
        // Checked for failures too: a size query or a short buffer reports the size needed, while
        // the other refusals report 0.
        ULONG returned;
        // Empty where the result and the size say enough; run only on success, as a refusal leaves
        // no data to read.
        std::function<void(const Answer&)> check;
    } cases[] = {
        {"interface version", kTopo, {ids::KsPropSet_DriverFilter, 2, get}, 4, S_OK, 4,
         [](const Answer& a) { EXPECT_EQ(Word(a, 0), 3u << 16); }},
        {"interface version, no buffer", kTopo, {ids::KsPropSet_DriverFilter, 2, get}, 0, kMoreData, 4, {}},
        {"interface version, short buffer", kTopo, {ids::KsPropSet_DriverFilter, 2, get}, 2, kTooSmall, 4, {}},
        {"no feature bitmap on a V3 driver", kTopo, {ids::KsPropSet_DriverFilter, 1, get}, 32, kNotFound, 0, {}},
        {"feature bitmap", kWave, {ids::KsPropSet_DriverFilter, 1, get}, 32, S_OK, 32,
         [](const Answer& a) {
             EXPECT_EQ(Word(a, 0), 9u);
             EXPECT_EQ(Word(a, 16), 4u);
         }},
        {"no interface version on the wave filter", kWave, {ids::KsPropSet_DriverFilter, 2, get}, 4, kNotFound, 0, {}},
        {"V3 words (flags 1, as the library sends them)", kTopo, {ids::KsPropSet_DriverFeatureV3, 1, get, 5, 32}, 32,
         S_OK, 32, [](const Answer& a) { EXPECT_EQ(Word(a, 28), 8u); }},
        {"V3 words with the topology flag", kTopo, {ids::KsPropSet_DriverFeatureV3, 1, nodeGet, 10, 32}, 32, S_OK, 32,
         {}},
        {"V3 words of a node the filter lacks", kTopo, {ids::KsPropSet_DriverFeatureV3, 1, nodeGet, 99, 32}, 32,
         kNotFound, 0, {}},
        {"V3 words from a driver without them", kWave, {ids::KsPropSet_DriverFeatureV3, 1, nodeGet, 3, 32}, 32,
         kSetNotFound, 0, {}},
        {"node type", kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeGet, 20, 32}, 16, S_OK, 16,
         [](const Answer& a) { EXPECT_TRUE(IsEqualGUID(GuidAt(a, 0), kHpAmplifier)); }},
        {"node type of a node without driver answers", kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeGet, 31, 32}, 16,
         kNotFound, 0, {}},
        {"node type of a standard node", kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeGet, 2, 32}, 16, kNotFound, 0,
         {}},
        {"node type without the topology flag", kTopo, {ids::KsPropSet_DriverNodeType, 1, get, 20, 32}, 16,
         kSetNotFound, 0, {}},
        {"node type with a filter-sized header", kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeGet, 20, 24}, 16,
         E_INVALIDARG, 0, {}},
        {"feature of the node", kTopo, {ids::KsPropSet_DriverNodeFeature, 1, nodeGet, 20, 32}, 16, S_OK, 16,
         [](const Answer& a) { EXPECT_TRUE(IsEqualGUID(GuidAt(a, 0), kFeature)); }},
        {"basic support, extended form", kTopo, {ids::KsPropSet_Audio, 28, basic, 20, 32}, 92, S_OK, 92,
         [](const Answer& a) {
             // The extended form is longer than the stepping form below and carries the node's
             // GUID at bytes 60 to 75. The word at 80 is the largest value, 10, which is why
             // another test sees 11 refused.
             EXPECT_TRUE(IsEqualGUID(GuidAt(a, 60), kHpAmplifier));
             EXPECT_EQ(Word(a, 80), 10u);
             EXPECT_EQ(Word(a, 84), 0u);
             EXPECT_EQ(Word(a, 88), 1u);
         }},
        {"basic support into 64 bytes", kTopo, {ids::KsPropSet_Audio, 28, basic, 20, 32}, 64, kTooSmall, 92, {}},
        {"basic support, stepping form", kTopo, {ids::KsPropSet_Audio, 28, basic, 30, 32}, 92, S_OK, 72,
         [](const Answer& a) {
             // A 40-byte property description and a 16-byte members header come first, so the
             // stepping record starts at 56: step 1, then minimum 0 at 64 and maximum 7 at 68. The
             // reply ends at 72 of the 92 bytes offered.
             EXPECT_EQ(Word(a, 56), 1u);
             EXPECT_EQ(Word(a, 64), 0u);
             EXPECT_EQ(Word(a, 68), 7u);
         }},
        {"basic support the driver does not give", kTopo, {ids::KsPropSet_Audio, 28, basic, 31, 32}, 92, kNotFound, 0,
         {}},
        {"device-specific value (node channel form)", kTopo, {ids::KsPropSet_Audio, 28, nodeGet, 20, 40}, 4, S_OK, 4,
         [](const Answer& a) { EXPECT_EQ(Word(a, 0), 3u); }},
        {"device-specific value (node form)", kTopo, {ids::KsPropSet_Audio, 28, nodeGet, 30, 32}, 4, S_OK, 4,
         [](const Answer& a) { EXPECT_EQ(Word(a, 0), 5u); }},
        {"device-specific value of a volume node", kTopo, {ids::KsPropSet_Audio, 28, nodeGet, 2, 40}, 4, kNotFound, 0,
         {}},
        {"another property of a known set", kTopo, {ids::KsPropSet_Audio, 1, nodeGet, 2, 40}, 4, kNotFound, 0, {}},
        {"an unknown set", kTopo, {kUnknownSet, 1, get}, 4, kSetNotFound, 0, {}},
        {"the vendor's set at another maker's driver", kOther, {ids::KsPropSet_DriverFilter, 2, get}, 4, kSetNotFound,
         0, {}},
        {"a filter property sent to a node", kTopo, {ids::KsPropSet_DriverFilter, 2, nodeGet, 20, 32}, 4, kNotFound, 0,
         {}},
        {"a set of a read-only property", kTopo, {ids::KsPropSet_DriverFilter, 2, KSPROPERTY_TYPE_SET}, 4,
         HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION), 0, {}},
        {"a header shorter than a property", kTopo, {ids::KsPropSet_DriverFilter, 2, get, 0, 16}, 4, E_INVALIDARG, 0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IKsControl> ks;
        // Compares pointers, not text, which works because the rows name the same constant.
        if (c.adapter == kOther) {
            // kOther gives no IKsControl: ask a copy of it that does.
            sim::MachineDescription d = TestMachine();
            // Index 2 relies on the order of the adapters in TestMachine.
            d.adapters[2].answersKsControl = true;
            sim::Machine::Current().Build(d);
        }
        ks = Ks(c.adapter);
        ASSERT_TRUE(ks);
        Answer a = Send(ks.Get(), c.request, c.dataLength);
        EXPECT_EQ(a.hr, c.hr) << Hex(a.hr);
        EXPECT_EQ(a.returned, c.returned);
        if (c.check && SUCCEEDED(a.hr)) c.check(a);
        if (c.adapter == kOther) sim::Machine::Current().Build(TestMachine());
    }
}

TEST_F(Driver, ANotReadyDriverSaysSoForItsFeatureBitmap)
{
    sim::MachineDescription d = TestMachine();
    // Index 1 is the wave filter, whose feature bitmap is answered with S_OK when the driver is
    // ready.
    d.adapters[1].deviceNotReady = true;
    sim::Machine::Current().Build(d);
    ComPtr<IKsControl> ks = Ks(kWave);
    Answer a = Send(ks.Get(), {platform::ids::KsPropSet_DriverFilter, 1, KSPROPERTY_TYPE_GET}, 32);
    // 0x80070015 is ERROR_NOT_READY (21) as an HRESULT.
    EXPECT_EQ(a.hr, static_cast<HRESULT>(0x80070015));
}

TEST_F(Driver, SettingTheDeviceSpecificValueChangesItAndRaisesTheDriversEvent)
{
    Sink sink;
    ComPtr<IPart> node = PartOf(kTopo, 20);
    ASSERT_EQ(node->RegisterControlChangeCallback(platform::IidOf<IDeviceSpecificProperty>(), &sink), S_OK);
    ComPtr<IKsControl> ks = Ks(kTopo);
    // The node channel form, 40 bytes; node 20 takes values up to 10.
    const Request set{platform::ids::KsPropSet_Audio, 28, KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY, 20, 40};
    int32_t value = 7;
    EXPECT_EQ(Send(ks.Get(), set, 4, &value).hr, S_OK);
    value = 11;  // beyond the maximum
    EXPECT_EQ(Send(ks.Get(), set, 4, &value).hr, E_INVALIDARG);
    // Only two of the four bytes are offered. The value is still 11, so the answer shows that the
    // size is judged before the range.
    EXPECT_EQ(Send(ks.Get(), set, 2, &value).hr, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));

    // The same value, through the node's IDeviceSpecificProperty.
    ComPtr<IDeviceSpecificProperty> property = ControlOf<IDeviceSpecificProperty>(kTopo, 20);
    int32_t read = 0;
    DWORD size = sizeof read;
    ASSERT_EQ(property->GetValue(&read, &size), S_OK);
    // Still 7: neither refused request changed it.
    EXPECT_EQ(read, 7);
    EXPECT_EQ(sim::Machine::Current().CurrentControl(kTopo, 20, Kind::DeviceSpecific)->value, 7);

    sim::Machine::Current().Flush();
    std::vector<Received> calls = sink.Calls();
    // One event for three requests, since the two refused ones raise none.
    ASSERT_EQ(calls.size(), 1u);
    // A change that goes through the driver is reported as the hardware's own, with process 0 and
    // the hardware-initiated context, though this test asked for it.
    EXPECT_EQ(calls[0].processId, 0u);
    ASSERT_TRUE(calls[0].hasContext);
    EXPECT_TRUE(IsEqualGUID(calls[0].context, platform::ids::EventContext_HardwareInitiated));
    EXPECT_EQ(calls[0].thread, NotificationThread());

    // The driver changes the value by itself.
    EXPECT_TRUE(sim::Machine::Current().ChangeDriverValue(kTopo, 20, 2));
    sim::Machine::Current().Flush();
    EXPECT_EQ(sink.Calls().size(), 2u);
    ASSERT_EQ(node->UnregisterControlChangeCallback(&sink), S_OK);
    // Unregistering must give back the references taken for the registration, leaving the sink's
    // own, before the sink goes out of scope.
    EXPECT_EQ(sink.References(), 1u);
}

TEST_F(Driver, AnInjectedFaultAnswersInsteadOfTheDriver)
{
    ComPtr<IKsControl> ks = Ks(kTopo);
    sim::ScopedFaultPlan plan;
    // The 2 counts calls from here: the first passes, the second fails, the third passes again.
    sim::FaultPlan::FailCall("IKsControl::KsProperty", 2, static_cast<int32_t>(0x80070015));
    const Request version{platform::ids::KsPropSet_DriverFilter, 2, KSPROPERTY_TYPE_GET};
    EXPECT_EQ(Send(ks.Get(), version, 4).hr, S_OK);
    Answer failed = Send(ks.Get(), version, 4);
    EXPECT_EQ(failed.hr, static_cast<HRESULT>(0x80070015));
    // The failing call clears the count, replacing Send's 0xDEAD.
    EXPECT_EQ(failed.returned, 0u);
    EXPECT_EQ(Send(ks.Get(), version, 4).hr, S_OK);
}

// The machine's failures of the driver's requests: a failure of one property on one node
// answers every request of that property to that node (get, size query, basic support,
// set, in either node form) and no other; one without a property every request to the
// node; one without a node the requests to the filter itself (no topology flag).
TEST_F(Driver, TheMachinesFailureOfARequestAnswersForItsNodeAndPropertyAlone)
{
    namespace ids = platform::ids;
    const ULONG get = KSPROPERTY_TYPE_GET, nodeGet = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY;
    const ULONG nodeBasic = KSPROPERTY_TYPE_BASICSUPPORT | KSPROPERTY_TYPE_TOPOLOGY;
    const ULONG nodeSet = KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY;
    // A code that none of the requests gives by itself, which the ASSERT_NE below confirms for
    // each row; seeing it means that the machine's failure answered.
    const HRESULT kCode = static_cast<HRESULT>(0x8007001F);
    struct Failure {
        // No part means the filter itself, not every node.
        std::optional<uint32_t> part;
        // No property means every property of that addressee, even one of a set the driver does
        // not know.
        std::optional<sim::KsPropertyName> property;
    };
    const Failure nodeType{20, sim::KsPropertyName{ids::KsPropSet_DriverNodeType, 1}};
    const Failure dacNodeType{3, sim::KsPropertyName{ids::KsPropSet_DriverNodeType, 1}};  // kWave's dac is node 3 too
    const Failure node{20, std::nullopt};
    const Failure version{std::nullopt, sim::KsPropertyName{ids::KsPropSet_DriverFilter, 2}};
    // Catches the requests without the topology flag, whatever their header length, and leaves the
    // nodes alone.
    const Failure filter{std::nullopt, std::nullopt};
    struct Case {
        const char* name;
        Failure failure;
        const WCHAR* adapter;
        Request request;
        ULONG dataLength;
        bool fails;  // false: the answer without the failure
    } cases[] = {
        {"its property, get", nodeType, kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeGet, 20, 32}, 16, true},
        {"its property, size query", nodeType, kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeGet, 20, 32}, 0, true},
        {"its property, basic support", nodeType, kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeBasic, 20, 32}, 16, true},
        {"its property, set", nodeType, kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeSet, 20, 32}, 16, true},
        {"its property, node channel form", nodeType, kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeGet, 20, 40}, 16, true},
        {"its property on another node", nodeType, kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeGet, 30, 32}, 16, false},
        {"another property of its node", nodeType, kTopo, {ids::KsPropSet_DriverNodeFeature, 1, nodeGet, 20, 32}, 16, false},
        {"its property sent to the filter", nodeType, kTopo, {ids::KsPropSet_DriverNodeType, 1, get, 20, 32}, 16, false},
        {"its property on a node of its id", dacNodeType, kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeGet, 3, 32}, 16,
         true},
        {"its property on another adapter's node of that id", dacNodeType, kWave,
         {ids::KsPropSet_DriverNodeType, 1, nodeGet, 3, 32}, 16, false},
        {"every property of the node: one", node, kTopo, {ids::KsPropSet_DriverNodeFeature, 1, nodeGet, 20, 32}, 16, true},
        {"every property of the node: another", node, kTopo, {ids::KsPropSet_Audio, 28, nodeGet, 20, 40}, 4, true},
        {"every property of the node: an unknown set", node, kTopo, {kUnknownSet, 1, nodeGet, 20, 32}, 4, true},
        {"every property of the node, another node", node, kTopo, {ids::KsPropSet_Audio, 28, nodeGet, 30, 32}, 4, false},
        {"every property of the node, the filter", node, kTopo, {ids::KsPropSet_DriverFilter, 2, get}, 4, false},
        {"the filter's property, get", version, kTopo, {ids::KsPropSet_DriverFilter, 2, get}, 4, true},
        {"the filter's property, size query", version, kTopo, {ids::KsPropSet_DriverFilter, 2, get}, 0, true},
        {"another property of the filter", version, kTopo, {ids::KsPropSet_DriverFilter, 1, get}, 32, false},
        {"the filter's property sent to a node", version, kTopo, {ids::KsPropSet_DriverFilter, 2, nodeGet, 20, 32}, 4, false},
        {"the filter's property on another filter", version, kWave, {ids::KsPropSet_DriverFilter, 2, get}, 4, false},
        {"every property of the filter: one", filter, kTopo, {ids::KsPropSet_DriverFilter, 2, get}, 4, true},
        {"every property of the filter: the node form without the flag", filter, kTopo,
         {ids::KsPropSet_DriverFeatureV3, 1, get, 5, 32}, 32, true},
        {"every property of the filter, a node", filter, kTopo, {ids::KsPropSet_DriverNodeType, 1, nodeGet, 20, 32}, 16,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same request first goes to a machine without failures, and its answer is the
        // yardstick for the rows that must be left alone.
        sim::Machine::Current().Build(TestMachine());
        Answer without = Send(Ks(c.adapter).Get(), c.request, c.dataLength);
        ASSERT_NE(without.hr, kCode);

        sim::MachineDescription machine = TestMachine();
        // The failure is set on kTopo even in rows that ask kWave; those show that another adapter
        // with the same node id is unaffected.
        machine.failures.push_back({"IKsControl::KsProperty", "", kCode, kTopo, c.failure.part, c.failure.property});
        sim::Machine::Current().Build(machine);
        ComPtr<IKsControl> ks = Ks(c.adapter);
        // Forgetting comes right before the request, so a record of an earlier failed call cannot
        // pass for this one.
        platform::ForgetFailedCall();
        Answer a = Send(ks.Get(), c.request, c.dataLength);
        if (c.fails) {
            EXPECT_EQ(a.hr, kCode) << Hex(a.hr);
            EXPECT_EQ(a.returned, 0u);
            EXPECT_EQ(std::string(platform::LastFailedCall().call), "IKsControl::KsProperty");
        } else {
            // The untouched answer may itself be a refusal, as for the node-type request sent
            // without the topology flag, so result, size and bytes are all compared with it.
            EXPECT_EQ(a.hr, without.hr) << Hex(a.hr);
            EXPECT_EQ(a.returned, without.returned);
            EXPECT_EQ(a.data, without.data);
        }
    }
    sim::Machine::Current().Build(TestMachine());
}

}  // namespace
}  // namespace simtest

namespace simtest {
namespace {

// The feature nodes' own properties: the output-terminal list and the indexed values of a
// third-party node, with the driver's refusals.
class FeatureNodeDriver : public Driver {
protected:
    // Must match no other part of the topology filter, as requests find the node by this number.
    static constexpr uint32_t kNode = 90;
    void Build(bool readOnly, bool notReady)
    {
        sim::MachineDescription machine = TestMachine();
        sim::PartDescription node;
        node.localId = kNode;
        node.subType = kDevSpecific;
        sim::DriverNodeDescription d;
        d.featureGuid = GUID{0xa10e540a, 0x4bc1, 0x40e1, {0x94, 0x46, 0x6c, 0x25, 0x4f, 0xa5, 0x3c, 0xbb}};
        d.outputTerminals = {1, 3, 7};
        d.indexedValues = {10, 20};
        d.readOnly = readOnly;
        node.driver = d;
        // Added without links; requests reach it by id. Index 0 is kTopo.
        machine.adapters[0].parts.push_back(node);
        machine.adapters[0].deviceNotReady = notReady;
        // Replaces the machine, so the tests fetch their IKsControl after this call.
        sim::Machine::Current().Build(machine);
    }
    // A node request followed by `extra` words (index, count, value).
    static Answer SendIndexed(IKsControl* ks, const GUID& set, ULONG id, ULONG flags, std::vector<uint32_t> extra,
                              ULONG dataLength)
    {
        // The extra words are sent as part of the request: {1, 1} makes 32 + 8 = 40 bytes. The 8
        // zero bytes at the end are allocated but left out of the length passed.
        std::vector<uint8_t> request(sizeof(KSNODEPROPERTY) + 4 * extra.size() + 8, 0);
        KSNODEPROPERTY header{};
        header.Property.Set = set;
        header.Property.Id = id;
        header.Property.Flags = flags;
        header.NodeId = kNode;
        std::memcpy(request.data(), &header, sizeof header);
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (!extra.empty()) std::memcpy(request.data() + sizeof header, extra.data(), 4 * extra.size());
        Answer a;
        a.data.assign(dataLength, 0);
        a.returned = 0xDEAD;
        a.hr = ks->KsProperty(reinterpret_cast<PKSPROPERTY>(request.data()),
                              static_cast<ULONG>(sizeof header + 4 * extra.size()), dataLength ? a.data.data() : nullptr,
                              dataLength, &a.returned);
        return a;
    }
    static constexpr GUID kThirdPartySet{0x561babb8, 0xe02f, 0x4500, {0x9b, 0xef, 0xe0, 0xbe, 0x8b, 0x7c, 0x46, 0x30}};
    static constexpr GUID kTerminalSet{0xed76304d, 0xb322, 0x4ecb, {0x9b, 0x9e, 0x8e, 0x13, 0xc1, 0x46, 0x5f, 0x04}};
    static constexpr ULONG kGet = KSPROPERTY_TYPE_TOPOLOGY | KSPROPERTY_TYPE_GET;
    static constexpr ULONG kSet = KSPROPERTY_TYPE_TOPOLOGY | KSPROPERTY_TYPE_SET;
};

TEST_F(FeatureNodeDriver, IndexedValuesAreReadAndWrittenThroughTheRequestItself)
{
    Build(false, false);
    ComPtr<IKsControl> ks = Ks(kTopo);
    // Id 2 asks how many values there are, and takes no index.
    Answer count = SendIndexed(ks.Get(), kThirdPartySet, 2, kGet, {}, 4);
    EXPECT_EQ(count.hr, S_OK);
    EXPECT_EQ(Word(count, 0), 2u);

    // Index 1, count 1. The 12-byte reply starts with the index and holds the value at offset 8:
    // 20, the second of the two.
    Answer read = SendIndexed(ks.Get(), kThirdPartySet, 4, kGet, {1, 1}, 12);
    ASSERT_EQ(read.hr, S_OK) << Hex(read.hr);
    EXPECT_EQ(read.returned, 12u);
    EXPECT_EQ(Word(read, 0), 1u);
    EXPECT_EQ(Word(read, 8), 20u);
    // A write has no data buffer: the new value 77 follows index and count in the request.
    EXPECT_EQ(SendIndexed(ks.Get(), kThirdPartySet, 3, kSet, {0, 1, 77}, 0).hr, S_OK);
    EXPECT_EQ(Word(SendIndexed(ks.Get(), kThirdPartySet, 4, kGet, {0, 1}, 12), 8), 77u);

    // Indexes run from 0 to 1. This code and E_INVALIDARG are the same number, 0x80070057, so the
    // result does not tell a bad index from a truncated request.
    EXPECT_EQ(SendIndexed(ks.Get(), kThirdPartySet, 4, kGet, {2, 1}, 12).hr,
              HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));  // no index 2
    EXPECT_EQ(SendIndexed(ks.Get(), kThirdPartySet, 4, kGet, {0}, 12).hr, E_INVALIDARG);        // no count
    EXPECT_EQ(SendIndexed(ks.Get(), kThirdPartySet, 3, kSet, {0, 1}, 0).hr, E_INVALIDARG);      // no value
    EXPECT_EQ(SendIndexed(ks.Get(), kThirdPartySet, 3, kGet, {0, 1, 5}, 0).hr,
              HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION));  // written, never read, through id 3
}

TEST_F(FeatureNodeDriver, TheTerminalListTellsItsSizeFirst)
{
    Build(false, false);
    ComPtr<IKsControl> ks = Ks(kTopo);
    Answer size = SendIndexed(ks.Get(), kTerminalSet, 1, kGet, {}, 0);
    EXPECT_EQ(size.hr, kMoreData);
    // Three terminals of four bytes each.
    EXPECT_EQ(size.returned, 12u);
    // Eight bytes would hold two of the three, but the list is refused whole instead of being cut.
    EXPECT_EQ(SendIndexed(ks.Get(), kTerminalSet, 1, kGet, {}, 8).hr, kTooSmall);
    Answer list = SendIndexed(ks.Get(), kTerminalSet, 1, kGet, {}, 12);
    ASSERT_EQ(list.hr, S_OK);
    EXPECT_EQ((std::vector<uint32_t>{Word(list, 0), Word(list, 4), Word(list, 8)}), (std::vector<uint32_t>{1, 3, 7}));
}

TEST_F(FeatureNodeDriver, ReadOnlyNodesAndANotReadyDriverRefuse)
{
    Build(true, false);
    ComPtr<IKsControl> ks = Ks(kTopo);
    // The same form of request returned S_OK on the node built with readOnly false.
    EXPECT_EQ(SendIndexed(ks.Get(), kThirdPartySet, 3, kSet, {0, 1, 5}, 0).hr,
              HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION));
    // Gives up the control of the old machine before the next one is built.
    ks.Reset();

    Build(false, true);
    ks = Ks(kTopo);
    EXPECT_EQ(SendIndexed(ks.Get(), kThirdPartySet, 4, kGet, {0, 1}, 12).hr, HRESULT(0x80070015));
    EXPECT_EQ(SendIndexed(ks.Get(), kTerminalSet, 1, kGet, {}, 12).hr, HRESULT(0x80070015));
    EXPECT_EQ(SendIndexed(ks.Get(), kThirdPartySet, 1, kGet, {}, 16).hr, S_OK);  // it still names the node
}

}  // namespace
}  // namespace simtest
