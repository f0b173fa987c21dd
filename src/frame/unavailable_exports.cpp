// Exports whose subsystems are not built yet. They answer KOVRA_UNSUPPORTED and touch
// nothing, so a host that calls them early gets a clear result instead of a crash.
#include "kovra.h"

extern "C" uint32_t KOVRA_CALL CreateDeviceList(void) { return KOVRA_UNSUPPORTED; }
extern "C" uint32_t KOVRA_CALL GetDeviceCount(uint32_t, uint32_t*) { return KOVRA_UNSUPPORTED; }
extern "C" uint32_t KOVRA_CALL GetDeviceById(uint32_t, uint32_t, tDeviceIdentifier*) { return KOVRA_UNSUPPORTED; }
extern "C" uint32_t KOVRA_CALL PropertyControl(const tDeviceIdentifier*, const KovraChar*, KovraChar**, uint64_t,
                                               uint8_t)
{
    return KOVRA_UNSUPPORTED;
}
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
