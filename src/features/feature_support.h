// Being folded into handler/handler_kit.h.
#pragma once
#include "handler/handler_kit.h"
#include "platform/platform.h"

namespace kovra::features {}
