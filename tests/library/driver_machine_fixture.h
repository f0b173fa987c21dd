// Fixture of the driver-channel command tests: the default machine (bent per test through
// its description before Start), the host's buffer and a call through PropertyControl with
// an optional selector.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch_fixture.h"
#include "sim/windows/audio_client.h"
#include "sim/windows/kernel.h"

namespace kovra::test {

// Endpoints of the default machine.
inline const char* kDefaultSpeakers = "{0.0.0.00000000}.{787b3d4a-3152-4edd-8f7d-b4c2527bc3ca}";
inline const char* kDefaultMicrophone = "{0.0.1.00000000}.{c0b2948d-c4fd-4169-988e-ddff2646a3c6}";

// Local ids of the default machine's codec topology.
inline constexpr uint32_t kSpeakerJack = 1;
inline constexpr uint32_t kSpeakerShifterNode = 26;
inline constexpr uint32_t kRenderFeatureNode = 27;
inline constexpr uint32_t kMicPositionNode = 28;
inline constexpr uint32_t kStereoMixNode = 60;

class DriverMachineTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        UseDefaultMachine();
    }

    void TearDown() override
    {
        KovraUnInit();
        sim::ClearExternalStreams();
        LibraryTest::TearDown();
    }

    static tDeviceIdentifier Device(uint32_t flow, uint32_t id)
    {
        tDeviceIdentifier device{id, 0, flow, 0};
        GetDeviceById(flow, id, &device);
        return device;
    }
    static tDeviceIdentifier Render(uint32_t id) { return Device(0, id); }
    static tDeviceIdentifier Capture(uint32_t id) { return Device(1, id); }

    // How often a checkpoint is passed while `call` runs.
    template <class F>
    static size_t Passes(const std::string& checkpoint, F call)
    {
        sim::FaultPlan::StartRecording();
        call();
        std::vector<std::string> seen = sim::FaultPlan::Recorded();
        sim::FaultPlan::Reset();
        return size_t(std::count(seen.begin(), seen.end(), checkpoint));
    }

    sim::AdapterDescription& Codec() { return description_.adapters[0]; }
    sim::PartDescription& Part(uint32_t localId)
    {
        for (auto& p : Codec().parts)
            if (p.localId == localId) return p;
        throw std::logic_error("no such part");
    }
    sim::EndpointDescription& Endpoint(const char* id)
    {
        for (auto& e : description_.endpoints)
            if (e.id == W(id)) return e;
        throw std::logic_error("no such endpoint");
    }

};

}  // namespace kovra::test
