/*
 * Turns a machine description, the JSON text built into the program or a file's, into a running
 * machine. Both entry points only parse; one shared helper then either builds the result or leaves
 * the machine empty and refusing.
 */
#include "sim/machine/default_machine.h"

#include "sim/machine/default_machine_file.h"
#include "machine_format/machine_file.h"

namespace sim {
namespace {

// Builds `description` when it was read, and otherwise leaves the machine empty and
// without an audio service.
bool BuildOrRefuse(Machine& machine, bool read, const MachineDescription& description)
{
    if (!read) {
        machine.Reset();
        machine.SetUnavailable(kNoMachine);
        return false;
    }
    machine.Build(description);
    // Notifications still queued are delivered before the machine is declared available.
    machine.Flush();
    // S_OK also clears an earlier refusal, so a process can recover by building again.
    machine.SetUnavailable(S_OK);
    return true;
}

}  // namespace

bool BuildDefaultMachine(Machine& machine, std::string* error)
{
    MachineDescription description;
    bool read = ParseMachineDescription(DefaultMachineJson(), "default.json", &description, error);
    return BuildOrRefuse(machine, read, description);
}

bool BuildStartMachine(Machine& machine, const char* path, std::string* error)
{
    if (!path || !*path) return BuildDefaultMachine(machine, error);
    MachineDescription description;
    bool read = LoadMachineDescription(path, &description, error);
    return BuildOrRefuse(machine, read, description);
}

}  // namespace sim
