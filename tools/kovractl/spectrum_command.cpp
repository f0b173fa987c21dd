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
        Out().Line("band %d |%s%*s| %4d", band, std::string(size_t(width), '#').c_str(), kBarWidth - width, "", value);
    }
}

}  // namespace

int RunSpectrum(KovraLibrary& kovra, const Options& options)
{
    bool once = Out().IsJson();  // one document: one frame
    long frames = -1;
    std::string deviceText;
    const auto& a = options.arguments;
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t n = 0;
        if (a[i] == "--once") {
            once = true;
        } else if (a[i] == "--frames") {
            if (i + 1 >= a.size() || !ParseNumber(a[i + 1], &n)) return Out().Usage("--frames takes a number", "--frames 20");
            frames = long(n);
            ++i;
        } else if (a[i].rfind("--", 0) == 0) {
            return Out().Usage("no option \"" + a[i] + "\"", "--once or --frames N");
        } else if (deviceText.empty()) {
            deviceText = a[i];
        } else {
            return Out().Usage("\"" + a[i] + "\" is one word too many", "spectrum render:0 --once");
        }
    }
    if (deviceText.empty()) return Out().Usage("spectrum needs a DEVICE", "spectrum render:0 --once");
    if (!StartLibrary(kovra)) return 1;
    tDeviceIdentifier device{};
    if (!ResolveDevice(kovra, deviceText, &device)) {
        EndLibrary(kovra);
        return 2;
    }
    Out().Set("device", DeviceJson(kovra, device));
    std::string endpointId, name;
    DeviceEndpoint(kovra, device, &endpointId, &name);

    const kovra::host::Device spectrum = RecordedDevice(kovra, device);
    const uint32_t on = 1, off = 0;
    if (spectrum.Set("SpectrumControl", &on, sizeof on) != KOVRA_OK) {
        EndLibrary(kovra);
        return 1;
    }
    kovra.KovraSimPlayStream(endpointId.c_str(), 1);
    Out().Line("spectrum of %s (%s)", DeviceWord(device).c_str(), name.c_str());

    for (long frame = 0; !Interrupted() && (frames < 0 || frame < frames); ++frame) {
        const kovra::host::Reply data = spectrum.Get("GetSpectrumData");
        std::vector<int> bands;
        if (!data.Ok()) break;
        if (!ParseBands(data.Text(), &bands)) {
            Out().Error("GetSpectrumData answered \"" + data.Text() + "\", not ten values", "run get DEVICE GetSpectrumData");
            break;
        }
        Out().Set("bands", bands);
        if (frame > 0) Out().Raw("\x1b[" + std::to_string(kBands) + "A");  // back to the first bar
        DrawFrame(bands);
        if (once) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    kovra.KovraSimPlayStream(endpointId.c_str(), 0);
    spectrum.Set("SpectrumControl", &off, sizeof off);
    EndLibrary(kovra);
    return Out().Status();
}

}  // namespace kovractl
