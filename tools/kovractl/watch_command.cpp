// kovractl watch: prints every notification that reaches the host callback, as a control
// panel would receive it, with the driver's jack-detection events switched on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"

namespace kovractl {
namespace {

constexpr uint32_t kJackDetectionKind = 18;

volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }

std::mutex g_lock;
std::condition_variable g_changed;
uint64_t g_jackEvents = 0;

void KOVRA_CALL OnWatchedEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    PrintEvent(dataFlow, deviceId, controlKind, event);
    if (controlKind != kJackDetectionKind) return;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        ++g_jackEvents;
    }
    g_changed.notify_all();
}

struct WatchRequest {
    tDeviceIdentifier device{0, 0, 0, 0};
    uint64_t seconds = 0;     // 0: until interrupted
    uint64_t jackEvents = 0;  // 0: no limit
    struct Action {
        bool plug;
        std::string endpoint;
    };
    std::vector<Action> actions;
};

bool ParseWatch(const Options& options, WatchRequest* r)
{
    const std::vector<std::string>& a = options.arguments;
    bool deviceSeen = false;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if ((a[i] == "--seconds" || a[i] == "--jack-events") && hasValue) {
            uint64_t* target = a[i] == "--seconds" ? &r->seconds : &r->jackEvents;
            if (!ParseNumber(a[++i], target)) {
                std::fprintf(stderr, "kovractl: %s takes a number, not \"%s\"\n", a[i - 1].c_str(), a[i].c_str());
                return false;
            }
        } else if ((a[i] == "--unplug" || a[i] == "--plug") && hasValue) {
            const bool plug = a[i] == "--plug";
            r->actions.push_back({plug, a[++i]});
        } else if (!deviceSeen && a[i].rfind("--", 0) != 0) {
            if (!ParseDevice(a[i], &r->device)) return false;
            deviceSeen = true;
        } else {
            std::fprintf(stderr, "usage: kovractl watch [DEVICE] [--seconds N] [--unplug ENDPOINT] [--plug ENDPOINT] "
                                 "[--jack-events N]\n");
            return false;
        }
    }
    return true;
}

// ENDPOINT as a DEVICE of the library's lists (render:1) or as an endpoint id.
bool ResolveEndpoint(KovraLibrary& kovra, const std::string& text, std::string* endpointId)
{
    if (!text.empty() && text[0] == '{') {
        *endpointId = text;
        return true;
    }
    tDeviceIdentifier device{};
    if (!ParseDevice(text, &device)) return false;
    char id[256] = {}, name[256] = {};
    if (kovra.KovraSimDeviceEndpoint(device.DataFlow, device.Id, id, sizeof id, name, sizeof name) != 0) {
        std::fprintf(stderr, "kovractl: no device %s\n", text.c_str());
        return false;
    }
    *endpointId = id;
    return true;
}

uint32_t SetListener(KovraLibrary& kovra, const tDeviceIdentifier& device, uint32_t on)
{
    KovraChar buffer[512] = {};
    std::memcpy(buffer, &on, sizeof on);
    KovraChar* pointer = buffer;
    static const KovraString kName = KovraText("EnableDriverEventCallback");
    return kovra.PropertyControl(&device, kName.c_str(), &pointer, 0, 1);
}

}  // namespace

int RunWatch(KovraLibrary& kovra, const Options& options)
{
    WatchRequest request;
    if (!ParseWatch(options, &request)) return 2;
    if (!StartLibrary(kovra)) return 1;
    // Building the lists stores each device's feature words as endpoint properties; let
    // those notifications pass before watching.
    kovra.KovraSimFlush();
    kovra.RegisterCallbackFunction(OnWatchedEvent, nullptr);

    const char* flow = FlowName(request.device.DataFlow);
    uint32_t rc = SetListener(kovra, request.device, 1);
    std::printf("driver jack events of %s:%u: %s (0x%08x%s%s)\n", flow, request.device.Id,
                rc == KOVRA_OK ? "on" : "off", rc, rc == KOVRA_OK ? "" : ", ", rc == KOVRA_OK ? "" : ResultMeaning(rc));
    std::fflush(stdout);

    int status = 0;
    for (const WatchRequest::Action& action : request.actions) {
        std::string endpointId;
        if (!ResolveEndpoint(kovra, action.endpoint, &endpointId)) {
            status = 2;
            break;
        }
        uint64_t before = 0;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            before = g_jackEvents;
        }
        std::printf("-- %s %s\n", action.plug ? "plug in" : "unplug", endpointId.c_str());
        std::fflush(stdout);
        if (kovra.KovraSimSetEndpointState(endpointId.c_str(), action.plug ? 1 : 8) != 0) {
            std::fprintf(stderr, "kovractl: the simulated machine has no endpoint %s\n", endpointId.c_str());
            status = 2;
            break;
        }
        kovra.KovraSimFlush();
        // Let the listener report this change before the next one: a change that comes while
        // the host's callback runs is not seen apart from it.
        std::unique_lock<std::mutex> hold(g_lock);
        g_changed.wait_for(hold, std::chrono::seconds(3), [&] { return g_jackEvents > before; });
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    if (status == 0) {
        g_interrupted = 0;
        auto previous = std::signal(SIGINT, OnInterrupt);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.seconds);
        std::unique_lock<std::mutex> hold(g_lock);
        for (;;) {
            if (g_interrupted) break;
            if (request.jackEvents != 0 && g_jackEvents >= request.jackEvents) break;
            if (request.seconds != 0 && std::chrono::steady_clock::now() >= deadline) {
                // A count that was asked for and not reached is a failure; a plain time limit is not.
                if (request.jackEvents != 0) status = 1;
                break;
            }
            g_changed.wait_for(hold, std::chrono::milliseconds(100));
        }
        const uint64_t seen = g_jackEvents;
        hold.unlock();
        std::signal(SIGINT, previous);
        std::printf("-- %llu jack event(s) seen\n", static_cast<unsigned long long>(seen));
    }

    SetListener(kovra, request.device, 0);
    kovra.RegisterCallbackFunction(nullptr, nullptr);
    kovra.KovraUnInit();
    std::fflush(stdout);
    return status;
}

}  // namespace kovractl
