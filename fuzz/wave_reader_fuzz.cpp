// Fuzz target: the test-sound player's WAVE reader. Any file bytes either open, with a
// format and a handle that reads no further than the file, or are refused with at most one
// message box; the reader leaves no handle open but the one it returns.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

#include "media/wave_reader.h"
#include "platform/owners.h"
#include "sim/windows/kernel.h"
#include "sim/windows/media.h"

namespace {

// Each input is written to a file of its own process; in memory (/dev/shm) where there is
// such a folder, so that many fuzzing processes at once do not wait on the disk.
const std::string& InputPath()
{
    // Never destroyed, so that the removal at exit can still read it.
    static const std::string* path = [] {
        auto* name = new std::string(std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                     "/kovra-wave-fuzz-" + std::to_string(getpid()) + ".wav");
        std::atexit([] { std::remove(InputPath().c_str()); });
        return name;
    }();
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = InputPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) __builtin_trap();
    if (size && std::fwrite(data, 1, size, out) != size) __builtin_trap();
    std::fclose(out);

    sim::ClearMessageBoxes();
    const size_t handlesBefore = sim::OpenHandleCount();
    const platform::WString wide = platform::FromUtf8(path);
    WAVEFORMATEXTENSIBLE format{};
    DWORD dataSize = 0;
    {
        platform::ScopedHandle file(kovra::WaveOpenFile(wide.c_str(), &format, &dataSize));
        if (file.IsValid()) {
            // An opened file has samples; its chunk may claim more than the file holds (a
            // recording cut short), but the handle reads no further than the file's end.
            if (dataSize == 0) __builtin_trap();
            std::vector<uint8_t> samples(std::min<size_t>(dataSize, size + 1));
            DWORD read = 0;
            if (!platform::ReadFile(file.Get(), samples.data(), DWORD(samples.size()), &read, nullptr))
                __builtin_trap();
            if (read > size) __builtin_trap();
            if (!sim::MessageBoxes().empty()) __builtin_trap();
            if (sim::OpenHandleCount() != handlesBefore + 1) __builtin_trap();
        } else if (sim::MessageBoxes().size() > 1) {
            __builtin_trap();
        }
    }
    if (sim::OpenHandleCount() != handlesBefore) __builtin_trap();
    return 0;
}
