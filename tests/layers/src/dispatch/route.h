// Includes the seam below it: an edge with the order.
#pragma once
#include "platform/types.h"
