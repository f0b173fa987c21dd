// What the call trace costs a PropertyControl call, on the default machine's speakers: the
// dispatcher called directly (what the export did before it could trace), the export with
// the trace off (one relaxed atomic load more), and the export with the trace on, writing
// to the null device and to a file in the temporary folder. Two names: VolumeControl (a
// command with a pointer argument, answered by the endpoint volume) and an unknown name
// (the dispatcher's cheapest path, where the trace's share shows most).
//
//   ./dev bench --benchmark_filter=Trace
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "default_machine_speakers.h"
#include "dispatch/property_control.h"
#include "kovra.h"
#include "trace/trace.h"

namespace {

enum class TraceTo { Off, NullDevice, TempFile };

// The trace switched as asked, by the environment that KovraInit reads; switched off again,
// and its file removed, at the end.
class TraceSwitch {
public:
    explicit TraceSwitch(TraceTo to)
    {
        if (to == TraceTo::TempFile)
            file_ = (std::filesystem::temp_directory_path() / "kovra-trace-bench.jsonl").string();
        if (to == TraceTo::NullDevice) file_ = "/dev/null";
        if (file_.empty())
            unsetenv("KOVRA_TRACE");
        else
            setenv("KOVRA_TRACE", file_.c_str(), 1);
    }
    ~TraceSwitch()
    {
        unsetenv("KOVRA_TRACE");
        kovra::trace::ReadSwitch();
        if (file_ != "/dev/null" && !file_.empty()) {
            std::filesystem::remove(file_);
            std::filesystem::remove(file_ + ".1");
        }
    }

private:
    std::string file_;
};

// The library on the default machine's speakers, started with the trace switched as asked
// (the switch is a member before the library, so it is set before KovraInit and cleared
// after KovraUnInit).
class TracedSpeakers {
public:
    explicit TracedSpeakers(TraceTo to) : switch_(to) {}

    uint32_t Export(const KovraChar* name)
    {
        return PropertyControl(&library_.Device(), name, &pointer_, KOVRA_ARGUMENT(selector_), KOVRA_FLAG_GET);
    }
    uint32_t Dispatch(const KovraChar* name)
    {
        return kovra::DispatchPropertyControl(&library_.Device(), name, &pointer_, KOVRA_ARGUMENT(selector_), KOVRA_FLAG_GET);
    }

private:
    TraceSwitch switch_;
    DefaultMachineSpeakers library_;
    KovraBuffer buffer_{};
    KovraChar* pointer_ = buffer_.text;
    uint32_t channel_ = KOVRA_MASTER_CHANNEL;
    KovraU32Pointer selector_ = &channel_;
};

const KovraChar* const kVolume = KOVRA_TEXT("VolumeControl");
const KovraChar* const kUnknown = KOVRA_TEXT("NoSuchSettingName");

// The dispatcher alone, or the export with the trace as `to` says.
void BM_Trace(benchmark::State& state, const KovraChar* name, bool dispatcherAlone, TraceTo to)
{
    TracedSpeakers s(to);
    for (auto _ : state) benchmark::DoNotOptimize(dispatcherAlone ? s.Dispatch(name) : s.Export(name));
}
// The file rolls over every 16 MiB as it goes, as a long trace does.
BENCHMARK_CAPTURE(BM_Trace, VolumeGet_Dispatcher, kVolume, true, TraceTo::Off);
BENCHMARK_CAPTURE(BM_Trace, VolumeGet_Off, kVolume, false, TraceTo::Off);
BENCHMARK_CAPTURE(BM_Trace, VolumeGet_OnNullDevice, kVolume, false, TraceTo::NullDevice);
BENCHMARK_CAPTURE(BM_Trace, VolumeGet_OnTempFile, kVolume, false, TraceTo::TempFile);
BENCHMARK_CAPTURE(BM_Trace, UnknownName_Dispatcher, kUnknown, true, TraceTo::Off);
BENCHMARK_CAPTURE(BM_Trace, UnknownName_Off, kUnknown, false, TraceTo::Off);
BENCHMARK_CAPTURE(BM_Trace, UnknownName_OnNullDevice, kUnknown, false, TraceTo::NullDevice);
BENCHMARK_CAPTURE(BM_Trace, UnknownName_OnTempFile, kUnknown, false, TraceTo::TempFile);

}  // namespace
