// The virtual-surround node of a render device: its switch (the device-specific audio
// property) and its indexed values.
#include "features/node_command.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {
namespace {

IPart* VirtualSurroundNode(const tDeviceRecord& r)
{
    return r.RenderInterface ? r.RenderInterface->VirtualSurroundEffectNode.Node.Get() : nullptr;
}

enum Operation : uint32_t { kIdentity = 1, kSetValue = 2, kValue = 4 };
constexpr uint32_t kIndexedValueId = 4;

}  // namespace

// The argument leads to three words: operation, index, kind. Get: 1 the node's identity,
// 2 its value, 4 the switch (index 0xFFFFFFFF) or the value at `index`. Set: 4 writes the
// switch (index 0xFFFFFFFF) or the value at `index`.
uint32_t VirtualSurroundEffectControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    if (WrongFlow(device, kRender)) return KOVRA_UNSUPPORTED;
    const OperationSelector* selector = Selector<OperationSelector>(argument);
    if (!selector) return KOVRA_NULL_ARGUMENT;
    if (IsSet(flag) && selector->Operation != kValue) return KOVRA_NULL_ARGUMENT;
    if (!IsSet(flag)) {
        if (selector->Operation == kNoOperation) return selector->Index == kNoIndex ? KOVRA_NULL_ARGUMENT : KOVRA_UNSUPPORTED;
        if (selector->Operation != kIdentity && selector->Operation != kSetValue && selector->Operation != kValue)
            return KOVRA_UNSUPPORTED;
    }
    DriverNode node;
    if (uint32_t result = OpenCommandNode(device, VirtualSurroundNode, &node); result != KOVRA_OK) return result;
    IKsControl* control = node.control.Get();

    if (IsSet(flag)) {
        uint32_t value = BufferValue<uint32_t>(buffer);
        HRESULT hr = selector->Index == kNoIndex
                         ? SendNodeProperty(control, kAudioDevSpecific, kNodeSet, node.localId, &value, sizeof value)
                         : SendIndexedProperty(control, {kVirtualSurroundSet, kIndexedValueId}, kNodeSet,
                                               node.localId, selector->Index, &value, nullptr, 0);
        return hr == S_OK ? KOVRA_OK : KOVRA_WRITE_FAILED;
    }
    switch (selector->Operation) {
    case kIdentity:
        return AnswerIdentity(node, kVirtualSurroundSet, buffer);
    case kSetValue:
        return AnswerSetValue(node, kVirtualSurroundSet, buffer);
    default:
        if (selector->Index != kNoIndex) return AnswerIndexedValue(node, kVirtualSurroundSet, *selector, buffer);
        uint32_t value = 0;
        if (!ReadNodeValue(node, kAudioDevSpecific, &value)) return KOVRA_READ_FAILED;
        AnswerInt(buffer, static_cast<int32_t>(value));
        return KOVRA_OK;
    }
}

}  // namespace kovra
