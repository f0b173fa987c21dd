// Jack retasking: the driver's retasking properties on the adapter filter behind a device.
#include "driver/endpoint_filter.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "ks/ks_request.h"

namespace kovra {
namespace {

// The retasking property set; the property id is the host's selector.
constexpr GUID kRetaskingSet{0x2e30ca79, 0xb971, 0x4eb0, {0xa1, 0x41, 0x10, 0xd3, 0x41, 0x98, 0x17, 0xf7}};
// The ring/sleeve type of the jack, which the driver only reports.
constexpr uint32_t kRetaskingRingSleeveType = 4;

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
    // Only flag 0 answers with text; another get flag reads the value and writes nothing.
    if (flag == kFlagGet) AnswerText(buffer, WIDE("%d"), static_cast<int32_t>(value));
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

// Get (flag 0: "%d" of the value) or set (flag 1: the buffer's first 32-bit word) the
// retasking property named by the selector that `argument` points to through one more
// pointer.
uint32_t RetaskingControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    WriteLog(WIDE("Vantor=>RetaskingControl:: start"));
    const uint32_t* selector = Selector<uint32_t>(argument);
    if (!selector) return KOVRA_NULL_ARGUMENT;
    return Exchange(device, buffer, *selector, flag);
}

}  // namespace kovra
