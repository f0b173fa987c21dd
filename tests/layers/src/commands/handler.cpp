// Reaches sideways into another command family.
#include "features/feature.h"
