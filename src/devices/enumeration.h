// Building the device lists from the system's audio endpoints.
#pragma once
#include <cstdint>
#include "devices/device_list.h"

namespace kovra {

// Build the capture and the render device list (devices/device_list.h): 0 when the
// enumeration ran, 1 when the GUID filter's interface list or the device enumerator could
// not be had, 2 when the system's endpoint enumeration failed.
uint32_t GetRenderDeviceList();
uint32_t GetCaptureDeviceList();

// Appends to `dataPath` every path from `part` to a part with nothing further in the
// walk's direction (0 towards the parts feeding it, 1 away from it). `chain` holds the
// steps from the jack down to the parent of `part` (empty for the jack itself). 0 on
// success, 1 when the platform refused to list a part's neighbours, 2 for a null part or a
// data flow other than 0 and 1.
uint32_t TopologyTraversal(uint32_t dataFlow, IPart* part, std::vector<tPathEntry>* chain, DataPathList* dataPath);

}  // namespace kovra
