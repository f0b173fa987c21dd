// How the simulation's controls hand out text: UTF-8 into the caller's buffer, cut to what
// fits and always terminated; nothing for a null buffer or one of no size.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace sim {

inline void CopyControlText(const std::string& text, char* out, uint32_t capacity)
{
    if (!out || capacity == 0) return;
    std::strncpy(out, text.c_str(), capacity - 1);
    out[capacity - 1] = 0;
}

}  // namespace sim
