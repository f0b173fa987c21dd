// The GetSupportFeature command: the driver's feature words of a device, read by the
// driver's feature-bitmap reader (driver/feature_bitmap.h).
#include "driver/feature_bitmap.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {

// Any flag reads. The device's eight feature words as "%u,%u,%u,%u,%u,%u,%u,%u" (all 0 when
// the driver is not ready); words 0 and 4 are also kept as endpoint properties. Nothing is
// written when the driver's filter was not reached or did not answer.
uint32_t GetSupportFeature(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t)
{
    const tDeviceRecord* record = FindDevice(device);
    const FeatureBitmapReading reading = ReadFeatureBitmap(record ? record->EndpointId.c_str() : nullptr);
    if (const std::optional<FeatureWords>& w = reading.words)
        AnswerText(buffer, WIDE("%u,%u,%u,%u,%u,%u,%u,%u"), (*w)[0], (*w)[1], (*w)[2], (*w)[3], (*w)[4], (*w)[5], (*w)[6],
                   (*w)[7]);
    return reading.result;
}

}  // namespace kovra
