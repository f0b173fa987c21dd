// kovractl names [NAME]: the PropertyControl reference compiled into the tool (the rows the
// library's dispatch tables are built from), so it reads the same over libkovra.so and
// kovra.dll and needs no device.
//
//   names            every command, then every effect parameter, one line each
//   names NAME       one name in full: directions, argument, set value, get text, devices,
//                    result codes with their meanings
//   --json           the same as a document: {"commands": [...], "effectParameters": [...],
//                    "resultCodes": [...]}, or {"command": {...}} / {"effectParameter": {...}},
//                    with "verb" as every document has (one line in a script)
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "reference/command_reference.h"

namespace kovractl {
namespace {

namespace ref = kovra::reference;
using nlohmann::json;  // keys in sorted order; the document keeps them as they are

// The JSON words for the enumerations: camelCase, as the documents spell their values.
const char* ArgumentKey(ref::Argument argument)
{
    // The enumerator's value is the index and nothing checks its range, so the words must stand in
    // the order of ref::Argument's enumerators, and a new enumerator needs its word added at the
    // same place.
    static const char* const kKeys[] = {"none", "u32Pointer", "aaPathSelector", "formatQuery", "featureSelector",
                                        "speakerShiftPair"};
    return kKeys[static_cast<size_t>(argument)];
}

const char* SetValueKey(ref::SetValue value)
{
    // Indexed like the table in ArgumentKey: one word for each ref::SetValue enumerator, in the
    // enumeration's own order. A word put in the wrong place would give no error, only a wrong
    // "setValue" in the document.
    static const char* const kKeys[] = {"none", "u32", "u16", "float", "raw", "text", "fromArgument", "ignored"};
    return kKeys[static_cast<size_t>(value)];
}

// Both passes the two tests, so it gives ["render", "capture"], while Render alone gives
// ["render"]. The result is an array even for one flow, so a reader of the document needs no
// special case.
json DeviceFlows(ref::Devices devices)
{
    json flows = json::array();
    if (devices == ref::Devices::Render || devices == ref::Devices::Both) flows.push_back("render");
    if (devices == ref::Devices::Capture || devices == ref::Devices::Both) flows.push_back("capture");
    return flows;
}

// Expands the codes packed into `results` to a list of code and name. The row is used without a
// null check, so each code ResultCodesOf yields must have its row in the table FindResultCode
// searches; PrintCodes relies on the same rule. The meanings are left out here: the document of
// all names carries each of them under "resultCodes".
json ResultsJson(uint32_t results)
{
    json list = json::array();
    for (uint32_t code : ref::ResultCodesOf(results)) {
        const ref::ResultCodeReference* row = ref::FindResultCode(code);
        list.push_back({{"code", code}, {"codeName", row->name}});
    }
    return list;
}

// Serves both the list of all commands and the document of a single one, so a key added here shows
// up in both. An empty getFormat stays an empty string, where the text output prints "-" for it.
json CommandJson(const ref::CommandReference& row)
{
    return {
        {"name", row.name},
        {"get", row.CanGet()},
        {"set", row.CanSet()},
        {"flagIgnored", row.access == ref::Access::GetAnyFlag},
        {"argument", ArgumentKey(row.argument)},
        {"setValue", SetValueKey(row.setValue)},
        {"getFormat", row.getFormat},
        {"flows", DeviceFlows(row.devices)},
        {"results", ResultsJson(row.results)},
        {"summary", row.summary},
    };
}

// An effect parameter's access, argument, set value, get format, flows and results are the same
// for the whole table, so they are written here as constants under the keys CommandJson uses, and
// a reader can treat both kinds alike. PrintEffectParameterInFull repeats these constants as text,
// so the two must change together.
json EffectParameterJson(const ref::EffectParameterReference& row)
{
    return {
        {"name", row.name},
        {"category", ref::CategoryName(row.category)},
        {"persisted", row.persisted},
        {"key", {{"format", row.format}, {"propertyId", row.propertyId}}},
        {"get", true},
        {"set", true},
        {"argument", ArgumentKey(ref::Argument::None)},
        {"setValue", SetValueKey(ref::SetValue::U32)},
        {"getFormat", "%d"},
        {"flows", DeviceFlows(ref::Devices::Both)},
        {"results", ResultsJson(ref::kEffectParameterResults)},
    };
}

void PrintCodes(uint32_t results)
{
    for (uint32_t code : ref::ResultCodesOf(results)) {
        const ref::ResultCodeReference* row = ref::FindResultCode(code);
        Out().Line("  0x%08X %-26s %s", code, row->name, row->meaning);
    }
}

void PrintCommandInFull(const ref::CommandReference& row)
{
    Out().Line("%s: command", row.name);
    Out().Line("  access     %s", ref::AccessName(row.access));
    Out().Line("  argument   %s", ref::ArgumentName(row.argument));
    Out().Line("  set reads  %s", ref::SetValueName(row.setValue));
    // Tests the first character for an empty format, so getFormat may be empty but not null.
    Out().Line("  get writes %s", *row.getFormat ? row.getFormat : "-");
    Out().Line("  devices    %s", ref::DevicesName(row.devices));
    Out().Line("  %s", row.summary);
    Out().Line("result codes:");
    PrintCodes(row.results);
}

void PrintEffectParameterInFull(const ref::EffectParameterReference& row)
{
    Out().Line("%s: effect parameter (%s%s)", row.name, ref::CategoryName(row.category),
                row.persisted ? ", also kept in FxProperties" : "");
    Out().Line("  key        %s,%u", row.format, row.propertyId);
    Out().Line("  access     get, set");
    Out().Line("  argument   %s", ref::ArgumentName(ref::Argument::None));
    Out().Line("  set reads  u32");
    // Line takes a printf format, so the doubled sign is what prints as a plain %d.
    Out().Line("  get writes %%d");
    Out().Line("  devices    %s", ref::DevicesName(ref::Devices::Both));
    Out().Line("result codes:");
    PrintCodes(ref::kEffectParameterResults);
}

// Commands are looked up first, so a name found in both tables would be shown as a command. Each
// branch fills the document and prints the lines without asking for the mode: Line prints nothing
// with --json, and the fields set here are written by Finish only with --json, so the user sees
// one of the two.
int PrintOne(const std::string& name)
{
    if (const ref::CommandReference* row = ref::FindCommandReference(name)) {
        Out().Set("command", CommandJson(*row));
        PrintCommandInFull(*row);
        return Out().Status();
    }
    if (const ref::EffectParameterReference* row = ref::FindEffectParameterReference(name)) {
        Out().Set("effectParameter", EffectParameterJson(*row));
        PrintEffectParameterInFull(*row);
        return Out().Status();
    }
    return Out().Usage("\"" + name + "\" is no PropertyControl name (names are case-sensitive)",
                       "kovractl names lists every name");
}

}  // namespace

int RunNames(KovraLibrary&, const Options& options)
{
    // Checked before any lookup, so two names give a usage error and exit status 2 rather than the
    // first name's entry.
    if (options.arguments.size() > 1) return Out().Usage("names takes one NAME at most", "names, or names NAME");
    if (options.arguments.size() == 1) return PrintOne(options.arguments[0]);

    // Returns before the table below. The mode is tested here, unlike in PrintOne, so the rows are
    // turned into JSON only when a document will be written.
    if (Out().IsJson()) {
        json commands = json::array(), parameters = json::array(), codes = json::array();
        for (const auto& row : ref::Commands()) commands.push_back(CommandJson(row));
        for (const auto& row : ref::EffectParameters()) parameters.push_back(EffectParameterJson(row));
        for (const auto& row : ref::ResultCodes())
            codes.push_back({{"code", row.code}, {"codeName", row.name}, {"meaning", row.meaning}});
        Out().Set("commands", commands);
        Out().Set("effectParameters", parameters);
        Out().Set("resultCodes", codes);
        return Out().Status();
    }
    Out().Line("%zu commands:", ref::Commands().size());
    Out().Line("  %-40s %-15s %-31s %-10s %-12s %s", "NAME", "ACCESS", "ARGUMENT", "SET READS", "GET WRITES",
                "DEVICES");
    for (const auto& row : ref::Commands()) {
        std::string format = *row.getFormat ? row.getFormat : "-";
        // Cuts a format that begins with "raw:" down to "raw", which keeps the 12-character column
        // in line; "%d" passes unchanged. Searching backwards from position 0 can match only at
        // the start of the string. PrintCommandInFull shows the format uncut.
        if (format.rfind("raw:", 0) == 0) format = "raw";
        Out().Line("  %-40s %-15s %-31s %-10s %-12s %s", row.name, ref::AccessName(row.access),
                    ref::ArgumentName(row.argument), ref::SetValueName(row.setValue), format.c_str(),
                    ref::DevicesName(row.devices));
    }
    // What all the parameters share is said once in this heading, so the rows below carry only the
    // name, the category and the FxProperties mark.
    Out().Line("%zu effect parameters (get, set; a set reads u32, a get writes %%d):",
                ref::EffectParameters().size());
    for (const auto& row : ref::EffectParameters())
        Out().Line("  %-40s %s%s", row.name, ref::CategoryName(row.category), row.persisted ? " FxProperties" : "");
    Out().Line("kovractl names NAME: one name in full, with its result codes");
    return Out().Status();
}

}  // namespace kovractl
