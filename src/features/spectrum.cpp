#include "features/spectrum.h"

#include <cstring>

#include "driver/driver_node.h"
#include "features/driver_answer.h"
#include "features/speaker_shifter.h"
#include "handler/handler_kit.h"
#include "ks/ks_request.h"

namespace kovra {

using namespace driver_answer;
namespace {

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
    WriteAnswer(buffer, WIDE("%d,%d,%d,%d,%d,%d,%d,%d,%d,%d"), bands[0], bands[1], bands[2], bands[3], bands[4],
                bands[5], bands[6], bands[7], bands[8], bands[9]);
    return KOVRA_OK;
}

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
    WriteAnswer(buffer, WIDE("%d"), bands[0]);
    return KOVRA_OK;
}

uint32_t Orvix_Z4Max_GetSpectrumControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == 1 || IsSet(flag)) return KOVRA_UNSUPPORTED;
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
