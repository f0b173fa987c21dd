// The EnableDriverEventCallback command: switches the driver event listener
// (driver/driver_event_listener.h) on and off and tells whether it runs.
#include "driver/driver_event_listener.h"
#include "frame/log.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {

// Get: "1" while a listener exists, else "0". Set (any non-zero flag): destroys the
// listener; a non-zero first word of the buffer then starts one on the device's interface
// path. Answers 0, or KOVRA_NOT_FOUND when the device or its path is not found.
uint32_t EnableDriverEventCallback(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (!IsSet(flag, SetFlags::AnyNonZero)) {
        AnswerInt(buffer, DriverEventListenerExists() ? 1 : 0);
        return KOVRA_OK;
    }

    WriteLog(WIDE("Vantor=>EnableDriverEventCallback:: start"));
    DestroyDriverEventListener();
    if (BufferValue<uint32_t>(buffer) == 0) return KOVRA_OK;

    const tDeviceRecord* record = FindDevice(device);
    if (!record || record->SymbolicLink.empty()) {
        WriteLog(WIDE("Vantor=>EnableDriverEventCallback:: GetDevListPosById FAILED, return"));
        return KOVRA_NOT_FOUND;
    }
    // The listener keeps its own copy of the path.
    StartDriverEventListener(record->SymbolicLink.c_str());
    WriteLog(WIDE("Vantor=>EnableDriverEventCallback:: end"));
    return KOVRA_OK;
}

}  // namespace kovra
