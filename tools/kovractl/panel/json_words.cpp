/*
 * Builds the panel's JSON documents: results and events come from the shared vocabulary's
 * functions, and the two kinds of error are put together here.
 */
#include "json_words.h"

namespace kovractl::panel {

Json ResultDocument(const std::string& call, uint32_t code, const std::string& command)
{
    return Json(ResultJson(call, code, command));
}

Json UsageError(const std::string& message, const std::string& hint)
{
    return {{"error", {{"kind", "usage"}, {"message", message}, {"hint", hint}}}};
}

Json CallError(const std::string& message, const std::string& hint, const Json& result)
{
    Json error = {{"kind", "call"}, {"message", message}, {"hint", hint}};
    // The result's fields land beside kind, message and hint, and one of the same name would
    // replace it. An empty object adds nothing.
    for (auto it = result.begin(); it != result.end(); ++it) error[it.key()] = it.value();
    return {{"error", error}};
}

Json EventDocument(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    return Json(EventJson(dataFlow, deviceId, controlKind, event));
}

}  // namespace kovractl::panel
