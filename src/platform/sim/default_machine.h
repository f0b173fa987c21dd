// The machine the library runs on when nothing else is chosen.
#pragma once
#include "platform/sim/machine.h"

namespace sim {

// Empties `machine` and builds the default machine into it.
void BuildDefaultMachine(Machine& machine);

}  // namespace sim
