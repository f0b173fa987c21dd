/*
 * Finds the driver node behind a device and reads its properties. OpenCommandNode comes first, and
 * the node it fills supplies the control and local id for each later request. The readers check
 * the returned byte count as well as the result, so a short reply counts as a failure and is not
 * passed on as a partly filled value.
 */
#include "features/node_command.h"

#include <cstring>

#include "handler/handler_kit.h"

namespace kovra {

uint32_t OpenCommandNode(const tDeviceIdentifier& device, NodeOf nodeOf, DriverNode* node)
{
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    IPart* part = nodeOf(*record);
    if (!part) return KOVRA_UNSUPPORTED;
    return OpenDriverNode(part, node);
}

bool ReadNodeValue(const DriverNode& node, const KsPropertyId& property, uint32_t* value)
{
    uint32_t reply = 0;
    ULONG returned = 0;
    // Other success codes, such as S_FALSE, fail here, whereas the Answer functions below accept
    // them if the reply is complete. On failure the caller's value stays unchanged.
    if (SendNodeProperty(node.control.Get(), property, kNodeGet, node.localId, &reply, sizeof reply, &returned) !=
            S_OK ||
        returned < sizeof reply)
        return false;
    *value = reply;
    return true;
}

uint32_t AnswerIdentity(const DriverNode& node, const GUID& set, KovraChar** buffer)
{
    GUID identity{};
    ULONG returned = 0;
    HRESULT hr = SendNodeProperty(node.control.Get(), {set, kIdentityId}, kNodeGet, node.localId, &identity,
                                  sizeof identity, &returned);
    if (FAILED(hr) || returned < sizeof identity) return KOVRA_UNSUPPORTED;
    AnswerGuid(buffer, identity);
    return KOVRA_OK;
}

uint32_t AnswerSetValue(const DriverNode& node, const GUID& set, KovraChar** buffer)
{
    uint32_t value = 0;
    ULONG returned = 0;
    HRESULT hr =
        SendNodeProperty(node.control.Get(), {set, kValueId}, kNodeGet, node.localId, &value, sizeof value, &returned);
    if (FAILED(hr) || returned < sizeof value) return KOVRA_UNSUPPORTED;
    AnswerInt(buffer, static_cast<int32_t>(value));
    return KOVRA_OK;
}

uint32_t AnswerIndexedValue(const DriverNode& node, const GUID& set, const OperationSelector& selector,
                            KovraChar** buffer)
{
    // The reply repeats the index and the count; the value follows at byte 8.
    uint8_t reply[12] = {};
    ULONG returned = 0;
    HRESULT hr = SendIndexedProperty(node.control.Get(), {set, 4}, kNodeGet, node.localId, selector.Index, nullptr,
                                     reply, sizeof reply, &returned);
    if (FAILED(hr) || returned < sizeof reply) return KOVRA_UNSUPPORTED;
    uint32_t bits = 0;
    // Copying avoids reading a byte array through a pointer of another type.
    std::memcpy(&bits, reply + 8, sizeof bits);
    if (selector.Kind == 1) {
        float value = 0;
        // Reinterprets the bits instead of converting the number: 0x3F000000 answers "0.500000"
        // for kind 1 and "1056964608" for other kinds.
        std::memcpy(&value, &bits, sizeof value);
        AnswerFloat(buffer, value);
    } else {
        AnswerInt(buffer, static_cast<int32_t>(bits));
    }
    return KOVRA_OK;
}

}  // namespace kovra
