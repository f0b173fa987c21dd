// The device I/O controls that the simulated system's devices answer. DeviceIoControl
// (device_io.cpp) looks the control code up in one table and hands the request to its
// handler; a code that is not in the table fails with ERROR_INVALID_FUNCTION, as a driver
// that does not know a control answers.
#pragma once
#include "platform/platform.h"

namespace sim {

// One call, as DeviceIoControl received it, for the device opened on `path` (a device
// interface path such as "\\?\hdaudio#func_01&ven_10ec...#{6994ad04-...}\ewave").
struct IoRequest {
    const platform::WString& path;
    LPVOID in;
    DWORD inSize;
    LPVOID out;
    DWORD outSize;
    DWORD* returned;  // set by the handler to the bytes it wrote into `out`
};

// A handler answers ERROR_SUCCESS or the Win32 error the call fails with.
struct IoControlRow {
    DWORD code;
    DWORD (*handler)(IoRequest& request);
};

// The controls the simulated devices know.
const IoControlRow* FindIoControl(DWORD code);

}  // namespace sim
