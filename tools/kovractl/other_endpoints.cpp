// devices --all: why the library passed an endpoint over. The enumeration logs, for each
// endpoint of a flow it asks for (active, disabled and unplugged ones, in the system's
// order), "Get render device(N) info..." and, when it skips it, a line ending in
// "continue..."; the device lists are built once more with the log on to read them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "commands.h"

namespace kovractl {
namespace {

// The step of a skip line and what it means for the endpoint.
const struct {
    const char* step;
    const char* why;
} kReasons[] = {
    {"not NorvaneDevice", "another maker's device: its adapter is not one the library drives"},
    {"GUID doesn't match", "its device interface is not of the class KovraInitWithGUID named"},
    {"GetFirstIPart failed", "its topology has no part the library can start from"},
    {"TopologyTraversal failed", "its topology could not be followed to the adapter"},
    {"UNIQUE_ID fail", "it has no device-and-port id"},
    {"Interface failed", "its volume, meter or session interfaces could not be opened"},
    {"get Item fail", "the system could not hand it over"},
    {"get EndpointId fail", "it has no id"},
    {"get OpenPropertyStore fail", "its properties could not be opened"},
};

std::string Why(const std::string& line)
{
    for (const auto& r : kReasons)
        if (line.find(r.step) != std::string::npos) return r.why;
    return line;
}

// flow → enumeration index → the skip line, from the log text.
std::map<uint32_t, std::map<uint32_t, std::string>> SkipLines(const std::string& path)
{
    std::map<uint32_t, std::map<uint32_t, std::string>> skips;
    int flow = -1;
    uint32_t index = 0;
    for (const std::string& line : LogLines(path)) {
        unsigned n = 0;
        size_t at = line.find("Get render device(");
        const bool render = at != std::string::npos;
        if (!render) at = line.find("Get capture device(");
        if (at != std::string::npos && std::sscanf(line.c_str() + line.find('(', at) + 1, "%u", &n) == 1) {
            flow = render ? 0 : 1;
            index = n;
        } else if (flow >= 0 && line.find("continue...") != std::string::npos) {
            const size_t start = line.find("Vantor=>");
            skips[uint32_t(flow)][index] = start == std::string::npos ? line : line.substr(start);
        }
    }
    return skips;
}

}  // namespace

Json ListOtherEndpoints(KovraLibrary& kovra, const std::vector<std::string>& listed)
{
    std::error_code error;
    const std::string& userLog = CurrentSession().logPath;
    const std::filesystem::path temp = TemporaryLogPath("devices");
    const std::string logPath = userLog.empty() ? PathText(temp) : userLog;
    if (userLog.empty()) Out().Call("EnableLogFile", kovra.EnableLogFile(1, KovraText(logPath).c_str()));
    RebuildLists(kovra);
    if (userLog.empty()) kovra.EnableLogFile(0, nullptr);
    auto skips = SkipLines(logPath);
    if (userLog.empty()) std::filesystem::remove(temp, error);

    Json others = Json::array();
    Out().Line("-- endpoints the library does not keep");
    if (kovra.simulated && kovra.KovraSimEndpointInfo) {
        uint32_t enumerated[2] = {0, 0};  // the index each flow's enumeration gives
        for (uint32_t i = 0; i < kovra.KovraSimEndpointCount(); ++i) {
            char id[512] = {}, name[1024] = {};
            uint32_t flow = 0, state = 0;
            if (kovra.KovraSimEndpointId(i, id, sizeof id) != 0 ||
                kovra.KovraSimEndpointInfo(i, &flow, &state, name, sizeof name) != 0 || flow > 1)
                continue;
            std::string why;
            if (state == 4) {
                why = "not present: the library asks only for active, disabled and unplugged endpoints";
            } else {
                auto skip = skips[flow].find(enumerated[flow]++);
                // Kept (a disabled endpoint is kept without its interfaces, after a
                // "continue..." line of its own).
                if (skip == skips[flow].end() || std::find(listed.begin(), listed.end(), id) != listed.end()) continue;
                why = Why(skip->second);
                others.push_back({{"flow", FlowName(flow)}, {"endpointId", id}, {"friendlyName", name},
                                  {"state", state}, {"stateName", DeviceStateName(state)}, {"why", why},
                                  {"logLine", skip->second}});
                Out().Line("%-8s %-10s %-60s %s: %s", FlowName(flow), DeviceStateName(state), id, name, why.c_str());
                continue;
            }
            others.push_back({{"flow", FlowName(flow)}, {"endpointId", id}, {"friendlyName", name},
                              {"state", state}, {"stateName", DeviceStateName(state)}, {"why", why}});
            Out().Line("%-8s %-10s %-60s %s: %s", FlowName(flow), DeviceStateName(state), id, name, why.c_str());
        }
    } else {
        // On a real machine the log tells the place of each skipped endpoint in the
        // enumeration, not its id.
        for (const auto& [flow, lines] : skips)
            for (const auto& [index, line] : lines) {
                others.push_back({{"flow", FlowName(flow)}, {"index", index}, {"why", Why(line)}, {"logLine", line}});
                Out().Line("%-8s endpoint %u of the enumeration: %s", FlowName(flow), index, Why(line).c_str());
            }
    }
    if (others.empty()) Out().Line("(none)");
    Out().Set("otherEndpoints", others);
    return others;
}

}  // namespace kovractl
