// kovractl watch: prints every notification that reaches the host callback, as a control
// panel would receive it, with the driver's jack-detection events switched on. plug and
// unplug: the simulated machine acts on one endpoint (a verb of their own, for scripts).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "host/list_changes.h"
#include "host/sim_endpoints.h"

namespace kovractl {
namespace {


std::mutex g_lock;
std::condition_variable g_changed;
uint64_t g_jackEvents = 0;
uint64_t g_listEvents = 0;  // events after which the lists may have changed

void OnWatchedEvent(const kovra::host::Event& e)
{
    const bool jack = e.controlKind == kovra::host::kKindJack;
    if (!jack && !kovra::host::ChangesTheLists(e)) return;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (jack) ++g_jackEvents;
        ++g_listEvents;
    }
    g_changed.notify_all();
}

// The lists built again and compared with the last look: what moved, one line (a JSON line
// {"change": ...} with --json) each.
void ReportChanges(KovraLibrary& kovra, std::vector<kovra::host::ListedDevice>* lists)
{
    if (RebuildLists(kovra) != KOVRA_OK) return;
    std::vector<kovra::host::ListedDevice> now = ReadListedDevices(kovra);
    for (const kovra::host::ListChange& c : kovra::host::CompareLists(*lists, now)) {
        const std::string text = kovra::host::DescribeChange(c, DeviceStateName);
        if (Out().IsJson()) {
            const Json change = kovra::host::ChangeJson(c);
            Out().Stream({{"change", change}});
        } else {
            Out().Line("change: %s", text.c_str());
        }
    }
    *lists = std::move(now);
}

struct WatchRequest {
    std::string device = "render:0";
    uint64_t seconds = 0;     // 0: until interrupted
    uint64_t jackEvents = 0;  // 0: no limit
    struct Action {
        bool plug;
        std::string endpoint;
    };
    // Carried out in the order of the command line, before the timed watch begins.
    std::vector<Action> actions;
};

bool ParseWatch(const Options& options, WatchRequest* r)
{
    const std::vector<std::string>& a = options.arguments;
    bool deviceSeen = false;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == "--seconds") {
            if (!hasValue) {
                Out().Usage("--seconds takes a number", "--seconds 5");
                return false;
            }
            if (!ParseWaitSeconds(a[i], a[i + 1], &r->seconds)) return false;
            ++i;
        } else if (a[i] == "--jack-events") {
            uint64_t* target = &r->jackEvents;
            if (!hasValue || !ParseNumber(a[i + 1], target)) {
                Out().Usage(a[i] + " takes a number" + (hasValue ? ", not \"" + a[i + 1] + "\"" : ""), a[i] + " 5");
                return false;
            }
            ++i;
        } else if (a[i] == "--unplug" || a[i] == "--plug") {
            if (!hasValue) {
                Out().Usage(a[i] + " needs an ENDPOINT", a[i] + " render:1");
                return false;
            }
            r->actions.push_back({a[i] == "--plug", a[i + 1]});
            ++i;
        } else if (!deviceSeen && a[i].rfind("--", 0) != 0) {
            r->device = a[i];
            deviceSeen = true;
        } else {
            Out().Usage(a[i].rfind("--", 0) == 0 ? "no option \"" + a[i] + "\"" : "\"" + a[i] + "\" is one word too many",
                        "watch render:0 --unplug render:1 --seconds 5");
            return false;
        }
    }
    return true;
}

uint32_t SetListener(KovraLibrary& kovra, const tDeviceIdentifier& device, uint32_t on)
{
    return RecordedDevice(kovra, device).Set("EnableDriverEventCallback", &on, sizeof on);
}

}  // namespace

// ENDPOINT as an endpoint id of the simulated machine or as a DEVICE of the library's lists;
// false after a usage error.
bool ResolveEndpoint(KovraLibrary& kovra, const std::string& text, std::string* endpointId)
{
    for (const std::string& id : kovra::host::SimulatedEndpoints(kovra)) {
        if (text == id) {
            *endpointId = text;
            return true;
        }
    }
    tDeviceIdentifier device{};
    if (!ResolveDevice(kovra, text, &device)) return false;
    std::string name;
    DeviceEndpoint(kovra, device, endpointId, &name);
    return true;
}

// The simulated machine plugs or unplugs ENDPOINT and its notifications are delivered.
bool ChangeJack(KovraLibrary& kovra, const std::string& endpointId, bool plug)
{
    Out().Line("-- %s %s", plug ? "plug in" : "unplug", endpointId.c_str());
    // 1 is the state for plugged in and 8 for unplugged, the same numbers as the "device active"
    // and "device unplugged" events in words.cpp.
    if (Out().Call("KovraSimSetEndpointState", kovra.KovraSimSetEndpointState(endpointId.c_str(), plug ? 1 : 8)) != 0)
        return false;
    // Delivers the pending notifications before returning, so they are printed under the heading
    // line above.
    kovra.KovraSimFlush();
    return true;
}

int RunWatch(KovraLibrary& kovra, const Options& options)
{
    WatchRequest request;
    if (!ParseWatch(options, &request)) return 2;
    if (!request.actions.empty() && !kovra.simulated)
        return Out().Error("--plug and --unplug drive the simulated machine; this library runs on a real one",
                           "plug the jack by hand while watch runs", 2);
    if (!StartLibrary(kovra)) return 1;
    tDeviceIdentifier device{};
    if (!ResolveDevice(kovra, request.device, &device)) {
        EndLibrary(kovra);
        return 2;
    }
    Out().Set("device", DeviceJson(kovra, device));
    // Building the lists stores each device's feature words as endpoint properties; let
    // those notifications pass before watching.
    if (kovra.simulated) kovra.KovraSimFlush();
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_jackEvents = 0;
        g_listEvents = 0;
    }
    std::vector<kovra::host::ListedDevice> lists = ReadListedDevices(kovra);
    uint64_t compared = 0;  // list events the lists were compared after
    SetEventHook(OnWatchedEvent);
    EventStream stream(kovra);

    const uint32_t rc = SetListener(kovra, device, 1);
    Out().Set("jackEvents", rc == KOVRA_OK);
    Out().Line("driver jack events of %s: %s (0x%08x%s%s)", DeviceWord(device).c_str(), rc == KOVRA_OK ? "on" : "off",
               rc, rc == KOVRA_OK ? "" : ", ", rc == KOVRA_OK ? "" : ResultMeaning(rc));

    bool acted = true;
    for (const WatchRequest::Action& action : request.actions) {
        std::string endpointId;
        uint64_t before = 0;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            before = g_jackEvents;
        }
        if (!ResolveEndpoint(kovra, action.endpoint, &endpointId) || !ChangeJack(kovra, endpointId, action.plug)) {
            acted = false;
            break;
        }
        // Let the listener report this change before the next one: a change that comes while
        // the host's callback runs is not seen apart from it.
        std::unique_lock<std::mutex> hold(g_lock);
        g_changed.wait_for(hold, std::chrono::seconds(3), [&] { return g_jackEvents > before; });
        compared = g_listEvents;
        hold.unlock();
        ReportChanges(kovra, &lists);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    if (acted) {
        auto deadline = std::chrono::steady_clock::time_point::max();
        kovra::host::DeadlineAfter(request.seconds, std::chrono::steady_clock::now(), &deadline);
        std::unique_lock<std::mutex> hold(g_lock);
        while (!Interrupted()) {
            if (g_listEvents > compared) {
                // The lists are read on this thread, the one that makes every library call.
                compared = g_listEvents;
                hold.unlock();
                ReportChanges(kovra, &lists);
                hold.lock();
            }
            if (request.jackEvents != 0 && g_jackEvents >= request.jackEvents) break;
            if (request.seconds != 0 && std::chrono::steady_clock::now() >= deadline) {
                // A count that was asked for and not reached is a failure; a plain time limit is not.
                if (request.jackEvents != 0)
                    Out().Error("fewer than " + std::to_string(request.jackEvents) + " jack events came",
                                "plug or unplug a jack of the device while watch runs");
                break;
            }
            g_changed.wait_for(hold, std::chrono::milliseconds(100));
        }
        const uint64_t seen = g_jackEvents;
        hold.unlock();
        Out().Set("jackEventCount", seen);
        Out().Line("-- %llu jack event(s) seen", static_cast<unsigned long long>(seen));
    }

    SetListener(kovra, device, 0);
    SetEventHook(nullptr);
    EndLibrary(kovra);
    return Out().Status();
}

namespace {

// Shared body of plug and unplug. Unlike watch it registers no callback and waits for no event;
// the flush in ChangeJack is what delivers the notifications.
int RunJack(KovraLibrary& kovra, const Options& options, bool plug)
{
    const char* verb = plug ? "plug" : "unplug";
    // If the count is neither one nor zero there are at least two words, so arguments[1] exists.
    if (options.arguments.size() != 1)
        return Out().Usage(options.arguments.empty() ? std::string(verb) + " needs an ENDPOINT"
                                                     : "\"" + options.arguments[1] + "\" is one word too many",
                           std::string(verb) + " render:1");
    if (!StartLibrary(kovra)) return 1;
    std::string endpointId;
    if (ResolveEndpoint(kovra, options.arguments[0], &endpointId)) {
        Out().Set("endpointId", endpointId);
        Out().Set("state", plug ? "active" : "unplugged");
        ChangeJack(kovra, endpointId, plug);
    }
    EndLibrary(kovra);
    return Out().Status();
}

}  // namespace

int RunPlug(KovraLibrary& kovra, const Options& options) { return RunJack(kovra, options, true); }
int RunUnplug(KovraLibrary& kovra, const Options& options) { return RunJack(kovra, options, false); }

int RunSleep(KovraLibrary&, const Options& options)
{
    float seconds = 0;
    // ParseFloat refuses "nan", which would slip through both range comparisons.
    if (options.arguments.size() != 1 || !ParseFloat(options.arguments[0], &seconds) || seconds < 0 || seconds > 3600)
        return Out().Usage(options.arguments.empty() ? "sleep needs SECONDS" : "SECONDS is a number from 0 to 3600, not \"" +
                                                                                  options.arguments[0] + "\"",
                           "sleep 0.5");
    // Whole milliseconds: 0.5 becomes 500.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    // Sleeps in short slices so that Ctrl-C ends it within about 10 ms; an interrupted sleep still
    // returns 0.
    while (!Interrupted() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Out().Set("seconds", seconds);
    return 0;
}

}  // namespace kovractl
