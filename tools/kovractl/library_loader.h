// Loads the library (libkovra.so, or kovra.dll on Windows) and resolves its exports by name,
// as a control panel would. The simulation's controls are resolved when the library has them.
#pragma once
#include <string>
#include "kovra.h"
#include "kovra_sim.h"

namespace kovractl {

struct KovraLibrary {
    void* handle = nullptr;
    // True when the library runs over the simulated system and every KovraSim* control below
    // is there; false for kovra.dll on a real machine, where they are all null.
    bool simulated = false;
    decltype(&::KovraInit) KovraInit = nullptr;
    decltype(&::KovraInitWithGUID) KovraInitWithGUID = nullptr;
    decltype(&::KovraUnInit) KovraUnInit = nullptr;
    decltype(&::EnableLogFile) EnableLogFile = nullptr;
    decltype(&::RegisterCallbackFunction) RegisterCallbackFunction = nullptr;
    decltype(&::CreateDeviceList) CreateDeviceList = nullptr;
    decltype(&::GetDeviceCount) GetDeviceCount = nullptr;
    decltype(&::GetDeviceById) GetDeviceById = nullptr;
    decltype(&::PropertyControl) PropertyControl = nullptr;
    decltype(&::KovraSimEndpointCount) KovraSimEndpointCount = nullptr;
    decltype(&::KovraSimEndpointId) KovraSimEndpointId = nullptr;
    decltype(&::KovraSimSetEndpointState) KovraSimSetEndpointState = nullptr;
    decltype(&::KovraSimSetDefaultEndpoint) KovraSimSetDefaultEndpoint = nullptr;
    decltype(&::KovraSimTouchEndpointProperty) KovraSimTouchEndpointProperty = nullptr;
    decltype(&::KovraSimSetPeak) KovraSimSetPeak = nullptr;
    decltype(&::KovraSimPlayStream) KovraSimPlayStream = nullptr;
    decltype(&::KovraSimDeviceEndpoint) KovraSimDeviceEndpoint = nullptr;
    decltype(&::KovraSimListNames) KovraSimListNames = nullptr;
    decltype(&::KovraSimFlush) KovraSimFlush = nullptr;
    decltype(&::PlayTestSoundLoop) PlayTestSoundLoop = nullptr;
    decltype(&::StopTestSound) StopTestSound = nullptr;
    decltype(&::CloseTestSound) CloseTestSound = nullptr;
    decltype(&::ShowAsioPanel) ShowAsioPanel = nullptr;
    decltype(&::KovraSimSetWaveOutPath) KovraSimSetWaveOutPath = nullptr;
    decltype(&::KovraSimSetPlaybackTimeScale) KovraSimSetPlaybackTimeScale = nullptr;
    decltype(&::KovraSimLastWaveOut) KovraSimLastWaveOut = nullptr;
    decltype(&::KovraSimMessageBoxCount) KovraSimMessageBoxCount = nullptr;
    decltype(&::KovraSimMessageBox) KovraSimMessageBox = nullptr;
    decltype(&::KovraSimAsioDriverCount) KovraSimAsioDriverCount = nullptr;
    decltype(&::KovraSimAsioDriver) KovraSimAsioDriver = nullptr;
    decltype(&::RunListen2Device) RunListen2Device = nullptr;
    decltype(&::StopListen2Device) StopListen2Device = nullptr;
    decltype(&::KovraSimTakeOverExclusively) KovraSimTakeOverExclusively = nullptr;
    decltype(&::KovraSimListenSessionCount) KovraSimListenSessionCount = nullptr;
    decltype(&::KovraSimInitialisedClientCount) KovraSimInitialisedClientCount = nullptr;
    decltype(&::KovraSimEndpointInfo) KovraSimEndpointInfo = nullptr;  // may be missing
    decltype(&::KovraSimSaveMachine) KovraSimSaveMachine = nullptr;    // may be missing (--state)
    std::string path;  // the file loaded
};

// Loads the library at `path` (or beside this program when empty); false with a message
// in `error` when it or one of its exports cannot be found.
bool LoadKovra(const std::string& path, KovraLibrary* library, std::string* error);
void UnloadKovra(KovraLibrary* library);

}  // namespace kovractl
