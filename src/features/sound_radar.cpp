// The sound-radar overlay of render devices. Its component (class
// {DD1C8E63-9354-460F-B9CE-0A004157EAF3}, interface {001AE555-962F-4737-9E95-268CE0F64157})
// has no exchange the library takes part in, so the command only recognises its devices.
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {

// 2 for a data flow other than 0/1 or an unknown device; KOVRA_UNSUPPORTED otherwise (capture
// devices, and render devices: nothing is read or switched). Nothing is written.
uint32_t SoundRadarControl(tDeviceIdentifier device, KovraChar**, uint64_t, uint8_t)
{
    if (device.DataFlow == kCapture) return KOVRA_UNSUPPORTED;
    if (!FindDevice(device)) return KOVRA_NO_DEVICE;
    return KOVRA_UNSUPPORTED;
}

}  // namespace kovra
