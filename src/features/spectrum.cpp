// The driver's spectrum analyser: switched and read by a kernel-streaming property sent as
// a device I/O control on the device's interface path, and read raw from the render
// device's third-party feature node.
#include <cstring>

#include "driver/driver_node.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "ks/ks_request.h"

namespace kovra {
namespace {

// IOCTL_KS_PROPERTY: device type 0x2F (kernel streaming), function 0, METHOD_NEITHER,
// FILE_ANY_ACCESS.
constexpr DWORD kIoctlKsProperty = 0x002F0003;
// The analyser's property: ten signed 32-bit values; a set carries the switch in the first.
constexpr KsPropertyId kSpectrumProperty{
    {0x3c75be6e, 0x9fe2, 0x497e, {0xb1, 0xb1, 0x57, 0x6b, 0x50, 0x7e, 0x1e, 0xc9}}, 33};

using Bands = int32_t[kSpectrumBandCount];

// CreateFileW's arguments for the device: read access, shared for reading and writing.
constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kShareReadWrite = 0x00000003;

// Sends the analyser's property to the device on `path`; the device is opened for this one
// control. False with `opened` false when the device cannot be opened.
bool SendSpectrumControl(const platform::WString& path, uint32_t flags, Bands* data, DWORD* returned, bool* opened)
{
    platform::ScopedHandle device(platform::CreateFileW(path.c_str(), kGenericRead, kShareReadWrite, nullptr,
                                                        OPEN_EXISTING, 0, nullptr));
    *opened = device.IsValid();
    if (!*opened) return false;
    KSPROPERTY request{};
    request.Set = kSpectrumProperty.set;
    request.Id = kSpectrumProperty.id;
    request.Flags = flags;
    *returned = 0;
    return platform::DeviceIoControl(device.Get(), kIoctlKsProperty, &request, sizeof request, *data, sizeof(Bands),
                                     returned, nullptr) != FALSE;
}

}  // namespace

// Get only: the ten values as "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d".
uint32_t GetSpectrumData(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    Bands bands = {};
    DWORD returned = 0;
    bool opened = false;
    bool sent = SendSpectrumControl(record->SymbolicLink, kKsGet, &bands, &returned, &opened);
    if (!opened) return KOVRA_NO_DEVICE;
    // All ten values must have come back.
    if (!sent || returned < sizeof bands) return KOVRA_UNSUPPORTED;
    AnswerText(buffer, WIDE("%d,%d,%d,%d,%d,%d,%d,%d,%d,%d"), bands[0], bands[1], bands[2], bands[3], bands[4],
                bands[5], bands[6], bands[7], bands[8], bands[9]);
    return KOVRA_OK;
}

// Set (flag 1): switches the analyser with the buffer's first 32-bit word; get: "%d" of
// the first value.
uint32_t SpectrumControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    const bool set = IsSet(flag);
    Bands bands = {};
    if (set) bands[0] = BufferValue<int32_t>(buffer);
    DWORD returned = 0;
    bool opened = false;
    bool sent = SendSpectrumControl(record->SymbolicLink, set ? kKsSet : kKsGet, &bands, &returned, &opened);
    if (!opened) return KOVRA_NO_DEVICE;
    if (!sent) return KOVRA_UNSUPPORTED;
    if (set) return KOVRA_OK;
    if (returned < sizeof bands[0]) return KOVRA_UNSUPPORTED;
    AnswerText(buffer, WIDE("%d"), bands[0]);
    return KOVRA_OK;
}

// Render, get only: the ten values of the third-party feature node, raw, in the first 40
// bytes of the buffer (no text, no terminator).
uint32_t Orvix_Z4Max_GetSpectrumControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == kCapture || IsSet(flag)) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    if (!record->RenderInterface || !record->RenderInterface->ThirdPartyFeatureNode.Node) return KOVRA_UNSUPPORTED;

    DriverNode node;
    if (const uint32_t opened = OpenDriverNode(record->RenderInterface->ThirdPartyFeatureNode.Node.Get(), &node); opened != KOVRA_OK) return opened;
    uint8_t reply[kIndexedReplyHeader + sizeof(Bands)] = {};
    ULONG returned = 0;
    HRESULT hr = SendIndexedNodeProperty(node.control.Get(), kFeatureValuesGetById, kKsTopology | kKsGet, node.localId,
                                         kNodeSpectrumIndex, kSpectrumBandCount, nullptr, 0, reply, sizeof reply,
                                         &returned);
    if (FAILED(hr) || returned < sizeof reply) return KOVRA_UNSUPPORTED;
    if (buffer && *buffer) std::memcpy(*buffer, reply + kIndexedReplyHeader, sizeof(Bands));
    return KOVRA_OK;
}

}  // namespace kovra
