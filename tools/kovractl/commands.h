// The commands of kovractl.
#pragma once
#include <string>
#include <vector>

#include "library_loader.h"

namespace kovractl {

struct Options {
    std::string logPath = "kovra.log";
    bool json = false;
    std::vector<std::string> arguments;  // what follows the command name
};

int RunDemo(KovraLibrary& kovra, const Options& options);
int RunDevices(KovraLibrary& kovra, const Options& options);
int RunFeatures(KovraLibrary& kovra, const Options& options);
int RunGet(KovraLibrary& kovra, const Options& options);
int RunSet(KovraLibrary& kovra, const Options& options);
int RunNames(KovraLibrary& kovra, const Options& options);

// KovraInit and CreateDeviceList; on failure says why, tears down and returns false.
bool StartLibrary(KovraLibrary& kovra);

// Prints the device lists of a library whose lists are built.
void PrintDeviceLists(KovraLibrary& kovra, bool json);

// Device type code → short name ("speaker", "front microphone", ...).
const char* DeviceTypeName(uint32_t type);
const char* DeviceStateName(uint32_t state);

}  // namespace kovractl
