/*
 * Turns the library's numbers into words through constant tables, and builds from them the text
 * and JSON that hosts show. For a result code, ResultJson asks CodeName, which asks DescribeCode
 * and falls back on Hex. For a notification, DescribeEvent and EventJson draw on the same
 * FlowName, ControlKindName and EventName, so text and JSON agree. A number without a name gets a
 * general word or its hexadecimal form, not a null pointer. The last functions convert text
 * between the library's UTF-16 and UTF-8.
 */
#include "host/words.h"

#include <cstdio>
#include <iterator>
#include <type_traits>

#include "platform/wide.h"
#include "reference/command_reference.h"

namespace kovra::host {
namespace {

// One meaning of one code. The rows are searched from the top and the first match wins, so a row
// with a null call hides any later row of the same code.
struct CodeRow {
    const char* call;  // nullptr: every call
    uint32_t code;
    CodeWords words;
};

// Call-specific rows come before the general ones of the same code.
const CodeRow kCodes[] = {
    {nullptr, 0x00000000, {"KOVRA_OK", "success", ""}},
    {"GetDeviceById", 0x00000001, {"KOVRA_LIST_EMPTY", "the list is empty", "run devices --all to see why no endpoint was kept"}},
    {"GetDeviceById", 0x00000002, {"KOVRA_NO_DEVICE", "no device with that id", "run devices for the ids"}},
    {"CreateDeviceList", 0x00000001, {"KOVRA_ENUM_NOT_STARTED", "enumeration did not start", "run with --log FILE and read the CreateDeviceList lines"}},
    {"CreateDeviceList", 0x00000002, {"KOVRA_ENUM_FAILED", "endpoint enumeration failed", "run with --log FILE and read the CreateDeviceList lines"}},
    {nullptr, 0x00000001, {"0x00000001", "not written, or unknown profile", "check the value against the command's form (help set)"}},
    {nullptr, 0x00000002, {"0x00000002", "no such device, or the stored value could not be read", "run devices for the ids"}},
    {nullptr, 0x00000003, {"0x00000003", "the driver is not ready", "try again once the device is active"}},
    {nullptr, 0x00010001, {"KOVRA_NOT_FOUND", "no such device, or a platform query failed", "check the device with devices, or run with --log FILE"}},
    {nullptr, 0x00010002, {"KOVRA_NULL_ARGUMENT", "missing input", "this verb needs an argument (--arg, or a selector's fields)"}},
    {nullptr, 0x00010003, {"KOVRA_WRITE_FAILED", "writing the value failed", "check the value's range (get the current value first)"}},
    {nullptr, 0x00010004, {"KOVRA_READ_FAILED", "reading the value failed", "the device may not have this control; run info DEVICE"}},
    {"KovraInit", 0x00020001, {"KOVRA_INIT_FAILED", "initialisation failed or was refused", "run with --log FILE: the log names the step that failed"}},
    {"EnableLogFile", 0x00020001, {"KOVRA_INIT_FAILED", "the log file could not be opened", "give --log a path you can write"}},
    {nullptr, 0x00020001, {"KOVRA_INIT_FAILED", "initialisation failed or was refused", "run with --log FILE"}},
    {nullptr, 0x00020003, {"KOVRA_RENDER_LIST_EMPTY", "the render device list is empty", "run devices --all to see why no render endpoint was kept"}},
    {nullptr, 0x00020004, {"KOVRA_CAPTURE_LIST_EMPTY", "the capture device list is empty", "run devices --all to see why no capture endpoint was kept"}},
    {"PropertyControl", 0xFFFFFFFF, {"KOVRA_UNSUPPORTED", "unknown name, or not supported by this device", "run names for the names, info DEVICE for what the device has"}},
    {nullptr, 0xFFFFFFFF, {"KOVRA_UNSUPPORTED", "unknown or unsupported", "check the device's type (devices) and the verb's help"}},
};

// The simulation's controls answer 0 or 1.
const CodeWords kSimulationRefused = {"KOVRA_SIM_REFUSED", "the simulated machine has no such endpoint or refused the value",
                                      "run devices --all for the endpoints"};

// Indexed by the device type code, 0 to 20: the position is the meaning, so a name put in the
// middle would rename every type after it.
const char* const kTypeNames[] = {
    "other",          "speaker",          "microphone",         "line",
    "digital",        "analog connector", "cd",                 "headphones",
    "stereo mix",     "hdmi",             "desktop microphone", "digital (rca)",
    "speaker (1/4\")", "headset",         "desktop speaker",    "front microphone",
    "front headphones", "speakerphone (echo suppressing)", "speakerphone", "microphone array",
    "communication speaker",
};

// Compared for equality, so a value that combines several states matches no row and is "unknown".
const struct {
    uint32_t state;
    const char* name;
} kStates[] = {{KOVRA_STATE_ACTIVE, "active"},
               {KOVRA_STATE_DISABLED, "disabled"},
               {KOVRA_STATE_NOT_PRESENT, "not present"},
               {KOVRA_STATE_UNPLUGGED, "unplugged"}};

// Indexed by the callback's third value; null where no kind has the number.
const char* const kKindNames[] = {
    "endpoint volume", "analog volume", "analog mute", "analog AGC", "analog loudness", nullptr,
    "capture loudness", "system", "test sound", nullptr, "feature switch", nullptr, "bass", "treble",
    "capture AGC", "headphone amplifier", "audio session", "driver node", "jack detection",
};

// The system's events (kind 7); an exclusive-mode takeover reaches the host under the kind of
// the session's own object as well.
constexpr uint32_t kTakeover = 512;
// The codes look like flags but are matched as whole values: 3 is not "active" and "disabled"
// together, it has no name here.
const struct {
    uint32_t code;
    const char* name;
} kSystemEvents[] = {
    {1, "device active"},
    {2, "device disabled"},
    {4, "device not present"},
    {8, "device unplugged"},
    {64, "default multimedia device changed"},
    {128, "endpoint property changed"},
    {256, "device format changed"},
    {kTakeover, "exclusive-mode takeover"},
    {1024, "default communications device changed"},
};


}  // namespace

CodeWords DescribeCode(const std::string& call, uint32_t code)
{
    // Tested before the table, whose general row for code 1 would otherwise answer "not written,
    // or unknown profile". The rfind from position 0 is a prefix test, so it covers every call
    // whose name begins with KovraSim.
    if (call.rfind("KovraSim", 0) == 0 && code == 1) return kSimulationRefused;
    for (const CodeRow& row : kCodes) {
        // Code 1 from CreateDeviceList stops at its own row, KOVRA_ENUM_NOT_STARTED; the same code
        // from PropertyControl passes the call-specific rows and reaches the general one.
        if (row.code != code || (row.call && call != row.call)) continue;
        // A copy, so that the name can be replaced below without touching the table. Only the
        // pointers are copied: the strings must outlive the result.
        CodeWords words = row.words;
        // PropertyControl's codes have the names the command reference gives them.
        if (call == "PropertyControl")
            if (const auto* known = kovra::reference::FindResultCode(code)) words.name = known->name;
        return words;
    }
    // The empty name is the sign by which CodeName knows to give the number instead.
    return {"", "a code of the command's own", "see the command's documentation"};
}

// Json keeps its keys in the order they were added, so the order of these statements is the order
// a reader sees; "command" is left out altogether when empty. Only code 0 counts as ok.
Json ResultJson(const std::string& call, uint32_t code, const std::string& command)
{
    Json r = {{"call", call}};
    if (!command.empty()) r["command"] = command;
    r["code"] = code;
    r["codeName"] = CodeName(call, code);
    r["ok"] = code == 0;
    return r;
}

std::string Hex(uint32_t code)
{
    // Ten characters and the terminator fit: 65537 becomes 0x00010001.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", code);
    return hex;
}

std::string CodeName(const std::string& call, uint32_t code)
{
    const CodeWords words = DescribeCode(call, code);
    // Tests the first character for the empty name; 0x00030000, which no row has, comes back as
    // "0x00030000".
    return *words.name ? words.name : Hex(code);
}

const char* FlowName(uint32_t flow)
{
    if (flow == KOVRA_RENDER) return "render";
    if (flow == KOVRA_CAPTURE) return "capture";
    return flow == KOVRA_ANY ? "any" : "unknown";
}

// The size check comes first because the type is used directly as an index; 21 and above are
// "unknown".
const char* DeviceTypeName(uint32_t type) { return type < std::size(kTypeNames) ? kTypeNames[type] : "unknown"; }

const char* DeviceStateName(uint32_t state)
{
    for (const auto& s : kStates)
        if (s.state == state) return s.name;
    return "unknown";
}

const char* ControlKindName(uint32_t kind)
{
    // Two ways lead to "unknown": a kind past 18, and the null entries 5, 9 and 11. DescribeEvent
    // prints the result with %s, so a null must not get out.
    const char* name = kind < std::size(kKindNames) ? kKindNames[kind] : nullptr;
    return name ? name : "unknown";
}

// The jack and test sound kinds have one meaning each, whatever the event value, and are settled
// before the table is searched.
const char* EventName(uint32_t kind, uint32_t event)
{
    if (kind == kKindJack) return "a jack was plugged or unplugged";
    if (kind == kKindTestSound) return "the test sound has played";
    // Other kinds may use these numbers for something else, so the table speaks for the system
    // kind alone, except for the takeover. Kind 16 with event 512 is "exclusive-mode takeover",
    // with event 1 just "event", and with event 0 "changed".
    for (const auto& e : kSystemEvents)
        if (e.code == event && (kind == kKindSystem || event == kTakeover)) return e.name;
    if (kind == kKindSystem) return "event";
    return event == 0 ? "changed" : "event";
}

std::string DescribeEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    char text[256];
    // The words come from fixed tables and the numbers have at most ten digits, so the line stays
    // well below the buffer's size; a longer one would be cut, not overrun.
    std::snprintf(text, sizeof text, "kind=%u (%s) flow=0x%x (%s) device=0x%x%s event=%u (%s)", controlKind,
                  ControlKindName(controlKind), dataFlow, FlowName(dataFlow), deviceId,
                  deviceId == KOVRA_ANY ? " (any)" : "", event, EventName(controlKind, event));
    return text;
}

// Numbers and words are stored side by side, so that a program can compare the codes while a
// person reads the names.
Json EventJson(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    Json e = {{"dataFlow", dataFlow}};
    e["flow"] = FlowName(dataFlow);
    e["deviceId"] = deviceId;
    e["controlKind"] = controlKind;
    e["controlKindName"] = ControlKindName(controlKind);
    e["code"] = event;
    e["codeName"] = EventName(controlKind, event);
    return {{"event", e}};
}

// The library's text is the platform's UTF-16: KovraChar is WCHAR on both builds.
static_assert(std::is_same_v<KovraChar, WCHAR>);

// The length counts UTF-16 units, not bytes, and the text needs no terminator here. A null text
// gives an empty string whatever the length.
std::string Narrow(const KovraChar* text, size_t length)
{
    return text ? platform::ToUtf8(platform::WStringView(text, length)) : std::string();
}

// Has to find the length itself, so the text must end with a zero unit.
std::string Narrow(const KovraChar* text) { return Narrow(text, platform::WideLength(text)); }

// The result owns its characters: keep it in a variable while a call uses its c_str(), as
// LibrarySession::Start does with the log's path.
KovraString KovraText(const std::string& text) { return platform::FromUtf8(text); }

}  // namespace kovra::host
