// The simulated machine as a whole, exported by libkovra.so: building it anew from a
// machine file, and describing it as it is now as a machine file (machine capture, run in
// the library's process, so it reads the machine the library sees).
#include <cstring>
#include <string>

#include "capture/machine_capture.h"
#include "devices/device_list.h"
#include "machine_format/machine_writer.h"
#include "frame/library_state.h"
#include "kovra_sim.h"
#include "platform/api.h"
#include "sim/controls/control_text.h"
#include "sim/machine/default_machine.h"

namespace {

// Between KovraInit and KovraUnInit the library holds objects of the machine's endpoints.
bool LibraryInitialised()
{
    const kovra::LibraryState& library = kovra::Library();
    return library.SystemSinkRegistered || library.PolicyConfig || kovra::DeviceListHead(KOVRA_RENDER) ||
           kovra::DeviceListHead(KOVRA_CAPTURE);
}

}  // namespace

extern "C" uint32_t KovraSimLoadMachine(const char* path, char* error, uint32_t errorCapacity)
{
    if (LibraryInitialised()) {
        sim::CopyControlText("the library is initialised; load a machine before KovraInit or after KovraUnInit", error,
                    errorCapacity);
        return 2;
    }
    std::string reason;
    if (sim::BuildStartMachine(sim::Machine::Current(), path, &reason)) {
        sim::CopyControlText("", error, errorCapacity);
        return 0;
    }
    sim::CopyControlText(reason, error, errorCapacity);
    return 1;
}

extern "C" uint32_t KovraSimCaptureMachine(uint32_t flags, const char* about, KovraSimTextSink sink, void* context)
{
    if (!sink || (flags & ~KOVRA_SIM_CAPTURE_REDACT) != 0) return 1;
    kovra::capture::CaptureOptions options;
    options.redact = (flags & KOVRA_SIM_CAPTURE_REDACT) != 0;
    if (about && *about) options.about = about;
    // The capture reads through COM on the calling thread; an initialisation that succeeded
    // (also one the host's own made S_FALSE) is undone, one in another mode is left alone.
    const bool com = SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    const std::string text = machine_format::MachineFileText(kovra::capture::CaptureMachine(options));
    if (com) platform::CoUninitialize();
    sink(text.c_str(), text.size(), context);
    return 0;
}
