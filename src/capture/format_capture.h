// Capture of the device formats an endpoint's driver takes: a grid of PCM formats offered to
// the audio client in exclusive mode (a question only: no stream is opened).
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "capture/capture_notes.h"
#include "platform/platform.h"

namespace kovra::capture {

// Adds "acceptedFormats" to `endpoint` when the driver refuses some format of the grid (a
// driver that takes every one is described by leaving the list out).
void CaptureAcceptedFormats(IMMDevice* device, const std::string& where, Notes& notes, nlohmann::json* endpoint);

}  // namespace kovra::capture
