// DeviceIoControl of the simulated system: device I/O controls on a handle that CreateFileW
// opened on a device interface path. Failures are those of Windows:
// - a handle that is not open, or a kernel object that is neither file nor device:
//   ERROR_INVALID_HANDLE; an open file: ERROR_INVALID_FUNCTION (the file system knows none
//   of these controls);
// - an overlapped call (not simulated) or no byte count: ERROR_INVALID_PARAMETER; a null
//   buffer with a non-zero length: ERROR_NOACCESS;
// - a control the device does not know: ERROR_INVALID_FUNCTION;
// - a driver's refusal: the Win32 error its handler answers (ERROR_SET_NOT_FOUND for a
//   property set nobody on the path knows).
#include "sim/driver/device_io.h"

#include <initializer_list>
#include <memory>

#include "sim/driver/jack_events.h"
#include "sim/driver/spectrum.h"
#include "sim/machine/faults.h"
#include "sim/machine/machine.h"
#include "sim/windows/kernel.h"
#include "sim/windows/topology.h"

#ifndef ERROR_DEV_NOT_EXIST
#define ERROR_DEV_NOT_EXIST 55L
#endif
#ifndef ERROR_SET_NOT_FOUND
#define ERROR_SET_NOT_FOUND 1170L
#endif

namespace sim {
namespace {

// The Win32 error of a driver's HRESULT.
DWORD ErrorOf(HRESULT hr)
{
    if ((static_cast<uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u) return static_cast<DWORD>(hr) & 0xFFFF;
    if (hr == E_INVALIDARG) return ERROR_INVALID_PARAMETER;
    if (hr == E_POINTER) return ERROR_NOACCESS;
    if (hr == E_OUTOFMEMORY) return ERROR_NOT_ENOUGH_MEMORY;
    if (hr == kDeviceInvalidated) return ERROR_DEV_NOT_EXIST;
    return ERROR_GEN_FAILURE;
}

// IOCTL_KS_PROPERTY: the input is the property header (a KSPROPERTY or a longer form), the
// output the property's data. The vendor's analyser answers its own property set on any of
// its device paths (spectrum.cpp); any other set goes, as the kernel-streaming proxy hands
// it on, to the driver of the adapter whose interface the handle was opened on (a path
// that is no adapter's knows no other set).
DWORD KsProperty(IoRequest& r)
{
    if (!r.in || r.inSize < sizeof(KSPROPERTY)) return ERROR_INVALID_PARAMETER;
    const DWORD spectrum = SpectrumIoControl(r);
    if (spectrum != ERROR_SET_NOT_FOUND) return spectrum;
    std::shared_ptr<TopologyModel> adapter = Machine::Current().AdapterForDevicePath(r.path);
    if (!adapter) return ERROR_SET_NOT_FOUND;
    ULONG returned = 0;
    HRESULT hr = DriverKsProperty(*adapter, r.in, r.inSize, r.out, r.outSize, &returned);
    *r.returned = returned;
    return SUCCEEDED(hr) ? ERROR_SUCCESS : ErrorOf(hr);
}

// Control code → handler. Each device family of the simulated system adds its rows here.
const std::initializer_list<IoControlRow> kIoControls = {
    {kIoctlRegisterJackEvent, RegisterJackEvent},
    {kIoctlUnregisterJackEvent, UnregisterJackEvent},
    {IOCTL_KS_PROPERTY, KsProperty},
};

}  // namespace

const IoControlRow* FindIoControl(DWORD code)
{
    for (const IoControlRow& row : kIoControls)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace sim

namespace platform {

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                     DWORD outSize, LPDWORD bytesReturned, LPVOID overlapped)
{
    if (overlapped || !bytesReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *bytesReturned = 0;
    if ((!inBuffer && inSize != 0) || (!outBuffer && outSize != 0)) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (auto fault = sim::Checkpoint("DeviceIoControl", ERROR_ACCESS_DENIED)) {
        SetLastError(*fault != 0 ? DWORD(*fault) : DWORD(ERROR_ACCESS_DENIED));
        return FALSE;
    }
    std::optional<WString> path = sim::DevicePathOf(device);
    if (!path) {
        SetLastError(sim::IsFileHandle(device) ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const sim::IoControlRow* row = sim::FindIoControl(ioControlCode);
    if (!row) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    sim::IoRequest request{*path, inBuffer, inSize, outBuffer, outSize, bytesReturned};
    const DWORD error = row->handler(request);
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace platform
