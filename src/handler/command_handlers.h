// The handler of every PropertyControl command, declared in the order of the command rows
// (command_rows.def), from which this list is made so that the two cannot disagree. Each
// family's source defines its handlers against these declarations; the dispatch table binds
// them. Where a handler's code is: the endpoint commands in commands/, the driver's and the
// effects' in features/, each file named after the setting it serves.
#pragma once
#include <cstdint>

#include "kovra.h"

namespace kovra {

#define KOVRA_COMMAND(name, handler, ...) \
    uint32_t handler(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
#include "rows/command_rows.def"
#undef KOVRA_COMMAND

}  // namespace kovra
