// The library's exports as a host calls them: one table of the C interface (include/kovra.h)
// and of the simulation's controls (include/kovra_sim.h, null where the library runs on a
// real machine), filled by whoever loads the library.
#pragma once
#include "kovra.h"
#include "kovra_sim.h"

namespace kovra::host {

struct Exports {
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
    // The machine as a whole: loading a machine file, capturing the machine as one.
    decltype(&::KovraSimLoadMachine) KovraSimLoadMachine = nullptr;
    decltype(&::KovraSimCaptureMachine) KovraSimCaptureMachine = nullptr;
};

}  // namespace kovra::host
