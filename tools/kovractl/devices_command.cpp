// kovractl devices / features: the device lists as the library builds them.
#include <cstdio>
#include <string>

#include "commands.h"
#include "device_access.h"
#include "list_formats.h"

namespace kovractl {

std::vector<DeviceRow> ReadDeviceRows(KovraLibrary& kovra)
{
    std::vector<DeviceRow> rows;
    for (uint32_t flow : {0u, 1u}) {
        uint32_t count = 0;
        Out().Call("GetDeviceCount", kovra.GetDeviceCount(flow, &count));
        for (uint32_t id = 0; id < count; ++id) {
            DeviceRow row;
            if (Out().Call("GetDeviceById", kovra.GetDeviceById(flow, id, &row.device)) != KOVRA_OK) continue;
            DeviceEndpoint(kovra, row.device, &row.endpointId, &row.friendlyName);
            rows.push_back(row);
        }
    }
    return rows;
}


void DeviceEndpoint(KovraLibrary& kovra, const tDeviceIdentifier& device, std::string* endpointId,
                    std::string* friendlyName)
{
    if (kovra.simulated) {
        char endpoint[512] = {}, name[1024] = {};
        kovra.KovraSimDeviceEndpoint(device.DataFlow, device.Id, endpoint, sizeof endpoint, name, sizeof name);
        *endpointId = endpoint;
        *friendlyName = name;
        return;
    }
    auto read = [&](const char* command) {
        alignas(8) KovraChar text[512] = {};
        KovraChar* buffer = text;
        const KovraString name = KovraText(command);
        return kovra.PropertyControl(&device, name.c_str(), &buffer, 0, 0) == KOVRA_OK ? Narrow(text) : std::string();
    };
    *endpointId = read("GetExtraInfo");
    *friendlyName = read("GetDeviceFriendlyName");
}

int RunDevices(KovraLibrary& kovra, const Options& options)
{
    bool all = false;
    ListFormat list = ListFormat::Text;
    for (const std::string& a : options.arguments) {
        if (ListFormatOption(a, &list)) continue;
        if (a != "--all") return Out().Usage("devices takes no \"" + a + "\"", "devices, devices --all, devices --csv or --tsv");
        all = true;
    }
    if (list != ListFormat::Text && (Out().IsJson() || all))
        return Out().Usage(Out().IsJson() ? "--csv and --tsv are lists for people and spreadsheets, not JSON"
                                          : "--all lists the other endpoints as text or JSON only",
                           "devices --csv, or --json devices");
    if (!StartLibrary(kovra)) return 1;
    // A script may have changed the machine since the lists were built: build them again,
    // as a control panel does when it refreshes.
    if (CurrentSession().script && Out().Call("CreateDeviceList", kovra.CreateDeviceList()) != KOVRA_OK) {
        EndLibrary(kovra);
        return 1;
    }
    const std::vector<DeviceRow> rows = ReadDeviceRows(kovra);
    Json devices = Json::array();
    if (list == ListFormat::Text) Out().Line("%-12s %-22s %-10s %-60s %s", "DEVICE", "TYPE", "STATE", "ENDPOINT ID", "NAME");
    std::vector<std::vector<std::string>> table;
    for (const DeviceRow& r : rows) {
        Json d = {{"flow", FlowName(r.device.DataFlow)}, {"id", r.device.Id}, {"name", DeviceWord(r.device)},
                  {"endpointId", r.endpointId},          {"friendlyName", r.friendlyName},
                  {"type", r.device.Type},               {"typeName", DeviceTypeName(r.device.Type)},
                  {"state", r.device.State},             {"stateName", DeviceStateName(r.device.State)}};
        devices.push_back(d);
        const std::string type = std::to_string(r.device.Type) + " " + DeviceTypeName(r.device.Type);
        if (list == ListFormat::Text)
            Out().Line("%-12s %-22s %-10s %-60s %s", DeviceWord(r.device).c_str(), type.c_str(),
                       DeviceStateName(r.device.State), r.endpointId.c_str(), r.friendlyName.c_str());
        table.push_back({DeviceWord(r.device), FlowName(r.device.DataFlow), std::to_string(r.device.Id),
                         std::to_string(r.device.Type), DeviceTypeName(r.device.Type), DeviceStateName(r.device.State),
                         r.endpointId, r.friendlyName});
    }
    if (list != ListFormat::Text)
        Out().Raw(ListTable(list, {"device", "flow", "id", "type", "typeName", "stateName", "endpointId", "friendlyName"},
                            table));
    Out().Set("devices", devices);
    if (all) {
        std::vector<std::string> ids;
        for (const DeviceRow& r : rows) ids.push_back(r.endpointId);
        ListOtherEndpoints(kovra, ids);
    }
    EndLibrary(kovra);
    return Out().Status();
}

int RunFeatures(KovraLibrary& kovra, const Options& options)
{
    if (!options.arguments.empty()) return RunDeviceFeatures(kovra, options);
    if (!StartLibrary(kovra)) return 1;
    const std::vector<DeviceRow> rows = ReadDeviceRows(kovra);
    Out().Line("%-12s %-10s %s", "DEVICE", "RESULT", "FEATURE WORDS");
    Json devices = Json::array();
    for (const DeviceRow& r : rows) {
        alignas(8) KovraChar text[512] = {};
        KovraChar* buffer = text;
        static const KovraString kName = KovraText("GetSupportFeature");
        const uint32_t rc =
            Out().Call("PropertyControl", kovra.PropertyControl(&r.device, kName.c_str(), &buffer, 0, 0), "GetSupportFeature", true);
        const std::string words = rc == KOVRA_OK ? Narrow(text) : std::string();
        Json d = DeviceJson(kovra, r.device);
        Json list = Json::array();
        size_t at = 0;
        while (rc == KOVRA_OK && at <= words.size()) {
            const size_t comma = words.find(',', at);
            list.push_back(TypedText(words.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        d["featureWords"] = rc == KOVRA_OK ? list : Json(nullptr);
        d["result"] = ResultJson("PropertyControl", rc, "GetSupportFeature");
        devices.push_back(d);
        Out().Line("%-12s 0x%08x %s", DeviceWord(r.device).c_str(), rc, words.c_str());
    }
    Out().Set("devices", devices);
    EndLibrary(kovra);
    return Out().Status();
}

}  // namespace kovractl
