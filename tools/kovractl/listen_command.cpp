// kovractl listen CAPTURE [--seconds S] [--takeover]: hear a capture device through the
// default render device. Shows the listen server's session, what the two session monitors
// hold, and with --takeover how they renew their clients when another application takes
// the devices in exclusive mode; the host callback's events are printed as they come.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "commands.h"

namespace kovractl {
namespace {

struct ListenRequest {
    tDeviceIdentifier device{};
    uint64_t seconds = 0;
    bool takeover = false;
};

bool ParseListen(const std::vector<std::string>& a, ListenRequest* r)
{
    bool haveDevice = false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--seconds" && i + 1 < a.size() && ParseNumber(a[i + 1], &r->seconds)) {
            ++i;
        } else if (a[i] == "--takeover") {
            r->takeover = true;
        } else if (!haveDevice && ParseDevice(a[i], &r->device)) {
            haveDevice = true;
        } else {
            return false;
        }
    }
    return haveDevice;
}

std::string EndpointOf(KovraLibrary& kovra, uint32_t flow, uint32_t id)
{
    char endpoint[256] = {}, name[256] = {};
    if (kovra.KovraSimDeviceEndpoint(flow, id, endpoint, sizeof endpoint, name, sizeof name) != 0) return {};
    return endpoint;
}

void PrintMonitor(KovraLibrary& kovra, const char* what, const std::string& endpoint)
{
    if (endpoint.empty()) {
        std::printf("  %s monitor: no such device\n", what);
        return;
    }
    uint32_t initialisations = 0;
    uint32_t live = kovra.KovraSimInitialisedClientCount(endpoint.c_str(), &initialisations);
    std::printf("  %s monitor on %s: %u initialised client(s), %u initialisation(s) in all\n", what, endpoint.c_str(),
                live, initialisations);
}

void PrintSessions(KovraLibrary& kovra)
{
    uint32_t running = 0;
    uint32_t open = kovra.KovraSimListenSessionCount(&running);
    std::printf("  listen server: %u session(s) open, %u running\n", open, running);
}

}  // namespace

int RunListen(KovraLibrary& kovra, const Options& options)
{
    ListenRequest request;
    if (!ParseListen(options.arguments, &request) || request.device.DataFlow != 1) {
        std::fprintf(stderr, "usage: kovractl listen capture:ID [--seconds S] [--takeover]\n");
        return 2;
    }
    kovra.RegisterCallbackFunction(PrintEvent, nullptr);
    if (!StartLibrary(kovra)) return 1;
    tDeviceIdentifier device{};
    if (kovra.GetDeviceById(1, request.device.Id, &device) != KOVRA_OK) {
        std::fprintf(stderr, "kovractl: no capture device %u\n", request.device.Id);
        kovra.KovraUnInit();
        return 1;
    }
    // The render monitor follows the device DefaultDeviceControl last made default (until
    // then the render device with id 0).
    const std::string capture = EndpointOf(kovra, 1, device.Id);
    const std::string render = EndpointOf(kovra, 0, 0);

    uint32_t rc = kovra.RunListen2Device(&device);
    std::printf("RunListen2Device(capture:%u, type %u %s) = 0x%08x (%s)\n", device.Id, device.Type,
                DeviceTypeName(device.Type), rc, ResultMeaning(rc));
    PrintSessions(kovra);
    if (request.takeover) {
        for (const std::string* endpoint : {&capture, &render}) {
            if (endpoint->empty()) continue;
            std::printf("another application takes %s in exclusive mode\n", endpoint->c_str());
            kovra.KovraSimTakeOverExclusively(endpoint->c_str());
            kovra.KovraSimFlush();  // the monitor's renewal handshake is over when this returns
        }
        PrintMonitor(kovra, "capture", capture);
        PrintMonitor(kovra, "render", render);
    }
    if (request.seconds) std::this_thread::sleep_for(std::chrono::seconds(request.seconds));

    rc = kovra.StopListen2Device(&device);
    std::printf("StopListen2Device(capture:%u) = 0x%08x (%s)\n", device.Id, rc, ResultMeaning(rc));
    PrintSessions(kovra);
    PrintMonitor(kovra, "capture", capture);
    PrintMonitor(kovra, "render", render);
    kovra.KovraSimFlush();
    kovra.KovraUnInit();
    return 0;
}

}  // namespace kovractl
