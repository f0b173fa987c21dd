// Reaches up to the dispatcher and into the simulated system: two edges against the order.
#pragma once
#include "dispatch/route.h"
#include "kovra.h"
#include "platform/types.h"
#include "sim/machine.h"
