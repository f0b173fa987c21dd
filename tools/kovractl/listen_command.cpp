// kovractl listen CAPTURE [--seconds S] [--takeover] [--stop]: hear a capture device through
// the default render device. Shows the listen server's session, what the two session
// monitors hold, and with --takeover how they renew their clients when another application
// takes the devices in exclusive mode; the host callback's events are printed as they come.
// In a script the device goes on listening after the verb until `listen CAPTURE --stop` (or
// the script's end); `takeover DEVICE` is the takeover as a verb of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "commands.h"

namespace kovractl {
namespace {

struct ListenRequest {
    std::string device;
    uint64_t seconds = 0;
    bool takeover = false;
    bool stop = false;
};

bool ParseListen(const std::vector<std::string>& a, ListenRequest* r)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--seconds") {
            if (i + 1 >= a.size()) return Out().Usage("--seconds takes a number", "--seconds 5"), false;
            if (!ParseWaitSeconds(a[i], a[i + 1], &r->seconds)) return false;
            ++i;
        } else if (a[i] == "--takeover") {
            r->takeover = true;
        } else if (a[i] == "--stop") {
            r->stop = true;
        } else if (a[i].rfind("--", 0) == 0) {
            return Out().Usage("no option \"" + a[i] + "\"", "--seconds S, --takeover or --stop"), false;
        } else if (r->device.empty()) {
            r->device = a[i];
        } else {
            return Out().Usage("\"" + a[i] + "\" is one word too many", "listen capture:0 --takeover"), false;
        }
    }
    if (r->device.empty()) return Out().Usage("listen needs a CAPTURE device", "listen capture:0"), false;
    return true;
}

std::string EndpointOf(KovraLibrary& kovra, const tDeviceIdentifier& device)
{
    std::string endpoint, name;
    DeviceEndpoint(kovra, device, &endpoint, &name);
    return endpoint;
}

Json Monitor(KovraLibrary& kovra, const char* what, const std::string& endpoint)
{
    if (endpoint.empty()) {
        Out().Line("  %s monitor: no such device", what);
        return {{"monitor", what}, {"endpointId", nullptr}};
    }
    uint32_t initialisations = 0;
    const uint32_t live = kovra.KovraSimInitialisedClientCount(endpoint.c_str(), &initialisations);
    Out().Line("  %s monitor on %s: %u initialised client(s), %u initialisation(s) in all", what, endpoint.c_str(), live,
               initialisations);
    return {{"monitor", what}, {"endpointId", endpoint}, {"initialisedClients", live}, {"initialisations", initialisations}};
}

Json Sessions(KovraLibrary& kovra)
{
    uint32_t running = 0;
    const uint32_t open = kovra.KovraSimListenSessionCount(&running);
    Out().Line("  listen server: %u session(s) open, %u running", open, running);
    return {{"open", open}, {"running", running}};
}

// What the simulation tells of the sessions and monitors, under `key` of the document.
void Report(KovraLibrary& kovra, const char* key, const std::string& capture, const std::string& render, bool monitors)
{
    if (!kovra.simulated) return;
    Json state = {{"sessions", Sessions(kovra)}};
    if (monitors) state["monitors"] = {Monitor(kovra, "capture", capture), Monitor(kovra, "render", render)};
    Out().Set(key, state);
}

void TakeOver(KovraLibrary& kovra, const std::string& endpoint)
{
    Out().Line("another application takes %s in exclusive mode", endpoint.c_str());
    Out().Call("KovraSimTakeOverExclusively", kovra.KovraSimTakeOverExclusively(endpoint.c_str()));
    kovra.KovraSimFlush();  // the monitor's renewal handshake is over when this returns
}

bool SameDevice(const tDeviceIdentifier& a, const tDeviceIdentifier& b) { return a.DataFlow == b.DataFlow && a.Id == b.Id; }

}  // namespace

int RunListen(KovraLibrary& kovra, const Options& options)
{
    ListenRequest request;
    if (!ParseListen(options.arguments, &request)) return 2;
    if (request.takeover && !kovra.simulated)
        return Out().Error("--takeover drives the simulated machine; this library runs on a real one",
                           "leave out --takeover", 2);
    Session& session = CurrentSession();
    if (!StartLibrary(kovra)) return 1;
    EventStream stream(kovra);  // the session monitors' events as they come
    tDeviceIdentifier device{};
    if (!ResolveDevice(kovra, request.device, &device)) {
        EndLibrary(kovra);
        return 2;
    }
    if (device.DataFlow != 1) {
        EndLibrary(kovra);
        return Out().Usage(request.device + " is a render device; listen hears a capture device", "listen capture:0");
    }
    Out().Set("device", DeviceJson(kovra, device));
    // The render monitor follows the device DefaultDeviceControl last made default (until
    // then the render device with id 0).
    const std::string capture = EndpointOf(kovra, device);
    const std::string render = EndpointOf(kovra, tDeviceIdentifier{0, 0, 0, 0});
    auto listed = std::find_if(session.listening.begin(), session.listening.end(),
                               [&](const tDeviceIdentifier& d) { return SameDevice(d, device); });

    if (!request.stop) {
        const uint32_t rc = Out().Call("RunListen2Device", kovra.RunListen2Device(&device));
        Out().Line("RunListen2Device(%s, type %u %s) = 0x%08x (%s)", DeviceWord(device).c_str(), device.Type,
                   DeviceTypeName(device.Type), rc, ResultMeaning(rc));
        Report(kovra, "started", capture, render, false);
        if (request.takeover) {
            for (const std::string* endpoint : {&capture, &render})
                if (!endpoint->empty()) TakeOver(kovra, *endpoint);
            Report(kovra, "afterTakeover", capture, render, true);
        }
        // In a script the device listens on until a later line stops it.
        if (session.script && request.seconds == 0) {
            if (rc == KOVRA_OK && listed == session.listening.end()) session.listening.push_back(device);
            return Out().Status();
        }
        auto until = std::chrono::steady_clock::time_point::max();
        kovra::host::DeadlineAfter(request.seconds, std::chrono::steady_clock::now(), &until);
        while (!Interrupted() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    const uint32_t rc = Out().Call("StopListen2Device", kovra.StopListen2Device(&device));
    if (listed != session.listening.end()) session.listening.erase(listed);
    Out().Line("StopListen2Device(%s) = 0x%08x (%s)", DeviceWord(device).c_str(), rc, ResultMeaning(rc));
    Report(kovra, "stopped", capture, render, true);
    if (kovra.simulated) kovra.KovraSimFlush();
    EndLibrary(kovra);
    return Out().Status();
}

int RunTakeover(KovraLibrary& kovra, const Options& options)
{
    if (options.arguments.size() != 1)
        return Out().Usage(options.arguments.empty() ? "takeover needs a DEVICE" : "\"" + options.arguments[1] + "\" is one word too many",
                           "takeover capture:0");
    if (!StartLibrary(kovra)) return 1;
    tDeviceIdentifier device{};
    if (ResolveDevice(kovra, options.arguments[0], &device)) {
        Out().Set("device", DeviceJson(kovra, device));
        const std::string endpoint = EndpointOf(kovra, device);
        TakeOver(kovra, endpoint);
        Out().Set("monitor", Monitor(kovra, FlowName(device.DataFlow), endpoint));
    }
    EndLibrary(kovra);
    return Out().Status();
}

}  // namespace kovractl
