// From an endpoint to the kernel-streaming filter of the adapter it is bound to: the
// endpoint's topology, its connector, the adapter-side part on the other side and the
// IKsControl of the filter that owns that part.
#pragma once
#include "platform/platform.h"

namespace kovra {

struct EndpointFilter {
    platform::ComPtr<IPart> part;
    platform::ComPtr<IKsControl> control;
};

// Reaching the filter behind an endpoint ends in one of these. When it stops early the
// feature probe answers 0 (the topology cannot be activated, or its filter has no id: such
// an endpoint is taken as the vendor's) or KOVRA_NOT_FOUND (another step failed).
enum class FilterReach { Opened, AnswerZero, AnswerNotFound };

// Endpoint, its topology, the adapter-side part, the adapter's filter and its IKsControl.
// `step` (may be null) is called with 1, 2 and 3 as each of the first three stages begins.
FilterReach OpenEndpointFilter(IMMDevice* endpoint, IMMDeviceEnumerator* enumerator, EndpointFilter* out,
                               void (*step)(int));

}  // namespace kovra
