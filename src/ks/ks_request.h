// Requests of the driver's private property channel: kernel-streaming properties sent
// through IKsControl::KsProperty to a filter or to one of its nodes.
#pragma once
#include <cstdint>
#include "platform/platform.h"

namespace kovra {

// A property of the vendor driver or of the audio property set.
struct KsPropertyId {
    GUID set;
    uint32_t id;
};

inline constexpr uint32_t kKsGet = 0x00000001;
inline constexpr uint32_t kKsSet = 0x00000002;
inline constexpr uint32_t kKsBasicSupport = 0x00000200;
inline constexpr uint32_t kKsTopology = 0x10000000;

// The driver's answer when it is not ready yet.
inline constexpr HRESULT kDeviceNotReady = static_cast<HRESULT>(0x80070015);

// The vendor's filter properties: interface version and feature bitmap.
inline constexpr KsPropertyId kDriverInterfaceVersion{
    {0x1b4400f0, 0x9627, 0x4ee7, {0xa5, 0x93, 0xb3, 0x7c, 0x03, 0x4e, 0xf0, 0xde}}, 2};
inline constexpr KsPropertyId kDriverFeatureBitmap{
    {0x1b4400f0, 0x9627, 0x4ee7, {0xa5, 0x93, 0xb3, 0x7c, 0x03, 0x4e, 0xf0, 0xde}}, 1};
// The feature words of drivers of interface version 3 and later (a node property).
inline constexpr KsPropertyId kGetSupportFeatureV3{
    {0xa210d309, 0x0822, 0x456b, {0xbd, 0x3c, 0x21, 0x96, 0x56, 0x7c, 0xad, 0xa7}}, 1};
// The identity of a driver-specific node, and the second identity of other makers' nodes.
inline constexpr KsPropertyId kNodeTypeQuery{
    {0x00a34c4a, 0x26e6, 0x4095, {0x98, 0xe9, 0x77, 0xfa, 0xe2, 0xf1, 0x1f, 0xb6}}, 1};
inline constexpr KsPropertyId kNodeFeatureQuery{
    {0x561babb8, 0xe02f, 0x4500, {0x9b, 0xef, 0xe0, 0xbe, 0x8b, 0x7c, 0x46, 0x30}}, 1};
// KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC.
inline constexpr KsPropertyId kAudioDevSpecific{
    {0x45ffaaa0, 0x6e1b, 0x11d0, {0xbc, 0xf2, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}}, 28};

// The driver's output-terminal node: id 1 lists the terminal types the output can take,
// id 2 is the current one.
inline constexpr GUID kOutputTerminalSet{0xed76304d, 0xb322, 0x4ecb, {0x9b, 0x9e, 0x8e, 0x13, 0xc1, 0x46, 0x5f, 0x04}};
inline constexpr KsPropertyId kOutputTerminalList{kOutputTerminalSet, 1};
inline constexpr KsPropertyId kOutputTerminalCurrent{kOutputTerminalSet, 2};
// The indexed-value sets of the third-party and virtual-surround nodes: id 1 the node's
// identity (16 bytes), id 2 a 4-byte value, then values addressed by index.
inline constexpr GUID kThirdPartySet = kNodeFeatureQuery.set;
inline constexpr GUID kVirtualSurroundSet{0x369c31b9, 0x34e6, 0x4640, {0x99, 0xb6, 0xad, 0xd1, 0x6c, 0xf1, 0x19, 0x94}};

// The property set of other makers' node features: id 3 sets and id 4 gets values by index.
inline constexpr GUID kFeatureValuesSet{0x561babb8, 0xe02f, 0x4500, {0x9b, 0xef, 0xe0, 0xbe, 0x8b, 0x7c, 0x46, 0x30}};
inline constexpr KsPropertyId kFeatureValuesSetById{kFeatureValuesSet, 3};
inline constexpr KsPropertyId kFeatureValuesGetById{kFeatureValuesSet, 4};
// The driver's spectrum analyser has ten bands; a render device's third-party feature node
// keeps them in its indexed values from index 6 on.
inline constexpr uint32_t kSpectrumBandCount = 10;
inline constexpr uint32_t kNodeSpectrumIndex = 6;

// The channel of a node channel request that addresses the whole node.
inline constexpr uint32_t kAllChannels = 0xFFFFFFFFu;

// A filter property (24-byte header); the reply goes to `data`.
HRESULT SendFilterProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, void* data,
                           uint32_t size, ULONG* returned = nullptr);

// A node property (32-byte header) for the node with this local id (its low 16 bits).
HRESULT SendNodeProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                         void* data, uint32_t size, ULONG* returned = nullptr);

// A node channel property (40-byte header).
HRESULT SendNodeChannelProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                                uint32_t channel, void* data, uint32_t size, ULONG* returned = nullptr);

// A node property that addresses one value by index: the 32-byte node header, the index and
// a count of 1 (40 bytes); with `value`, the value follows (44 bytes) and travels in the
// request itself.
HRESULT SendIndexedProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                            uint32_t index, const uint32_t* value, void* data, uint32_t size,
                            ULONG* returned = nullptr);

// The filter that owns `part`, as IKsControl: topology object, its device id, the device
// of that id, IKsControl on it.
HRESULT OpenPartFilter(IPart* part, IMMDeviceEnumerator* enumerator, platform::ComPtr<IKsControl>* control);

// The header of the index form: the node property (32 bytes), the first index and the
// number of values (40 bytes in all).
struct KsNodeIndexProperty {
    KSNODEPROPERTY Node;
    uint32_t Index;
    uint32_t Count;
};
static_assert(sizeof(KsNodeIndexProperty) == 40, "the index form's header is 40 bytes");

// Sends the index form to the node `localId`; `values` (`count` 32-bit values, may be null
// for none) follow the header in the request itself, so a set needs no data buffer.
HRESULT SendIndexedNodeProperty(IKsControl* control, const KsPropertyId& property, uint32_t flags, uint32_t localId,
                                uint32_t index, uint32_t count, const void* values, uint32_t valueCount, void* data,
                                uint32_t size, ULONG* returned = nullptr);

// A reply of the index form: index and count (8 bytes), then the values.
inline constexpr uint32_t kIndexedReplyHeader = 8;

// Reads a node's identity GUID (`property` is one of the identity queries); true only for
// a complete 16-byte answer.
bool ReadNodeIdentity(IKsControl* control, const KsPropertyId& property, uint32_t localId, GUID* identity);

}  // namespace kovra
