// The simulation's controls that reach into the library as well as the simulated system,
// exported by libkovra.so: a device of the library's lists with what the simulated system
// knows of its endpoint.
#include <string>

#include "devices/device_list.h"
#include "kovra_sim.h"
#include "platform/ids.h"
#include "platform/wide.h"
#include "sim/controls/control_text.h"
#include "sim/machine/machine.h"

extern "C" uint32_t KovraSimDeviceEndpoint(uint32_t dataFlow, uint32_t id, char* endpointId, uint32_t idCapacity,
                                           char* friendlyName, uint32_t nameCapacity)
{
    const kovra::tDeviceRecord* record = kovra::GetDevListPosById(dataFlow, id);
    if (!record) return 1;
    sim::CopyControlText(platform::ToUtf8(record->EndpointId), endpointId, idCapacity);
    platform::WString name;
    if (sim::Endpoint* endpoint = sim::Machine::Current().FindEndpoint(record->EndpointId))
        endpoint->Properties().ReadString(platform::ids::PKEY_Device_FriendlyName, &name);
    sim::CopyControlText(platform::ToUtf8(name), friendlyName, nameCapacity);
    return 0;
}
