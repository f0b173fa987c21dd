// kovractl devices / features: the device lists as the library builds them.
#include <cstdio>
#include <string>

#include "commands.h"

namespace kovractl {
namespace {

struct DeviceRow {
    uint32_t flow = 0;
    tDeviceIdentifier device{};
    std::string endpointId;
    std::string friendlyName;
};

void ReadDeviceRows(KovraLibrary& kovra, std::vector<DeviceRow>* rows)
{
    for (uint32_t flow : {0u, 1u}) {
        uint32_t count = 0;
        kovra.GetDeviceCount(flow, &count);
        for (uint32_t id = 0; id < count; ++id) {
            DeviceRow row;
            row.flow = flow;
            if (kovra.GetDeviceById(flow, id, &row.device) != KOVRA_OK) continue;
            DeviceEndpoint(kovra, row.device, &row.endpointId, &row.friendlyName);
            rows->push_back(row);
        }
    }
}

}  // namespace

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char* FlowName(uint32_t flow) { return flow == 0 ? "render" : "capture"; }

KovraString KovraText(const std::string& text)
{
    KovraString out;
    for (unsigned char c : text) out.push_back(c);
    return out;
}

void DeviceEndpoint(KovraLibrary& kovra, const tDeviceIdentifier& device, std::string* endpointId,
                    std::string* friendlyName)
{
    if (kovra.simulated) {
        char endpoint[512] = {}, name[512] = {};
        kovra.KovraSimDeviceEndpoint(device.DataFlow, device.Id, endpoint, sizeof endpoint, name, sizeof name);
        *endpointId = endpoint;
        *friendlyName = name;
        return;
    }
    auto read = [&](const char* command) {
        KovraChar text[512] = {};
        KovraChar* buffer = text;
        const KovraString name = KovraText(command);
        return kovra.PropertyControl(&device, name.c_str(), &buffer, 0, 0) == KOVRA_OK ? Narrow(text) : std::string();
    };
    *endpointId = read("GetDeviceID");
    *friendlyName = read("GetDeviceFriendlyName");
}

std::string Narrow(const KovraChar* text)
{
    std::string out;
    for (; text && *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

const char* DeviceTypeName(uint32_t type)
{
    static const char* const kNames[] = {
        "other",          "speaker",          "microphone",       "line",
        "digital",        "analog connector", "cd",               "headphones",
        "stereo mix",     "hdmi",             "desktop microphone", "digital (rca)",
        "speaker (1/4\")", "headset",         "desktop speaker",  "front microphone",
        "front headphones", "speakerphone (echo suppressing)", "speakerphone", "microphone array",
        "communication speaker",
    };
    return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "?";
}

const char* DeviceStateName(uint32_t state)
{
    switch (state) {
    case 1: return "active";
    case 2: return "disabled";
    case 4: return "not present";
    case 8: return "unplugged";
    default: return "?";
    }
}

bool StartLibrary(KovraLibrary& kovra)
{
    uint32_t rc = kovra.KovraInit();
    if (rc != KOVRA_OK) {
        std::fprintf(stderr, "kovractl: KovraInit failed: 0x%08x\n", rc);
        kovra.KovraUnInit();
        return false;
    }
    rc = kovra.CreateDeviceList();
    if (rc != KOVRA_OK) {
        std::fprintf(stderr, "kovractl: CreateDeviceList failed: 0x%08x\n", rc);
        kovra.KovraUnInit();
        return false;
    }
    return true;
}

void PrintDeviceLists(KovraLibrary& kovra, bool json)
{
    std::vector<DeviceRow> rows;
    ReadDeviceRows(kovra, &rows);
    if (json) {
        std::printf("[\n");
        for (size_t i = 0; i < rows.size(); ++i) {
            const DeviceRow& r = rows[i];
            std::printf("  {\"flow\": \"%s\", \"id\": %u, \"type\": %u, \"typeName\": %s, \"state\": %u, "
                        "\"stateName\": \"%s\", \"endpointId\": %s, \"friendlyName\": %s}%s\n",
                        FlowName(r.flow), r.device.Id, r.device.Type, JsonString(DeviceTypeName(r.device.Type)).c_str(),
                        r.device.State, DeviceStateName(r.device.State), JsonString(r.endpointId).c_str(),
                        JsonString(r.friendlyName).c_str(), i + 1 < rows.size() ? "," : "");
        }
        std::printf("]\n");
    } else {
        std::printf("%-12s %-22s %-10s %-60s %s\n", "DEVICE", "TYPE", "STATE", "ENDPOINT ID", "NAME");
        for (const DeviceRow& r : rows) {
            std::string device = std::string(FlowName(r.flow)) + ":" + std::to_string(r.device.Id);
            std::string type = std::to_string(r.device.Type) + " " + DeviceTypeName(r.device.Type);
            std::printf("%-12s %-22s %-10s %-60s %s\n", device.c_str(), type.c_str(), DeviceStateName(r.device.State),
                        r.endpointId.c_str(), r.friendlyName.c_str());
        }
    }
}

int RunDevices(KovraLibrary& kovra, const Options& options)
{
    if (!StartLibrary(kovra)) return 1;
    PrintDeviceLists(kovra, options.json);
    kovra.KovraUnInit();
    return 0;
}

int RunFeatures(KovraLibrary& kovra, const Options& options)
{
    if (!options.arguments.empty()) return RunDeviceFeatures(kovra, options);
    if (!StartLibrary(kovra)) return 1;
    std::vector<DeviceRow> rows;
    ReadDeviceRows(kovra, &rows);
    std::printf("%-12s %-8s %s\n", "DEVICE", "RESULT", "FEATURE WORDS");
    for (const DeviceRow& r : rows) {
        KovraChar text[512] = {};
        KovraChar* buffer = text;
        static const KovraString kName = KovraText("GetSupportFeature");
        uint32_t rc = kovra.PropertyControl(&r.device, kName.c_str(), &buffer, 0, 0);
        std::string device = std::string(FlowName(r.flow)) + ":" + std::to_string(r.device.Id);
        std::printf("%-12s 0x%-6x %s\n", device.c_str(), rc, Narrow(text).c_str());
    }
    kovra.KovraUnInit();
    return 0;
}

}  // namespace kovractl
