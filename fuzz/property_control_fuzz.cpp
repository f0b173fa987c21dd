// Fuzz target: PropertyControl on the default machine. The input picks a name (from the
// command table, the effect-parameter table, or raw UTF-16 text), the flag, the contents
// of the host's 1024-byte buffer, the argument and what it points to, and the device.
// Every block the host hands over ends at a page boundary with an inaccessible page after
// it, so a write past the buffer or a read past the argument's structure faults.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "commands/analog_path.h"
#include "commands/supported_format.h"
#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "handler/handler_kit.h"
#include "kovra.h"
#include "sim/machine/default_machine.h"
#include "sim/machine/machine.h"

namespace {

constexpr size_t kBufferBytes = 1024;

// The structure behind a pointer argument is as large as the largest one a command reads;
// a command that reads past its own structure reaches the inaccessible page only if it
// reads past this one too, so each is checked against the largest.
constexpr size_t kStructureBytes =
    std::max({sizeof(kovra::OperationSelector), sizeof(kovra::tAAPathSelector), sizeof(kovra::tFormatQuery)});

// One page of usable memory followed by an inaccessible one; `End(n)` is the start of the
// last n bytes before the inaccessible page.
class GuardedPage {
public:
    GuardedPage()
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* block = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) __builtin_trap();
        base_ = static_cast<uint8_t*>(block);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0) __builtin_trap();
    }
    uint8_t* End(size_t n) const { return base_ + page_ - n; }

private:
    uint8_t* base_ = nullptr;
    size_t page_ = 0;
};

struct Host {
    GuardedPage buffer, name, inner, structure;
    Host()
    {
        // The simulated system starts empty here: the library's own start-up (libkovra.so)
        // is not linked in, so the target builds the default machine itself.
        std::string error;
        if (!sim::BuildStartMachine(sim::Machine::Current(), nullptr, &error)) __builtin_trap();
        if (KovraInit() != KOVRA_OK) __builtin_trap();
        CreateDeviceList();
    }
};

// Reads the input from the front; past its end every byte is zero.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint64_t Word()
    {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= uint64_t(Byte()) << (8 * i);
        return value;
    }
    // Copies up to n bytes into `out` and gives how many were copied.
    size_t Take(void* out, size_t n)
    {
        size_t count = size_ - at_ < n ? size_ - at_ : n;
        if (count) std::memcpy(out, data_ + at_, count);
        at_ += count;
        return count;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

const KovraChar* PickTableName(uint16_t index)
{
    const size_t total = kovra::kCommandCount + std::size(kovra::kEffectParameterRows);
    size_t i = index % total;
    if (i < kovra::kCommandCount) return reinterpret_cast<const KovraChar*>(kovra::kCommandRows[i].name);
    return reinterpret_cast<const KovraChar*>(kovra::kEffectParameterRows[i - kovra::kCommandCount].name);
}

// Every answer is one of the library's result codes.
bool IsResultCode(uint32_t result)
{
    static const uint32_t kCodes[] = {KOVRA_OK,           KOVRA_LIST_EMPTY,         KOVRA_NO_DEVICE,
                                      KOVRA_NOT_FOUND,    KOVRA_NULL_ARGUMENT,      KOVRA_WRITE_FAILED,
                                      KOVRA_READ_FAILED,  KOVRA_INIT_FAILED,        KOVRA_RENDER_LIST_EMPTY,
                                      KOVRA_CAPTURE_LIST_EMPTY, KOVRA_UNSUPPORTED};
    for (uint32_t code : kCodes)
        if (result == code) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Host host;
    Reader in(data, size);

    const uint8_t nameMode = in.Byte();
    const uint16_t nameIndex = uint16_t(in.Byte() | in.Byte() << 8);
    const uint8_t flag = in.Byte();
    const uint8_t deviceMode = in.Byte();
    const uint8_t deviceId = in.Byte();
    const uint8_t argumentMode = in.Byte();
    const size_t nameUnits = in.Byte() % 64;

    // The device: a listed one, an id past the list, another data flow, or any bytes.
    tDeviceIdentifier device{};
    const uint32_t flow = deviceId & 1u;
    switch (deviceMode % 4) {
    case 0: GetDeviceById(flow, deviceId >> 1, &device); break;
    case 1: GetDeviceById(flow, 0, &device); device.Id = 0x100u + deviceId; break;
    case 2: GetDeviceById(flow, deviceId >> 1, &device); device.DataFlow = 2u + deviceId; break;
    default: in.Take(&device, sizeof device); break;
    }

    // The argument: null, a pointer to a null pointer, or a pointer to a pointer to a
    // small structure of input bytes (a command that takes a number sees the address as a
    // large one). Any other value would be an address the host does not own.
    uint8_t* structure = host.structure.End(kStructureBytes);
    std::memset(structure, 0, kStructureBytes);
    in.Take(structure, kStructureBytes);
    void** inner = reinterpret_cast<void**>(host.inner.End(sizeof(void*)));
    uint64_t argument = 0;
    switch (argumentMode % 3) {
    case 1: *inner = nullptr; argument = reinterpret_cast<uintptr_t>(inner); break;
    case 2: *inner = structure; argument = reinterpret_cast<uintptr_t>(inner); break;
    default: break;
    }

    // The name, terminated, ending at its page's boundary.
    const KovraChar* name = nullptr;
    if (nameMode & 1) {
        KovraChar* text = reinterpret_cast<KovraChar*>(host.name.End((nameUnits + 1) * sizeof(KovraChar)));
        std::memset(text, 0, (nameUnits + 1) * sizeof(KovraChar));
        in.Take(text, nameUnits * sizeof(KovraChar));
        text[nameUnits] = 0;
        name = text;
    } else {
        name = PickTableName(nameIndex);
    }

    KovraChar* buffer = reinterpret_cast<KovraChar*>(host.buffer.End(kBufferBytes));
    std::memset(buffer, 0, kBufferBytes);
    in.Take(buffer, kBufferBytes);
    KovraChar* held = buffer;

    const uint32_t result = PropertyControl(&device, name, &held, argument, flag);
    if (!IsResultCode(result)) __builtin_trap();
    return 0;
}
