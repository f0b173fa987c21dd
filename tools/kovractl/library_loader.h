// Loads the library (libkovra.so, or kovra.dll on Windows) and resolves its exports by name,
// as a control panel would. The simulation's controls are resolved when the library has them.
#pragma once
#include <string>
#include "host/library.h"

namespace kovractl {

struct KovraLibrary : kovra::host::Exports {
    void* handle = nullptr;
    // True when the library runs over the simulated system and every KovraSim* control
    // of the table is there; false for kovra.dll on a real machine, where they are all null.
    bool simulated = false;
    std::string path;  // the file loaded
};

// Loads the library at `path` (or beside this program when empty); false with a message
// in `error` when it or one of its exports cannot be found.
bool LoadKovra(const std::string& path, KovraLibrary* library, std::string* error);
void UnloadKovra(KovraLibrary* library);

}  // namespace kovractl
