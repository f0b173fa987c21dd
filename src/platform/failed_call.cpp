#include "platform/failed_call.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

thread_local FailedCall t_failed{};

}  // namespace

void NoteFailedCall(const char* call, int32_t code)
{
#ifdef _WIN32
    // Thread-local storage may go through TlsGetValue, which clears the last error that the
    // failed call's caller is about to read.
    const DWORD lastError = ::GetLastError();
#endif
    FailedCall& failed = t_failed;
    std::strncpy(failed.call, call ? call : "", sizeof failed.call - 1);
    failed.call[sizeof failed.call - 1] = '\0';
    failed.code = code;
#ifdef _WIN32
    ::SetLastError(lastError);
#endif
}

const FailedCall& LastFailedCall() { return t_failed; }

void ForgetFailedCall()
{
    t_failed.call[0] = '\0';
    t_failed.code = 0;
}

}  // namespace platform
