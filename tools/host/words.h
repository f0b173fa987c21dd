// The one vocabulary of every host surface (kovractl's text, its JSON and the panel's): result codes (name,
// meaning, what to try), data flows, device types and states, the host callback's kinds and
// events, and the library's UTF-16 text as UTF-8. Every surface takes its words from here.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "kovra.h"

namespace kovra::host {

using Json = nlohmann::ordered_json;

// Kinds of the host callback's third value that hosts act on: the system's events, the
// test sound's end, a jack.
inline constexpr uint32_t kKindSystem = 7, kKindTestSound = 8, kKindJack = 18;

// The symbolic name of a result code of one call ("KOVRA_NOT_FOUND"), its meaning in words
// and what to try; calls share most codes, a few codes mean something else per call. A code
// no row knows has an empty name.
struct CodeWords {
    const char* name;
    const char* meaning;
    const char* hint;
};
CodeWords DescribeCode(const std::string& call, uint32_t code);

// A result code as "0x%08x".
std::string Hex(uint32_t code);
// The name of a call's result code: DescribeCode's, or the code as "0x%08x" when it has none.
std::string CodeName(const std::string& call, uint32_t code);

// {"call", "command"?, "code", "codeName", "ok"}.
Json ResultJson(const std::string& call, uint32_t code, const std::string& command = "");

// "render", "capture", "any" (KOVRA_ANY, the system's events) or "unknown".
const char* FlowName(uint32_t flow);
// Device type code -> short name ("speaker", "front microphone", ...), "unknown" beyond.
const char* DeviceTypeName(uint32_t type);
// "active", "disabled", "not present", "unplugged", or "unknown".
const char* DeviceStateName(uint32_t state);
// The third value of the host callback in words ("jack detection"), "unknown" beyond.
const char* ControlKindName(uint32_t kind);
// The fourth value in words, as far as the kind tells ("device unplugged"); "event" for a
// value the kind does not name.
const char* EventName(uint32_t kind, uint32_t event);

// One notification of the host callback in words and numbers:
// "kind=18 (jack detection) flow=0x0 (render) device=0x0 event=0 (a jack was plugged or unplugged)".
std::string DescribeEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event);
// {"event": {"dataFlow", "flow", "deviceId", "controlKind", "controlKindName", "code", "codeName"}}.
Json EventJson(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event);

// The library's UTF-16 text (wchar_t on Windows, char16_t elsewhere).
using KovraString = std::basic_string<KovraChar>;
// UTF-16 text of the library as UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string Narrow(const KovraChar* text);
std::string Narrow(const KovraChar* text, size_t length);
// UTF-8 text (names, paths) as the library's UTF-16.
KovraString KovraText(const std::string& text);

}  // namespace kovra::host
