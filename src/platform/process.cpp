/*
 * Answers questions about the running process and its host, and handles two file operations, with
 * one Windows and one POSIX branch per function. The functions share no state and can be called in
 * any order. Text crosses the interface as wide strings, so the POSIX branches convert with
 * FromUtf8 and ToUtf8 around each narrow system call.
 */
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace platform {

bool ReadEnvironment(const char* name, WString* value)
{
#ifdef _WIN32
    const wchar_t* found = _wgetenv(FromUtf8(name).c_str());
    if (!found) return false;
    // A null `value` only asks whether the variable is set; when it is not set, `value` keeps its
    // old content.
    if (value) *value = found;
#else
    const char* found = std::getenv(name);
    if (!found) return false;
    if (value) *value = FromUtf8(found);
#endif
    return true;
}

uint32_t CurrentProcessId()
{
#ifdef _WIN32
    return ::GetCurrentProcessId();
#else
    return static_cast<uint32_t>(::getpid());
#endif
}

WString CurrentImagePath()
{
#ifdef _WIN32
    wchar_t path[32768];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, DWORD(sizeof path / sizeof path[0]));
    // A truncated path reports the full buffer size, 32768, so that length counts as failure and
    // 32767 is the longest accepted.
    return length > 0 && length < sizeof path / sizeof path[0] ? WString(path, length) : WString();
#else
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminator, so the text is bounded by the returned length.
    return length > 0 ? FromUtf8(std::string_view(path, size_t(length))) : WString();
#endif
}

SystemVersion QuerySystemVersion()
{
    SystemVersion version;
#ifdef _WIN32
    version.system = "Windows";
    // RtlGetVersion is what GetVersionEx was before manifests made it lie; ntdll is in
    // every process.
    struct VersionInfo {
        ULONG size, major, minor, build, platformId;
        WCHAR servicePack[128];
    } info{};
    // RtlGetVersion reads the size to learn which structure it was given, so it must be set before
    // the call.
    info.size = sizeof info;
    using RtlGetVersionFunction = LONG(WINAPI*)(VersionInfo*);
    if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
        auto query = reinterpret_cast<RtlGetVersionFunction>(
            reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
        if (query && query(&info) == 0) {
            version.major = info.major;
            version.minor = info.minor;
            version.build = info.build;
            version.detail = ToUtf8(info.servicePack);
        }
    }
#else
    struct utsname name {};
    if (::uname(&name) == 0) {
        version.system = name.sysname;
        version.detail = name.release;
        unsigned major = 0, minor = 0, build = 0;
        // Parsing stops at the first mismatch: "6.8.0-45-generic" gives 6, 8, 0, while "6.8"
        // leaves build at 0.
        std::sscanf(name.release, "%u.%u.%u", &major, &minor, &build);
        version.major = major;
        version.minor = minor;
        version.build = build;
    }
#endif
    return version;
}

bool IsRegularFile(const WCHAR* path)
{
#ifdef _WIN32
    struct _stat64 status;
    return _wstat64(path, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat status;
    // stat follows symbolic links, so a link to a regular file counts; `status` is read only after
    // success.
    return ::stat(ToUtf8(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

bool ReplaceFile(const WCHAR* from, const WCHAR* to)
{
#ifdef _WIN32
    // The CRT's rename does not replace an existing file.
    _wremove(to);
    return _wrename(from, to) == 0;
#else
    return std::rename(ToUtf8(from).c_str(), ToUtf8(to).c_str()) == 0;
#endif
}

}  // namespace platform
