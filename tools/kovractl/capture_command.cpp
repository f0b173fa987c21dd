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
            return Out().Usage(arg == "--out" ? "--out needs a FILE" : "capture takes no \"" + arg + "\"",
                               "capture --out my-machine.json --redact");
        }
    }
#ifdef _WIN32
    capture.about = "Captured by kovractl capture on a Windows machine.";
#else
    const char* machine = std::getenv("KOVRA_MACHINE");
    std::string error;
    if (!sim::BuildStartMachine(sim::Machine::Current(), machine, &error)) {
        return Out().Error(error, "check the machine file named by --machine (KOVRA_MACHINE)");
    }
    capture.about = std::string("Captured by kovractl capture from the simulated machine ") +
                    (machine && *machine ? machine : "default.json (built in)") + ", not from a real one.";
#endif

    const bool com = SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    nlohmann::json file = kovra::capture::CaptureMachine(capture);
    if (com) platform::CoUninitialize();  // only an initialisation that succeeded is undone

    const std::string text = kovra::capture::MachineFileText(file);
    const size_t notes = file.contains("captureNotes") ? file["captureNotes"].size() : 0;
    const size_t endpoints = file.value("endpoints", nlohmann::json::array()).size();
    const size_t adapters = file.value("adapters", nlohmann::json::array()).size();
    Out().Set("endpoints", endpoints);
    Out().Set("adapters", adapters);
    Out().Set("notes", notes);
    if (out.empty()) {
        // The machine file is JSON already: with --json it is the document's "machine".
        if (Out().IsJson())
            Out().Set("machine", Json::parse(file.dump()));
        else
            WriteText(stdout, text);
        return Out().Status();
    }
    std::ofstream stream(FilePath(out), std::ios::binary);
    stream << text;
    if (!stream) return Out().Error("cannot write " + out, "give --out a path in a folder you can write");
    Out().Set("file", out);
    // A summary for people on standard error, so that standard output stays the file's.
    if (!Out().IsJson())
        WriteText(stderr, "captured " + std::to_string(endpoints) + " endpoints, " + std::to_string(adapters) +
                              " adapters into " + out + " (" + std::to_string(notes) + " notes)\n");
    return Out().Status();
}
