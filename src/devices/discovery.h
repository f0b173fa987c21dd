// Finding the controls of a device record's topology and registering for their changes.
#pragma once
#include <cstdint>
#include "devices/device_list.h"

namespace kovra {

// 0, or 1 when the record has no path.
uint32_t GetCaptureInterface(tDeviceRecord& record, IMMDeviceEnumerator* enumerator);

// 0; 1 when the first path is empty; 2 when there is no path; 3 when the record has no
// DeviceInstanceId; 6 when the analog-path search meets a capture record without one.
uint32_t GetRenderInterface(tDeviceRecord& record, IMMDeviceEnumerator* enumerator);

}  // namespace kovra
