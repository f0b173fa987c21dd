// The command rows: the 96 command names of PropertyControl and their handlers, as one
// constant table in their order of definition. The route table (route_table.h) is built
// from them; a name is looked up there.
#pragma once
#include <cstdint>

#include "handler/handler_kit.h"
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

struct CommandRow {
    const WCHAR* name;
    CommandHandler handler;
};

inline constexpr size_t kCommandCount = 96;
extern const CommandRow kCommandRows[kCommandCount];

}  // namespace kovra
