// A long-running host over the simulated system: 10,000 cycles of a short test sound played
// to its end and closed, then a capture device listened to and stopped, on the default
// machine. The counters show the process's resident memory and heap in use after the first
// 100 cycles and after the last, and what the simulated waveOut still holds of what it
// played; a flat run keeps all three from growing with the cycles.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "kovra.h"
#include "platform/wide.h"
#include "sim/machine/default_machine_file.h"
#include "sim/machine/machine.h"
#include "machine_format/machine_file.h"
#include "sim/windows/media.h"

namespace {

constexpr int kCycles = 10000;
constexpr int kWarmUp = 100;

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

void PutWord(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// 0.1 s of a mono 16-bit 48 kHz sound: 9,600 bytes of samples, 19,200 played in stereo.
std::filesystem::path WriteShortSound()
{
    const uint32_t dataBytes = 9600;
    std::string file = "RIFF";
    PutWord(file, 4 + 8 + 16 + 8 + dataBytes);
    file += "WAVEfmt ";
    PutWord(file, 16);
    file += std::string{1, 0, 1, 0};  // PCM, one channel
    PutWord(file, 48000);
    PutWord(file, 96000);
    file += std::string{2, 0, 16, 0};
    file += "data";
    PutWord(file, dataBytes);
    for (uint32_t i = 0; i < dataBytes; ++i) file.push_back(char(1 + i % 200));
    auto path = std::filesystem::temp_directory_path() / ("kovra-bench-tone-" + std::to_string(getpid()) + ".wav");
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    return path;
}

// The output opened last (the one before it was closed) has played its buffer.
bool PlayedToTheEnd()
{
    for (int i = 0; i < 5000; ++i) {
        std::optional<sim::WaveOutRecord> last = sim::LastWaveOutRecord();
        if (last && !last->closed && last->buffersDone >= 1) return true;
        usleep(100);
    }
    return false;
}

void BM_PlayAndListenCycles(benchmark::State& state)
{
    sim::MachineDescription machine;
    std::string error;
    if (!sim::ParseMachineDescription(sim::DefaultMachineJson(), "default.json", &machine, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::filesystem::path sound = WriteShortSound();
    const platform::WString soundPath = platform::FromUtf8(sound.string());
    for (auto _ : state) {
        sim::Machine::Current().Build(machine);
        sim::SetWaveOutPath("");
        sim::SetPlaybackTimeScale(0);
        sim::ClearWaveOutRecords();
        KovraInit();
        CreateDeviceList();
        tDeviceIdentifier speakers{}, capture{};
        GetDeviceById(0, 0, &speakers);
        GetDeviceById(1, 0, &capture);
        double residentWarm = 0, heapWarm = 0;
        int failed = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            if (cycle == kWarmUp) {
                malloc_trim(0);
                residentWarm = Resident();
                heapWarm = HeapInUse();
            }
            if (PlayTestSound(reinterpret_cast<const KovraChar*>(soundPath.c_str()), 0x3, &speakers) != KOVRA_OK ||
                !PlayedToTheEnd())
                ++failed;
            CloseTestSound();
            if (RunListen2Device(&capture) != KOVRA_OK) ++failed;
            StopListen2Device(&capture);
        }
        malloc_trim(0);
        const double residentEnd = Resident(), heapEnd = HeapInUse();
        state.counters["resident_warm_KiB"] = residentWarm / 1024;
        state.counters["resident_growth_KiB"] = (residentEnd - residentWarm) / 1024;
        state.counters["heap_growth_KiB"] = (heapEnd - heapWarm) / 1024;
        state.counters["heap_growth_B_per_cycle"] = (heapEnd - heapWarm) / (kCycles - kWarmUp);
        state.counters["waveout_retained_KiB"] = double(sim::WaveOutRetainedBytes()) / 1024;
        state.counters["failed_calls"] = failed;
        KovraUnInit();
    }
    std::filesystem::remove(sound);
    sim::SetPlaybackTimeScale(1);
}
BENCHMARK(BM_PlayAndListenCycles)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
