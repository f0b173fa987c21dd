// Capture of the system-wide facts the library reads: the DirectX version the diagnostics
// provider reports, and the ASIO drivers installed under HKLM\SOFTWARE\ASIO with their class
// registrations.
#pragma once
#include <nlohmann/json.hpp>

#include "capture/capture_notes.h"

namespace kovra::capture {

// Adds "diagnostics" and "asioDrivers" to `machine`.
void CaptureSystem(Notes& notes, nlohmann::json* machine);

}  // namespace kovra::capture
