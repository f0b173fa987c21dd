// Capture of what SetupAPI and the registry tell the library: the present device interfaces
// of the audio classes, the devices they belong to (hardware ids, driver key and the class
// key's DriverVersion and DriverDesc), and the driver hook's switches.
#pragma once
#include "capture/capture_notes.h"
#include "machine_format/machine_description.h"

namespace kovra::capture {

// Gives `machine` its device interfaces, devices and hook switches.
void CaptureSetup(Notes& notes, sim::MachineDescription* machine);

}  // namespace kovra::capture
