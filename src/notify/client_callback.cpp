/*
 * Passes notifications to the host's one registered callback, on the caller's thread.
 */
#include "notify/client_callback.h"

namespace kovra {

ClientRegistration& ClientCallback()
{
    static ClientRegistration registration;
    return registration;
}

void NotifyClient(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    // Loaded once, so the null test and the call use the same pointer.
    if (KovraCallback callback = ClientCallback().callback.load()) callback(dataFlow, deviceId, controlKind, event);
}

}  // namespace kovra
