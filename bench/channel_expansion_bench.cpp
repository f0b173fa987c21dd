// Spreading a mono test sound over a full 32 MiB sample buffer, on one target channel and
// on every speaker, for 16- and 32-bit samples, beside memcpy of the same 32 MiB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame/library_state.h"
#include "media/channel_expansion.h"
#include "media/test_sound_player.h"

namespace {

constexpr size_t kBuffer = kovra::kTestSoundBufferSize;

// args: bytes per sample, output channels, target (kEveryChannel for every speaker)
void BM_ExpandMono(benchmark::State& state)
{
    const uint32_t bytes = uint32_t(state.range(0));
    const uint32_t channels = uint32_t(state.range(1));
    const uint32_t target = state.range(2) < 0 ? kovra::kEveryChannel : uint32_t(state.range(2));
    const size_t frames = kBuffer / (size_t(bytes) * channels);
    std::vector<uint8_t> source(frames * bytes, 0x5a);
    std::vector<uint8_t> out(kBuffer);
    for (auto _ : state) {
        kovra::ExpandMono(source.data(), frames, bytes, channels, target, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBuffer));
}
BENCHMARK(BM_ExpandMono)
    ->ArgNames({"bytes", "channels", "target"})
    ->Args({2, 6, 4})
    ->Args({2, 6, -1})
    ->Args({4, 6, 4})
    ->Args({4, 6, -1})
    ->Args({2, 2, -1})
    ->Unit(benchmark::kMillisecond);

void BM_Memcpy32MiB(benchmark::State& state)
{
    std::vector<uint8_t> source(kBuffer, 0x5a), out(kBuffer);
    for (auto _ : state) {
        std::memcpy(out.data(), source.data(), kBuffer);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBuffer));
}
BENCHMARK(BM_Memcpy32MiB)->Unit(benchmark::kMillisecond);

}  // namespace
