#include "commands/default_device.h"

#include "frame/library_state.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {
namespace {

// A capture default also points a shared input selector at this device's input: the set
// of ADCSelectorControl.
void SelectSharedInput(tDeviceIdentifier device) { ADCSelectorControl(device, nullptr, 0, kFlagSet); }

// The audio service knows the roles eConsole to eCommunications and refuses any other with
// E_INVALIDARG; the host's number becomes an ERole only when it is one of them.
bool IsRole(uint32_t role) { return role < ERole_enum_count; }

uint32_t MakeDefault(const tDeviceIdentifier& device, const tDeviceRecord& record, uint32_t role)
{
    if (!IsRole(role)) return KOVRA_WRITE_FAILED;
    IPolicyConfigVista* policy = Library().PolicyConfig.Get();
    if (!policy || FAILED(policy->SetDefaultEndpoint(record.EndpointId.c_str(), static_cast<ERole>(role))))
        return KOVRA_WRITE_FAILED;
    if (device.DataFlow == 0)
        Library().DefaultRenderId = device.Id;
    else
        SelectSharedInput(device);  // its result does not change ours
    return KOVRA_OK;
}

uint32_t IsDefault(const tDeviceIdentifier& device, const tDeviceRecord& record, uint32_t role, KovraChar** buffer)
{
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) return KOVRA_READ_FAILED;
    if (!IsRole(role)) return KOVRA_READ_FAILED;
    platform::ComPtr<IMMDevice> defaultDevice;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(static_cast<EDataFlow>(device.DataFlow), static_cast<ERole>(role),
                                                   defaultDevice.Receive())) ||
        !defaultDevice)
        return KOVRA_READ_FAILED;
    platform::CoTaskMemString id;
    if (defaultDevice->GetId(id.Receive()) != S_OK || !id) return KOVRA_READ_FAILED;
    const bool same = platform::WStringView(id.Get()) == platform::WStringView(record.EndpointId);
    WriteResultText(buffer ? *buffer : nullptr, kHostBufferUnits, WIDE("%d"), same ? 1 : 0);
    return KOVRA_OK;
}

}  // namespace

uint32_t DefaultDeviceControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    const tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    const uint32_t* role = Selector<uint32_t>(argument);
    if (!role) return KOVRA_NULL_ARGUMENT;
    if (flag == kFlagSet) return MakeDefault(device, *record, *role);
    return IsDefault(device, *record, *role, buffer);
}

}  // namespace kovra
