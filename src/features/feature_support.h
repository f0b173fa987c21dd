// What the feature-switch commands share: the set flag, the answers they
// write into the host's buffer and the interface records they read.
#pragma once
#include <cstdint>

#include "devices/device_list.h"
#include "frame/host_buffer.h"
#include "kovra.h"
#include "platform/platform.h"

namespace kovra::features {

inline constexpr uint32_t kRender = 0;
inline constexpr uint32_t kCapture = 1;

// Only 1 sets; every other flag reads.
inline bool IsSet(uint8_t flag) { return flag == kFlagSet; }

// The answers, bounded by the host buffer (nothing is written without one).
void AnswerInt(KovraChar** buffer, int32_t value);       // "%d"
void AnswerFloat(KovraChar** buffer, double value);      // "%f"
void AnswerGuid(KovraChar** buffer, const GUID& value);  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"

// The selector of the commands that use one operation, index and kind (Kind 1: the indexed
// value is a 32-bit float).
using OperationSelector = KovraFeatureSelector;

inline constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

}  // namespace kovra::features
