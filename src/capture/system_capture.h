// Capture of the system-wide facts the library reads: the DirectX version the diagnostics
// provider reports, and the ASIO drivers installed under HKLM\SOFTWARE\ASIO with their class
// registrations.
#pragma once
#include "capture/capture_notes.h"
#include "machine_format/machine_description.h"

namespace kovra::capture {

// Gives `machine` its diagnostics provider and ASIO drivers.
void CaptureSystem(Notes& notes, sim::MachineDescription* machine);

}  // namespace kovra::capture
