// Capture of the vendor driver's answers on one filter: the filter properties (interface
// version, feature words) and, for each device-specific node, the answers to the node
// queries the library sends (identity, feature, basic support, output terminals).
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "capture/capture_notes.h"
#include "platform/platform.h"

namespace kovra::capture {

// Adds what the driver behind `control` answers to `adapter` (a machine-file adapter whose
// "parts" are already captured). A driver that answers nothing adds nothing.
void CaptureDriver(IKsControl* control, const std::string& where, Notes& notes, nlohmann::json* adapter);

}  // namespace kovra::capture
