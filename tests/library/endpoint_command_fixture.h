// Fixture of the endpoint-control command tests: the library on the default machine (the
// vendor codec's speakers, headphones, line out and S/PDIF out; microphone, front mic, line
// in and stereo mix), its lists built, with helpers for the host's buffer, the arguments
// the commands take and the live state of the simulated machine.
//
// The device lists of the default machine:
//   render:0 speakers (analog paths: microphone and line in), render:1 headphones,
//   render:2 line out (unplugged, no path), render:3 S/PDIF out (disabled, no interface record)
//   capture:0 microphone (path volume part 41, mute part 42), capture:1 front mic (no path),
//   capture:2 line in (path volume part 44, mute part 45), capture:3 stereo mix
#pragma once
#include <string>

#include "devices/device_list.h"
#include "dispatch_fixture.h"
#include "library_fixture.h"

namespace kovra::test {

inline constexpr uint32_t kMaster = 0xFFFFFFFFu;

class EndpointCommandTest : public LibraryTest {
protected:
    static constexpr uint32_t kRender = 0, kCapture = 1;

    // The default machine, which Start builds after a test's bend.
    void SetUp() override
    {
        LibraryTest::SetUp();
        UseDefaultMachine();
    }

    static tDeviceIdentifier Device(uint32_t flow, uint32_t id)
    {
        tDeviceIdentifier device{};
        EXPECT_EQ(GetDeviceById(flow, id, &device), KOVRA_OK) << flow << ":" << id;
        return device;
    }
    // An identifier of no listed device: flow and id as given.
    static tDeviceIdentifier Unlisted(uint32_t flow, uint32_t id)
    {
        tDeviceIdentifier device{};
        device.DataFlow = flow;
        device.Id = id;
        return device;
    }

    // The endpoint id of a listed device.
    static platform::WString EndpointOf(uint32_t flow, uint32_t id) { return GetDevListPosById(flow, id)->EndpointId; }
    static sim::EndpointVolumeDescription Volume(uint32_t flow, uint32_t id)
    {
        return sim::Machine::Current().CurrentEndpointVolume(EndpointOf(flow, id)).value();
    }

    // The codec's topology adapter and the live state of one of its parts.
    const platform::WString& Codec() const { return description_.adapters.front().deviceId; }
    sim::ControlDescription Control(uint32_t localId, sim::ControlDescription::Kind kind) const
    {
        return sim::Machine::Current().CurrentControl(Codec(), localId, kind).value();
    }
    // The description of the codec's part `localId` (to bend before Start).
    static sim::PartDescription& PartOf(sim::MachineDescription& d, uint32_t localId)
    {
        for (sim::PartDescription& p : d.adapters.front().parts)
            if (p.localId == localId) return p;
        throw std::logic_error("no part " + std::to_string(localId));
    }

    static std::vector<Event> EventsAfterFlush()
    {
        sim::Machine::Current().Flush();
        return EventRecorder::Instance().Events();
    }
};

}  // namespace kovra::test
