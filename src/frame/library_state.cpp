/*
 * Creates the shared state on first use and makes COM device enumerators.
 */
#include "frame/library_state.h"

namespace kovra {

LibraryState& Library()
{
    // Concurrent first callers wait for this one initialisation to finish.
    static LibraryState* state = new LibraryState;
    return *state;
}

HRESULT CreateDeviceEnumerator(platform::ComPtr<IMMDeviceEnumerator>* enumerator)
{
    return platform::CoCreateInstance(platform::ids::CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                                      platform::IidOf<IMMDeviceEnumerator>(), enumerator->ReceiveVoid());
}

}  // namespace kovra
