// What a capture could not read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace kovra::capture {

// The notes of a capture: one entry for every value the platform refused ("captureNotes",
// for the reader), and the failed calls among them that a machine can be told to repeat
// ("failures", for the machine that loads the file: a class that could not be created, a
// call of an endpoint's services or of the system that failed), so that the loaded capture
// fails where the captured machine failed, with the same HRESULT.
class Notes {
public:
    // `what` was not read at `where` because the platform answered `hr`.
    void Refused(const std::string& what, const std::string& where, HRESULT hr)
    {
        list_.push_back({{"what", what}, {"where", where}, {"hresult", Code(hr)}});
    }
    // The same, when the refusal was `call` failing with `hr`: on every object, or on the
    // one `target` names (`targetKey` "class" with a class id, "endpoint" with an endpoint
    // id as the file writes it). A success that gave nothing (`hr` not a failure) is only
    // a note: no machine can be told to repeat it.
    void Failed(const std::string& what, const std::string& where, HRESULT hr, const char* call,
                const char* targetKey = nullptr, const std::string& target = {})
    {
        Refused(what, where, hr);
        if (!FAILED(hr)) return;
        nlohmann::json failure = {{"call", call}};
        if (targetKey) failure[targetKey] = target;
        failure["hresult"] = Code(hr);
        for (const nlohmann::json& earlier : failures_)
            if (earlier.value("call", "") == call && earlier.value("class", "") == failure.value("class", "") &&
                earlier.value("endpoint", "") == failure.value("endpoint", ""))
                return;  // one failure of a call on one target
        failures_.push_back(std::move(failure));
    }
    bool Empty() const { return list_.empty(); }
    const nlohmann::json& List() const { return list_; }
    const nlohmann::json& Failures() const { return failures_; }

private:
    static std::string Code(HRESULT hr)
    {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(hr));
        return code;
    }
    nlohmann::json list_ = nlohmann::json::array();
    nlohmann::json failures_ = nlohmann::json::array();
};

}  // namespace kovra::capture
