// The ASIO drivers a host offers to open, and their class ids as people write them: over the
// simulated machine the drivers it lists through the library's controls, on a real machine
// those installed in the registry as the library itself finds them. A class id is read and
// written with the platform's one GUID codec.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/library.h"

namespace kovra::host {

struct AsioDriver {
    std::string name;     // UTF-8
    std::string classId;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
};

// The drivers of the simulated machine when `simulated`, else the registry's (none on a
// build without the Windows registry).
std::vector<AsioDriver> AsioDrivers(const Exports& kovra, bool simulated);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case) as the 16 bytes of the GUID in
// memory, the form ShowAsioPanel takes; false for any other text.
bool ParseClassId(const std::string& text, uint8_t out[16]);

}  // namespace kovra::host
