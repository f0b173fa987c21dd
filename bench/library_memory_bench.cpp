// What the library holds with 16 endpoints listed: the growth of the process's heap in use and
// of its resident memory from before KovraInit to after CreateDeviceList, beyond the 32 MiB
// test-sound buffer that KovraInit reserves. The simulated system's own objects that the
// library's calls create (endpoint services, property stores, topology objects) are counted
// too, so the figures are an upper bound of the library's own share.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "generated_machine.h"
#include "kovra.h"
#include "sim/machine/machine.h"

namespace {

constexpr double kTestSoundBuffer = 32.0 * 1024 * 1024;

double HeapInUse() { return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd); }

double Resident()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void BM_LibraryMemoryWith16Endpoints(benchmark::State& state)
{
    sim::Machine::Current().Build(kovra::bench::GeneratedMachine(16));
    double heap = 0, resident = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double heapBefore = HeapInUse(), residentBefore = Resident();
        KovraInit();
        CreateDeviceList();
        heap = HeapInUse() - heapBefore;
        resident = Resident() - residentBefore;
        state.PauseTiming();
        KovraUnInit();
        state.ResumeTiming();
    }
    state.counters["heap_beyond_buffer_KiB"] = (heap - kTestSoundBuffer) / 1024;
    state.counters["resident_KiB"] = resident / 1024;
}
BENCHMARK(BM_LibraryMemoryWith16Endpoints)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
