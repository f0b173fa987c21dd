// The simulated system's controls of its endpoints, exported by libkovra.so, and the
// machine it starts with. They touch nothing of the library: a control that does lives in
// src/exports/sim/.
#include "kovra_sim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/controls/control_text.h"
#include "sim/machine/default_machine.h"
#include "sim/windows/audio_client.h"
#include "sim/windows/endpoint_services.h"

namespace {

// The library over the simulated system starts on the machine described in the file that
// KOVRA_MACHINE names, or on the default machine. A machine that cannot be loaded leaves the
// simulated system without an audio service, so that KovraInit fails.
struct StartMachine {
    // Runs while the library's static objects are built, through g_startMachine below, so no
    // control has to load a machine itself. A failure is only printed to stderr; nothing here
    // throws or ends the process.
    StartMachine()
    {
        const char* path = std::getenv("KOVRA_MACHINE");
        std::string error;
        if (sim::BuildStartMachine(sim::Machine::Current(), path, &error)) return;
        // An empty KOVRA_MACHINE is reported like an unset one, without the variable's name in
        // front.
        if (path && *path) {
            std::fprintf(stderr, "kovra: KOVRA_MACHINE: %s\n", error.c_str());  // the message names the file
        } else {
            std::fprintf(stderr, "kovra: %s\n", error.c_str());
        }
    }
} g_startMachine;

// Turns a null id into an empty one, so the controls that don't test for null themselves hand the
// machine an empty id to look up.
platform::WString FromUtf8(const char* text) { return text ? platform::FromUtf8(text) : platform::WString(); }

}  // namespace

extern "C" uint32_t KovraSimEndpointCount(void)
{
    // Counts endpoints of both flows and in every state. KovraSimEndpointId and
    // KovraSimEndpointInfo use the same filter, so this count is the bound of their index.
    return static_cast<uint32_t>(sim::Machine::Current().Endpoints(eAll, DEVICE_STATEMASK_ALL).size());
}

extern "C" uint32_t KovraSimEndpointId(uint32_t index, char* id, uint32_t capacity)
{
    auto endpoints = sim::Machine::Current().Endpoints(eAll, DEVICE_STATEMASK_ALL);
    if (index >= endpoints.size() || !id || capacity == 0) return 1;
    std::string text = platform::ToUtf8(endpoints[index]->Id());
    // strncpy writes no terminator when the text fills the space, hence the explicit zero: with
    // capacity 4, "abcdef" becomes "abc". A cut id still returns 0.
    std::strncpy(id, text.c_str(), capacity - 1);
    id[capacity - 1] = 0;
    return 0;
}

extern "C" uint32_t KovraSimSetEndpointState(const char* endpointId, uint32_t state)
{
    // Takes exactly one state. Zero and combinations such as ACTIVE with UNPLUGGED (1 | 8 = 9) are
    // refused.
    if (state != DEVICE_STATE_ACTIVE && state != DEVICE_STATE_DISABLED && state != DEVICE_STATE_NOTPRESENT &&
        state != DEVICE_STATE_UNPLUGGED)
        return 1;
    return sim::Machine::Current().SetEndpointState(FromUtf8(endpointId), state) ? 0 : 1;
}

extern "C" uint32_t KovraSimPlayStream(const char* endpointId, uint32_t playing)
{
    if (!endpointId || playing > 1) return 1;
    platform::WString id = FromUtf8(endpointId);
    // An unknown endpoint has to be caught here, because nothing is read back from
    // SetExternalStream.
    if (!sim::Machine::Current().FindEndpoint(id)) return 1;
    sim::SetExternalStream(id, playing == 1);
    return 0;
}

extern "C" uint32_t KovraSimSetDefaultEndpoint(uint32_t dataFlow, uint32_t role, const char* endpointId)
{
    // Keeps the casts below within the enumerations: flow 0 or 1 is eRender or eCapture, and eAll
    // (2) is refused; roles run from eConsole (0) to eCommunications (2).
    if (dataFlow > 1 || role > 2) return 1;
    return sim::Machine::Current().SetDefaultEndpoint(static_cast<EDataFlow>(dataFlow), static_cast<ERole>(role),
                                                      FromUtf8(endpointId))
               ? 0
               : 1;
}

extern "C" uint32_t KovraSimSetPeak(const char* endpointId, float peak)
{
    if (!(peak >= 0.0f && peak <= 1.0f)) return 1;  // false for NaN too
    const platform::WString id = FromUtf8(endpointId);
    sim::Endpoint* endpoint = sim::Machine::Current().FindEndpoint(id);
    if (!endpoint || !endpoint->PeakMeter()) return 1;
    // The meter takes one peak per channel, so the single value is repeated: 0.5 on a stereo
    // endpoint gives {0.5, 0.5}.
    const std::vector<float> peaks(endpoint->PeakMeter()->Channels(), peak);
    return sim::Machine::Current().SetMeterPeaks(id, peaks) ? 0 : 1;
}

extern "C" uint32_t KovraSimTouchEndpointProperty(const char* endpointId, uint32_t deviceFormat)
{
    platform::WString id = FromUtf8(endpointId);
    if (!sim::Machine::Current().FindEndpoint(id)) return 1;
    // Announces a change without writing a property value here; a non-zero deviceFormat picks the
    // device format's key, zero the friendly name's.
    sim::Machine::Current().NotifyPropertyChanged(
        id, deviceFormat ? platform::ids::PKEY_AudioEngine_DeviceFormat : platform::ids::PKEY_Device_FriendlyName);
    return 0;
}

extern "C" void KovraSimFlush(void) { sim::Machine::Current().Flush(); }

extern "C" uint32_t KovraSimEndpointInfo(uint32_t index, uint32_t* dataFlow, uint32_t* state, char* friendlyName,
                                         uint32_t nameCapacity)
{
    auto endpoints = sim::Machine::Current().Endpoints(eAll, DEVICE_STATEMASK_ALL);
    if (index >= endpoints.size()) return 1;
    sim::Endpoint* endpoint = endpoints[index];
    // Same numbering as KovraSimSetDefaultEndpoint takes. Each output is optional: a null pointer
    // skips just that value.
    if (dataFlow) *dataFlow = endpoint->Flow() == eCapture ? 1 : 0;
    if (state) *state = endpoint->State();
    platform::WString name;
    endpoint->Properties().ReadString(platform::ids::PKEY_Device_FriendlyName, &name);
    sim::CopyControlText(platform::ToUtf8(name), friendlyName, nameCapacity);
    return 0;
}
