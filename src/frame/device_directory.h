// What subsystems that work on one device (the driver's feature probe, the driver event
// listener) need to know of a listed device, without the device lists' own types. The
// device lists implement it (devices/device_list.cpp), so those subsystems depend on this
// header only and the device lists may call them without a circle.
#pragma once
#include <cstdint>
#include "platform/platform.h"

namespace kovra {

struct ListedDevice {
    // "{0.0.0.00000000}.{6a1b5c3e-0d4f-4f6b-9b1e-3c2d7e8f9a01}"
    platform::WString endpointId;
    // The device-interface path that opens the driver, lower-cased, e.g.
    // "\\?\hdaudio#func_01&ven_10ec&dev_0897&...#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\ewave";
    // empty when the endpoint has none.
    platform::WString interfacePath;
};

// Copies what the first record with `id` of list `dataFlow` (0 render, 1 capture) holds;
// false for another data flow or when the list has no such record.
bool FindListedDevice(uint32_t dataFlow, uint32_t id, ListedDevice* device);

}  // namespace kovra
