/*
 * Asks the simulation for its endpoint count, then for each id by index.
 */
#include "host/sim_endpoints.h"

namespace kovra::host {

std::vector<std::string> SimulatedEndpoints(const Exports& kovra)
{
    std::vector<std::string> ids;
    if (!kovra.KovraSimEndpointCount || !kovra.KovraSimEndpointId) return ids;
    const uint32_t count = kovra.KovraSimEndpointCount();
    for (uint32_t i = 0; i < count; ++i) {
        char id[512] = {};
        // An index whose id is refused is skipped, leaving no gap.
        if (kovra.KovraSimEndpointId(i, id, sizeof id) == 0) ids.push_back(id);
    }
    return ids;
}

}  // namespace kovra::host
