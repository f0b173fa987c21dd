// What the verbs that read and write devices share: the argument of a command that takes a
// selector, a reply of PropertyControl, and the rows of the device lists.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace kovractl {

// The address of a pointer to a value: the argument form of the commands that take a
// selector (channel, role, visibility, path selector, format query).
template <class T>
struct Indirect {
    explicit Indirect(const T& v) : value(v), pointer(&value) {}
    Indirect(const Indirect&) = delete;
    uint64_t Argument() { return reinterpret_cast<uintptr_t>(&pointer); }
    T value;
    T* pointer;
};

struct Reply {
    uint32_t rc = 0xFFFFFFFF;
    alignas(8) KovraChar buffer[512] = {};
    bool Ok() const { return rc == KOVRA_OK; }
    std::string Text() const { return Narrow(buffer); }
    double Number() const { return std::strtod(Text().c_str(), nullptr); }
    uint32_t Word(size_t index) const
    {
        uint32_t w = 0;
        std::memcpy(&w, reinterpret_cast<const unsigned char*>(buffer) + 4 * index, sizeof w);
        return w;
    }
};

// A device of the lists with its endpoint id and friendly name.
struct DeviceRow {
    tDeviceIdentifier device{};
    std::string endpointId;
    std::string friendlyName;
};
// Both lists, render then capture, each call recorded in the verb's results.
std::vector<DeviceRow> ReadDeviceRows(KovraLibrary& kovra);

}  // namespace kovractl
