// The notifications of the host callback: the session's queue of them, printed between the
// lines of a script, or at once while a verb streams them.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "commands.h"

namespace kovractl {
namespace {

// Held while an event is queued or printed, and while streaming starts or stops, so that
// events are printed in the order they came.
std::mutex g_eventLock;
bool g_streaming = false;
std::atomic<EventHook> g_hook{nullptr};
std::atomic<bool> g_rebuilding{false};

constexpr uint32_t kPropertyChanged = 128;  // a system event: an endpoint property changed

kovra::host::EventQueue& Queue()
{
    static kovra::host::EventQueue queue;
    return queue;
}

void PrintTaken()
{
    for (const kovra::host::Event& e : Queue().Take()) PrintEvent(e);
}

}  // namespace

void PrintEvent(const kovra::host::Event& e)
{
    if (Out().IsJson())
        Out().Stream(EventJson(e.dataFlow, e.deviceId, e.controlKind, e.code));
    else
        Out().Line("event: %s", DescribeEvent(e.dataFlow, e.deviceId, e.controlKind, e.code).c_str());
}

void KOVRA_CALL SessionCallback(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    const kovra::host::Event e{dataFlow, deviceId, controlKind, event};
    if (g_rebuilding.load() && controlKind == kovra::host::kKindSystem && event == kPropertyChanged) return;
    {
        std::lock_guard<std::mutex> hold(g_eventLock);
        if (g_streaming) PrintEvent(e);
        else Queue().Push(e);
    }
    if (EventHook hook = g_hook.load()) hook(e);
}

void PrintQueuedEvents(KovraLibrary& kovra)
{
    if (kovra.handle && kovra.simulated && CurrentSession().started) kovra.KovraSimFlush();
    std::lock_guard<std::mutex> hold(g_eventLock);
    PrintTaken();
}

void StreamEvents(KovraLibrary& kovra, bool on)
{
    if (on) PrintQueuedEvents(kovra);
    std::lock_guard<std::mutex> hold(g_eventLock);
    PrintTaken();
    g_streaming = on;
}

void SetEventHook(EventHook hook) { g_hook = hook; }

uint32_t RebuildLists(KovraLibrary& kovra)
{
    g_rebuilding = true;
    const uint32_t rc = Out().Call("CreateDeviceList", kovra.CreateDeviceList());
    if (kovra.simulated) kovra.KovraSimFlush();
    g_rebuilding = false;
    return rc;
}

}  // namespace kovractl
