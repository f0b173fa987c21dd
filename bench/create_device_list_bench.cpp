// CreateDeviceList on generated machines: codecs of the test topology (a speaker output
// with tone, driver and analog-path nodes, and a microphone input), two endpoints each.
#include <benchmark/benchmark.h>

#include "generated_machine.h"
#include "kovra.h"
#include "sim/machine/machine.h"

namespace {

void BM_CreateDeviceList(benchmark::State& state)
{
    const int endpoints = static_cast<int>(state.range(0));
    sim::Machine::Current().Build(kovra::bench::GeneratedMachine(endpoints));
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
