// kovractl spectrum: the driver's spectrum analyser of one device as live bars.
//
//   spectrum DEVICE [--once] [--frames N]
//
// Switches the analyser on (SpectrumControl), lets another application play a stream on
// the endpoint so that the simulated driver has a signal, and draws the ten values that
// GetSpectrumData answers as ten bars, redrawn in place ten times a second until
// interrupted (Ctrl-C), or N frames. --once prints one frame and no terminal controls.
// At the end the analyser is switched off and the stream stopped.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"

namespace kovractl {
namespace {

constexpr int kBands = 10;
constexpr int kBarWidth = 50;  // a value of 100 fills it

volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }

uint32_t Control(KovraLibrary& kovra, const tDeviceIdentifier& device, const char* name, KovraChar* buffer,
                 uint8_t flag)
{
    KovraString wide = KovraText(name);
    KovraChar* pointer = buffer;
    return kovra.PropertyControl(&device, wide.c_str(), &pointer, 0, flag);
}

// The ten values of "v0,v1,...,v9"; false for another text.
bool ParseBands(const std::string& text, std::vector<int>* bands)
{
    bands->clear();
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        try {
            bands->push_back(std::stoi(item));
        } catch (...) {
            return false;
        }
    }
    return bands->size() == kBands;
}

void DrawFrame(const std::vector<int>& bands)
{
    for (int band = 0; band < kBands; ++band) {
        int value = bands[band];
        int width = value <= 0 ? 0 : (value >= 100 ? kBarWidth : value * kBarWidth / 100);
        std::printf("band %d |%s%*s| %4d\n", band, std::string(size_t(width), '#').c_str(), kBarWidth - width, "",
                    value);
    }
}

}  // namespace

int RunSpectrum(KovraLibrary& kovra, const Options& options)
{
    bool once = false;
    long frames = -1;
    std::string deviceText;
    for (size_t i = 0; i < options.arguments.size(); ++i) {
        const std::string& arg = options.arguments[i];
        uint64_t n = 0;
        if (arg == "--once") {
            once = true;
        } else if (arg == "--frames" && i + 1 < options.arguments.size() && ParseNumber(options.arguments[i + 1], &n)) {
            frames = long(n);
            ++i;
        } else if (deviceText.empty()) {
            deviceText = arg;
        } else {
            std::fprintf(stderr, "usage: kovractl spectrum DEVICE [--once] [--frames N]\n");
            return 2;
        }
    }
    tDeviceIdentifier device{};
    if (deviceText.empty() || !ParseDevice(deviceText, &device)) {
        std::fprintf(stderr, "usage: kovractl spectrum DEVICE [--once] [--frames N]\n");
        return 2;
    }
    if (!StartLibrary(kovra)) return 1;
    if (kovra.GetDeviceById(device.DataFlow, device.Id, &device) != KOVRA_OK) {
        std::fprintf(stderr, "kovractl: no device %s\n", deviceText.c_str());
        kovra.KovraUnInit();
        return 1;
    }
    char endpointId[256] = {}, name[256] = {};
    kovra.KovraSimDeviceEndpoint(device.DataFlow, device.Id, endpointId, sizeof endpointId, name, sizeof name);

    alignas(8) KovraChar buffer[512] = {};
    const uint32_t on = 1;
    std::memcpy(buffer, &on, sizeof on);
    uint32_t rc = Control(kovra, device, "SpectrumControl", buffer, 1);
    if (rc != KOVRA_OK) {
        std::fprintf(stderr, "kovractl: SpectrumControl: 0x%08x (%s)\n", rc, ResultMeaning(rc));
        kovra.KovraUnInit();
        return 1;
    }
    kovra.KovraSimPlayStream(endpointId, 1);
    std::printf("spectrum of %s (%s)\n", deviceText.c_str(), name);

    std::signal(SIGINT, OnInterrupt);
    int result = 0;
    for (long frame = 0; !g_interrupted && (frames < 0 || frame < frames); ++frame) {
        std::memset(buffer, 0, sizeof buffer);
        rc = Control(kovra, device, "GetSpectrumData", buffer, 0);
        std::vector<int> bands;
        if (rc != KOVRA_OK || !ParseBands(Narrow(buffer), &bands)) {
            std::fprintf(stderr, "kovractl: GetSpectrumData: 0x%08x (%s)\n", rc, ResultMeaning(rc));
            result = 1;
            break;
        }
        if (frame > 0) std::printf("\x1b[%dA", kBands);  // back to the first bar
        DrawFrame(bands);
        std::fflush(stdout);
        if (once) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::signal(SIGINT, SIG_DFL);

    kovra.KovraSimPlayStream(endpointId, 0);
    std::memset(buffer, 0, sizeof buffer);
    Control(kovra, device, "SpectrumControl", buffer, 1);  // value 0: off
    kovra.KovraUnInit();
    return result;
}

}  // namespace kovractl
