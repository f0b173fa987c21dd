// Writing machine files: a description (machine_description.h) as the file's JSON document,
// in the form machine capture writes, and any such document as the text a person reads: one
// key a line, lists of numbers and small objects (a jack, a control, a link) on one line each.
//
// The document holds what the description holds, and the reader (machine_file.h) reads it
// back into the same description. Enumerated values are written by their names
// (vocabulary.h), GUIDs as "{XXXXXXXX-...}" text, feature words as "0x%08x" and HRESULTs as
// "0x%08X". A key is written when capture writes it on a machine that answers every call:
// optional values when the description has them, flags such as "meter": false and
// "present": false only when they are off. Values that a failure of the description keeps
// from being read (a volume range whose call fails, the DirectX version behind a provider
// that cannot be created) are left out when they hold the reader's default, as capture
// leaves out what it could not read.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "machine_format/machine_description.h"

namespace machine_format {

// The machine file's document for `machine`. Adapters are named by their own names, or
// "adapter<N>" by their place in the list; endpoints and connections, which name their
// adapter by device id, name it so.
nlohmann::json MachineFileJson(const sim::MachineDescription& machine);

std::string MachineFileText(const nlohmann::json& machine);
// MachineFileText(MachineFileJson(machine)).
std::string MachineFileText(const sim::MachineDescription& machine);

}  // namespace machine_format
