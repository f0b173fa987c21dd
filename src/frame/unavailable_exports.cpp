// Exports whose subsystems are not built yet. They answer KOVRA_UNSUPPORTED and touch
// nothing, so a host that calls them early gets a clear result instead of a crash.
#include "kovra.h"

extern "C" uint32_t KOVRA_CALL StopListen2Device(const tDeviceIdentifier*) { return KOVRA_UNSUPPORTED; }
extern "C" uint32_t KOVRA_CALL RunListen2Device(const tDeviceIdentifier*) { return KOVRA_UNSUPPORTED; }
