// The default machine's description, machines/default.json, built into the program.
#pragma once

namespace sim {

// The JSON text of machines/default.json as it was when the program was built (NUL-terminated).
const char* DefaultMachineJson();

}  // namespace sim
