// kovractl devices / features: the device lists as the library builds them.
#include <cstdio>
#include <string>

#include "commands.h"
#include "support_commands.h"

namespace kovractl {
namespace {

struct DeviceRow {
    tDeviceIdentifier device{};
    std::string endpointId;
    std::string friendlyName;
};

// Both lists, each list call in the verb's results.
std::vector<DeviceRow> ReadDeviceRows(KovraLibrary& kovra)
{
    std::vector<DeviceRow> rows;
    const auto record = [](const char* call, uint32_t code) { Out().Call(call, code); };
    for (const kovra::host::ListedDevice& d : kovra::host::ReadLists(kovra, false, record))
        rows.push_back({kovra::host::Identifier(d), d.endpointId, d.friendlyName});
    return rows;
}

}  // namespace

void DeviceEndpoint(KovraLibrary& kovra, const tDeviceIdentifier& device, std::string* endpointId,
                    std::string* friendlyName)
{
    kovra::host::DeviceEndpoint(kovra, device, endpointId, friendlyName);
}

int RunDevices(KovraLibrary& kovra, const Options& options)
{
    bool all = false;
    for (const std::string& a : options.arguments) {
        if (a != "--all") return Out().Usage("devices takes no \"" + a + "\"", "devices, or devices --all");
        all = true;
    }
    if (!StartLibrary(kovra)) {
        // The machine's endpoints all the same, each with why the library keeps none.
        if (all) ListEndpointsWithoutLibrary(kovra, "KovraInit failed: " + CurrentSession().initFailure);
        return 1;
    }
    // A script may have changed the machine since the lists were built: build them again,
    // as a control panel does when it refreshes.
    if (CurrentSession().script && RebuildLists(kovra) != KOVRA_OK) {
        EndLibrary(kovra);
        return 1;
    }
    const std::vector<DeviceRow> rows = ReadDeviceRows(kovra);
    Json devices = Json::array();
    Out().Line("%-12s %-22s %-10s %-60s %s", "DEVICE", "TYPE", "STATE", "ENDPOINT ID", "NAME");
    for (const DeviceRow& r : rows) {
        Json d = {{"flow", FlowName(r.device.DataFlow)}, {"id", r.device.Id}, {"name", DeviceWord(r.device)},
                  {"endpointId", r.endpointId},          {"friendlyName", r.friendlyName},
                  {"type", r.device.Type},               {"typeName", DeviceTypeName(r.device.Type)},
                  {"state", r.device.State},             {"stateName", DeviceStateName(r.device.State)}};
        devices.push_back(d);
        const std::string type = std::to_string(r.device.Type) + " " + DeviceTypeName(r.device.Type);
        Out().Line("%-12s %-22s %-10s %-60s %s", DeviceWord(r.device).c_str(), type.c_str(),
                   DeviceStateName(r.device.State), r.endpointId.c_str(), r.friendlyName.c_str());
    }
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
        const kovra::host::Reply reply = RecordedDevice(kovra, r.device).Probe("GetSupportFeature");
        const uint32_t rc = reply.rc;
        const std::string words = reply.Ok() ? reply.Text() : std::string();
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
