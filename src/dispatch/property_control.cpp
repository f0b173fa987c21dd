#include "dispatch/property_control.h"

#include <cstring>

#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "dispatch/route_table.h"
#include "features/effect_parameter_access.h"

namespace kovra {

uint32_t DispatchPropertyControl(const tDeviceIdentifier* device, const KovraChar* name, KovraChar** buffer,
                                 uint64_t argument, uint8_t flag)
{
    // Our choice where the host breaks the contract: a missing identifier or name, or a set
    // without a buffer, is answered as missing input rather than followed into a crash.
    if (!device || !name) return KOVRA_NULL_ARGUMENT;
    if (!buffer || !*buffer) return KOVRA_NULL_ARGUMENT;
    // A get starts from a cleared buffer, whether or not the name is known.
    if (flag == kFlagGet) std::memset(*buffer, 0, kHostBufferBytes);

    // Every handler and every access gets its own copy of the identifier.
    const tDeviceIdentifier copy = *device;
    // One look-up gives every table's answer for the name. A name of the persisted store is
    // served there first, then by its own live category; only the second result counts.
    const Route* route = FindRoute(name);
    if (!route) return KOVRA_UNSUPPORTED;
    if (route->persisted) AccessEffectParameter(copy, EffectCategory::FxStore, *route->persisted, buffer, flag);
    if (route->live) return AccessEffectParameter(copy, route->liveCategory, *route->live, buffer, flag);
    if (route->command) return route->command(copy, buffer, argument, flag);
    // Unreachable with the tables as they are (every persisted name has a live category),
    // kept so that a persisted-only name would still be served.
    if (route->persisted) return AccessEffectParameter(copy, EffectCategory::FxStore, *route->persisted, buffer, flag);
    return KOVRA_UNSUPPORTED;
}

}  // namespace kovra
