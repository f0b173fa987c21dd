// KovraSimSaveMachine: the simulated machine as it is now, written as a machine file, so
// that a host can keep a machine between runs (kovractl --state FILE) and start the next
// run on it through KOVRA_MACHINE. The file is what machine capture reads through the
// platform functions, as it would read a real machine.
#include "kovra_sim.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "capture/machine_capture.h"
#include "capture/machine_writer.h"
#include "platform/api.h"

extern "C" uint32_t KovraSimSaveMachine(const char* path)
{
    if (!path || !*path) return 1;
    kovra::capture::CaptureOptions options;
    options.about = "Saved by KovraSimSaveMachine from the simulated machine, not from a real one.";
    const bool com = SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    const std::string text = kovra::capture::MachineFileText(kovra::capture::CaptureMachine(options));
    if (com) platform::CoUninitialize();  // only an initialisation that succeeded is undone
    const std::u8string name(reinterpret_cast<const char8_t*>(path));
    std::ofstream out(std::filesystem::path(name), std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return out ? 0 : 1;
}
