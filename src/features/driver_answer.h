// Being folded into handler/handler_kit.h.
#pragma once
#include "handler/handler_kit.h"

namespace kovra::driver_answer {

inline constexpr size_t kAnswerCapacity = KOVRA_BUFFER_UNITS;

// The text answer (512 wide characters at most; nothing for a null buffer).
#define WriteAnswer AnswerText

}  // namespace kovra::driver_answer
