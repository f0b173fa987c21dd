#include "json_words.h"

#include <iterator>

namespace kovractl::panel {
namespace {

struct CodeRow {
    uint32_t code;
    const char* name;
    const char* call;  // the call the name belongs to when two share a code; null for any
};

const CodeRow kCodes[] = {
    {KOVRA_OK, "KOVRA_OK", nullptr},
    {KOVRA_LIST_EMPTY, "KOVRA_LIST_EMPTY", "GetDeviceById"},
    {KOVRA_ENUM_NOT_STARTED, "KOVRA_ENUM_NOT_STARTED", "CreateDeviceList"},
    {KOVRA_NO_DEVICE, "KOVRA_NO_DEVICE", "GetDeviceById"},
    {KOVRA_ENUM_FAILED, "KOVRA_ENUM_FAILED", "CreateDeviceList"},
    {KOVRA_NOT_FOUND, "KOVRA_NOT_FOUND", nullptr},
    {KOVRA_NULL_ARGUMENT, "KOVRA_NULL_ARGUMENT", nullptr},
    {KOVRA_WRITE_FAILED, "KOVRA_WRITE_FAILED", nullptr},
    {KOVRA_READ_FAILED, "KOVRA_READ_FAILED", nullptr},
    {KOVRA_INIT_FAILED, "KOVRA_INIT_FAILED", nullptr},
    {KOVRA_RENDER_LIST_EMPTY, "KOVRA_RENDER_LIST_EMPTY", nullptr},
    {KOVRA_CAPTURE_LIST_EMPTY, "KOVRA_CAPTURE_LIST_EMPTY", nullptr},
    {KOVRA_UNSUPPORTED, "KOVRA_UNSUPPORTED", nullptr},
};

const char* const kTypeWords[] = {
    "other",          "speaker",          "microphone",         "line",
    "digital",        "analog connector", "cd",                 "headphones",
    "stereo mix",     "hdmi",             "desktop microphone", "digital (rca)",
    "speaker (1/4\")", "headset",         "desktop speaker",    "front microphone",
    "front headphones", "speakerphone (echo suppressing)", "speakerphone", "microphone array",
    "communication speaker",
};

const char* const kKindWords[] = {
    "endpoint volume", "analog volume", "analog mute", "analog AGC", "analog loudness", nullptr,
    "capture loudness", "system", "test sound", nullptr, "feature switch", nullptr, "bass", "treble",
    "capture AGC", "headphone amplifier", "audio session", "driver node", "jack detection",
};

const struct {
    uint32_t code;
    const char* word;
} kSystemEvents[] = {
    {1, "device active"},
    {2, "device disabled"},
    {4, "device not present"},
    {8, "device unplugged"},
    {64, "default multimedia device changed"},
    {128, "endpoint property changed"},
    {256, "device format changed"},
    {512, "exclusive-mode takeover"},
    {1024, "default communications device changed"},
};

constexpr uint32_t kKindSystem = 7, kKindTestSound = 8, kKindJack = 18;

}  // namespace

std::string CodeName(const std::string& call, uint32_t code)
{
    for (const CodeRow& row : kCodes)
        if (row.code == code && (!row.call || call == row.call)) return row.name;
    for (const CodeRow& row : kCodes)
        if (row.code == code) return row.name;
    return "unknown";
}

Json ResultDocument(const std::string& call, uint32_t code, const std::string& command)
{
    Json result = {{"call", call}};
    if (!command.empty()) result["command"] = command;
    result["code"] = code;
    result["codeName"] = CodeName(call, code);
    result["ok"] = code == KOVRA_OK;
    return result;
}

Json UsageError(const std::string& message, const std::string& hint)
{
    return {{"error", {{"kind", "usage"}, {"message", message}, {"hint", hint}}}};
}

Json CallError(const std::string& message, const std::string& hint, const Json& result)
{
    Json error = {{"kind", "call"}, {"message", message}, {"hint", hint}};
    for (auto it = result.begin(); it != result.end(); ++it) error[it.key()] = it.value();
    return {{"error", error}};
}

const char* FlowWord(uint32_t flow) { return flow == 0 ? "render" : flow == 1 ? "capture" : "unknown"; }

const char* DeviceTypeWord(uint32_t type) { return type < std::size(kTypeWords) ? kTypeWords[type] : "unknown"; }

const char* DeviceStateWord(uint32_t state)
{
    switch (state) {
    case 1: return "active";
    case 2: return "disabled";
    case 4: return "not present";
    case 8: return "unplugged";
    default: return "unknown";
    }
}

const char* ControlKindWord(uint32_t kind)
{
    const char* word = kind < std::size(kKindWords) ? kKindWords[kind] : nullptr;
    return word ? word : "unknown";
}

std::string EventWord(uint32_t kind, uint32_t event)
{
    if (kind == kKindJack) return "a jack was plugged or unplugged";
    if (kind == kKindTestSound) return "the test sound has played";
    for (const auto& e : kSystemEvents)
        if (e.code == event && (kind == kKindSystem || event == 512)) return e.word;
    return event == 0 ? "changed" : "event " + std::to_string(event);
}

Json EventDocument(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    Json e = {{"dataFlow", dataFlow}};
    e["flow"] = dataFlow == 0xFFFFFFFFu ? "any" : FlowWord(dataFlow);
    e["deviceId"] = deviceId;
    e["controlKind"] = controlKind;
    e["controlKindName"] = ControlKindWord(controlKind);
    e["code"] = event;
    e["codeName"] = EventWord(controlKind, event);
    return {{"event", e}};
}

std::string Utf8(const KovraChar* text)
{
    std::string out;
    auto put = [&out](uint32_t c) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    };
    for (; text && *text; ++text) {
        uint32_t c = uint16_t(*text);
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && uint16_t(text[1]) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(text[1]) - 0xDC00);
            ++text;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        put(c);
    }
    return out;
}

std::basic_string<KovraChar> Utf16(const std::string& ascii)
{
    std::basic_string<KovraChar> out;
    for (unsigned char c : ascii) out.push_back(KovraChar(c));
    return out;
}

}  // namespace kovractl::panel
