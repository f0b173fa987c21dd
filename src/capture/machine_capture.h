// Capture of the machine the process runs on: everything the library reads of the audio
// system, read through the platform functions only into a machine description, and written
// through the machine format's writer as the file the simulated system loads (README,
// "Describing a simulated machine"). Nothing is changed on the machine. What the platform
// refuses is said in the file's "captureNotes" list (what was read, where, and the HRESULT),
// and the refused call, where a machine file can make it fail, in its "failures".
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace kovra::capture {

struct CaptureOptions {
    // Replaces what could point to the customer (endpoint GUIDs, instance parts of device
    // ids, serial numbers, user and computer names in paths) with stable placeholders,
    // everywhere in the file (redact.h), so that the file does not identify the machine.
    bool redact = false;
    std::string about = "Captured from a machine.";
};

// Captures the machine. COM must be initialised on the calling thread.
nlohmann::json CaptureMachine(const CaptureOptions& options);
// The same; with `options.redact`, `mapping` receives the mapping of identifiers to
// placeholders the file was redacted with (Redactor::Mapping), which Redactor::FromMapping
// applies to another file of the same machine. It holds the originals: keep it apart.
nlohmann::json CaptureMachine(const CaptureOptions& options, nlohmann::json* mapping);

}  // namespace kovra::capture
