// The notifications of the host callback in words, for the demo and `watch`.
#include <cstdio>
#include <mutex>
#include <string>

#include "commands.h"

namespace kovractl {
namespace {

std::mutex g_printLock;

}  // namespace

void KOVRA_CALL PrintEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    std::lock_guard<std::mutex> hold(g_printLock);
    if (Out().IsJson())
        Out().Stream(EventJson(dataFlow, deviceId, controlKind, event));
    else
        Out().Line("event: %s", DescribeEvent(dataFlow, deviceId, controlKind, event).c_str());
}

}  // namespace kovractl
