#include "media/asio_panel.h"

#include <memory>
#include <new>

#include "kovra.h"
#include "media/asio_driver_list.h"

namespace kovra {
namespace {

// The driver list and the loaded driver (an entry of the list), both none between calls
// except after a failed look-up, which keeps the list for the next call.
struct AsioState {
    std::unique_ptr<AsioDriverList> list;
    AsioDriverEntry* current = nullptr;
};

AsioState& Asio()
{
    static AsioState* state = new AsioState;
    return *state;
}

// Creates the driver of `entry` and initialises it as ASIO hosts do; false when the
// object cannot be created.
bool LoadDriver(AsioState& state, AsioDriverEntry& entry)
{
    if (state.current) {
        state.current->driver.Reset();
        state.current = nullptr;
    }
    if (entry.driver) return false;
    platform::ComPtr<IASIO> driver;
    if (FAILED(platform::CoCreateInstance(entry.classId, nullptr, CLSCTX_INPROC_SERVER, entry.classId,
                                          driver.ReceiveVoid())) ||
        !driver)
        return false;
    entry.driver = driver;
    state.current = &entry;
    // The library has no window of its own to hand to the driver.
    if (!driver->init(nullptr)) {
        char message[kAsioErrorMessageSize + 4] = {};
        driver->getErrorMessage(message);
        state.current = nullptr;  // the object stays in the entry until the list goes
        return true;
    }
    char name[kAsioDriverNameSize + 4] = {};
    driver->getDriverName(name);
    driver->getDriverVersion();
    return true;
}

}  // namespace

uint32_t ShowAsioPanelImpl(const CLSID* classId)
{
    if (!classId) return KOVRA_UNSUPPORTED;
    AsioState& state = Asio();
    if (!state.list) {
        state.list.reset(new (std::nothrow) AsioDriverList);
        if (!state.list) return KOVRA_UNSUPPORTED;
    }
    ASIOError result = ASE_NotPresent;
    if (state.list->Count() > 0) {
        AsioDriverEntry* chosen = nullptr;
        for (size_t number = 0; number < state.list->Count() && !chosen; ++number) {
            AsioDriverEntry* entry = state.list->Entry(number);
            if (entry->classId == *classId) chosen = entry;
        }
        if (!chosen || !LoadDriver(state, *chosen)) return KOVRA_UNSUPPORTED;
        if (state.current) result = state.current->driver->controlPanel();
    } else if (state.current) {
        result = state.current->driver->controlPanel();
    }
    ShutDownAsio();
    return uint32_t(result);
}

void ShutDownAsio()
{
    AsioState& state = Asio();
    if (state.current) state.current->driver.Reset();
    state.current = nullptr;
    state.list.reset();
}

}  // namespace kovra
