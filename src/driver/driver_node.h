// Reaching a driver node of a device's interface record: the filter that owns the part, as
// IKsControl, and the part's local id, which addresses the node in node requests.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace kovra {

struct DriverNode {
    platform::ComPtr<IKsControl> control;
    UINT localId = 0;
};

// The node path: device enumerator, IPart::GetTopologyObject, IDeviceTopology::GetDeviceId,
// the filter's IMMDevice, IKsControl on it, then IPart::GetLocalId. Answers 0 when the node is open,
// KOVRA_NOT_FOUND when one of the look-ups failed, KOVRA_UNSUPPORTED when the filter does not answer
// IKsControl (not the vendor's driver).
uint32_t OpenDriverNode(IPart* part, DriverNode* node);

}  // namespace kovra
