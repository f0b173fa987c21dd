// The simulation's own controls know their interface (kovra_sim.h) and the machine format,
// below them: edges with the order.
#include "kovra_sim.h"
#include "machine_format/description.h"
#include "platform/types.h"
