// Knows the library's interface, which the simulated system may not.
#pragma once
#include "kovra.h"
#include "platform/types.h"
