// Fuzz target: the machine-description reader. Any bytes either load as a machine or are
// refused with one line that names the file; nothing crashes, hangs or takes memory out of
// proportion to the input (the runner limits memory and time per input).
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine_format/machine_file.h"

namespace {

// A refusal is one line, starts with the file's name and holds nothing a terminal acts on.
bool IsOneCleanLine(const std::string& message)
{
    if (message.rfind("fuzz.json", 0) != 0) return false;
    for (size_t i = 0; i < message.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(message[i]);
        unsigned char next = i + 1 < message.size() ? static_cast<unsigned char>(message[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    sim::MachineDescription machine;
    std::string error;
    if (!sim::ParseMachineDescription(text, "fuzz.json", &machine, &error) && !IsOneCleanLine(error)) __builtin_trap();
    return 0;
}
