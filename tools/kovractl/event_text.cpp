// The notifications of the host callback in words, for the demo and `watch`.
#include <cstdio>
#include <mutex>
#include <string>

#include "commands.h"

namespace kovractl {
namespace {

std::mutex g_printLock;

// The third callback value: which notification object or subsystem reported.
const char* KindName(uint32_t kind)
{
    static const char* const kNames[] = {
        "endpoint volume", "analog volume", "analog mute", "analog AGC", "analog loudness", nullptr,
        "capture loudness", "system", "test sound", nullptr, "feature switch", nullptr, "bass", "treble",
        "capture AGC", "headphone amplifier", "audio session", "driver node", "jack detection",
    };
    const char* name = kind < std::size(kNames) ? kNames[kind] : nullptr;
    return name ? name : "unknown";
}

const char* SystemEventName(uint32_t event)
{
    static const struct {
        uint32_t code;
        const char* name;
    } kEvents[] = {
        {1, "device active"},
        {2, "device disabled"},
        {4, "device not present"},
        {8, "device unplugged"},
        {64, "default multimedia device changed"},
        {128, "endpoint property changed"},
        {256, "device format changed"},
        {1024, "default communications device changed"},
    };
    for (const auto& e : kEvents)
        if (e.code == event) return e.name;
    return "event";
}

const char* EventName(uint32_t kind, uint32_t event)
{
    if (kind == 7) return SystemEventName(event);
    if (kind == 18) return "a jack was plugged or unplugged";
    if (event == 512) return "exclusive-mode takeover";
    return event == 0 ? "changed" : "event";
}

std::string FlowWords(uint32_t flow)
{
    if (flow == 0xFFFFFFFFu) return "any";
    return flow <= 1 ? FlowName(flow) : "unknown";
}

}  // namespace

std::string DescribeEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    char text[256];
    std::snprintf(text, sizeof text, "kind=%u (%s) flow=0x%x (%s) device=0x%x%s event=%u (%s)", controlKind,
                  KindName(controlKind), dataFlow, FlowWords(dataFlow).c_str(), deviceId,
                  deviceId == 0xFFFFFFFFu ? " (any)" : "", event, EventName(controlKind, event));
    return text;
}

Json EventJson(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    Json e = {{"dataFlow", dataFlow}};
    if (dataFlow <= 1) e["flow"] = FlowName(dataFlow);
    e["deviceId"] = deviceId;
    e["controlKind"] = controlKind;
    e["controlKindName"] = KindName(controlKind);
    e["code"] = event;
    e["codeName"] = EventName(controlKind, event);
    return {{"event", e}};
}

void KOVRA_CALL PrintEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    std::lock_guard<std::mutex> hold(g_printLock);
    if (Out().IsJson())
        Out().Stream(EventJson(dataFlow, deviceId, controlKind, event));
    else
        Out().Line("event: %s", DescribeEvent(dataFlow, deviceId, controlKind, event).c_str());
}

}  // namespace kovractl
