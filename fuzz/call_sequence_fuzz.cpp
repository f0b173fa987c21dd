// Fuzz target: short programs of export calls in any order. Each input byte is one call
// (its low bits pick the export, its high bits the device or the command); after the
// program a final KovraUnInit must leave no simulated COM reference and no handle held
// beyond what the process held before the first input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dispatch/command_table.h"
#include "kovra.h"
#include "platform/wide.h"
#include "sim/machine/default_machine.h"
#include "sim/machine/machine.h"
#include "sim/machine/tracking.h"
#include "sim/windows/kernel.h"

namespace {

constexpr size_t kMaxCalls = 32;

void KOVRA_CALL HostCallback(uint32_t, uint32_t, uint32_t, uint32_t) {}

// A short 16-bit stereo sound in a temporary file, written once.
const platform::WString& SoundPath()
{
    static const platform::WString path = [] {
        std::string name = "/tmp/kovra-sequence-fuzz-" + std::to_string(getpid()) + ".wav";
        static const unsigned char kWave[] = {
            'R', 'I', 'F', 'F', 52, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
            1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 16, 0, 0, 0,
            0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        FILE* out = std::fopen(name.c_str(), "wb");
        if (!out || std::fwrite(kWave, 1, sizeof kWave, out) != sizeof kWave) __builtin_trap();
        std::fclose(out);
        static const std::string removed = name;
        std::atexit([] { std::remove(removed.c_str()); });
        return platform::FromUtf8(name);
    }();
    return path;
}

// The default machine, built before anything is counted: the simulated system starts empty
// here, as the library's own start-up (libkovra.so) is not linked in.
struct Baseline {
    bool built = [] {
        std::string error;
        if (!sim::BuildStartMachine(sim::Machine::Current(), nullptr, &error)) __builtin_trap();
        sim::Machine::Current().Flush();
        return true;
    }();
    uint64_t references = sim::ExternalReferenceCount();
    size_t handles = sim::OpenHandleCount();
};

const KovraChar* Wide(const platform::WString& text) { return reinterpret_cast<const KovraChar*>(text.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const platform::WString& sound = SoundPath();
    static const Baseline before;
    static KovraChar buffer[512];

    tDeviceIdentifier device{};
    for (size_t i = 0; i < size && i < kMaxCalls; ++i) {
        const uint8_t op = data[i] & 0x0F, arg = data[i] >> 4;
        KovraChar* held = buffer;
        uint32_t count = 0;
        switch (op) {
        case 0: KovraInit(); break;
        case 1: CreateDeviceList(); break;
        case 2: GetDeviceCount(arg & 1u, &count); break;
        case 3: GetDeviceById(arg & 1u, arg >> 1, &device); break;
        case 4: PropertyControl(&device, Wide(kovra::kCommandRows[(arg * 7u + i) % kovra::kCommandCount].name), &held, 0, 0); break;
        case 5: PlayTestSound(Wide(sound), 3u, &device); break;
        case 6: StopTestSound(); break;
        case 7: CloseTestSound(); break;
        case 8: RunListen2Device(&device); break;
        case 9: StopListen2Device(&device); break;
        case 10: {
            uint32_t enable = arg & 1u;
            buffer[0] = KovraChar(enable ? '1' : '0');
            buffer[1] = 0;
            PropertyControl(&device, Wide(platform::FromUtf8("EnableDriverEventCallback")), &held, 0, 1);
            break;
        }
        case 11: RegisterCallbackFunction(arg & 1u ? HostCallback : nullptr, nullptr); break;
        default: KovraUnInit(); break;
        }
    }
    KovraUnInit();
    if (sim::ExternalReferenceCount() != before.references || sim::OpenHandleCount() != before.handles) {
        std::fprintf(stderr, "held after KovraUnInit: %llu references (%llu before), %zu handles (%zu before)\n%s\n",
                     static_cast<unsigned long long>(sim::ExternalReferenceCount()),
                     static_cast<unsigned long long>(before.references), sim::OpenHandleCount(), before.handles,
                     sim::DescribeExternalReferences().c_str());
        std::abort();
    }
    return 0;
}
