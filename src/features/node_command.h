// What the commands on driver nodes share: the flow check, the node of the device's
// interface record, the open node and the reads of its indexed values.
#pragma once
#include <cstdint>

#include "devices/device_list.h"
#include "driver/driver_node.h"
#include "handler/handler_kit.h"
#include "ks/ks_request.h"

namespace kovra {

// The member of the interface record that holds a command's node; null when the record
// has no interface record of that kind or the member is empty.
using NodeOf = IPart* (*)(const tDeviceRecord& record);

// KOVRA_UNSUPPORTED when a render-only command is asked for capture or the reverse.
inline bool WrongFlow(const tDeviceIdentifier& device, uint32_t servedFlow)
{
    return device.DataFlow <= kCapture && device.DataFlow != servedFlow;
}

// The device, its node and the node's filter: KOVRA_OK, 2 without the device, KOVRA_UNSUPPORTED without
// the node or when the filter does not answer IKsControl, KOVRA_NOT_FOUND when a look-up failed.
uint32_t OpenCommandNode(const tDeviceIdentifier& device, NodeOf nodeOf, DriverNode* node);

// Flags of node requests.
inline constexpr uint32_t kNodeGet = kKsTopology | kKsGet;                    // 0x10000001
inline constexpr uint32_t kNodeSet = kKsTopology | kKsSet;                    // 0x10000002
inline constexpr uint32_t kNodeBasicSupport = kKsTopology | kKsBasicSupport;  // 0x10000200

// A 4-byte value of the node; false unless the driver answered S_OK with all four bytes.
bool ReadNodeValue(const DriverNode& node, const KsPropertyId& property, uint32_t* value);

// The identity, the 4-byte value and the indexed values of an indexed-value set (the
// third-party and virtual-surround nodes). Each answers into the buffer and returns KOVRA_OK,
// or returns KOVRA_UNSUPPORTED with nothing written.
uint32_t AnswerIdentity(const DriverNode& node, const GUID& set, KovraChar** buffer);
uint32_t AnswerSetValue(const DriverNode& node, const GUID& set, KovraChar** buffer);
// The value at `index`: "%f" of its bits as a float when kind is 1, "%d" otherwise.
uint32_t AnswerIndexedValue(const DriverNode& node, const GUID& set, const OperationSelector& selector,
                            KovraChar** buffer);

// The indexed sets' property ids.
inline constexpr uint32_t kIdentityId = 1;
inline constexpr uint32_t kValueId = 2;

}  // namespace kovra
