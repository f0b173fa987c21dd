// What every PropertyControl command handler is written with: its signature, the flag, the
// host's buffer (what a get writes there, what a set reads), the argument, and the device
// record the request names. Handlers include this header and the declarations of
// command_handlers.h, nothing else of the dispatch.
//
// The host's buffer: `buffer` points to the host's pointer to 1024 bytes (512 UTF-16
// units). A get receives NUL-terminated text there (a few commands write a binary record);
// a set takes its value from the buffer's first four bytes, little-endian, unless the
// command says otherwise. Every writer below is bounded by the buffer and writes nothing
// when there is none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices/device_list.h"
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// ---- the handler ----------------------------------------------------------------------

// Every command is served by one of these: a copy of the host's device identifier, the
// host's buffer pointer-to-pointer, the 64-bit argument and the flag; returns a result code
// of kovra.h.
using CommandHandler = uint32_t (*)(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

// The handler of names that are recognised but not supported: answers KOVRA_UNSUPPORTED and
// touches nothing.
uint32_t UnsupportedCommand(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

// ---- the flag -------------------------------------------------------------------------

inline constexpr uint8_t kFlagGet = KOVRA_FLAG_GET;
inline constexpr uint8_t kFlagSet = KOVRA_FLAG_SET;

// Which flags write. Commands write on flag 1 only and read on every other flag; the effect
// parameters, the DTS Ultra PC II settings and EnableDriverEventCallback write on any flag
// but 0.
enum class SetFlags { OnlyOne, AnyNonZero };

inline bool IsSet(uint8_t flag, SetFlags rule = SetFlags::OnlyOne)
{
    return rule == SetFlags::AnyNonZero ? flag != kFlagGet : flag == kFlagSet;
}

// ---- the answer -----------------------------------------------------------------------

inline constexpr size_t kHostBufferBytes = KOVRA_BUFFER_BYTES;
inline constexpr size_t kHostBufferUnits = KOVRA_BUFFER_UNITS;
static_assert(kHostBufferUnits == kHostBufferBytes / sizeof(KovraChar));

// Formats into the host's buffer through the library's formatter, bounded to `capacity`
// units including the terminator (handlers pass kHostBufferUnits):
//   WriteResultText(*buffer, kHostBufferUnits, WIDE("%d"), value);   // "-1"
// Returns the number of units written without the terminator, or -1 when nothing could be
// written (no buffer, no room).
int WriteResultText(KovraChar* buffer, size_t capacity, const WCHAR* format, ...);

// The answers a get writes: nothing without a buffer, never more than the buffer holds.
void AnswerInt(KovraChar** buffer, int32_t value);       // "%d"
void AnswerFloat(KovraChar** buffer, double value);      // "%f"
void AnswerGuid(KovraChar** buffer, const GUID& value);  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
void AnswerText(KovraChar** buffer, const WCHAR* format, ...);

// ---- the request's input --------------------------------------------------------------

// The buffer's first four bytes, raw (a set's value); zero without a buffer.
template <class T>
T BufferValue(KovraChar** buffer)
{
    static_assert(sizeof(T) == 4, "a set's value is the buffer's first four bytes");
    T value{};
    if (buffer && *buffer) std::memcpy(&value, *buffer, sizeof value);
    return value;
}

// The object behind an argument that is the address of a pointer to it (the U32Pointer and
// selector forms of kovra.h); null when either level of the indirection is null.
template <class T>
const T* Selector(uint64_t argument)
{
    auto* pointer = reinterpret_cast<const T* const*>(static_cast<uintptr_t>(argument));
    return pointer ? *pointer : nullptr;
}

// The selector of the commands that use one operation, index and kind (Kind 1: the indexed
// value is a 32-bit float).
using OperationSelector = KovraFeatureSelector;
inline constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
inline constexpr uint32_t kNoOperation = 0xFFFFFFFFu;

// The master level's channel number.
inline constexpr uint32_t kMasterChannel = KOVRA_MASTER_CHANNEL;

// ---- the device -----------------------------------------------------------------------

inline constexpr uint32_t kRender = KOVRA_RENDER;
inline constexpr uint32_t kCapture = KOVRA_CAPTURE;

// The first record of the identifier's list with its id: null for a data flow other than
// 0 (render) or 1 (capture), an empty list or no such id.
inline tDeviceRecord* FindDevice(const tDeviceIdentifier& device)
{
    if (device.DataFlow > kCapture) return nullptr;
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

}  // namespace kovra
