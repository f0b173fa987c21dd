// The machine format includes the seam alone: an edge with the order.
#pragma once
#include "platform/types.h"
