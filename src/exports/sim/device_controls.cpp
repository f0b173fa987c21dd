// The simulation's controls that reach into the library as well as the simulated system,
// exported by libkovra.so: a device of the library's lists with what the simulated system
// knows of its endpoint.
#include <cstring>
#include <string>

#include "devices/device_list.h"
#include "kovra_sim.h"
#include "platform/ids.h"
#include "platform/wide.h"
#include "sim/machine/machine.h"

namespace {

void CopyOut(const std::string& text, char* out, uint32_t capacity)
{
    if (!out || capacity == 0) return;
    std::strncpy(out, text.c_str(), capacity - 1);
    out[capacity - 1] = 0;
}

}  // namespace

extern "C" uint32_t KovraSimDeviceEndpoint(uint32_t dataFlow, uint32_t id, char* endpointId, uint32_t idCapacity,
                                           char* friendlyName, uint32_t nameCapacity)
{
    const kovra::tDeviceRecord* record = kovra::GetDevListPosById(dataFlow, id);
    if (!record) return 1;
    CopyOut(platform::ToUtf8(record->EndpointId), endpointId, idCapacity);
    platform::WString name;
    if (sim::Endpoint* endpoint = sim::Machine::Current().FindEndpoint(record->EndpointId))
        endpoint->Properties().ReadString(platform::ids::PKEY_Device_FriendlyName, &name);
    CopyOut(platform::ToUtf8(name), friendlyName, nameCapacity);
    return 0;
}
