// CreateDeviceList on generated machines: codecs of the test topology (a speaker output
// with tone, driver and analog-path nodes, and a microphone input), two endpoints each.
//
// per_endpoint is the benchmark's own figure (CPU time of the calling thread). Beside it,
// from as many calls again, timed by the wall clock: wall_per_endpoint_us, its part spent inside the
// simulated system's objects (sim_per_endpoint_us: from the checkpoint of each method the
// library calls to its return, on the calling thread) and the rest, the library's own
// share (library_per_endpoint_us); platform_calls_per_endpoint counts the simulated
// system's checkpoints passed. A growth with the number of endpoints shows in the share
// that grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "generated_machine.h"
#include "kovra.h"
#include "sim/machine/faults.h"
#include "sim/machine/machine.h"

namespace {

void BM_CreateDeviceList(benchmark::State& state)
{
    const int endpoints = static_cast<int>(state.range(0));
    sim::Machine::Current().Build(kovra::bench::GeneratedMachine(endpoints));
    KovraInit();
    for (auto _ : state) benchmark::DoNotOptimize(CreateDeviceList());

    // The shares, from as many calls again with the simulated system's methods timed (the
    // timing costs a little, so the figure above is taken without it).
    const int64_t timedCalls = std::max<int64_t>(state.iterations(), 3);
    sim::FaultPlan::Reset();
    sim::EntryTimer::Start();
    const auto started = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < timedCalls; ++i) CreateDeviceList();
    const double wall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
    sim::EntryTimer::Stop();
    const double calls = static_cast<double>(sim::FaultPlan::Passes());
    KovraUnInit();

    const double timedEndpoints = static_cast<double>(timedCalls) * endpoints;
    const double simulated = static_cast<double>(sim::EntryTimer::Nanoseconds()) / 1000;
    state.counters["per_endpoint"] = benchmark::Counter(static_cast<double>(state.iterations()) * endpoints,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["wall_per_endpoint_us"] = wall / timedEndpoints;
    state.counters["sim_per_endpoint_us"] = simulated / timedEndpoints;
    state.counters["library_per_endpoint_us"] = (wall - simulated) / timedEndpoints;
    state.counters["platform_calls_per_endpoint"] = calls / timedEndpoints;
    state.SetComplexityN(endpoints);
}
BENCHMARK(BM_CreateDeviceList)->Arg(4)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
