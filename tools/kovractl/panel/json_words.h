// The panel's JSON documents, in kovractl's vocabulary (words.h, shared with the command
// line): library results, errors and host-callback events, as the panel's JSON type.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "kovra.h"
#include "words.h"

namespace kovractl::panel {

using Json = nlohmann::json;

// {"call": "PropertyControl", "command": "VolumeControl", "code": 0, "codeName": "KOVRA_OK",
// "ok": true}; `command` only when given. The code's name is kovractl's (CodeName).
Json ResultDocument(const std::string& call, uint32_t code, const std::string& command = {});

// {"error": {"kind": "usage"|"call", "message": ..., "hint": ...}}.
Json UsageError(const std::string& message, const std::string& hint);
Json CallError(const std::string& message, const std::string& hint, const Json& result);

// {"event": {...}}: EventJson's document.
Json EventDocument(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event);

}  // namespace kovractl::panel
