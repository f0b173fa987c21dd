#include "features/retasking.h"

#include "driver/endpoint_filter.h"
#include "features/driver_answer.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "handler/handler_kit.h"

namespace kovra {

using namespace driver_answer;
namespace {

using platform::ComPtr;

void LogRetaskingStep(int step) { LogFormatted(WIDE("\tVantor=>RetaskingControl:: Step (%d/5)"), step); }

// Steps 4 and 5: the request on the opened filter.
uint32_t SendRetasking(IKsControl* control, KovraChar** buffer, uint32_t selector, uint8_t flag)
{
    const bool set = IsSet(flag);
    if (set && selector == kRetaskingRingSleeveType) {
        WriteLog(WIDE("\tVantor=>RetaskingControl:: Not support WRITE operation in RetaskingOperation_GetRingSleeveType"));
        return KOVRA_UNSUPPORTED;
    }
    uint32_t value = set ? BufferValue<uint32_t>(buffer) : 0;
    ULONG returned = 0;
    HRESULT hr = SendFilterProperty(control, {kRetaskingSet, selector}, set ? kKsSet : kKsGet, &value, sizeof value,
                                    &returned);
    // A get counts only when the driver returned the whole value.
    if (hr != S_OK || (!set && returned < sizeof value)) {
        WriteLog(WIDE("\tVantor=>RetaskingControl:: KsProperty() FAILED"));
        return set ? KOVRA_WRITE_FAILED : KOVRA_READ_FAILED;
    }
    if (flag == 0) WriteAnswer(buffer, WIDE("%d"), static_cast<int32_t>(value));
    LogRetaskingStep(5);
    return KOVRA_OK;
}

uint32_t Exchange(tDeviceIdentifier device, KovraChar** buffer, uint32_t selector, uint8_t flag)
{
    tDeviceRecord* record = FindDevice(device);
    if (!record) {
        WriteLog(WIDE("Vantor=>RetaskingControl:: GetDevListPosById Failed, return."));
        return KOVRA_NOT_FOUND;
    }
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) {
        WriteLog(WIDE("Vantor=>RetaskingControl:: Get MMDeviceEnumerator Failed, return."));
        return KOVRA_NOT_FOUND;
    }
    ComPtr<IMMDevice> endpoint;
    if (FAILED(enumerator->GetDevice(record->EndpointId.c_str(), endpoint.Receive()))) {
        WriteLog(WIDE("Vantor=>RetaskingControl:: MMDeviceEnumerator::GetDevice Failed, return."));
        return KOVRA_NOT_FOUND;
    }
    EndpointFilter filter;
    if (OpenEndpointFilter(endpoint.Get(), enumerator.Get(), &filter, LogRetaskingStep) != FilterReach::Opened)
        return KOVRA_NOT_FOUND;
    LogRetaskingStep(4);
    uint32_t result = SendRetasking(filter.control.Get(), buffer, selector, flag);
    WriteLog(WIDE("Vantor=>RetaskingControl:: end"));
    return result;
}

}  // namespace

uint32_t RetaskingControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    WriteLog(WIDE("Vantor=>RetaskingControl:: start"));
    const uint32_t* selector = Selector<uint32_t>(argument);
    if (!selector) return KOVRA_NULL_ARGUMENT;
    return Exchange(device, buffer, *selector, flag);
}

}  // namespace kovra
