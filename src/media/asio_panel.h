// ShowAsioPanel: opens the control panel of one installed ASIO driver.
#pragma once
#include <cstdint>
#include "platform/platform.h"

namespace kovra {

// Answers KOVRA_UNSUPPORTED when the list cannot be made, no driver has the class id, or the
// driver object cannot be created.
uint32_t ShowAsioPanelImpl(const CLSID* classId);

// Unloads a loaded driver and destroys the driver list (KovraUnInit).
void ShutDownAsio();

}  // namespace kovra
