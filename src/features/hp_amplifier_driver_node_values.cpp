// Values of the driver's private nodes, read and written with the device-specific audio
// property (KSPROPSETID_Audio id 28) and the nodes' own property sets.
#include <algorithm>
#include <vector>

#include "driver/range_reply.h"
#include "features/node_command.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {
namespace {

IPart* HpAmplifierNode(const tDeviceRecord& r)
{
    return r.RenderInterface ? r.RenderInterface->HPAmplifierNode.Node.Get() : nullptr;
}
IPart* DeviceSpecificNode(const tDeviceRecord& r)
{
    return r.RenderInterface ? r.RenderInterface->DeviceSpecificNode.Get() : nullptr;
}
IPart* OutputTerminalNode(const tDeviceRecord& r)
{
    return r.RenderInterface ? r.RenderInterface->OutputTerminalTypeNode.Get() : nullptr;
}
IPart* MixWithWaveNode(const tDeviceRecord& r)
{
    return r.CaptureInterface ? r.CaptureInterface->MixWithWaveNode.Node.Get() : nullptr;
}
IPart* RecordingPreviewNode(const tDeviceRecord& r)
{
    return r.CaptureInterface ? r.CaptureInterface->RecordingPreviewNode.Node.Get() : nullptr;
}
IPart* HwEncoderNode(const tDeviceRecord& r)
{
    return r.CaptureInterface ? r.CaptureInterface->HWENCNode.Node.Get() : nullptr;
}
IPart* ThirdPartyFeatureNode(const tDeviceRecord& r)
{
    if (r.RenderInterface) return r.RenderInterface->ThirdPartyFeatureNode.Node.Get();
    return r.CaptureInterface ? r.CaptureInterface->ThirdPartyFeatureNode.Node.Get() : nullptr;
}

// The range selectors of the value nodes.
enum RangeSelector : uint32_t { kValue = 0, kMaximum = 1, kMinimum = 2, kStepping = 3 };

// How a value node answers a basic-support request.
struct RangeNode {
    NodeOf node;
    uint32_t replyBytes;     // the zeroed reply buffer
    uint32_t lastSelector;   // the highest range selector served
    uint32_t refusedResult;  // when the basic-support request fails
    std::optional<ValueRange> (*read)(const uint8_t* reply, size_t allocated, ULONG returned);
};

constexpr RangeNode kHpAmplifier{HpAmplifierNode, kMarkedReplyBytes, kStepping, KOVRA_READ_FAILED,
                                 ReadSteppingOrMarkedRange};
constexpr RangeNode kDeviceSpecific{DeviceSpecificNode, kBoundsReplyBytes, kMinimum, KOVRA_UNSUPPORTED, ReadBoundsRange};

// The 4-byte value of KSPROPSETID_Audio id 28 in the plain node form.
uint32_t SetNodeValue(const DriverNode& node, uint32_t value)
{
    HRESULT hr = SendNodeProperty(node.control.Get(), kAudioDevSpecific, kNodeSet, node.localId, &value, sizeof value);
    return hr == S_OK ? KOVRA_OK : KOVRA_WRITE_FAILED;
}

// The same in the node channel form (all channels).
uint32_t SetChannelValue(const DriverNode& node, uint32_t value)
{
    HRESULT hr = SendNodeChannelProperty(node.control.Get(), kAudioDevSpecific, kNodeSet, node.localId, kAllChannels,
                                         &value, sizeof value);
    return hr == S_OK ? KOVRA_OK : KOVRA_WRITE_FAILED;
}

uint32_t AnswerChannelValue(const DriverNode& node, KovraChar** buffer)
{
    uint32_t value = 0;
    ULONG returned = 0;
    HRESULT hr = SendNodeChannelProperty(node.control.Get(), kAudioDevSpecific, kNodeGet, node.localId, kAllChannels,
                                         &value, sizeof value, &returned);
    if (hr != S_OK || returned < sizeof value) return KOVRA_READ_FAILED;
    AnswerInt(buffer, static_cast<int32_t>(value));
    return KOVRA_OK;
}

uint32_t AnswerRange(const DriverNode& node, const RangeNode& kind, uint32_t selector, KovraChar** buffer)
{
    uint8_t reply[kMarkedReplyBytes] = {};
    ULONG returned = 0;
    HRESULT hr = SendNodeProperty(node.control.Get(), kAudioDevSpecific, kNodeBasicSupport, node.localId, reply,
                                  kind.replyBytes, &returned);
    if (FAILED(hr)) return kind.refusedResult;
    std::optional<ValueRange> range = kind.read(reply, kind.replyBytes, returned);
    if (!range) return KOVRA_UNSUPPORTED;
    if (hr != S_OK) return KOVRA_READ_FAILED;
    AnswerInt(buffer, selector == kMaximum ? range->maximum : selector == kMinimum ? range->minimum : range->stepping);
    return KOVRA_OK;
}

uint32_t RangedValueCommand(const RangeNode& kind, tDeviceIdentifier device, KovraChar** buffer, uint64_t argument,
                            uint8_t flag)
{
    if (WrongFlow(device, kRender)) return KOVRA_UNSUPPORTED;
    const uint32_t* selector = Selector<uint32_t>(argument);
    if (!selector) return KOVRA_NULL_ARGUMENT;
    if (IsSet(flag) ? *selector != kValue : *selector > kind.lastSelector) return KOVRA_UNSUPPORTED;
    DriverNode node;
    if (uint32_t result = OpenCommandNode(device, kind.node, &node); result != KOVRA_OK) return result;
    if (IsSet(flag)) return SetChannelValue(node, BufferValue<uint32_t>(buffer));
    if (*selector == kValue) return AnswerChannelValue(node, buffer);
    return AnswerRange(node, kind, *selector, buffer);
}

// A list of terminal types reported larger than this is read only this far.
constexpr ULONG kTerminalListLimit = 4096;

enum TerminalSelector : uint32_t { kTerminalType = 0, kTerminalCount = 1, kTerminalMask = 2 };

uint32_t AnswerTerminalList(const DriverNode& node, uint32_t selector, KovraChar** buffer)
{
    ULONG size = 0;
    HRESULT sizeResult =
        SendNodeProperty(node.control.Get(), kOutputTerminalList, kNodeGet, node.localId, nullptr, 0, &size);
    if (size == 0) {
        if (selector == kTerminalMask && sizeResult == S_OK) AnswerInt(buffer, 0);
        return KOVRA_UNSUPPORTED;
    }
    std::vector<uint32_t> items((std::min(size, kTerminalListLimit) + sizeof(uint32_t) - 1) / sizeof(uint32_t), 0);
    ULONG allocated = static_cast<ULONG>(items.size() * sizeof(uint32_t));
    ULONG returned = 0;
    HRESULT hr = SendNodeProperty(node.control.Get(), kOutputTerminalList, kNodeGet, node.localId, items.data(),
                                  allocated, &returned);
    if (FAILED(hr)) return selector == kTerminalCount ? KOVRA_READ_FAILED : KOVRA_UNSUPPORTED;
    size_t count = std::min(returned, allocated) / sizeof(uint32_t);
    if (selector == kTerminalCount) {
        AnswerInt(buffer, static_cast<int32_t>(count));
        return KOVRA_OK;
    }
    uint32_t mask = 0;
    for (size_t i = 0; i < count; ++i)
        if (items[i] >= 1 && items[i] <= 3) mask |= 1u << (items[i] - 1);
    AnswerInt(buffer, static_cast<int32_t>(mask));
    return KOVRA_OK;
}

uint32_t CaptureSwitch(NodeOf nodeOf, tDeviceIdentifier device, KovraChar** buffer, uint8_t flag)
{
    if (WrongFlow(device, kCapture)) return KOVRA_UNSUPPORTED;
    DriverNode node;
    if (uint32_t result = OpenCommandNode(device, nodeOf, &node); result != KOVRA_OK) return result;
    if (IsSet(flag)) return SetNodeValue(node, BufferValue<uint32_t>(buffer));
    uint32_t value = 0;
    if (!ReadNodeValue(node, kAudioDevSpecific, &value)) return KOVRA_READ_FAILED;
    AnswerInt(buffer, static_cast<int32_t>(value));
    return KOVRA_OK;
}

enum ThirdPartyOperation : uint32_t { kIdentity = 1, kSetValue = 2, kWriteIndexed = 3, kReadIndexed = 4 };

}  // namespace

// Render. Selector 0: the value (get and set); 1 maximum, 2 minimum, 3 stepping (get).
uint32_t HPAmplifierControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return RangedValueCommand(kHpAmplifier, device, buffer, argument, flag);
}

// Render. Selector 0: the value (get and set); 1 maximum, 2 minimum (get).
uint32_t DeviceSpecificControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return RangedValueCommand(kDeviceSpecific, device, buffer, argument, flag);
}

// Render. Selector 0: the terminal type (get and set); 1 the number of types the output can
// take, 2 a mask of types 1 (bit 0), 2 (bit 1) and 3 (bit 2) among them (get).
uint32_t OutputTerminalTypeControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    if (WrongFlow(device, kRender)) return KOVRA_UNSUPPORTED;
    const uint32_t* selector = Selector<uint32_t>(argument);
    if (!selector) return KOVRA_NULL_ARGUMENT;
    if (IsSet(flag) ? *selector != kTerminalType : *selector > kTerminalMask) return KOVRA_UNSUPPORTED;
    DriverNode node;
    if (uint32_t result = OpenCommandNode(device, OutputTerminalNode, &node); result != KOVRA_OK) return result;
    if (IsSet(flag)) return SetNodeValue(node, BufferValue<uint32_t>(buffer));
    if (*selector == kTerminalType) {
        uint32_t value = 0;
        if (!ReadNodeValue(node, kOutputTerminalCurrent, &value)) return KOVRA_READ_FAILED;
        AnswerInt(buffer, static_cast<int32_t>(value));
        return KOVRA_OK;
    }
    return AnswerTerminalList(node, *selector, buffer);
}

// The capture switches MixWithWaveControl, RecordingPreviewControl and HWENCControl: "%d"
// of the node's value.
uint32_t MixWithWaveControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    return CaptureSwitch(MixWithWaveNode, device, buffer, flag);
}

uint32_t RecordingPreviewControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    return CaptureSwitch(RecordingPreviewNode, device, buffer, flag);
}

uint32_t HWENCControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    return CaptureSwitch(HwEncoderNode, device, buffer, flag);
}

// Render and capture. The argument leads to three words: operation, index, kind. Get: 1 the
// node's identity, 2 its value, 4 the value at `index`. Set: 3 writes the value at `index`.
uint32_t ThirdPartyFeatureControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    const OperationSelector* selector = Selector<OperationSelector>(argument);
    if (!selector) return KOVRA_NULL_ARGUMENT;
    if (IsSet(flag) && selector->Operation != kWriteIndexed) return KOVRA_NULL_ARGUMENT;
    if (!IsSet(flag)) {
        if (selector->Operation == kNoOperation) return selector->Index == kNoIndex ? KOVRA_NULL_ARGUMENT : KOVRA_UNSUPPORTED;
        if (selector->Operation != kIdentity && selector->Operation != kSetValue &&
            selector->Operation != kReadIndexed)
            return KOVRA_UNSUPPORTED;
    }
    DriverNode node;
    if (uint32_t result = OpenCommandNode(device, ThirdPartyFeatureNode, &node); result != KOVRA_OK) return result;
    if (IsSet(flag)) {
        uint32_t value = BufferValue<uint32_t>(buffer);
        HRESULT hr = SendIndexedProperty(node.control.Get(), {kThirdPartySet, kWriteIndexed}, kNodeSet, node.localId,
                                         selector->Index, &value, nullptr, 0);
        return SUCCEEDED(hr) ? KOVRA_OK : KOVRA_UNSUPPORTED;
    }
    switch (selector->Operation) {
    case kIdentity:
        return AnswerIdentity(node, kThirdPartySet, buffer);
    case kSetValue:
        return AnswerSetValue(node, kThirdPartySet, buffer);
    default:
        return AnswerIndexedValue(node, kThirdPartySet, *selector, buffer);
    }
}

}  // namespace kovra
