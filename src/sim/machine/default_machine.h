// The machine a process runs on: the default machine (machines/default.json, built in) or
// one described in a file.
#pragma once
#include <string>

#include "sim/machine/machine.h"

namespace sim {

// What creating the device enumerator answers on a machine that could not be built:
// CO_E_SERVER_EXEC_FAILURE, as when the audio service fails to start.
inline constexpr HRESULT kNoMachine = static_cast<HRESULT>(0x80080005);

// Empties `machine` and builds the default machine into it; the machine is then available.
// False, with the reason in `error`, only if the built-in description does not parse (a
// defect of the build), and the machine is then left empty and unavailable.
bool BuildDefaultMachine(Machine& machine, std::string* error = nullptr);

// Builds the machine described in the file `path` (see machine_file.h), or, when `path` is
// null or empty, the default machine. When the file cannot be read or is refused, the
// machine is left empty and unavailable (SetUnavailable(kNoMachine)), `error` receives the
// reason (it names the file) and the result is false.
bool BuildStartMachine(Machine& machine, const char* path, std::string* error);

}  // namespace sim
