#include "sim/windows/modules.h"

#include <atomic>
#include <cstdint>

#include "sim/machine/faults.h"

namespace sim {
namespace {

std::atomic<unsigned> g_pins{0};
// Any readable byte stands in for the module's image; its address is the handle.
const unsigned char g_image = 0;

}  // namespace

HMODULE LibraryModule() { return reinterpret_cast<HMODULE>(const_cast<unsigned char*>(&g_image)); }
unsigned ModulePinCount() { return g_pins.load(); }
void ResetModules() { g_pins.store(0); }

}  // namespace sim

namespace platform {

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module)
{
    if (module) *module = nullptr;
    // As Windows: no place for the handle, or a pin that leaves the count unchanged, is a
    // mistake of the caller.
    if (!module || ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (auto fault = sim::Checkpoint("GetModuleHandleExW", ERROR_ACCESS_DENIED)) {
        SetLastError(*fault != 0 ? DWORD(*fault) : DWORD(ERROR_ACCESS_DENIED));
        return FALSE;
    }
    // Only the library's module is known, and only by an address inside the process.
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) || !moduleName) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) ++sim::g_pins;
    *module = sim::LibraryModule();
    return TRUE;
}

}  // namespace platform
