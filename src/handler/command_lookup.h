// What the command handlers of every family share: the device look-up of a request, the
// interface record of a record, and the host buffer's raw value and selector pointers.
#pragma once
#include <cstdint>
#include <cstring>

#include "devices/device_list.h"
#include "frame/host_buffer.h"
#include "kovra.h"

namespace kovra {

// The first record of the identifier's list with its id: null for a data flow other than
// 0 (render) or 1 (capture), an empty list or no such id.
inline tDeviceRecord* FindDevice(const tDeviceIdentifier& device)
{
    if (device.DataFlow > 1) return nullptr;
    return GetDevListPosById(device.DataFlow, device.Id);
}

// The endpoint-volume and meter interfaces of a record, which sit in both kinds of
// interface record; `listed` is false for a record without interface record.
struct EndpointServices {
    bool listed = false;
    IAudioEndpointVolume* volume = nullptr;
    IAudioMeterInformation* meter = nullptr;
};

inline EndpointServices ServicesOf(const tDeviceRecord& record)
{
    EndpointServices s;
    if (record.RenderInterface) {
        s.listed = true;
        s.volume = record.RenderInterface->DevVolume.Get();
        s.meter = record.RenderInterface->Meter.Get();
    } else if (record.CaptureInterface) {
        s.listed = true;
        s.volume = record.CaptureInterface->DevVolume.Get();
        s.meter = record.CaptureInterface->Meter.Get();
    }
    return s;
}

// The buffer's first four bytes, raw (a set's value).
template <class T>
T BufferValue(KovraChar** buffer)
{
    static_assert(sizeof(T) == 4, "a set's value is the buffer's first four bytes");
    T value{};
    if (buffer && *buffer) std::memcpy(&value, *buffer, sizeof value);
    return value;
}

// The object behind an argument that is the address of a pointer to it; null when either
// level of the indirection is null.
template <class T>
const T* Selector(uint64_t argument)
{
    auto* pointer = reinterpret_cast<const T* const*>(static_cast<uintptr_t>(argument));
    return pointer ? *pointer : nullptr;
}

// The master level's channel number.
inline constexpr uint32_t kMasterChannel = KOVRA_MASTER_CHANNEL;

}  // namespace kovra
