// kovractl capture [--out FILE] [--redact]: describes the machine kovractl runs on as a
// machine file. On Windows that is the real machine, read through the win32 backend. Over
// the simulated system it is the machine --machine (KOVRA_MACHINE) names, or the default
// machine; the capture reads it through the platform functions as it would read a real one.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "capture/machine_capture.h"
#include "capture/machine_writer.h"
#include "commands.h"
#include "platform/api.h"
#ifndef _WIN32
#include "sim/machine/default_machine.h"
#endif

int kovractl::RunCapture(KovraLibrary&, const Options& options)
{
    kovra::capture::CaptureOptions capture;
    std::string out;
    for (size_t i = 0; i < options.arguments.size(); ++i) {
        const std::string& arg = options.arguments[i];
        if (arg == "--out" && i + 1 < options.arguments.size()) {
            out = options.arguments[++i];
        } else if (arg == "--redact") {
            capture.redact = true;
        } else {
            std::fprintf(stderr, "usage: kovractl capture [--out FILE] [--redact]\n");
            return 2;
        }
    }
#ifdef _WIN32
    capture.about = "Captured by kovractl capture on a Windows machine.";
#else
    const char* machine = std::getenv("KOVRA_MACHINE");
    std::string error;
    if (!sim::BuildStartMachine(sim::Machine::Current(), machine, &error)) {
        std::fprintf(stderr, "kovractl: %s\n", error.c_str());
        return 1;
    }
    capture.about = std::string("Captured by kovractl capture from the simulated machine ") +
                    (machine && *machine ? machine : "default.json (built in)") + ", not from a real one.";
#endif

    const bool com = SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    nlohmann::json file = kovra::capture::CaptureMachine(capture);
    if (com) platform::CoUninitialize();  // only an initialisation that succeeded is undone

    std::string text = kovra::capture::MachineFileText(file);
    if (out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        std::ofstream stream(out, std::ios::binary);
        stream << text;
        if (!stream) {
            std::fprintf(stderr, "kovractl: cannot write %s\n", out.c_str());
            return 1;
        }
        size_t notes = file.contains("captureNotes") ? file["captureNotes"].size() : 0;
        std::fprintf(stderr, "captured %zu endpoints, %zu adapters into %s (%zu notes)\n",
                     file.value("endpoints", nlohmann::json::array()).size(),
                     file.value("adapters", nlohmann::json::array()).size(), out.c_str(), notes);
    }
    return 0;
}
