// kovractl names [NAME]: the PropertyControl reference compiled into the tool (the rows the
// library's dispatch tables are built from), so it reads the same over libkovra.so and
// kovra.dll and needs no device.
//
//   names            every command, then every effect parameter, one line each
//   names NAME       one name in full: directions, argument, set value, get text, devices,
//                    result codes with their meanings
//   --json           the same as a document: {"commands": [...], "effectParameters": [...],
//                    "resultCodes": [...]}, or {"command": {...}} / {"effectParameter": {...}}
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "reference/command_reference.h"

namespace kovractl {
namespace {

namespace ref = kovra::reference;
using nlohmann::json;

// The JSON words for the enumerations: camelCase, as the documents spell their values.
const char* ArgumentKey(ref::Argument argument)
{
    static const char* const kKeys[] = {"none", "u32Pointer", "aaPathSelector", "formatQuery", "featureSelector",
                                        "speakerShiftPair"};
    return kKeys[static_cast<size_t>(argument)];
}

const char* SetValueKey(ref::SetValue value)
{
    static const char* const kKeys[] = {"none", "u32", "u16", "float", "raw", "text", "fromArgument", "ignored"};
    return kKeys[static_cast<size_t>(value)];
}

json DeviceFlows(ref::Devices devices)
{
    json flows = json::array();
    if (devices == ref::Devices::Render || devices == ref::Devices::Both) flows.push_back("render");
    if (devices == ref::Devices::Capture || devices == ref::Devices::Both) flows.push_back("capture");
    return flows;
}

json ResultsJson(uint32_t results)
{
    json list = json::array();
    for (uint32_t code : ref::ResultCodesOf(results)) {
        const ref::ResultCodeReference* row = ref::FindResultCode(code);
        list.push_back({{"code", code}, {"codeName", row->name}});
    }
    return list;
}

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

void PrintJson(const json& document) { std::printf("%s\n", document.dump(2).c_str()); }

void PrintCodes(uint32_t results)
{
    for (uint32_t code : ref::ResultCodesOf(results)) {
        const ref::ResultCodeReference* row = ref::FindResultCode(code);
        std::printf("  0x%08X %-26s %s\n", code, row->name, row->meaning);
    }
}

void PrintCommandInFull(const ref::CommandReference& row)
{
    std::printf("%s: command\n", row.name);
    std::printf("  access     %s\n", ref::AccessName(row.access));
    std::printf("  argument   %s\n", ref::ArgumentName(row.argument));
    std::printf("  set reads  %s\n", ref::SetValueName(row.setValue));
    std::printf("  get writes %s\n", *row.getFormat ? row.getFormat : "-");
    std::printf("  devices    %s\n", ref::DevicesName(row.devices));
    std::printf("  %s\n", row.summary);
    std::printf("result codes:\n");
    PrintCodes(row.results);
}

void PrintEffectParameterInFull(const ref::EffectParameterReference& row)
{
    std::printf("%s: effect parameter (%s%s)\n", row.name, ref::CategoryName(row.category),
                row.persisted ? ", also kept in FxProperties" : "");
    std::printf("  key        %s,%u\n", row.format, row.propertyId);
    std::printf("  access     get, set\n  argument   %s\n  set reads  u32\n  get writes %%d\n  devices    %s\n",
                ref::ArgumentName(ref::Argument::None), ref::DevicesName(ref::Devices::Both));
    std::printf("result codes:\n");
    PrintCodes(ref::kEffectParameterResults);
}

int PrintOne(const std::string& name, bool asJson)
{
    if (const ref::CommandReference* row = ref::FindCommandReference(name)) {
        if (asJson) PrintJson({{"command", CommandJson(*row)}});
        else PrintCommandInFull(*row);
        return 0;
    }
    if (const ref::EffectParameterReference* row = ref::FindEffectParameterReference(name)) {
        if (asJson) PrintJson({{"effectParameter", EffectParameterJson(*row)}});
        else PrintEffectParameterInFull(*row);
        return 0;
    }
    std::string message = "\"" + name + "\" is no PropertyControl name (names are case-sensitive)";
    if (asJson) {
        PrintJson({{"error", {{"kind", "usage"}, {"message", message}, {"hint", "kovractl names lists every name"}}}});
    } else {
        std::fprintf(stderr, "kovractl: %s; kovractl names lists every name\n", message.c_str());
    }
    return 2;
}

}  // namespace

int RunNames(KovraLibrary&, const Options& options)
{
    if (options.arguments.size() > 1) {
        std::fprintf(stderr, "usage: kovractl names [NAME]\n");
        return 2;
    }
    if (options.arguments.size() == 1) return PrintOne(options.arguments[0], options.json);

    if (options.json) {
        json commands = json::array(), parameters = json::array(), codes = json::array();
        for (const auto& row : ref::Commands()) commands.push_back(CommandJson(row));
        for (const auto& row : ref::EffectParameters()) parameters.push_back(EffectParameterJson(row));
        for (const auto& row : ref::ResultCodes())
            codes.push_back({{"code", row.code}, {"codeName", row.name}, {"meaning", row.meaning}});
        PrintJson({{"commands", commands}, {"effectParameters", parameters}, {"resultCodes", codes}});
        return 0;
    }
    std::printf("%zu commands:\n", ref::Commands().size());
    std::printf("  %-40s %-15s %-31s %-10s %-12s %s\n", "NAME", "ACCESS", "ARGUMENT", "SET READS", "GET WRITES",
                "DEVICES");
    for (const auto& row : ref::Commands()) {
        std::string format = *row.getFormat ? row.getFormat : "-";
        if (format.rfind("raw:", 0) == 0) format = "raw";
        std::printf("  %-40s %-15s %-31s %-10s %-12s %s\n", row.name, ref::AccessName(row.access),
                    ref::ArgumentName(row.argument), ref::SetValueName(row.setValue), format.c_str(),
                    ref::DevicesName(row.devices));
    }
    std::printf("%zu effect parameters (get, set; a set reads u32, a get writes %%d):\n",
                ref::EffectParameters().size());
    for (const auto& row : ref::EffectParameters())
        std::printf("  %-40s %s%s\n", row.name, ref::CategoryName(row.category), row.persisted ? " FxProperties" : "");
    std::printf("kovractl names NAME: one name in full, with its result codes\n");
    return 0;
}

}  // namespace kovractl
