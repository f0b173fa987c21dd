// The text of a machine file as a person reads it: one key a line, lists of numbers and
// small objects (a jack, a control, a link) on one line each.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace machine_format {

std::string MachineFileText(const nlohmann::json& machine);

}  // namespace machine_format
