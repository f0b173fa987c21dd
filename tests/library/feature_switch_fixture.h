// Fixture of the feature-switch tests: the feature machine (test_machine.h), built,
// initialised and enumerated by Start(), with its three devices, the host's buffer and the
// simulated driver's state at hand. (Call, Get and Set are the base fixture's; a set
// without a buffer gets a fresh one.)
#pragma once
#include <string>

#include "dispatch_fixture.h"
#include "sim/windows/topology.h"
#include "test_machine.h"

namespace kovra::test {

// The operation, index and kind of the third-party and virtual-surround commands.
struct Operation {
    uint32_t operation, index, kind;
};

inline constexpr uint32_t kAll = 0xFFFFFFFFu;

class FeatureSwitchTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        description_ = FeatureMachine();
    }

    // The machine's three devices, once Start has listed them.
    void Started() override
    {
        speakers_ = Find(0, kTypeSpeaker);
        spdif_ = Find(0, kTypeDigital);
        mic_ = Find(1, kTypeMicrophone);
    }

    static tDeviceIdentifier Find(uint32_t flow, uint32_t type)
    {
        uint32_t count = 0;
        EXPECT_EQ(GetDeviceCount(flow, &count), KOVRA_OK);
        for (uint32_t id = 0; id < count; ++id) {
            tDeviceIdentifier device{};
            if (GetDeviceById(flow, id, &device) == KOVRA_OK && device.Type == type) return device;
        }
        ADD_FAILURE() << "no device of type " << type << " in list " << flow;
        return tDeviceIdentifier{0xEE, type, flow, 0};
    }

    // A get into a fresh buffer: the result and the text.
    static std::pair<uint32_t, std::string> Read(const tDeviceIdentifier& device, const char* name,
                                                 uint64_t argument = 0)
    {
        HostBuffer buffer;
        uint32_t result = Call(device, name, buffer, 0, argument);
        EXPECT_TRUE(buffer.GuardIntact()) << name;
        if (result != 0) {
            EXPECT_TRUE(Unwritten(buffer, 0)) << name << " wrote on a failing path";
        }
        return {result, result == 0 ? buffer.Text() : std::string()};
    }
    // Nothing written: PropertyControl clears the buffer for a get; a set's buffer keeps
    // what the host put there.
    static bool Unwritten(const HostBuffer& buffer, uint8_t flag)
    {
        return flag == 0 ? buffer.Cleared() && buffer.GuardIntact() : buffer.Untouched();
    }

    sim::AdapterDescription& Topo() { return description_.adapters[0]; }
    sim::PartDescription& Part(uint32_t localId)
    {
        for (auto& p : Topo().parts)
            if (p.localId == localId) return p;
        throw std::logic_error("no such part");
    }
    // The live state of a part of the built machine.
    static sim::PartState& Live(uint32_t localId)
    {
        return sim::Machine::Current().FindAdapter(kTopo)->FindPart(localId)->State();
    }

    // Passes of IKsControl::KsProperty while `call` runs.
    template <class F>
    static size_t KsPropertyCalls(F call)
    {
        sim::FaultPlan::StartRecording();
        call();
        size_t n = 0;
        for (const std::string& name : sim::FaultPlan::Recorded()) n += name == "IKsControl::KsProperty";
        sim::FaultPlan::Reset();
        return n;
    }

    tDeviceIdentifier speakers_{}, spdif_{}, mic_{};
};

}  // namespace kovra::test
