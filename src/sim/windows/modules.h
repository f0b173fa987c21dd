// Loaded modules of the simulated process. The process has one module of interest, the
// library itself: GetModuleHandleExW answers its handle for any address inside the process
// and remembers whether it was pinned, which on Windows keeps a DLL mapped after the host's
// last FreeLibrary. (The Linux build's shared object stays mapped anyway; the record is what
// tests look at.)
#pragma once
#include "platform/api.h"

namespace sim {

// The handle GetModuleHandleExW answers for the library's module.
HMODULE LibraryModule();
// How often the library's module was pinned since the last ResetModules.
unsigned ModulePinCount();
// Forgets the pins (a new process, as far as the tests are concerned).
void ResetModules();

}  // namespace sim
