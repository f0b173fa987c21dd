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
// features DEVICE: one device's feature words decoded and its feature commands' values.
int RunDeviceFeatures(KovraLibrary& kovra, const Options& options);
int RunGet(KovraLibrary& kovra, const Options& options);
int RunSet(KovraLibrary& kovra, const Options& options);
int RunNames(KovraLibrary& kovra, const Options& options);
int RunInfo(KovraLibrary& kovra, const Options& options);
int RunVolume(KovraLibrary& kovra, const Options& options);
int RunMute(KovraLibrary& kovra, const Options& options);
int RunMeter(KovraLibrary& kovra, const Options& options);
int RunFormat(KovraLibrary& kovra, const Options& options);
int RunDefault(KovraLibrary& kovra, const Options& options);
int RunEnable(KovraLibrary& kovra, const Options& options);
int RunDisable(KovraLibrary& kovra, const Options& options);
int RunWatch(KovraLibrary& kovra, const Options& options);

// One notification of the host callback in words and numbers:
// "kind=18 (jack detection) flow=0x0 (render) device=0x0 event=0 (a jack was plugged or unplugged)".
std::string DescribeEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event);
// A host callback that prints "event: " and DescribeEvent as one line, from any thread.
void KOVRA_CALL PrintEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event);
int RunPlay(KovraLibrary& kovra, const Options& options);
int RunStop(KovraLibrary& kovra, const Options& options);
int RunAsio(KovraLibrary& kovra, const Options& options);
int RunListen(KovraLibrary& kovra, const Options& options);
int RunSpectrum(KovraLibrary& kovra, const Options& options);
// capture [--out FILE] [--redact]: the machine as a machine file.
int RunCapture(KovraLibrary& kovra, const Options& options);

// KovraInit and CreateDeviceList; on failure says why, tears down and returns false.
bool StartLibrary(KovraLibrary& kovra);

// Prints the device lists of a library whose lists are built.
void PrintDeviceLists(KovraLibrary& kovra, bool json);

// Device type code → short name ("speaker", "front microphone", ...).
const char* DeviceTypeName(uint32_t type);
const char* DeviceStateName(uint32_t state);

// "render" or "capture".
const char* FlowName(uint32_t flow);

// A result code in words ("no such device, or a platform query failed").
const char* ResultMeaning(uint32_t rc);

// A decimal or 0x hexadecimal number, the whole text.
bool ParseNumber(const std::string& text, uint64_t* out);

// DEVICE as render:ID or capture:ID; false with a message on standard error.
bool ParseDevice(const std::string& text, tDeviceIdentifier* device);

// Text as a JSON string literal; UTF-16 text narrowed to ASCII ('?' for the rest).
std::string JsonString(const std::string& text);
std::string Narrow(const KovraChar* text);

// The library's UTF-16 text (wchar_t on Windows, char16_t elsewhere).
using KovraString = std::basic_string<KovraChar>;
// ASCII text (command names, paths) widened to the library's text.
KovraString KovraText(const std::string& text);

// The endpoint id and friendly name of a listed device: from the simulation's control when
// the library runs over the simulated system, else from the device's own commands.
void DeviceEndpoint(KovraLibrary& kovra, const tDeviceIdentifier& device, std::string* endpointId,
                    std::string* friendlyName);

}  // namespace kovractl
