// kovractl devices / features: the device lists as the library builds them.
#include <cstdio>
#include <string>

#include "commands.h"
#include "list_formats.h"
#include "support_commands.h"

namespace kovractl {

// Forwards to the host's function of the same name; the kovra::host:: qualifier keeps this wrapper
// from naming itself.
void DeviceEndpoint(KovraLibrary& kovra, const tDeviceIdentifier& device, std::string* endpointId,
                    std::string* friendlyName)
{
    kovra::host::DeviceEndpoint(kovra, device, endpointId, friendlyName);
}

// The options are checked before StartLibrary, so a wrong word is answered without starting the
// library. Once the library has started, both ways out, the refused rebuild and the normal end, go
// through EndLibrary.
int RunDevices(KovraLibrary& kovra, const Options& options)
{
    bool all = false;
    ListFormat list = ListFormat::Text;
    for (const std::string& a : options.arguments) {
        // The list formats are tried first; what ListFormatOption does not take must be --all, or
        // the verb stops with a usage message.
        if (ListFormatOption(a, &list)) continue;
        if (a != "--all") return Out().Usage("devices takes no \"" + a + "\"", "devices, devices --all, devices --csv or --tsv");
        all = true;
    }
    // A table goes with neither JSON nor --all. When both clash, as in --json devices --csv --all,
    // the JSON message is the one shown.
    if (list != ListFormat::Text && (Out().IsJson() || all))
        return Out().Usage(Out().IsJson() ? "--csv and --tsv are lists for people and spreadsheets, not JSON"
                                          : "--all lists the other endpoints as text or JSON only",
                           "devices --csv, or --json devices");
    if (!StartLibrary(kovra)) {
        // The machine's endpoints all the same, each with why the library keeps none.
        if (all) ListEndpointsWithoutLibrary(kovra, "KovraInit failed: " + CurrentSession().initFailure);
        return 1;
    }
    // A script may have changed the machine since the lists were built: build them again,
    // as a control panel does when it refreshes.
    if (CurrentSession().script && RebuildLists(kovra) != KOVRA_OK) {
        // The library did start here, so it has to be ended before the early return.
        EndLibrary(kovra);
        return 1;
    }
    const std::vector<kovra::host::ListedDevice> rows = ReadRecordedLists(kovra);
    Json devices = Json::array();
    if (list == ListFormat::Text) Out().Line("%-12s %-22s %-10s %-60s %s", "DEVICE", "TYPE", "STATE", "ENDPOINT ID", "NAME");
    // Filled in every mode but printed only for --csv and --tsv, after the loop, because ListTable
    // takes all rows at once.
    std::vector<std::vector<std::string>> table;
    for (const kovra::host::ListedDevice& listed : rows) {
        const tDeviceIdentifier device = kovra::host::Identifier(listed);
        Json d = {{"flow", FlowName(device.DataFlow)}, {"id", device.Id}, {"name", DeviceWord(device)},
                  {"endpointId", listed.endpointId},          {"friendlyName", listed.friendlyName},
                  {"type", device.Type},               {"typeName", DeviceTypeName(device.Type)},
                  {"state", device.State},             {"stateName", DeviceStateName(device.State)}};
        devices.push_back(d);
        const std::string type = std::to_string(device.Type) + " " + DeviceTypeName(device.Type);
        if (list == ListFormat::Text)
            Out().Line("%-12s %-22s %-10s %-60s %s", DeviceWord(device).c_str(), type.c_str(),
                       DeviceStateName(device.State), listed.endpointId.c_str(), listed.friendlyName.c_str());
        // The eight cells stand in the order of the eight column titles given to ListTable below;
        // a column added or moved here must change there too.
        table.push_back({DeviceWord(device), FlowName(device.DataFlow), std::to_string(device.Id),
                         std::to_string(device.Type), DeviceTypeName(device.Type), DeviceStateName(device.State),
                         listed.endpointId, listed.friendlyName});
    }
    if (list != ListFormat::Text)
        Out().Raw(ListTable(list, {"device", "flow", "id", "type", "typeName", "stateName", "endpointId", "friendlyName"},
                            table));
    Out().Set("devices", devices);
    if (all) {
        // The endpoint ids already listed go to ListOtherEndpoints, which reports the rest of the
        // machine's endpoints.
        std::vector<std::string> ids;
        for (const kovra::host::ListedDevice& r : rows) ids.push_back(r.endpointId);
        ListOtherEndpoints(kovra, ids);
    }
    EndLibrary(kovra);
    return Out().Status();
}

// With arguments the verb is about one device and RunDeviceFeatures takes over; without them it
// asks each listed device in turn. A device that refuses the query still gets its row with the
// result code, and the loop goes on.
int RunFeatures(KovraLibrary& kovra, const Options& options)
{
    if (!options.arguments.empty()) return RunDeviceFeatures(kovra, options);
    if (!StartLibrary(kovra)) return 1;
    const std::vector<kovra::host::ListedDevice> rows = ReadRecordedLists(kovra);
    Out().Line("%-12s %-10s %s", "DEVICE", "RESULT", "FEATURE WORDS");
    Json devices = Json::array();
    for (const kovra::host::ListedDevice& listed : rows) {
        const tDeviceIdentifier device = kovra::host::Identifier(listed);
        const kovra::host::Reply reply = RecordedDevice(kovra, device).Probe("GetSupportFeature");
        const uint32_t rc = reply.rc;
        const std::string words = reply.Ok() ? reply.Text() : std::string();
        Json d = DeviceJson(kovra, device);
        Json list = Json::array();
        size_t at = 0;
        // Splits the reply at its commas. For "a,b" the first pass takes "a" and moves at to 2,
        // the second finds no comma, takes "b" and stops. The test is <=, so a trailing comma
        // gives a last empty piece, and an empty reply gives one empty piece.
        while (rc == KOVRA_OK && at <= words.size()) {
            const size_t comma = words.find(',', at);
            list.push_back(TypedText(words.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        // Null means that the device refused the query, which keeps it apart from a list that was
        // read.
        d["featureWords"] = rc == KOVRA_OK ? list : Json(nullptr);
        d["result"] = ResultJson("PropertyControl", rc, "GetSupportFeature");
        devices.push_back(d);
        Out().Line("%-12s 0x%08x %s", DeviceWord(device).c_str(), rc, words.c_str());
    }
    Out().Set("devices", devices);
    EndLibrary(kovra);
    return Out().Status();
}

}  // namespace kovractl
