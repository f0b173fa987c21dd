#include "dispatch/command_table.h"

#include "commands/analog_path.h"
#include "commands/default_device.h"
#include "commands/device_format.h"
#include "commands/device_info.h"
#include "commands/endpoint_enable.h"
#include "commands/endpoint_volume.h"
#include "commands/supported_format.h"
#include "dispatch/dts_ultra_pc2.h"
#include "dispatch/property_control.h"
#include "driver/driver_event_listener.h"
#include "driver/feature_bitmap.h"
#include "features/capture_multiplexer.h"
#include "features/device_format_switches.h"
#include "features/driver_node_values.h"
#include "features/dts_apo4.h"
#include "features/dummy_capture_stream.h"
#include "features/level_controls.h"
#include "features/mic_position.h"
#include "features/registry_switches.h"
#include "features/retasking.h"
#include "features/sound_radar.h"
#include "features/speaker_shift.h"
#include "features/speaker_shifter.h"
#include "features/spectrum.h"
#include "features/stereo_mix.h"
#include "features/virtual_surround.h"

namespace kovra {

// In the order of definition (command_rows.def).
const CommandRow kCommandRows[kCommandCount] = {
#define KOVRA_COMMAND(name, handler, ...) {WIDE(#name), handler},
#include "dispatch/command_rows.def"
#undef KOVRA_COMMAND
};

}  // namespace kovra
