/*
 * Opens the library at run time, fills a table of function pointers from its exports by name, and
 * lets go of it at the end. A few small helpers, written once for the Windows loader and once for
 * dlopen, let LoadKovra and UnloadKovra read the same on both systems. The plain exports are
 * required and stop the load when one is missing, while the KovraSim* controls may be null. Which
 * of those were found decides `simulated`, and UnloadKovra later goes by that flag when it chooses
 * whether to close the handle.
 */
#include "commands.h"
#include "library_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace kovractl {
namespace {

#ifdef _WIN32
const char kLibraryName[] = "kovra.dll";

std::string ProgramDirectory()
{
    // The wide path as UTF-8: a folder's name in any language, whatever the ANSI code page.
    wchar_t self[MAX_PATH] = {};
    // A path cut to fit the buffer is reported as n == MAX_PATH and a failure as 0, so only the
    // values between are a whole path. The fallback leads to the current directory.
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string dir = n > 0 && n < MAX_PATH ? Narrow(reinterpret_cast<const KovraChar*>(self), n) : std::string(".\\kovractl.exe");
    // The separator stays, so a file name can be appended directly: C:\tools\kovractl.exe gives
    // C:\tools\. Without a separator npos + 1 wraps to 0 and the result is empty.
    return dir.substr(0, dir.find_last_of("\\/") + 1);
}

void* OpenLibrary(const std::string& file, std::string* error)
{
    HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>(KovraText(file).c_str()));
    if (!module) *error = file + ": LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}

void* Symbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
const char kLibraryName[] = "libkovra.so";

std::string ProgramDirectory()
{
    // readlink writes no terminating zero, so the length it returns is what bounds the string
    // below.
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./kovractl");
    return dir.substr(0, dir.find_last_of('/') + 1);
}

void* OpenLibrary(const std::string& file, std::string* error)
{
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at some later
    // call; RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded after
    // it.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The text is copied at once because a later dl call may overwrite dlerror's buffer.
    if (!handle) *error = dlerror();
    return handle;
}

void* Symbol(void* handle, const char* name) { return dlsym(handle, name); }

void CloseLibrary(void* handle) { dlclose(handle); }
#endif

// F is deduced from the table's field, so the compiler cannot check it against the export: the
// name passed and the field must be kept in step by hand.
template <class F>
bool Resolve(void* handle, const char* name, F* out, std::string* error)
{
    *out = reinterpret_cast<F>(Symbol(handle, name));
    if (!*out) *error = std::string("export not found: ") + name;
    return *out != nullptr;
}

// The simulation's controls are there only when the library runs over the simulated system.
template <class F>
void ResolveSimulation(void* handle, const char* name, F* out)
{
    *out = reinterpret_cast<F>(Symbol(handle, name));
}

}  // namespace

bool LoadKovra(const std::string& path, KovraLibrary* l, std::string* error)
{
    // A path that was given goes to the system loader as it stands, so a bare file name is looked
    // up by the loader's own search rules, not beside the program.
    std::string file = path.empty() ? ProgramDirectory() + kLibraryName : path;
    l->handle = OpenLibrary(file, error);
    if (!l->handle) return false;
    l->path = file;
    void* h = l->handle;
    // The chain stops at the first export that is missing, so `error` names that one and the
    // fields after it are not filled.
    const bool exports =
        Resolve(h, "KovraInit", &l->KovraInit, error) && Resolve(h, "KovraInitWithGUID", &l->KovraInitWithGUID, error) &&
        Resolve(h, "KovraUnInit", &l->KovraUnInit, error) && Resolve(h, "EnableLogFile", &l->EnableLogFile, error) &&
        Resolve(h, "RegisterCallbackFunction", &l->RegisterCallbackFunction, error) &&
        Resolve(h, "CreateDeviceList", &l->CreateDeviceList, error) &&
        Resolve(h, "GetDeviceCount", &l->GetDeviceCount, error) && Resolve(h, "GetDeviceById", &l->GetDeviceById, error) &&
        Resolve(h, "PropertyControl", &l->PropertyControl, error) &&
        Resolve(h, "PlayTestSoundLoop", &l->PlayTestSoundLoop, error) &&
        Resolve(h, "StopTestSound", &l->StopTestSound, error) && Resolve(h, "CloseTestSound", &l->CloseTestSound, error) &&
        Resolve(h, "ShowAsioPanel", &l->ShowAsioPanel, error) &&
        Resolve(h, "RunListen2Device", &l->RunListen2Device, error) &&
        Resolve(h, "StopListen2Device", &l->StopListen2Device, error);
    // The handle stays set on this way out, unlike when the open fails; the caller's UnloadKovra
    // closes it.
    if (!exports) return false;

    ResolveSimulation(h, "KovraSimEndpointCount", &l->KovraSimEndpointCount);
    ResolveSimulation(h, "KovraSimEndpointId", &l->KovraSimEndpointId);
    ResolveSimulation(h, "KovraSimPlayStream", &l->KovraSimPlayStream);
    ResolveSimulation(h, "KovraSimSetEndpointState", &l->KovraSimSetEndpointState);
    ResolveSimulation(h, "KovraSimSetDefaultEndpoint", &l->KovraSimSetDefaultEndpoint);
    ResolveSimulation(h, "KovraSimTouchEndpointProperty", &l->KovraSimTouchEndpointProperty);
    ResolveSimulation(h, "KovraSimSetPeak", &l->KovraSimSetPeak);
    ResolveSimulation(h, "KovraSimDeviceEndpoint", &l->KovraSimDeviceEndpoint);
    ResolveSimulation(h, "KovraSimFlush", &l->KovraSimFlush);
    ResolveSimulation(h, "KovraSimSetWaveOutPath", &l->KovraSimSetWaveOutPath);
    ResolveSimulation(h, "KovraSimSetPlaybackTimeScale", &l->KovraSimSetPlaybackTimeScale);
    ResolveSimulation(h, "KovraSimLastWaveOut", &l->KovraSimLastWaveOut);
    ResolveSimulation(h, "KovraSimMessageBoxCount", &l->KovraSimMessageBoxCount);
    ResolveSimulation(h, "KovraSimMessageBox", &l->KovraSimMessageBox);
    ResolveSimulation(h, "KovraSimAsioDriverCount", &l->KovraSimAsioDriverCount);
    ResolveSimulation(h, "KovraSimAsioDriver", &l->KovraSimAsioDriver);
    ResolveSimulation(h, "KovraSimTakeOverExclusively", &l->KovraSimTakeOverExclusively);
    ResolveSimulation(h, "KovraSimListenSessionCount", &l->KovraSimListenSessionCount);
    ResolveSimulation(h, "KovraSimInitialisedClientCount", &l->KovraSimInitialisedClientCount);
    ResolveSimulation(h, "KovraSimEndpointInfo", &l->KovraSimEndpointInfo);
    ResolveSimulation(h, "KovraSimLoadMachine", &l->KovraSimLoadMachine);
    ResolveSimulation(h, "KovraSimCaptureMachine", &l->KovraSimCaptureMachine);
    // KovraSimEndpointInfo, KovraSimLoadMachine and KovraSimCaptureMachine do not count here. Code
    // that calls one of them has to test its pointer, as LoadMachine in main.cpp does.
    l->simulated = l->KovraSimEndpointCount && l->KovraSimEndpointId && l->KovraSimPlayStream &&
                   l->KovraSimSetEndpointState && l->KovraSimSetDefaultEndpoint && l->KovraSimTouchEndpointProperty &&
                   l->KovraSimSetPeak && l->KovraSimDeviceEndpoint && l->KovraSimFlush &&
                   l->KovraSimSetWaveOutPath && l->KovraSimSetPlaybackTimeScale && l->KovraSimLastWaveOut &&
                   l->KovraSimMessageBoxCount && l->KovraSimMessageBox && l->KovraSimAsioDriverCount &&
                   l->KovraSimAsioDriver && l->KovraSimTakeOverExclusively && l->KovraSimListenSessionCount &&
                   l->KovraSimInitialisedClientCount;
    return true;
}

std::string LibraryVersion(const KovraLibrary& l)
{
#ifdef _WIN32
    wchar_t wide[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(l.handle), wide, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "unknown (no module file)";
    const std::string file = Narrow(reinterpret_cast<const KovraChar*>(wide), n);  // UTF-8, for the JSON and the console
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide, &ignored);
    // VerQueryValueW sets `info` to point into this buffer, so the buffer must outlive the last
    // use of `info`.
    std::string data(size, '\0');
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(wide, 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info)
        return std::string("unknown (") + file + " has no version resource)";
    // Each 32-bit half holds two 16-bit parts, and the fourth part is left out: 0x00010002 and
    // 0x00030004 print as 1.2.3.
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + " (" + file + ")";
#else
    char real[PATH_MAX] = {};
    // Following symbolic links is what finds the version: libkovra.so may be a link to
    // libkovra.so.1.2.3. A name that only the loader's search could find does not resolve here and
    // is reported as unknown.
    if (!realpath(l.path.c_str(), real)) return "unknown (" + l.path + ")";
    const std::string file = real;
    const size_t at = file.rfind(".so.");
    if (at == std::string::npos) return "unknown (" + file + " has no version in its name)";
    // Four characters skip ".so." itself, so libkovra.so.1.2.3 gives 1.2.3.
    return file.substr(at + 4) + " (" + file + ")";
#endif
}

// Resetting the table clears the handle, so a second call, or one on a table that was never
// loaded, closes nothing.
void UnloadKovra(KovraLibrary* l)
{
    // The simulated audio service keeps its notification thread for the life of the
    // process: a library over the simulation stays mapped (libkovra.so is linked so that it
    // does; a simulated DLL is simply not freed).
    if (l->handle && !l->simulated) CloseLibrary(l->handle);
    *l = KovraLibrary{};
}

}  // namespace kovractl
