// The panel API's shared pieces: the checks of request values and the library calls every verb
// makes, each recorded in the event log.
#include "panel_routes.h"

#include "host/sim_endpoints.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace kovractl::panel {

using namespace routes;

namespace routes {

// Throws a Refusal carrying the status and the error document, so a check needs no return after
// it. Being [[noreturn]], it also lets Role and Endpoint end on this call without returning a
// value.
[[noreturn]] void Usage(const std::string& message, const std::string& hint, unsigned status)
{
    throw Refusal{status, UsageError(message, hint)};
}

// A missing key, or a body that is not an object, reads as null. The null is static, so the
// returned reference outlives the call; the typed readers below then refuse it as the wrong type,
// which is how a required field is enforced.
const Json& Field(const Json& body, const char* key)
{
    static const Json kNull;
    auto it = body.find(key);
    return it == body.end() ? kNull : *it;
}

// Refuses at the first key outside the list, so a misspelt field is an error instead of being
// silently ignored. A null body has no keys and passes.
void OnlyFields(const Json& body, std::initializer_list<const char*> allowed)
{
    for (auto it = body.begin(); it != body.end(); ++it) {
        bool known = false;
        for (const char* a : allowed) known = known || it.key() == a;
        if (!known) {
            std::string list;
            for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
            Usage("unknown field \"" + it.key() + "\"", "this verb takes: " + (list.empty() ? "no fields" : list));
        }
    }
}

bool Present(const Json& body, const char* key) { return body.contains(key); }

// Takes whole numbers from low to high, both included; 5.0 is a floating-point number to the JSON
// parser and is refused. The result is cut to 32 bits, so a caller's high must not exceed
// 4294967295.
uint32_t Integer(const Json& body, const char* key, uint64_t low, uint64_t high)
{
    const Json& v = Field(body, key);
    if (!v.is_number_integer() && !v.is_number_unsigned())
        Usage(std::string("\"") + key + "\" must be a whole number", "give it as a JSON number, e.g. 0");
    if (v.is_number_integer() && v.get<int64_t>() < 0 && low == 0)
        Usage(std::string("\"") + key + "\" is out of range", "from " + std::to_string(low) + " to " + std::to_string(high));
    // An unsigned value above INT64_MAX would turn negative in the signed conversion, so it is
    // clamped first and stays large. 4294967296 against a high of 4294967295 keeps its value and
    // fails the next test.
    const int64_t n = v.is_number_unsigned() ? int64_t(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX)) : v.get<int64_t>();
    if (n < int64_t(low) || uint64_t(n) > high)
        Usage(std::string("\"") + key + "\" is out of range", "from " + std::to_string(low) + " to " + std::to_string(high));
    return uint32_t(n);
}

double Real(const Json& body, const char* key, double low, double high)
{
    const Json& v = Field(body, key);
    if (!v.is_number()) Usage(std::string("\"") + key + "\" must be a number", "give it as a JSON number, e.g. -20.5");
    const double d = v.get<double>();
    // NaN would slip through both comparisons, so finiteness is tested on its own. The limits
    // themselves are accepted.
    if (!std::isfinite(d) || d < low || d > high) {
        char range[96];
        std::snprintf(range, sizeof range, "from %g to %g", low, high);
        Usage(std::string("\"") + key + "\" is out of range", range);
    }
    return d;
}

bool Boolean(const Json& body, const char* key)
{
    const Json& v = Field(body, key);
    if (!v.is_boolean()) Usage(std::string("\"") + key + "\" must be true or false", "give it as a JSON boolean");
    return v.get<bool>();
}

// The length is counted in bytes, so a character outside ASCII uses up more than one of them.
// Empty text is refused too, and callers can rely on at least one byte.
std::string Text(const Json& body, const char* key, size_t longest)
{
    const Json& v = Field(body, key);
    if (!v.is_string()) Usage(std::string("\"") + key + "\" must be text", "give it as a JSON string");
    const std::string s = v.get<std::string>();
    if (s.empty() || s.size() > longest)
        Usage(std::string("\"") + key + "\" has the wrong length", "at most " + std::to_string(longest) + " characters");
    return s;
}

// The role's number is its index in kRoleNames, and SetDefault sends that number as the selector
// word; the order of the names therefore matters. The match is exact, including case.
uint32_t Role(const Json& body)
{
    const std::string role = Text(body, "role", 32);
    for (uint32_t r = 0; r < kovra::host::kRoleCount; ++r)
        if (role == kRoleNames[r]) return r;
    Usage("unknown role \"" + role + "\"", "console, multimedia or communications");
}

}  // namespace routes

// ---- library calls, each recorded as a result (and in the event log) ----
void Handlers::Record(Context& c, Json result)
{
    // Posting comes first because the push moves the result away.
    c.api.bus_.Post(c.logKind, result);
    c.results.push_back(std::move(result));
}

uint32_t Handlers::Export(Context& c, const char* call, uint32_t rc)
{
    Record(c, ResultDocument(call, rc));
    return rc;
}

// PropertyControl with up to eight selector words (the argument points to a pointer to
// them) and a raw set value.
Reply Handlers::Property(Context& c, const tDeviceIdentifier& device, const char* command,
                         std::initializer_list<uint32_t> selector, bool set, const void* value,
                         size_t size)
{
    // The result is recorded whether the call succeeded or not, so a caller that passes the reply
    // straight to SetAnswer finds this call as the last result.
    Reply r = Unrecorded(c, device, command, selector, set, value, size);
    Record(c, ResultDocument("PropertyControl", r.rc, command));
    return r;
}

// The same call without its own log entry (a verb that makes many logs a summary).
Reply Handlers::Unrecorded(Context& c, const tDeviceIdentifier& device, const char* command,
                           std::initializer_list<uint32_t> selector, bool set, const void* value,
                           size_t size)
{
    // Words past the eighth are dropped. With no selector the argument is 0 and not a pointer to
    // eight zero words.
    std::array<uint32_t, 8> words{};
    size_t n = 0;
    for (uint32_t w : selector)
        if (n < words.size()) words[n++] = w;
    kovra::host::Indirect<std::array<uint32_t, 8>> indirect(words);
    const uint64_t argument = n ? indirect.Argument() : 0;
    const kovra::host::Device model(c.api.kovra_, device);
    Reply r;
    // The call runs on the library thread while the lambda writes r and uses the locals by
    // reference, so Run has to finish it before returning.
    c.api.thread_->Run([&] {
        if (!set) {
            r = model.Get(command, argument);
            return;
        }
        // Set gives back just a code, so the reply is put together here; Get returns a whole one.
        r.command = command;
        r.rc = model.Set(command, value, size, argument);
    });
    return r;
}

// Each property call the host model reports through this callback becomes a result of the verb.
// The callback holds c by reference, so the device must not outlive the context.
kovra::host::Device Handlers::Model(Context& c, const tDeviceIdentifier& d)
{
    return kovra::host::Device(c.api.kovra_, d, [&c](const std::string& command, uint32_t code, bool) {
        Record(c, ResultDocument("PropertyControl", code, command));
    });
}

uint32_t Handlers::Sim(Context& c, const char* call, uint32_t rc)
{
    Record(c, ResultDocument(call, rc));
    return rc;
}

// Called before library calls that need a started library. The refusal carries the first start-up
// result, or an empty object when none was recorded.
void Handlers::NeedLibrary(Context& c)
{
    if (!c.api.initialised_)
        throw Refusal{409, CallError("the library is not initialised", "see the page's start-up result for why",
                                     c.api.initResults_.empty() ? Json::object() : c.api.initResults_.front())};
}

void Handlers::NeedSimulation(Context& c)
{
    if (!c.api.kovra_.simulated)
        Usage("this verb drives the simulated machine; the library runs on a real one",
              "run the panel over libkovra.so (kovractl panel on Linux)", 409);
}

// The listed device the body's (or query's) "device" names; refused when there is none.
tDeviceIdentifier Handlers::Device(Context& c, std::optional<std::string> word)
{
    NeedLibrary(c);
    // A word passed by the caller wins, then the body's "device", then the query's. The body comes
    // before the query, so a request that has both uses the body.
    if (!word) {
        if (c.body.is_object() && c.body.contains("device")) {
            word = Text(c.body, "device", 24);
        } else if (auto it = c.query.find("device"); it != c.query.end()) {
            word = it->second;
        } else {
            Usage("no \"device\" given", "name one as render:N or capture:N");
        }
    }
    const auto parsed = ParseDeviceWord(*word);
    if (!parsed) Usage("not a device: \"" + *word + "\"", "render:N or capture:N, N a number");
    tDeviceIdentifier device{};
    uint32_t rc = 0;
    c.api.thread_->Run([&] { rc = c.api.kovra_.GetDeviceById(parsed->flow, parsed->id, &device); });
    Record(c, ResultDocument("GetDeviceById", rc));
    // The lookup has just been recorded, so the last result is the one that explains the 404.
    if (rc != KOVRA_OK) throw Refusal{404, CallError("no device " + *word, "GET /api/state lists them", c.results.back())};
    return device;
}

std::vector<std::string> Handlers::SimEndpoints(Context& c)
{
    std::vector<std::string> ids;
    c.api.thread_->Run([&] { ids = kovra::host::SimulatedEndpoints(c.api.kovra_); });
    return ids;
}

// The body's "endpointId", one of the simulated machine's endpoints.
std::string Handlers::Endpoint(Context& c)
{
    NeedSimulation(c);
    const std::string id = Text(c.body, "endpointId", 255);
    for (const std::string& known : SimEndpoints(c))
        if (known == id) return id;
    Usage("the machine has no endpoint \"" + id + "\"", "GET /api/state lists the endpoints");
}

// Fills both strings on the library thread and records nothing, so asking for the names does not
// change the list of results in the answer.
void Handlers::DeviceEndpoint(Context& c, const tDeviceIdentifier& d, std::string* endpointId, std::string* name)
{
    c.api.thread_->Run([&] { kovra::host::DeviceEndpoint(c.api.kovra_, d, endpointId, name); });
}

Json Handlers::DeviceDocument(Context& c, const tDeviceIdentifier& d)
{
    std::string endpointId, friendlyName;
    DeviceEndpoint(c, d, &endpointId, &friendlyName);
    // The overload taking the names does the building; State calls it directly because its lists
    // already hold them, which saves a lookup for each device.
    return DeviceDocument(c, d, endpointId, friendlyName);
}

Json Handlers::DeviceDocument(Context&, const tDeviceIdentifier& d, const std::string& endpointId,
                              const std::string& friendlyName)
{
    return {{"flow", FlowName(d.DataFlow)},
            {"id", d.Id},
            {"name", kovra::host::DeviceWord(d.DataFlow, d.Id)},
            {"endpointId", endpointId},
            {"friendlyName", friendlyName},
            {"type", d.Type},
            {"typeName", DeviceTypeName(d.Type)},
            {"state", d.State},
            {"stateName", DeviceStateName(d.State)},
            {"listenSource", IsListenSource(d)},
            {"ownWaveOut", d.DataFlow == 0 && d.State == KOVRA_STATE_ACTIVE}};
}

// RunListen2Device hears only analog inputs: a capture device whose type is a
// microphone (2), line (3), analog connector (5) or desktop microphone (10).
bool Handlers::IsListenSource(const tDeviceIdentifier& d)
{
    // 0x42C has bits 2, 3, 5 and 10 set. Type 5 shifts 1068 down to 33, whose low bit is 1, so it
    // is accepted; type 4 gives 66 and is not. The limit of 10 also keeps the shift count below
    // the width of the word.
    return d.DataFlow == 1 && d.Type <= 10 && ((0x42Cu >> d.Type) & 1) != 0;
}

Json Handlers::DefaultRoles(Context& c, const tDeviceIdentifier& d)
{
    // A device whose roles cannot all be read is the default of none the page can show.
    const Json roles = kovra::host::DefaultRoles(Model(c, d), false);
    return roles.is_null() ? Json::array() : roles;
}

Json Handlers::Answer(Context& c, Json document)
{
    // One recorded result goes under "result", any other count, none included, as an array under
    // "results". Refresh makes one call and gets the first form; SetMute looks up its device as
    // well and gets the second.
    if (c.results.size() == 1)
        document["result"] = c.results.front();
    else
        document["results"] = c.results;
    return document;
}

// A set verb's answer: the result, or a call error when the library refused.
Json Handlers::SetAnswer(Context& c, const Reply& r, const std::string& what, Json doc)
{
    // Needs at least one recorded result, since the last one supplies the call's name for the
    // wording and goes into the error. The reference to it stays valid because nothing is recorded
    // between here and the throw.
    if (!r.Ok()) {
        // The library's own words for the code: what it means and what to try.
        const Json& last = c.results.back();
        const CodeWords words = DescribeCode(last.value("call", std::string("PropertyControl")), r.rc);
        std::string message = what + " was refused";
        if (words.name && *words.name) message += std::string(": ") + words.name;
        if (words.meaning && *words.meaning) message += std::string(" (") + words.meaning + ")";
        const std::string hint = words.hint && *words.hint ? words.hint : "the event log shows the call and its result code";
        Json error = CallError(message, hint, last);
        error["results"] = c.results;
        throw Refusal{422, error};
    }
    return Answer(c, doc);
}

}  // namespace kovractl::panel
