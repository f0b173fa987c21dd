// What moved between two looks at the device lists, as every host writes it in JSON.
#pragma once
#include "host/device_lists.h"
#include "host/words.h"

namespace kovra::host {

// {"kind": "state"|"listed"|"unlisted"|"default", "text", ...}: a device's change has
// "device" {flow, id, name, endpointId, friendlyName} (and for a state "from" and "to", the
// states' names); a default's has "flow", "role", "from" and "to" (device words, null for
// none). "text" is DescribeChange's.
Json ChangeJson(const ListChange& change);

}  // namespace kovra::host
