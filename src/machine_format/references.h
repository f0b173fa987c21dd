// The references between the parts of a machine file that the reader holds it to: a link
// joins two parts of its adapter, an input selector selects a linked input, a connection
// joins two software-fixed connectors that are listed, an endpoint is bound to a listed
// connector of its data flow, a default endpoint is a listed active endpoint of its flow,
// and levels and 32-bit values lie inside the range given with them. A writer whose
// knowledge of a machine has gaps (machine capture, where one refused call can leave a
// reference without its target) keeps a file the reader takes by dropping each reference
// that would break one of these, and is told of each.
#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace machine_format {

// What was left out (`what`) and where in the machine (`where`: "adapter ...",
// "endpoint ...", "defaults", ...).
using LeftOut = std::function<void(const std::string& what, const std::string& where)>;

// Drops from `machine` every reference that does not hold, calling `leftOut` for each.
void KeepReferencesWhole(nlohmann::json* machine, const LeftOut& leftOut);

}  // namespace machine_format
