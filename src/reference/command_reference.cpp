#include "reference/command_reference.h"

#include <cstdio>

#include "kovra.h"

namespace kovra::reference {
namespace {

// The row files name their columns' values by bare words; here they are this module's.
constexpr Access kAccessNone = Access::None;
constexpr Access kAccessGet = Access::Get;
constexpr Access kAccessSet = Access::Set;
constexpr Access kAccessGetSet = Access::GetSet;
constexpr Access kAccessGetAnyFlag = Access::GetAnyFlag;

const CommandReference kCommands[] = {
#define KOVRA_COMMAND(name, handler, access, argument, setValue, getFormat, devices, results, summary) \
    {#name, kAccess##access, Argument::argument, SetValue::setValue, getFormat, Devices::devices, results, summary},
#include "rows/command_rows.def"
#undef KOVRA_COMMAND
};
static_assert(std::size(kCommands) == kCommandCount);

// The format ids as text, then the rows that name them.
#define KOVRA_EFFECT_FORMAT(constant, text) constexpr const char* constant = text;
#define KOVRA_EFFECT_PARAMETER(name, format, propertyId, category, store)
#include "rows/effect_parameter_rows.def"
#undef KOVRA_EFFECT_PARAMETER
#undef KOVRA_EFFECT_FORMAT

constexpr EffectCategory Mfx = EffectCategory::Mfx;
constexpr EffectCategory Sfx = EffectCategory::Sfx;
constexpr EffectCategory Efx = EffectCategory::Efx;
constexpr bool kFxStore = true;
constexpr bool kLiveOnly = false;

const EffectParameterReference kEffectParameters[] = {
#define KOVRA_EFFECT_FORMAT(constant, text)
#define KOVRA_EFFECT_PARAMETER(name, format, propertyId, category, store) {#name, format, propertyId, category, store},
#include "rows/effect_parameter_rows.def"
#undef KOVRA_EFFECT_PARAMETER
#undef KOVRA_EFFECT_FORMAT
};
static_assert(std::size(kEffectParameters) == kEffectParameterCount);

// A code of kovra.h with its name as text.
#define KOVRA_CODE(code) code, #code
const ResultCodeReference kResultCodes[] = {
    {kOk, KOVRA_CODE(KOVRA_OK), "success"},
    {kCode1, KOVRA_CODE(KOVRA_NOT_WRITTEN),
     "DTS Ultra PC II commands: a setting could not be written, or the profile number is unknown; "
     "GetDeviceById: the list is empty; CreateDeviceList: enumeration did not start"},
    {kCode2, KOVRA_CODE(KOVRA_NO_DEVICE),
     "no such device (data flow not 0 or 1, empty list, no device with that id) for most commands; "
     "effect parameters: the device has no interface record; DTS Ultra PC II settings: the stored "
     "setting could not be read; GetDeviceById: no device with that id; CreateDeviceList: "
     "enumeration failed"},
    {kNotReady, KOVRA_CODE(KOVRA_DRIVER_NOT_READY),
     "the driver reports itself not ready: the feature words are all zero"},
    {kNotFound, KOVRA_CODE(KOVRA_NOT_FOUND),
     "no such device (format, default-device, feature and effect-parameter operations), or a "
     "platform query that the operation needs failed"},
    {kNullArgument, KOVRA_CODE(KOVRA_NULL_ARGUMENT),
     "missing input: no buffer on a get, or a null argument (or null pointer behind it) that the "
     "command needs"},
    {kWriteFailed, KOVRA_CODE(KOVRA_WRITE_FAILED), "writing the value failed"},
    {kReadFailed, KOVRA_CODE(KOVRA_READ_FAILED), "reading the value failed"},
    {kRenderListEmpty, KOVRA_CODE(KOVRA_RENDER_LIST_EMPTY), "the render device list is empty"},
    {kCaptureListEmpty, KOVRA_CODE(KOVRA_CAPTURE_LIST_EMPTY), "the capture device list is empty"},
    {kUnsupported, KOVRA_CODE(KOVRA_UNSUPPORTED),
     "unknown name; recognised but not supported; the device lacks what the command needs; or the "
     "command does not offer the requested direction"},
};
#undef KOVRA_CODE

// The row of `name` (names are unique within a table), read straight from the rows: a host
// tool looks up one name a request, so no index is built.
template <typename Row>
const Row* RowNamed(std::span<const Row> rows, std::string_view name)
{
    for (const Row& row : rows)
        if (row.name == name) return &row;
    return nullptr;
}

// Markdown table cells: a '|' would end the cell.
std::string Cell(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else out += c;
    }
    return out;
}

std::string Code(std::string_view text) { return text.empty() ? std::string("-") : "`" + Cell(text) + "`"; }

}  // namespace

std::span<const ResultCodeReference> ResultCodes() { return kResultCodes; }

const ResultCodeReference* FindResultCode(uint32_t code)
{
    for (const ResultCodeReference& row : kResultCodes)
        if (row.code == code) return &row;
    return nullptr;
}

std::vector<uint32_t> ResultCodesOf(uint32_t results)
{
    std::vector<uint32_t> codes;
    for (const ResultCodeReference& row : kResultCodes)
        if (results & row.bit) codes.push_back(row.code);
    return codes;
}

std::span<const CommandReference> Commands() { return kCommands; }
std::span<const EffectParameterReference> EffectParameters() { return kEffectParameters; }

const CommandReference* FindCommandReference(std::string_view name) { return RowNamed(Commands(), name); }

const EffectParameterReference* FindEffectParameterReference(std::string_view name)
{
    return RowNamed(EffectParameters(), name);
}

const char* AccessName(Access access)
{
    static const char* const kNames[] = {"none", "get", "set", "get, set", "get (any flag)"};
    return kNames[static_cast<size_t>(access)];
}

const char* ArgumentName(Argument argument)
{
    static const char* const kNames[] = {
        "none (0)", "pointer to u32", "pointer to KovraAAPathSelector", "pointer to KovraFormatQuery",
        "pointer to KovraFeatureSelector", "pointer to u64 (A, B)",
    };
    return kNames[static_cast<size_t>(argument)];
}

const char* SetValueName(SetValue value)
{
    static const char* const kNames[] = {"-", "u32", "u16", "float", "raw bytes", "text", "from the argument",
                                         "not read"};
    return kNames[static_cast<size_t>(value)];
}

const char* DevicesName(Devices devices)
{
    static const char* const kNames[] = {"no device", "render", "capture", "render, capture"};
    return kNames[static_cast<size_t>(devices)];
}

const char* CategoryName(EffectCategory category)
{
    static const char* const kNames[] = {"Mfx", "Sfx", "Efx"};
    return kNames[static_cast<size_t>(category)];
}

std::string ResultCodesText(uint32_t results)
{
    std::string text;
    for (uint32_t code : ResultCodesOf(results)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", code);
        if (!text.empty()) text += ", ";
        text += hex;
    }
    return text;
}

std::string ReferenceMarkdown()
{
    std::string md;
    md += "# PropertyControl reference\n\n";
    md += "Generated from the library's command and effect-parameter tables by the build target\n";
    md += "`kovra_reference_doc`; do not edit by hand. `kovractl names` prints the same rows.\n\n";
    md += "Every name is passed to `PropertyControl(device, name, &buffer, argument, flag)` with\n";
    md += "`KOVRA_FLAG_GET` (0) or `KOVRA_FLAG_SET` (1). The buffer is the host's, 1024 bytes\n";
    md += "(512 UTF-16 units); a get clears it first and writes NUL-terminated text (or the raw\n";
    md += "record named below); a set reads its value from the buffer's first bytes, little-endian.\n";
    md += "The argument forms and selector structures are declared in `include/kovra.h`.\n\n";

    md += "## Result codes\n\n| Code | Name | Meaning |\n|---|---|---|\n";
    for (const ResultCodeReference& row : kResultCodes) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", row.code);
        md += std::string("| ") + hex + " | `" + row.name + "` | " + Cell(row.meaning) + " |\n";
    }

    md += "\n## Commands (" + std::to_string(kCommandCount) + ")\n\n";
    md += "| # | Name | Access | Argument | Set reads | Get writes | Devices | Result codes | Notes |\n";
    md += "|---|---|---|---|---|---|---|---|---|\n";
    size_t number = 1;
    for (const CommandReference& row : kCommands) {
        md += "| " + std::to_string(number++) + " | `" + row.name + "` | " + AccessName(row.access) + " | " +
              ArgumentName(row.argument) + " | " + SetValueName(row.setValue) + " | " + Code(row.getFormat) + " | " +
              DevicesName(row.devices) + " | " + ResultCodesText(row.results) + " | " + Cell(row.summary) + " |\n";
    }

    md += "\n## Effect parameters (" + std::to_string(kEffectParameterCount) + ")\n\n";
    md += "Every effect parameter is read and written the same way: argument none (0); a set reads a\n";
    md += "u32 from the buffer's first 4 bytes; a get writes `%d`; render and capture devices; result\n";
    md += "codes " + ResultCodesText(kEffectParameterResults) + ". A get first switches the endpoint's\n";
    md += "system effects on. A name kept in FxProperties is written there and then to the live effect\n";
    md += "object of its category; the result is that of the live access.\n\n";
    md += "| Name | Category | FxProperties | Key (format id, property id) |\n|---|---|---|---|\n";
    for (const EffectParameterReference& row : kEffectParameters) {
        md += std::string("| `") + row.name + "` | " + CategoryName(row.category) + " | " +
              (row.persisted ? "yes" : "no") + " | " + row.format + "," + std::to_string(row.propertyId) + " |\n";
    }
    return md;
}

}  // namespace kovra::reference
