#pragma once
#include "frame/state.h"
