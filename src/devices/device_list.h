// The render and capture device lists.
#pragma once
#include <cstdint>
#include "platform/platform.h"

namespace kovra {

// One kept endpoint of a device list.
struct tDeviceRecord {
    tDeviceRecord* Next = nullptr;
    uint32_t Id = 0;
    uint32_t State = 0;
    WCHAR* DeviceInstanceId = nullptr;
    WCHAR* EndpointId = nullptr;
    WCHAR* SymbolicLink = nullptr;
    WCHAR* TopologyDeviceId = nullptr;
};

// Frees every record of the list at `head` and empties it; `dataFlow` (0 render,
// 1 capture) selects how the records' interfaces are torn down.
void FreeDeviceList(uint32_t dataFlow, tDeviceRecord** head);

}  // namespace kovra
