// The endpoints of the simulated machine as a host names them: every endpoint id the
// machine has, listed by the library or not, through the simulation's controls.
#pragma once
#include <string>
#include <vector>

#include "host/library.h"

namespace kovra::host {

// The ids in the machine's order; none when the library has no simulation.
std::vector<std::string> SimulatedEndpoints(const Exports& kovra);

}  // namespace kovra::host
