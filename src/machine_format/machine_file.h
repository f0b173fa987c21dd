// Machine descriptions in JSON files: the format a person writes by hand (README, "Describing
// a simulated machine"; machines/default.json is the full example), read into the plain data
// of machine_description.h.
//
// A file is checked completely before anything is returned: unknown keys, wrong types, bad
// GUIDs, values outside their vocabulary, duplicate ids, links, connections and endpoint
// bindings to parts that do not exist are refused with one line naming the file, the place
// (a JSON pointer) and the problem, for example
//   default.json: /endpoints/2/state: expected one of active, disabled, unplugged, notpresent, got "on"
// and for text that is not JSON at all, the line and column:
//   default.json:14:7: syntax error while parsing object - unexpected '}'; expected string literal
#pragma once
#include <cstddef>
#include <string>

#include "machine_format/machine_description.h"

namespace sim {

// The largest machine file the loader takes (16 MiB); a larger text is refused before it
// is parsed, a larger file before it is read whole.
inline constexpr size_t kMachineFileLimit = size_t(16) << 20;

// Parses `text`; `sourceName` names it in messages (a file name such as "default.json").
// On success fills `out` and returns true; on failure leaves `out` unchanged, writes the
// message into `error` (when given) and returns false.
bool ParseMachineDescription(const std::string& text, const std::string& sourceName, MachineDescription* out,
                             std::string* error);

// Reads the file at `path` and parses it; messages name the file by `path`.
bool LoadMachineDescription(const std::string& path, MachineDescription* out, std::string* error);

}  // namespace sim
