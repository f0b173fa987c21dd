// VolumeControl through PropertyControl on the default machine's speakers: a get and a set
// of the master level, each beside the bare IAudioEndpointVolume call it makes, so that the
// dispatcher's and the handler's share (look-ups, clearing the buffer, "%f") is the
// difference.
#include <benchmark/benchmark.h>

#include <cstring>

#include "devices/device_list.h"
#include "default_machine_speakers.h"
#include "kovra.h"
#include "notify/client_callback.h"

namespace {

constexpr uint32_t kMaster = 0xFFFFFFFFu;

// VolumeControl calls on render:0 of the default machine (default_machine_speakers.h).
class Speakers {
public:
    uint32_t Get()
    {
        return PropertyControl(&library_.Device(), WIDE("VolumeControl"), &pointer_, Argument(), 0);
    }
    uint32_t Set(float level)
    {
        std::memcpy(buffer_, &level, sizeof level);
        return PropertyControl(&library_.Device(), WIDE("VolumeControl"), &pointer_, Argument(), 1);
    }
    IAudioEndpointVolume* Volume() const
    {
        return kovra::GetDevListPosById(0, library_.Device().Id)->RenderInterface->DevVolume.Get();
    }

    // A set raises a change notification; deliver the queue now and then, outside the timing.
    template <class State>
    static void DrainNotifications(State& state, int64_t every = 4096)
    {
        if (state.iterations() % every != 0) return;
        state.PauseTiming();
        sim::Machine::Current().Flush();
        state.ResumeTiming();
    }

private:
    uint64_t Argument() const { return reinterpret_cast<uintptr_t>(&channelPointer_); }

    DefaultMachineSpeakers library_;
    uint32_t channel_ = kMaster;
    const uint32_t* channelPointer_ = &channel_;
    KovraChar buffer_[512] = {};
    KovraChar* pointer_ = buffer_;
};

// Two levels within the speakers' range, alternated so that every set changes the level.
const float kLevels[2] = {-20.25f, -21.0f};

void BM_VolumeControl_Master_Get(benchmark::State& state)
{
    Speakers s;
    for (auto _ : state) benchmark::DoNotOptimize(s.Get());
}
BENCHMARK(BM_VolumeControl_Master_Get);

void BM_Bare_GetMasterVolumeLevel(benchmark::State& state)
{
    Speakers s;
    IAudioEndpointVolume* volume = s.Volume();
    float level = 0;
    for (auto _ : state) {
        volume->GetMasterVolumeLevel(&level);
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_Bare_GetMasterVolumeLevel);

void BM_VolumeControl_Master_Set(benchmark::State& state)
{
    Speakers s;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.Set(kLevels[i++ & 1]));
        Speakers::DrainNotifications(state);
    }
}
BENCHMARK(BM_VolumeControl_Master_Set);

void BM_Bare_SetMasterVolumeLevel(benchmark::State& state)
{
    Speakers s;
    IAudioEndpointVolume* volume = s.Volume();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(volume->SetMasterVolumeLevel(kLevels[i++ & 1], &kovra::LibraryEventContext));
        Speakers::DrainNotifications(state);
    }
}
BENCHMARK(BM_Bare_SetMasterVolumeLevel);

}  // namespace
