// The CommandTable: the 96 command names of PropertyControl and their handlers, as one
// constant table of rows (in their order of definition) and a hash map over it.
#pragma once
#include <cstdint>
#include <unordered_map>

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

// Keyed by views of the constant names, compared exactly (whole name, case-sensitive).
// Built during static initialisation; never changed afterwards.
using CommandMap = std::unordered_map<platform::WStringView, CommandHandler>;
extern const CommandMap CommandTable;

// The handler of `name`, or null when it is no command.
inline CommandHandler FindCommand(platform::WStringView name)
{
    auto it = CommandTable.find(name);
    return it == CommandTable.end() ? nullptr : it->second;
}

// Bound to the commands whose subsystem is not built yet: answers 0xFFFFFFFF and touches
// nothing, so each such name already behaves as a recognised but unsupported command.
uint32_t NotYetAvailable(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
