// Capture of what SetupAPI and the registry tell the library: the present device interfaces
// of the audio classes, the devices they belong to (hardware ids, driver key and the class
// key's DriverVersion and DriverDesc), and the driver hook's switches.
#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "capture/capture_notes.h"

namespace kovra::capture {

// Adds "deviceInterfaces", "devices" and "hook" to `machine` where there is something to say.
void CaptureSetup(Notes& notes, const std::function<std::string(const std::string&)>& id, nlohmann::json* machine);

}  // namespace kovra::capture
