// EndpointEnableControl: whether an endpoint is active, and showing or hiding it
// (IPolicyConfigVista::SetEndpointVisibility). The argument is the address of a pointer to
// the u32 visibility value, needed on a get as on a set.
#include "frame/library_state.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {

uint32_t EndpointEnableControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    const uint32_t* visibility = Selector<uint32_t>(argument);
    if (!visibility) return KOVRA_NULL_ARGUMENT;
    const tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;

    if (IsSet(flag)) {
        IPolicyConfigVista* policy = Library().PolicyConfig.Get();
        if (!policy || FAILED(policy->SetEndpointVisibility(record->EndpointId.c_str(), static_cast<BOOL>(*visibility))))
            return KOVRA_WRITE_FAILED;
        return KOVRA_OK;
    }

    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) return KOVRA_NOT_FOUND;
    platform::ComPtr<IMMDevice> endpoint;
    if (FAILED(enumerator->GetDevice(record->EndpointId.c_str(), endpoint.Receive())) || !endpoint)
        return KOVRA_NOT_FOUND;
    DWORD state = 0;
    if (endpoint->GetState(&state) != S_OK) return KOVRA_READ_FAILED;
    AnswerInt(buffer, state == DEVICE_STATE_ACTIVE ? 1 : 0);
    return KOVRA_OK;
}

}  // namespace kovra
