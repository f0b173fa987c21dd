// The platform call that failed last on this thread, noted where a call of the seam fails
// (the win32 backend's forwards, the simulated system's injected faults) and where the
// library logs a failed call itself. The trace reads it after an export call that did not
// succeed. Noting costs a few stores to thread-local memory, on the failure path only.
#pragma once
#include <cstdint>

namespace platform {

struct FailedCall {
    char call[64];  // "CoCreateInstance", "IMMDevice::Activate", "" when none was noted
    int32_t code;   // the HRESULT (a Win32 error as HRESULT_FROM_WIN32; waveOut and mmio
                    // calls their MMSYSERR / MMIOERR number)
};

// Notes that `call` failed with `code` on this thread. Keeps the thread's last error.
void NoteFailedCall(const char* call, int32_t code);
// A Win32 error as an HRESULT (HRESULT_FROM_WIN32).
inline int32_t HResultOfWin32(uint32_t error)
{
    return error == 0 ? 0 : int32_t(error <= 0xFFFF ? ((error & 0xFFFF) | 0x80070000u) : error);
}
// The last call noted on this thread since ForgetFailedCall.
const FailedCall& LastFailedCall();
void ForgetFailedCall();

}  // namespace platform
