// PropertyControl: the dispatcher behind it is dispatch/property_control.cpp.
#include "dispatch/property_control.h"
#include "kovra.h"
#include "trace/export_call.h"

using namespace kovra;

// The output writer ignores the result code, so it runs for failed calls too, and receives the set
// flag to tell the two directions apart. It looks at the buffer only after the dispatcher has had
// the chance to fill it.
extern "C" uint32_t KOVRA_CALL PropertyControl(const tDeviceIdentifier* device, const KovraChar* name,
                                               KovraChar** buffer, uint64_t argument, uint8_t set)
{
    if (!trace::MayTrace()) return DispatchPropertyControl(device, name, buffer, argument, set);
    return trace::Traced(
        trace::Export::PropertyControl,
        [&](trace::JsonLine& in) { trace::WritePropertyControlInputs(in, device, name, buffer, argument, set); },
        [&] { return DispatchPropertyControl(device, name, buffer, argument, set); },
        [&](trace::JsonLine& out, uint32_t) { trace::WritePropertyControlOutput(out, name, buffer, set); });
}
