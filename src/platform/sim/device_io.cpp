// DeviceIoControl of the simulated system: device I/O controls on a handle that CreateFileW
// opened on a device interface path. Failures are those of Windows:
// - a handle that is not open, or a kernel object that is neither file nor device:
//   ERROR_INVALID_HANDLE; an open file: ERROR_INVALID_FUNCTION (the file system knows none
//   of these controls);
// - an overlapped call (not simulated) or no byte count: ERROR_INVALID_PARAMETER; a null
//   buffer with a non-zero length: ERROR_NOACCESS;
// - a control the device does not know: ERROR_INVALID_FUNCTION;
// - a driver's refusal: the Win32 error its handler answers.
#include "platform/sim/device_io.h"

#include <initializer_list>

#include "platform/sim/faults.h"
#include "platform/sim/jack_events.h"
#include "platform/sim/kernel.h"
#include "platform/sim/spectrum.h"

namespace sim {
namespace {

// Control code → handler. Each device family of the simulated system adds its rows here.
const std::initializer_list<IoControlRow> kIoControls = {
    {kIoctlRegisterJackEvent, RegisterJackEvent},
    {kIoctlUnregisterJackEvent, UnregisterJackEvent},
    {0x002F0003, SpectrumIoControl},  // IOCTL_KS_PROPERTY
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
