// The simulated DTS APO4 component's per-endpoint effects: enable state and operating
// modes, kept by endpoint id while the machine has the endpoint.
#pragma once
#include <optional>

#include "machine_format/machine_description.h"

namespace sim {

// Called by the machine as endpoints come and go.
void AddDtsApo4Endpoint(const EndpointDescription& endpoint);
void RemoveDtsApo4Endpoint(platform::WStringView endpointId);
void ClearDtsApo4Endpoints();

// The current state of an endpoint's effect, for tests; nullopt when it has none.
std::optional<DtsApo4Description> CurrentDtsApo4(platform::WStringView endpointId);

// The component's manager object (IDtsApo4Manager) with a new reference.
IDtsApo4Manager* NewDtsApo4Manager();

}  // namespace sim
