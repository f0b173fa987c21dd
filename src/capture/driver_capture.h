// Capture of the vendor driver's answers on one filter: the filter properties (interface
// version, feature words) and, for each device-specific node, the answers to the node
// queries the library sends (identity, feature, basic support, output terminals).
#pragma once
#include <string>

#include "capture/capture_notes.h"
#include "machine_format/machine_description.h"
#include "platform/platform.h"

namespace kovra::capture {

// Adds what the driver behind `control` answers to `adapter` (whose parts are already
// captured). A driver that answers nothing adds nothing.
void CaptureDriver(IKsControl* control, const std::string& where, Notes& notes, sim::AdapterDescription* adapter);

}  // namespace kovra::capture
