// CreateDeviceList on generated machines: codecs of the test topology (a speaker output
// with tone, driver and analog-path nodes, and a microphone input), two endpoints each.
#include <benchmark/benchmark.h>

#include "kovra.h"
#include "platform/sim/machine.h"
#include "test_machine.h"

namespace {

// `endpoints` endpoints on endpoints/2 codecs, each codec an adapter of its own.
sim::MachineDescription GeneratedMachine(int endpoints)
{
    sim::MachineDescription machine;
    const sim::MachineDescription codec = kovra::test::VendorMachine();
    for (int c = 0; c < endpoints / 2; ++c) {
        platform::WString suffix = platform::FromUtf8("&" + std::to_string(c));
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

void BM_CreateDeviceList(benchmark::State& state)
{
    const int endpoints = static_cast<int>(state.range(0));
    sim::Machine::Current().Build(GeneratedMachine(endpoints));
    KovraInit();
    for (auto _ : state) benchmark::DoNotOptimize(CreateDeviceList());
    KovraUnInit();
    state.counters["per_endpoint"] =
        benchmark::Counter(static_cast<double>(state.iterations() * endpoints),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetComplexityN(endpoints);
}
BENCHMARK(BM_CreateDeviceList)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
