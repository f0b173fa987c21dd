// Capture of the machine the process runs on: everything the library reads of the audio
// system, read through the platform functions only and written as a machine description in
// the JSON form the simulated system loads (README, "Describing a simulated machine").
// Nothing is changed on the machine. What the platform refuses is left out of the file and
// said in its "captureNotes" list: what was read, where, and the HRESULT.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace kovra::capture {

struct CaptureOptions {
    // Replaces instance-specific parts of ids (serial-like segments) with stable
    // placeholders, so that the file does not identify the machine.
    bool redact = false;
    std::string about = "Captured from a machine.";
};

// Captures the machine. COM must be initialised on the calling thread.
nlohmann::json CaptureMachine(const CaptureOptions& options);

}  // namespace kovra::capture
