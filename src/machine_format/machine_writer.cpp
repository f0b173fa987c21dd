#include "machine_format/machine_writer.h"

#include <algorithm>

namespace machine_format {
namespace {

using nlohmann::json;

constexpr size_t kLineWidth = 110;

// Written on one line: scalars, lists of scalars, and containers whose one-line form is short and holds no
// container that is not itself short.
bool Inline(const json& value, size_t indent)
{
    if (!value.is_structured()) return true;
    if (value.is_array() &&
        std::all_of(value.begin(), value.end(), [](const json& item) { return !item.is_structured(); }))
        return true;
    return indent + value.dump().size() <= kLineWidth;
}

std::string OneLine(const json& value)
{
    if (!value.is_structured()) return value.dump();
    std::string out;
    bool first = true;
    if (value.is_array()) {
        out = "[";
        for (const json& item : value) {
            out += (first ? "" : ", ") + OneLine(item);
            first = false;
        }
        return out + "]";
    }
    out = "{";
    for (auto it = value.begin(); it != value.end(); ++it) {
        out += (first ? "" : ", ") + json(it.key()).dump() + ": " + OneLine(it.value());
        first = false;
    }
    return out + "}";
}

void Write(const json& value, size_t indent, std::string* out)
{
    if (Inline(value, indent) || value.empty()) {
        *out += OneLine(value);
        return;
    }
    const std::string pad(indent + 2, ' ');
    bool first = true;
    if (value.is_array()) {
        *out += "[\n";
        for (const json& item : value) {
            *out += (first ? "" : ",\n") + pad;
            Write(item, indent + 2, out);
            first = false;
        }
    } else {
        *out += "{\n";
        for (auto it = value.begin(); it != value.end(); ++it) {
            *out += (first ? "" : ",\n") + pad + json(it.key()).dump() + ": ";
            Write(it.value(), indent + 2, out);
            first = false;
        }
    }
    *out += "\n" + std::string(indent, ' ') + (value.is_array() ? "]" : "}");
}

}  // namespace

std::string MachineFileText(const json& machine)
{
    std::string out;
    Write(machine, 0, &out);
    return out + "\n";
}

}  // namespace machine_format
