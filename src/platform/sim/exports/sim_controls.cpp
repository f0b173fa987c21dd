// The simulated system's controls exported by libkovra.so, and the machine it starts with.
#include "kovra_sim.h"

#include <cstring>

#include "platform/sim/default_machine.h"

namespace {

// The library over the simulated system starts on the default machine.
struct StartMachine {
    // Runs while the library's static objects are initialized, so callers find endpoints without a
    // set-up call.
    StartMachine() { sim::BuildDefaultMachine(sim::Machine::Current()); }
} g_startMachine;

// A null pointer becomes an empty string, so the exports can pass on an id unchecked. The
// platform:: qualifier matters: without it the function would call itself.
platform::WString FromUtf8(const char* text) { return text ? platform::FromUtf8(text) : platform::WString(); }

}  // namespace

// Counts endpoints in every state, unplugged and disabled ones included, so the default machine
// gives 5.
extern "C" uint32_t KovraSimEndpointCount(void)
{
    return static_cast<uint32_t>(sim::Machine::Current().Endpoints(eAll, DEVICE_STATEMASK_ALL).size());
}

extern "C" uint32_t KovraSimEndpointId(uint32_t index, char* id, uint32_t capacity)
{
    auto endpoints = sim::Machine::Current().Endpoints(eAll, DEVICE_STATEMASK_ALL);
    // Indices follow the same listing that KovraSimEndpointCount measures. As in the other exports
    // that return a status, 0 means success and 1 failure.
    if (index >= endpoints.size() || !id || capacity == 0) return 1;
    std::string text = platform::ToUtf8(endpoints[index]->Id());
    std::strncpy(id, text.c_str(), capacity - 1);
    // strncpy writes no terminator when the text fills the space. A capacity of 4 yields three
    // bytes and a zero, and the call still returns 0.
    id[capacity - 1] = 0;
    return 0;
}

extern "C" uint32_t KovraSimSetEndpointState(const char* endpointId, uint32_t state)
{
    // Exactly one state is accepted; zero or a combination of flags is refused.
    if (state != DEVICE_STATE_ACTIVE && state != DEVICE_STATE_DISABLED && state != DEVICE_STATE_NOTPRESENT &&
        state != DEVICE_STATE_UNPLUGGED)
        return 1;
    return sim::Machine::Current().SetEndpointState(FromUtf8(endpointId), state) ? 0 : 1;
}

extern "C" uint32_t KovraSimSetDefaultEndpoint(uint32_t dataFlow, uint32_t role, const char* endpointId)
{
    // Limits the flow to eRender or eCapture before the casts; eAll (2) names no single default.
    if (dataFlow > 1 || role > 2) return 1;
    return sim::Machine::Current().SetDefaultEndpoint(static_cast<EDataFlow>(dataFlow), static_cast<ERole>(role),
                                                      FromUtf8(endpointId))
               ? 0
               : 1;
}

extern "C" uint32_t KovraSimTouchEndpointProperty(const char* endpointId, uint32_t deviceFormat)
{
    platform::WString id = FromUtf8(endpointId);
    if (!sim::Machine::Current().FindEndpoint(id)) return 1;
    // Only announces a change; no property value is written here. Any non-zero `deviceFormat`
    // selects the format key, zero the friendly name.
    sim::Machine::Current().NotifyPropertyChanged(
        id, deviceFormat ? platform::ids::PKEY_AudioEngine_DeviceFormat : platform::ids::PKEY_Device_FriendlyName);
    return 0;
}

extern "C" void KovraSimFlush(void) { sim::Machine::Current().Flush(); }
