// Capture of the device formats an endpoint's driver takes: a grid of PCM formats offered to
// the audio client in exclusive mode (a question only: no stream is opened).
#pragma once
#include <string>

#include "capture/capture_notes.h"
#include "machine_format/machine_description.h"
#include "platform/platform.h"

namespace kovra::capture {

// Gives `endpoint` its accepted formats when the driver refuses some format of the grid (a
// driver that takes every one is described by leaving the list out).
void CaptureAcceptedFormats(IMMDevice* device, const std::string& where, Notes& notes, sim::EndpointDescription* endpoint);

// A device format as a machine description holds it: an extensible format with its sample
// layout and subformat, or a plain PCM one (a format without the extensible part), with its
// block size and byte rate worked out from channels, rate and sample size.
WAVEFORMATEXTENSIBLE DescribedFormat(const WAVEFORMATEX& format);

}  // namespace kovra::capture
