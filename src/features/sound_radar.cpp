#include "features/sound_radar.h"

#include "features/feature_support.h"
#include "handler/handler_kit.h"

namespace kovra {

uint32_t SoundRadarControl(tDeviceIdentifier device, KovraChar**, uint64_t, uint8_t)
{
    using namespace features;
    if (device.DataFlow == kCapture) return KOVRA_UNSUPPORTED;
    if (!FindDevice(device)) return KOVRA_NO_DEVICE;
    return KOVRA_UNSUPPORTED;
}

}  // namespace kovra
