// The text fields a device answers about itself, as every host shows them: the command
// that reads each, its key in JSON and its label in text, in the order they are shown.
#pragma once
#include <cstddef>

namespace kovra::host {

struct InfoField {
    const char* label;    // "driver version"
    const char* key;      // "driverVersion"
    const char* command;  // "GetDriverVer"
};

inline constexpr InfoField kInfoFields[] = {
    {"name", "friendlyName", "GetDeviceFriendlyName"},
    {"description", "description", "GetDeviceDesc"},
    {"endpoint id", "endpointId", "GetExtraInfo"},
    {"instance id", "instanceId", "GetDeviceID"},
    {"symbolic link", "symbolicLink", "GetSymbolicLink"},
    {"codec", "codec", "GetAudioCodecName"},
    {"driver version", "driverVersion", "GetDriverVer"},
    {"hardware revision", "hardwareRevision", "GetFirmwareVer"},
    {"DirectX", "directX", "GetDirectXVer"},
};

}  // namespace kovra::host
