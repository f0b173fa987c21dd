// kovractl capture [--out FILE] [--redact]: describes the machine kovractl runs on as a
// machine file. On Windows that is the real machine, read through the win32 backend linked
// into kovractl.exe (a simulated test library loaded with --machine captures its own). Over the simulated system it is the simulated machine as the library
// sees it now (what the earlier lines of a script changed included), captured inside the
// library by its KovraSimCaptureMachine export.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "commands.h"
#ifdef _WIN32
#include "capture/machine_capture.h"
#include "machine_format/machine_writer.h"
#include "platform/api.h"
#endif

namespace kovractl {
namespace {

void KeepText(const char* text, size_t length, void* context) { static_cast<std::string*>(context)->assign(text, length); }

// The simulated machine, captured by the library that runs on it.
bool CaptureSimulated(KovraLibrary& kovra, bool redact, std::string* text)
{
    if (!kovra.KovraSimCaptureMachine) {
        Out().Error("this library cannot capture its simulated machine (no KovraSimCaptureMachine)",
                    "use the libkovra.so built with this kovractl");
        return false;
    }
    const std::string machine = CurrentSession().machinePath;
    const std::string about = "Captured by kovractl capture from the simulated machine " +
                              (machine.empty() ? std::string("default.json (built in)") : machine) +
                              ", as the library saw it, not from a real one.";
    return Out().Call("KovraSimCaptureMachine",
                      kovra.KovraSimCaptureMachine(redact ? KOVRA_SIM_CAPTURE_REDACT : 0, about.c_str(), KeepText, text)) ==
           0;
}

#ifdef _WIN32
// The machine kovractl.exe runs on, through the win32 backend; a simulated library that was
// loaded (with --machine) captures its own.
bool CaptureText(KovraLibrary& kovra, bool redact, std::string* text)
{
    if (kovra.handle && kovra.KovraSimCaptureMachine) return CaptureSimulated(kovra, redact, text);
    kovra::capture::CaptureOptions capture;
    capture.redact = redact;
    capture.about = "Captured by kovractl capture on a Windows machine.";
    const bool com = SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    *text = machine_format::MachineFileText(kovra::capture::CaptureMachine(capture));
    if (com) platform::CoUninitialize();  // only an initialisation that succeeded is undone
    return true;
}
#else
bool CaptureText(KovraLibrary& kovra, bool redact, std::string* text) { return CaptureSimulated(kovra, redact, text); }
#endif

}  // namespace

int RunCapture(KovraLibrary& kovra, const Options& options)
{
    bool redact = false;
    std::string out;
    for (size_t i = 0; i < options.arguments.size(); ++i) {
        const std::string& arg = options.arguments[i];
        if (arg == "--out" && i + 1 < options.arguments.size()) {
            out = options.arguments[++i];
        } else if (arg == "--redact") {
            redact = true;
        } else {
            return Out().Usage(arg == "--out" ? "--out needs a FILE" : "capture takes no \"" + arg + "\"",
                               "capture --out my-machine.json --redact");
        }
    }
    std::string text;
    if (!CaptureText(kovra, redact, &text)) return Out().Status();
    const Json file = Json::parse(text, nullptr, false);
    if (file.is_discarded()) return Out().Error("the capture is no JSON document", "report this as a defect");
    const size_t notes = file.contains("captureNotes") ? file["captureNotes"].size() : 0;
    const size_t endpoints = file.contains("endpoints") ? file["endpoints"].size() : 0;
    const size_t adapters = file.contains("adapters") ? file["adapters"].size() : 0;
    const size_t failures = file.contains("failures") ? file["failures"].size() : 0;
    Out().Set("endpoints", endpoints);
    Out().Set("adapters", adapters);
    Out().Set("notes", notes);
    Out().Set("failures", failures);
    if (out.empty()) {
        // The machine file is JSON already: with --json it is the document's "machine".
        if (Out().IsJson())
            Out().Set("machine", file);
        else
            WriteText(stdout, text);
        return Out().Status();
    }
    std::ofstream stream(FilePath(out), std::ios::binary);
    stream << text;
    stream.close();
    if (!stream) return Out().Error("cannot write " + out, "give --out a path in a folder you can write");
    Out().Set("file", out);
    // A summary for people on standard error, so that standard output stays the file's.
    if (!Out().IsJson()) {
        const auto count = [](size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
        WriteText(stderr, "captured " + count(endpoints, "endpoint", "endpoints") + ", " + count(adapters, "adapter", "adapters") +
                              " into " + out + " (" + count(notes, "note", "notes") + ", " +
                              count(failures, "failed call", "failed calls") + " the machine file keeps)\n");
    }
    return Out().Status();
}

}  // namespace kovractl
