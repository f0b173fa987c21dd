#include "library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace kovractl {
namespace {

std::string DefaultLibraryPath()
{
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./kovractl");
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    return dir + "libkovra.so";
}

template <class F>
bool Resolve(void* handle, const char* name, F* out, std::string* error)
{
    *out = reinterpret_cast<F>(dlsym(handle, name));
    if (!*out) *error = std::string("export not found: ") + name;
    return *out != nullptr;
}

}  // namespace

bool LoadKovra(const std::string& path, KovraLibrary* l, std::string* error)
{
    std::string file = path.empty() ? DefaultLibraryPath() : path;
    l->handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!l->handle) {
        *error = dlerror();
        return false;
    }
    void* h = l->handle;
    return Resolve(h, "KovraInit", &l->KovraInit, error) && Resolve(h, "KovraInitWithGUID", &l->KovraInitWithGUID, error) &&
           Resolve(h, "KovraUnInit", &l->KovraUnInit, error) && Resolve(h, "EnableLogFile", &l->EnableLogFile, error) &&
           Resolve(h, "RegisterCallbackFunction", &l->RegisterCallbackFunction, error) &&
           Resolve(h, "CreateDeviceList", &l->CreateDeviceList, error) &&
           Resolve(h, "GetDeviceCount", &l->GetDeviceCount, error) &&
           Resolve(h, "GetDeviceById", &l->GetDeviceById, error) &&
           Resolve(h, "PropertyControl", &l->PropertyControl, error) &&
           Resolve(h, "KovraSimEndpointCount", &l->KovraSimEndpointCount, error) &&
           Resolve(h, "KovraSimEndpointId", &l->KovraSimEndpointId, error) &&
           Resolve(h, "KovraSimPlayStream", &l->KovraSimPlayStream, error) &&
           Resolve(h, "KovraSimSetEndpointState", &l->KovraSimSetEndpointState, error) &&
           Resolve(h, "KovraSimSetDefaultEndpoint", &l->KovraSimSetDefaultEndpoint, error) &&
           Resolve(h, "KovraSimTouchEndpointProperty", &l->KovraSimTouchEndpointProperty, error) &&
           Resolve(h, "KovraSimSetPeak", &l->KovraSimSetPeak, error) &&
           Resolve(h, "KovraSimDeviceEndpoint", &l->KovraSimDeviceEndpoint, error) &&
           Resolve(h, "KovraSimListNames", &l->KovraSimListNames, error) &&
           Resolve(h, "KovraSimFlush", &l->KovraSimFlush, error) &&
           Resolve(h, "PlayTestSoundLoop", &l->PlayTestSoundLoop, error) &&
           Resolve(h, "StopTestSound", &l->StopTestSound, error) &&
           Resolve(h, "CloseTestSound", &l->CloseTestSound, error) &&
           Resolve(h, "ShowAsioPanel", &l->ShowAsioPanel, error) &&
           Resolve(h, "KovraSimSetWaveOutPath", &l->KovraSimSetWaveOutPath, error) &&
           Resolve(h, "KovraSimSetPlaybackTimeScale", &l->KovraSimSetPlaybackTimeScale, error) &&
           Resolve(h, "KovraSimLastWaveOut", &l->KovraSimLastWaveOut, error) &&
           Resolve(h, "KovraSimMessageBoxCount", &l->KovraSimMessageBoxCount, error) &&
           Resolve(h, "KovraSimMessageBox", &l->KovraSimMessageBox, error) &&
           Resolve(h, "KovraSimAsioDriverCount", &l->KovraSimAsioDriverCount, error) &&
           Resolve(h, "KovraSimAsioDriver", &l->KovraSimAsioDriver, error) &&
           Resolve(h, "RunListen2Device", &l->RunListen2Device, error) &&
           Resolve(h, "StopListen2Device", &l->StopListen2Device, error) &&
           Resolve(h, "KovraSimTakeOverExclusively", &l->KovraSimTakeOverExclusively, error) &&
           Resolve(h, "KovraSimListenSessionCount", &l->KovraSimListenSessionCount, error) &&
           Resolve(h, "KovraSimInitialisedClientCount", &l->KovraSimInitialisedClientCount, error);
}

void UnloadKovra(KovraLibrary* l)
{
    if (l->handle) dlclose(l->handle);
    *l = KovraLibrary{};
}

}  // namespace kovractl
