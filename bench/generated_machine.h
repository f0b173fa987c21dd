// Machines for the benchmarks: `endpoints` endpoints on endpoints/2 codecs of the test
// topology (a speaker output with tone, driver and analog-path nodes, and a microphone
// input), each codec an adapter of its own.
#pragma once
#include <cstdio>
#include <string>

#include "machine_format/machine_description.h"
#include "test_machine.h"

namespace kovra::bench {

inline sim::MachineDescription GeneratedMachine(int endpoints)
{
    sim::MachineDescription machine;
    const sim::MachineDescription codec = kovra::test::VendorMachine();
    for (int c = 0; c < endpoints / 2; ++c) {
        // A fixed-width instance number, as a bus numbers its devices: no codec's instance
        // path is then part of another's (with "&1" and "&12", the capture records of
        // codec 12 would also pass for inputs of codec 1).
        char number[16];
        std::snprintf(number, sizeof number, "&%04d", c);
        platform::WString suffix = platform::FromUtf8(number);
        sim::AdapterDescription adapter = codec.adapters[0];
        adapter.deviceId += suffix;
        machine.adapters.push_back(adapter);
        for (sim::EndpointDescription e : codec.endpoints) {
            e.id += suffix;
            e.uniqueId += suffix;
            e.adapter = adapter.deviceId;
            machine.endpoints.push_back(e);
        }
    }
    return machine;
}

}  // namespace kovra::bench
