// kovractl play, stop and asio: the test-sound player and the ASIO control panel, driven
// through the library's exports; what the simulated waveOut played is read back through
// the simulation's controls.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "commands.h"

namespace kovractl {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_callback{false};
std::atomic<int64_t> g_callbackAt{0};  // microseconds on the steady clock
std::atomic<uint32_t> g_event[4];

void KOVRA_CALL OnPlaybackEvent(uint32_t flow, uint32_t id, uint32_t kind, uint32_t event)
{
    if (kind != 8) return;  // only the test sound's
    g_event[0] = flow;
    g_event[1] = id;
    g_event[2] = kind;
    g_event[3] = event;
    g_callbackAt = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    g_callback = true;
}

std::string ChannelList(uint32_t bits, uint32_t channels)
{
    if (channels == 1 && bits == 1) return "channel 0, the only one,";
    if (channels > 0 && bits == (channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1)) return "every channel";
    std::string out;
    for (uint32_t c = 0; c < 32; ++c) {
        if (!(bits & (1u << c))) continue;
        out += (out.empty() ? "channel " : ", ") + std::to_string(c);
    }
    return out.empty() ? "none (silent)" : out;
}

// The words for a result of ShowAsioPanel.
std::string AsioResultText(uint32_t rc)
{
    static const struct {
        int32_t code;
        const char* text;
    } kErrors[] = {
        {0, "ASE_OK: the driver showed its control panel"},
        {0x3f4847a0, "ASE_SUCCESS: the driver showed its control panel"},
        {-1000, "ASE_NotPresent: no ASIO driver is installed, or the driver's init failed"},
        {-999, "ASE_HWMalfunction: the driver reports a hardware malfunction"},
        {-998, "ASE_InvalidParameter: the driver refused a parameter"},
        {-997, "ASE_InvalidMode: the driver is in the wrong mode"},
        {-996, "ASE_SPNotAdvancing: the driver's sample position does not advance"},
        {-995, "ASE_NoClock: the driver has no clock"},
        {-994, "ASE_NoMemory: the driver is out of memory"},
    };
    if (rc == 0xFFFFFFFFu) return "no installed ASIO driver has that class id, or its object could not be created";
    for (const auto& e : kErrors)
        if (int32_t(rc) == e.code) return e.text;
    return "an ASIO error of the driver's own";
}

bool ParseClassId(const std::string& text, uint8_t out[16])
{
    unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    char end = 0;
    if (text.size() != 38 ||
        std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%c", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                    &b[4], &b[5], &b[6], &b[7], &end) != 11)
        return false;
    std::memcpy(out, &d1, 4);  // the GUID's own layout: little-endian fields
    uint16_t w2 = uint16_t(d2), w3 = uint16_t(d3);
    std::memcpy(out + 4, &w2, 2);
    std::memcpy(out + 6, &w3, 2);
    for (int i = 0; i < 8; ++i) out[8 + i] = uint8_t(b[i]);
    return true;
}

}  // namespace

int RunPlay(KovraLibrary& kovra, const Options& options)
{
    std::vector<std::string> positional;
    uint64_t mask = 0x3, loops = 1;
    std::string out;
    for (size_t i = 0; i < options.arguments.size(); ++i) {
        const std::string& a = options.arguments[i];
        const bool hasValue = i + 1 < options.arguments.size();
        if (a == "--mask" && hasValue && ParseNumber(options.arguments[i + 1], &mask) && mask <= 0xFFFFFFFFu) {
            ++i;
        } else if (a == "--loops" && hasValue && ParseNumber(options.arguments[i + 1], &loops) && loops <= 0xFFFFFFFFu) {
            ++i;
        } else if (a == "--out" && hasValue) {
            out = options.arguments[++i];
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "play: bad option %s\n", a.c_str());
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: kovractl play FILE DEVICE [--mask M] [--loops N] [--out PLAYED.wav]\n");
        return 2;
    }
    tDeviceIdentifier device{};
    if (!ParseDevice(positional[1], &device)) return 2;
    kovra.KovraSimSetWaveOutPath(out.c_str());
    kovra.KovraSimSetPlaybackTimeScale(1.0);
    if (!StartLibrary(kovra)) return 1;
    kovra.KovraSimFlush();
    kovra.RegisterCallbackFunction(OnPlaybackEvent, nullptr);

    KovraString path = KovraText(positional[0]);
    const auto started = Clock::now();
    uint32_t rc = kovra.PlayTestSoundLoop(path.c_str(), uint32_t(mask), &device, uint32_t(loops));
    std::printf("PlayTestSoundLoop(%s, mask 0x%x, %s, loops %u) = 0x%08x (%s)\n", positional[0].c_str(),
                unsigned(mask), positional[1].c_str(), unsigned(loops), rc, ResultMeaning(rc));
    for (uint32_t i = 0; i < kovra.KovraSimMessageBoxCount(); ++i) {
        char text[512], caption[256];
        if (kovra.KovraSimMessageBox(i, text, sizeof text, caption, sizeof caption) == 0)
            std::printf("message box \"%s\": %s\n", caption, text);
    }
    KovraSimWaveOut played{};
    const bool opened = rc == KOVRA_OK && kovra.KovraSimLastWaveOut(&played) == 0;
    if (rc == KOVRA_OK && !opened) std::printf("waveOut did not open the output: nothing plays\n");
    if (opened) {
        std::printf("format: %u Hz, %u bits (valid %u), %u channel(s), channel mask 0x%x\n", played.sampleRate,
                    played.bitsPerSample, played.validBits, played.channels, played.channelMask);
        if (played.device == 0xFFFFFFFFu)
            std::printf("device: the wave mapper (no waveOut device has this endpoint's id), playing on %s\n",
                        played.endpointId);
        else
            std::printf("device: waveOut device %u, function-instance id %s\n", played.device, played.endpointId);
        // Wait for the callback (at most ten minutes of sound).
        for (int i = 0; i < 600000 && !g_callback.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (g_callback.load()) {
            const int64_t at = g_callbackAt.load() -
                               std::chrono::duration_cast<std::chrono::microseconds>(started.time_since_epoch()).count();
            std::printf("callback (%u, %u, %u, %u) after %.1f ms\n", g_event[0].load(), g_event[1].load(),
                        g_event[2].load(), g_event[3].load(), double(at) / 1000.0);
        } else {
            std::printf("no callback came\n");
        }
        kovra.KovraSimLastWaveOut(&played);
        std::printf("target: %s carried the sound; %llu bytes played\n",
                    ChannelList(played.soundingChannels, played.channels).c_str(),
                    static_cast<unsigned long long>(played.playedBytes));
        if (!out.empty()) std::printf("played sound written to %s\n", out.c_str());
    }
    std::printf("StopTestSound() = 0x%08x\n", kovra.StopTestSound());
    std::printf("CloseTestSound() = 0x%08x\n", kovra.CloseTestSound());
    kovra.RegisterCallbackFunction(nullptr, nullptr);
    kovra.KovraUnInit();
    return rc == KOVRA_OK ? 0 : 1;
}

int RunStop(KovraLibrary& kovra, const Options&)
{
    // Each run is a process of its own: there is no sound of an earlier run to stop, but
    // the exports are called as a host would.
    if (kovra.KovraInit() != KOVRA_OK) return 1;
    std::printf("StopTestSound() = 0x%08x\n", kovra.StopTestSound());
    std::printf("CloseTestSound() = 0x%08x\n", kovra.CloseTestSound());
    kovra.KovraUnInit();
    return 0;
}

int RunAsio(KovraLibrary& kovra, const Options& options)
{
    const uint32_t count = kovra.KovraSimAsioDriverCount();
    std::printf("installed ASIO drivers: %u\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        char name[256], id[64];
        if (kovra.KovraSimAsioDriver(i, name, sizeof name, id, sizeof id) == 0) std::printf("  %s  %s\n", id, name);
    }
    if (options.arguments.empty()) return 0;
    uint8_t classId[16];
    if (options.arguments.size() != 1 || !ParseClassId(options.arguments[0], classId)) {
        std::fprintf(stderr, "usage: kovractl asio [{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}]\n");
        return 2;
    }
    if (kovra.KovraInit() != KOVRA_OK) return 1;
    uint32_t rc = kovra.ShowAsioPanel(classId);
    std::printf("ShowAsioPanel(%s) = 0x%08x (%s)\n", options.arguments[0].c_str(), rc, AsioResultText(rc).c_str());
    kovra.KovraUnInit();
    return rc == 0 ? 0 : 1;
}

}  // namespace kovractl
