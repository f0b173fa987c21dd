// The panel's JSON documents, in kovractl's vocabulary: devices, levels, library results,
// errors and host-callback events, built with nlohmann::json.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "kovra.h"

namespace kovractl::panel {

using Json = nlohmann::json;

// "KOVRA_NOT_FOUND" for 0x00010001; codes that two calls share in kovra.h are named for the
// call ("KOVRA_LIST_EMPTY" from GetDeviceById, "KOVRA_ENUM_NOT_STARTED" from CreateDeviceList).
std::string CodeName(const std::string& call, uint32_t code);

// {"call": "PropertyControl", "command": "VolumeControl", "code": 0, "codeName": "KOVRA_OK",
// "ok": true}; `command` only when given.
Json ResultDocument(const std::string& call, uint32_t code, const std::string& command = {});

// {"error": {"kind": "usage"|"call", "message": ..., "hint": ...}}.
Json UsageError(const std::string& message, const std::string& hint);
Json CallError(const std::string& message, const std::string& hint, const Json& result);

// "render" or "capture" (anything else: "unknown").
const char* FlowWord(uint32_t flow);
// The device type code of a jack in words ("speaker", "headphones", ...), "unknown" beyond.
const char* DeviceTypeWord(uint32_t type);
// "active", "disabled", "not present", "unplugged", or "unknown".
const char* DeviceStateWord(uint32_t state);
// The third value of the host callback in words ("jack detection"), "unknown" beyond.
const char* ControlKindWord(uint32_t kind);
// The fourth value in words, as far as the kind tells ("device unplugged").
std::string EventWord(uint32_t kind, uint32_t event);

// {"event": {"dataFlow": N, "flow": "render", "deviceId": N, "controlKind": N,
// "controlKindName": "...", "code": N, "codeName": "..."}}.
Json EventDocument(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event);

// The library's UTF-16 text as UTF-8 (surrogate pairs joined, a lone one as U+FFFD).
std::string Utf8(const KovraChar* text);
std::basic_string<KovraChar> Utf16(const std::string& ascii);

}  // namespace kovractl::panel
