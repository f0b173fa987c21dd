// The notes of a capture: one entry for every value the platform refused.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace kovra::capture {

class Notes {
public:
    // `what` was not read at `where` because the platform answered `hr`.
    void Refused(const std::string& what, const std::string& where, HRESULT hr)
    {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(hr));
        list_.push_back({{"what", what}, {"where", where}, {"hresult", code}});
    }
    bool Empty() const { return list_.empty(); }
    const nlohmann::json& List() const { return list_; }

private:
    nlohmann::json list_ = nlohmann::json::array();
};

}  // namespace kovra::capture
