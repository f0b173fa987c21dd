// The keys the simulated system matches the machine's failures on.
#include "machine_format/machine_description.h"

namespace sim {

// "<adapter device id>", then "/" and the part's local id in eight hex digits (as the part's
// global id writes it), then "|{SET},id" for one property.
std::string FailureTargetKey(platform::WStringView adapter, std::optional<uint32_t> part,
                             const std::optional<KsPropertyName>& property)
{
    std::string key = platform::ToUtf8(adapter);
    if (part) {
        static const char kDigits[] = "0123456789abcdef";
        char hex[9] = {};
        for (int i = 7, id = 0; i >= 0; --i, ++id) hex[i] = kDigits[(*part >> (4 * id)) & 0xF];
        key += '/';
        key += hex;
    }
    if (property) key += "|" + KsPropertyText(*property);
    return key;
}

std::string KsPropertyText(const KsPropertyName& property)
{
    return platform::GuidText(property.set) + "," + std::to_string(property.id);
}

std::string FailureTargetKeyOf(const MachineFailure& failure)
{
    if (failure.adapter.empty()) return failure.target;
    return FailureTargetKey(failure.adapter, failure.part, failure.property);
}

}  // namespace sim
