// Facts of the running process and its system, and the C run time's file renames: what a
// trace file needs that the audio system has no part in. On Windows these are the system's
// own answers (RtlGetVersion, GetModuleFileNameW, the CRT's wide environment); elsewhere
// the host system's (uname, /proc/self/exe, getenv), since the simulated Windows audio
// system simulates no operating-system version.
#pragma once
#include <cstdint>
#include <string>
#include "platform/wide.h"

namespace platform {

// The value of the process's environment variable `name`; false when it is not set.
bool ReadEnvironment(const char* name, WString* value);

uint32_t CurrentProcessId();
// The full path of the process's executable ("" when it cannot be read).
WString CurrentImagePath();

struct SystemVersion {
    std::string system;  // "Windows", or the host system's name ("Linux")
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    std::string detail;  // the service pack text on Windows, the kernel's release elsewhere
};
// Windows: RtlGetVersion (the version the system is, whatever the executable's manifest
// says); elsewhere uname.
SystemVersion QuerySystemVersion();

// Whether `path` names a regular file (not a device such as /dev/null or NUL, not a folder).
bool IsRegularFile(const WCHAR* path);

// Renames `from` to `to`, replacing a file `to`; false when the rename fails.
bool ReplaceFile(const WCHAR* from, const WCHAR* to);

}  // namespace platform
