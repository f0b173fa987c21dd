// Exports whose subsystems are not built yet. They answer KOVRA_UNSUPPORTED and touch
// nothing, so a host that calls them early gets a clear result instead of a crash.
#include "kovra.h"

extern "C" uint32_t KOVRA_CALL PlayTestSound(const KovraChar*, uint32_t, const tDeviceIdentifier*)
{
    return KOVRA_UNSUPPORTED;
}
extern "C" uint32_t KOVRA_CALL PlayTestSoundLoop(const KovraChar*, uint32_t, const tDeviceIdentifier*, uint32_t)
{
    return KOVRA_UNSUPPORTED;
}
extern "C" uint32_t KOVRA_CALL ShowAsioPanel(const void*) { return KOVRA_UNSUPPORTED; }
extern "C" uint32_t KOVRA_CALL StopTestSound(void) { return KOVRA_UNSUPPORTED; }
extern "C" uint32_t KOVRA_CALL CloseTestSound(void) { return KOVRA_UNSUPPORTED; }
extern "C" uint32_t KOVRA_CALL StopListen2Device(const tDeviceIdentifier*) { return KOVRA_UNSUPPORTED; }
extern "C" uint32_t KOVRA_CALL RunListen2Device(const tDeviceIdentifier*) { return KOVRA_UNSUPPORTED; }
