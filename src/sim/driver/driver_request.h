// One kernel-streaming property request as the simulated vendor driver handles it, and the
// answers its handlers share (driver.cpp dispatches; the handlers of each family of
// properties live in files of their own).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sim/windows/topology.h"

namespace sim {

// The Win32 errors a kernel-streaming driver's refusals reach the caller as.
inline const HRESULT kSetNotFound = HRESULT_FROM_WIN32(1170);  // ERROR_SET_NOT_FOUND
inline const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
inline const HRESULT kUnsupportedVerb = HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION);
inline const HRESULT kInvalidValue = HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
inline const HRESULT kDriverNotReady = HRESULT_FROM_WIN32(ERROR_NOT_READY);  // 0x80070015

struct Request {
    TopologyModel& model;
    ULONG verb;   // KSPROPERTY_TYPE_GET, _SET or _BASICSUPPORT (without the topology flag)
    Part* node;   // node properties: the addressed node
    void* data;
    ULONG dataLength;
    ULONG* returned;
    const uint8_t* property = nullptr;  // the whole request, header first
    ULONG propertyLength = 0;
};

// A faulty driver: while not 0, every property reply (and every device-control reply of
// the vendor's devices) that succeeds carries at most this many bytes and says so in the
// byte count. 0, as after Machine::Reset, for a driver that answers in full.
void SetReplyLimit(ULONG bytes);
ULONG ReplyLimit();

// Copies a reply into the caller's buffer, or says how large it must be. A faulty driver
// (SetReplyLimit) cuts every reply short; a node whose driver answers short (its
// description's replyLimit) cuts its values short, but not the node's identities (`whole`),
// which the driver answers from its own tables.
inline HRESULT Reply(Request& r, const void* bytes, ULONG size, bool whole = false)
{
    *r.returned = size;
    if (r.dataLength == 0) return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    if (r.dataLength < size) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    ULONG written = size;
    if (ULONG limit = ReplyLimit(); limit && limit < written) written = limit;
    if (!whole && r.node && r.node->State().driver && r.node->State().driver->replyLimit)
        written = std::min<ULONG>(written, *r.node->State().driver->replyLimit);
    std::memcpy(r.data, bytes, written);
    *r.returned = written;
    return S_OK;
}

// The 32-bit value a set carries in its data buffer.
inline HRESULT ReadInput(Request& r, int32_t* value)
{
    if (r.dataLength < sizeof(int32_t)) {
        *r.returned = sizeof(int32_t);
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(value, r.data, sizeof *value);
    return S_OK;
}

// Handlers of driver_retasking.cpp and driver_node_values.cpp.
HRESULT RetaskingProperty(Request& r, ULONG id);
HRESULT StereoMixSwitch(Request& r);
HRESULT MicPositionValue(Request& r);
HRESULT IndexedValues(Request& r, ULONG id);

}  // namespace sim

namespace sim::driver_ids {

// The vendor's jack-retasking properties (filter form).
inline constexpr GUID RetaskingSet{0x2e30ca79, 0xb971, 0x4eb0, {0xa1, 0x41, 0x10, 0xd3, 0x41, 0x98, 0x17, 0xf7}};
// The stereo-mix switch (node form, id 28).
inline constexpr GUID StereoMixSwitchSet{0xdb7f809e, 0x6240, 0x4402, {0x97, 0x29, 0xab, 0x68, 0x87, 0x25, 0x21, 0x61}};
// The microphone-position value (node form, id 1); also the node's type.
inline constexpr GUID MicPositionSet{0xc268aaf7, 0xe045, 0x4b5b, {0xb4, 0xad, 0x02, 0xf4, 0xfa, 0x25, 0x86, 0xed}};
// Node types and features the handlers recognise.
inline constexpr GUID StereoMixNode{0x8c5716e6, 0xc984, 0x492e, {0xa2, 0xfb, 0x13, 0x85, 0xf2, 0xd0, 0xf3, 0xc9}};
inline constexpr GUID SpeakerShifterFeature{0x10fb641c, 0x4f95, 0x4aff, {0xbc, 0x19, 0x74, 0xfc, 0xad, 0x26, 0x23, 0x92}};
inline constexpr GUID RenderThirdPartyFeature{0xa10e540a, 0x4bc1, 0x40e1, {0x94, 0x46, 0x6c, 0x25, 0x4f, 0xa5, 0x3c, 0xbb}};

}  // namespace sim::driver_ids
