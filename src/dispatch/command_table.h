// The command rows: the 96 command names of PropertyControl and their handlers, as one
// constant table in their order of definition. The route table (route_table.h) is built
// from them; a name is looked up there.
#pragma once
#include <cstdint>

#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// Every command is served by one of these: a copy of the host's device identifier, the
// host's buffer pointer-to-pointer, the 64-bit argument and the flag (0 get, 1 set);
// returns a result code.
using CommandHandler = uint32_t (*)(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

struct CommandRow {
    const WCHAR* name;
    CommandHandler handler;
};

inline constexpr size_t kCommandCount = 96;
extern const CommandRow kCommandRows[kCommandCount];

}  // namespace kovra
