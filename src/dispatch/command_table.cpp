#include "dispatch/command_table.h"

#include "handler/command_handlers.h"

namespace kovra {

// In the order of definition (command_rows.def).
const CommandRow kCommandRows[kCommandCount] = {
#define KOVRA_COMMAND(name, handler, ...) {WIDE(#name), handler},
#include "rows/command_rows.def"
#undef KOVRA_COMMAND
};

}  // namespace kovra
