#include "panel_api.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <thread>

#include "asio_registry.h"
#include "init_diagnosis.h"
#include "platform/guid_text.h"
#include "wave_files.h"
#include "web_assets.h"

namespace kovractl::panel {

// Where a request is refused: the HTTP status and the error document.
struct Refusal {
    unsigned status;
    Json document;
};

struct PanelApi::Context {
    PanelApi& api;
    std::map<std::string, std::string> query;
    Json body;
    Json results = Json::array();
    // The log entry kind of each call: "read" for the verbs that show state, "call" for the
    // rest (the page shows the reads on request).
    const char* logKind = "call";
};

namespace {

constexpr uint32_t kMaster = 0xFFFFFFFFu;
constexpr uint32_t kKindTestSound = 8;

// The host callback: the library's notifying threads only hand the event to the bus.
std::atomic<EventBus*> g_bus{nullptr};
void KOVRA_CALL OnLibraryEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    if (EventBus* bus = g_bus.load()) bus->Post("callback", EventDocument(dataFlow, deviceId, controlKind, event));
}

[[noreturn]] void Usage(const std::string& message, const std::string& hint, unsigned status = 400)
{
    throw Refusal{status, UsageError(message, hint)};
}

const char* const kRoleWords[] = {"console", "multimedia", "communications"};

// A reply of PropertyControl: its result and the 512 wide characters of its buffer.
struct Reply {
    uint32_t rc = KOVRA_UNSUPPORTED;
    alignas(8) KovraChar buffer[512] = {};
    bool Ok() const { return rc == KOVRA_OK; }
    std::string Text() const
    {
        KovraChar copy[513];
        std::memcpy(copy, buffer, sizeof buffer);
        copy[512] = 0;
        return Narrow(copy);
    }
    uint32_t Word(size_t index) const
    {
        uint32_t w = 0;
        if (index < sizeof buffer / 4) std::memcpy(&w, reinterpret_cast<const unsigned char*>(buffer) + 4 * index, 4);
        return w;
    }
    std::optional<double> Number() const
    {
        if (!Ok()) return std::nullopt;
        const std::string text = Text();
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || *end || !std::isfinite(v)) return std::nullopt;
        return v;
    }
};

// Checks of request values; each refuses with a usage error naming the field.
const Json& Field(const Json& body, const char* key)
{
    static const Json kNull;
    auto it = body.find(key);
    return it == body.end() ? kNull : *it;
}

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

uint32_t Integer(const Json& body, const char* key, uint64_t low, uint64_t high)
{
    const Json& v = Field(body, key);
    if (!v.is_number_integer() && !v.is_number_unsigned())
        Usage(std::string("\"") + key + "\" must be a whole number", "give it as a JSON number, e.g. 0");
    if (v.is_number_integer() && v.get<int64_t>() < 0 && low == 0)
        Usage(std::string("\"") + key + "\" is out of range", "from " + std::to_string(low) + " to " + std::to_string(high));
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

std::string Text(const Json& body, const char* key, size_t longest)
{
    const Json& v = Field(body, key);
    if (!v.is_string()) Usage(std::string("\"") + key + "\" must be text", "give it as a JSON string");
    const std::string s = v.get<std::string>();
    if (s.empty() || s.size() > longest)
        Usage(std::string("\"") + key + "\" has the wrong length", "at most " + std::to_string(longest) + " characters");
    return s;
}

uint32_t Role(const Json& body)
{
    const std::string role = Text(body, "role", 32);
    for (uint32_t r = 0; r < std::size(kRoleWords); ++r)
        if (role == kRoleWords[r]) return r;
    Usage("unknown role \"" + role + "\"", "console, multimedia or communications");
}

std::string DeviceName(uint32_t flow, uint32_t id) { return std::string(FlowName(flow)) + ":" + std::to_string(id); }

// A class id's text as the 16 bytes of the GUID in memory, which the export takes.
bool ParseClassId(const std::string& text, unsigned char out[16])
{
    GUID id{};
    if (!platform::ParseGuidText(text, &id)) return false;
    std::memcpy(out, &id, sizeof id);
    return true;
}

}  // namespace

// The verbs, each a function of a request's context that returns the answer's document.
struct Handlers {
    using Context = PanelApi::Context;

    // ---- library calls, each recorded as a result (and in the event log) ----
    static void Record(Context& c, Json result)
    {
        c.api.bus_.Post(c.logKind, result);
        c.results.push_back(std::move(result));
    }

    static uint32_t Export(Context& c, const char* call, uint32_t rc)
    {
        Record(c, ResultDocument(call, rc));
        return rc;
    }

    // PropertyControl with up to eight selector words (the argument points to a pointer to
    // them) and a raw set value.
    static Reply Property(Context& c, const tDeviceIdentifier& device, const char* command,
                          std::initializer_list<uint32_t> selector = {}, bool set = false, const void* value = nullptr,
                          size_t size = 0)
    {
        Reply r;
        if (value) std::memcpy(r.buffer, value, std::min(size, sizeof r.buffer));
        uint32_t words[8] = {};
        size_t n = 0;
        for (uint32_t w : selector)
            if (n < 8) words[n++] = w;
        const uint32_t* pointer = words;
        const uint64_t argument = n ? uint64_t(reinterpret_cast<uintptr_t>(&pointer)) : 0;
        KovraChar* buffer = r.buffer;
        const std::basic_string<KovraChar> name = KovraText(command);
        c.api.thread_->Run([&] { r.rc = c.api.kovra_.PropertyControl(&device, name.c_str(), &buffer, argument, set ? 1 : 0); });
        Record(c, ResultDocument("PropertyControl", r.rc, command));
        return r;
    }

    static uint32_t Sim(Context& c, const char* call, uint32_t rc)
    {
        Json result = {{"call", call}, {"code", rc}, {"codeName", rc == 0 ? "ok" : "refused"}, {"ok", rc == 0}};
        Record(c, result);
        return rc;
    }

    static void NeedLibrary(Context& c)
    {
        if (!c.api.initialised_)
            throw Refusal{409, CallError("the library is not initialised", "see the page's start-up result for why",
                                         c.api.initResults_.empty() ? Json::object() : c.api.initResults_.front())};
    }

    static void NeedSimulation(Context& c)
    {
        if (!c.api.kovra_.simulated)
            Usage("this verb drives the simulated machine; the library runs on a real one",
                  "run the panel over libkovra.so (kovractl panel on Linux)", 409);
    }

    // The listed device the body's (or query's) "device" names; refused when there is none.
    static tDeviceIdentifier Device(Context& c, std::optional<std::string> word = std::nullopt)
    {
        NeedLibrary(c);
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
        if (rc != KOVRA_OK) throw Refusal{404, CallError("no device " + *word, "GET /api/state lists them", c.results.back())};
        return device;
    }

    static std::vector<std::string> SimEndpoints(Context& c)
    {
        std::vector<std::string> ids;
        c.api.thread_->Run([&] {
            const uint32_t n = c.api.kovra_.KovraSimEndpointCount();
            for (uint32_t i = 0; i < n; ++i) {
                char id[256] = {};
                if (c.api.kovra_.KovraSimEndpointId(i, id, sizeof id) == 0) ids.push_back(id);
            }
        });
        return ids;
    }

    // The body's "endpointId", one of the simulated machine's endpoints.
    static std::string Endpoint(Context& c)
    {
        NeedSimulation(c);
        const std::string id = Text(c.body, "endpointId", 255);
        for (const std::string& known : SimEndpoints(c))
            if (known == id) return id;
        Usage("the machine has no endpoint \"" + id + "\"", "GET /api/state lists the endpoints");
    }

    static void DeviceEndpoint(Context& c, const tDeviceIdentifier& d, std::string* endpointId, std::string* name)
    {
        if (c.api.kovra_.simulated) {
            char endpoint[512] = {}, friendly[512] = {};
            c.api.thread_->Run([&] {
                c.api.kovra_.KovraSimDeviceEndpoint(d.DataFlow, d.Id, endpoint, sizeof endpoint, friendly, sizeof friendly);
            });
            *endpointId = endpoint;
            *name = friendly;
            return;
        }
        Reply id = Property(c, d, "GetDeviceID"), friendly = Property(c, d, "GetDeviceFriendlyName");
        *endpointId = id.Ok() ? id.Text() : "";
        *name = friendly.Ok() ? friendly.Text() : "";
    }

    static Json DeviceDocument(Context& c, const tDeviceIdentifier& d)
    {
        std::string endpointId, friendlyName;
        DeviceEndpoint(c, d, &endpointId, &friendlyName);
        return {{"flow", FlowName(d.DataFlow)},
                {"id", d.Id},
                {"name", DeviceName(d.DataFlow, d.Id)},
                {"endpointId", endpointId},
                {"friendlyName", friendlyName},
                {"type", d.Type},
                {"typeName", DeviceTypeName(d.Type)},
                {"state", d.State},
                {"stateName", DeviceStateName(d.State)}};
    }

    static Json DefaultRoles(Context& c, const tDeviceIdentifier& d)
    {
        Json roles = Json::array();
        for (uint32_t role = 0; role < std::size(kRoleWords); ++role) {
            Reply r = Property(c, d, "DefaultDeviceControl", {role});
            if (r.Ok() && r.Text() == "1") roles.push_back(kRoleWords[role]);
        }
        return roles;
    }

    static Json Level(Context& c, const tDeviceIdentifier& d, uint32_t channel)
    {
        Json level = Json::object();
        if (auto db = Property(c, d, "VolumeControl", {channel}).Number()) level["db"] = *db;
        if (auto scalar = Property(c, d, "VolumeScalarControl", {channel}).Number()) level["scalar"] = *scalar;
        return level;
    }

    static uint32_t ChannelCount(Context& c, const tDeviceIdentifier& d)
    {
        auto n = Property(c, d, "GetVolumeChannelCount").Number();
        return n && *n >= 0 && *n <= 64 ? uint32_t(*n) : 0;
    }

    static std::vector<std::array<uint32_t, 2>> AnalogPathList(Context& c, const tDeviceIdentifier& d)
    {
        std::vector<std::array<uint32_t, 2>> paths;
        if (d.DataFlow != 0) return paths;
        auto n = Property(c, d, "GetAANum").Number();
        if (!n || *n <= 0) return paths;
        Reply info = Property(c, d, "GetAAInfo");
        if (!info.Ok()) return paths;
        for (uint32_t i = 0; i < uint32_t(*n) && i < 1024 / 12; ++i) paths.push_back({info.Word(3 * i), info.Word(3 * i + 1)});
        return paths;
    }

    static Json AnalogPaths(Context& c, const tDeviceIdentifier& d)
    {
        Json out = Json::array();
        if (d.DataFlow == 1) {
            Reply level = Property(c, d, "AAVolumeControl", {kMaster});
            Reply mute = Property(c, d, "AAMuteControl");
            if (level.rc == KOVRA_UNSUPPORTED && mute.rc == KOVRA_UNSUPPORTED) return out;
            Json path = {{"index", 0}, {"name", "analog path"}};
            if (auto db = level.Number()) path["db"] = *db;
            if (mute.Ok()) path["muted"] = mute.Text() != "0";
            out.push_back(path);
            return out;
        }
        const auto paths = AnalogPathList(c, d);
        for (size_t i = 0; i < paths.size(); ++i) {
            const auto [input, output] = paths[i];
            Json path = {{"index", i},
                         {"input", input},
                         {"output", output},
                         {"name", std::string(DeviceTypeName(input)) + " \u2192 " + DeviceTypeName(output)}};
            if (auto db = Property(c, d, "AAVolumeControlEx", {input, output, kMaster}).Number()) path["db"] = *db;
            Reply mute = Property(c, d, "AAMuteControlEx", {input, output, kMaster});
            if (mute.Ok()) path["muted"] = mute.Text() != "0";
            out.push_back(path);
        }
        return out;
    }

    static Json Answer(Context& c, Json document)
    {
        if (c.results.size() == 1)
            document["result"] = c.results.front();
        else
            document["results"] = c.results;
        return document;
    }

    // ---- the verbs ----
    static Json State(Context& c)
    {
        PanelApi& api = c.api;
        Json doc = {{"simulated", api.kovra_.simulated}, {"initialised", api.initialised_}};
        Json init = {{"results", api.initResults_}};
        if (!api.initialised_) init["diagnosis"] = api.initDiagnosis_.empty() ? Json() : Json::parse(api.initDiagnosis_);
        doc["init"] = init;
        Json devices = Json::array();
        std::vector<std::string> listed;
        if (api.initialised_) {
            for (uint32_t flow : {0u, 1u}) {
                uint32_t count = 0, rc = 0;
                api.thread_->Run([&] { rc = api.kovra_.GetDeviceCount(flow, &count); });
                Export(c, "GetDeviceCount", rc);
                for (uint32_t id = 0; rc == KOVRA_OK && id < count && id < 256; ++id) {
                    tDeviceIdentifier d{};
                    uint32_t got = 0;
                    api.thread_->Run([&] { got = api.kovra_.GetDeviceById(flow, id, &d); });
                    Export(c, "GetDeviceById", got);
                    if (got != KOVRA_OK) continue;
                    Json device = DeviceDocument(c, d);
                    device["defaultRoles"] = DefaultRoles(c, d);
                    listed.push_back(device["endpointId"].get<std::string>());
                    devices.push_back(device);
                }
            }
        }
        doc["devices"] = devices;
        Json others = Json::array();
        if (api.kovra_.simulated) {
            for (const std::string& id : SimEndpoints(c))
                if (std::find(listed.begin(), listed.end(), id) == listed.end()) others.push_back({{"endpointId", id}});
        }
        doc["otherEndpoints"] = others;
        return Answer(c, doc);
    }

    static Json DeviceState(Context& c)
    {
        const tDeviceIdentifier d = Device(c);
        Json doc = {{"device", DeviceDocument(c, d)}};
        doc["master"] = Level(c, d, kMaster);
        Json range = Json::object();
        if (auto v = Property(c, d, "GetMinVol").Number()) range["minDb"] = *v;
        if (auto v = Property(c, d, "GetMaxVol").Number()) range["maxDb"] = *v;
        if (auto v = Property(c, d, "GetVolStep").Number()) range["stepDb"] = *v;
        doc["range"] = range;
        Json channels = Json::array();
        const uint32_t count = ChannelCount(c, d);
        for (uint32_t ch = 0; ch < count; ++ch) {
            Json level = Level(c, d, ch);
            level["channel"] = ch;
            channels.push_back(level);
        }
        doc["channels"] = channels;
        Reply mute = Property(c, d, "MuteControl");
        doc["muted"] = mute.Ok() ? Json(mute.Text() != "0") : Json();
        Json meter = Json::object();
        if (auto v = Property(c, d, "GetPeakMeter").Number()) meter["peak"] = *v;
        if (auto v = Property(c, d, "GetMeterChannelCount").Number()) meter["channels"] = *v;
        doc["meter"] = meter;
        Json format = Json::object();
        Reply raw = Property(c, d, "DevFormatControl");
        if (raw.Ok()) {
            format["sampleRate"] = raw.Word(0);
            format["containerBits"] = raw.Word(1);
            format["channels"] = raw.Word(2);
        }
        if (auto v = Property(c, d, "DevBitDepthControl").Number()) format["validBits"] = *v;
        if (auto v = Property(c, d, "DevChanMaskControl").Number()) format["channelMask"] = uint32_t(*v);
        doc["format"] = format;
        doc["defaultRoles"] = DefaultRoles(c, d);
        Reply enabled = Property(c, d, "EndpointEnableControl", {1});
        doc["enabled"] = enabled.Ok() ? Json(enabled.Text() == "1") : Json();
        doc["analogPaths"] = AnalogPaths(c, d);
        static const struct {
            const char* key;
            const char* command;
        } kInfo[] = {
            {"description", "GetDeviceDesc"},      {"instanceId", "GetDeviceID"},    {"extraInfo", "GetExtraInfo"},
            {"symbolicLink", "GetSymbolicLink"},   {"codec", "GetAudioCodecName"}, {"driverVersion", "GetDriverVer"},
            {"hardwareRevision", "GetFirmwareVer"}, {"directX", "GetDirectXVer"},
        };
        Json info = Json::object();
        for (const auto& i : kInfo) {
            Reply r = Property(c, d, i.command);
            if (r.Ok()) info[i.key] = r.Text();
        }
        doc["info"] = info;
        return Answer(c, doc);
    }

    static Json Formats(Context& c)
    {
        const tDeviceIdentifier d = Device(c);
        static const uint16_t kChannels[] = {1, 2, 4, 6, 8};
        static const uint16_t kBits[] = {16, 24};
        static const uint32_t kRates[] = {44100, 48000, 96000, 192000};
        Json formats = Json::array();
        for (uint16_t ch : kChannels)
            for (uint16_t bits : kBits)
                for (uint32_t rate : kRates) {
                    // The query: channels (u16), valid bits (u16), sample rate (u32).
                    Reply r = Property(c, d, "IsSupportFormat", {uint32_t(ch) | uint32_t(bits) << 16, rate});
                    if (r.Ok() && r.Text() == "1")
                        formats.push_back({{"channels", ch}, {"bits", bits}, {"sampleRate", rate}});
                }
        return Answer(c, {{"device", DeviceName(d.DataFlow, d.Id)}, {"supportedFormats", formats}});
    }

    static Json Refresh(Context& c)
    {
        NeedLibrary(c);
        OnlyFields(c.body, {});
        uint32_t rc = 0;
        c.api.thread_->Run([&] { rc = c.api.kovra_.CreateDeviceList(); });
        Export(c, "CreateDeviceList", rc);
        return Answer(c, Json::object());
    }

    // The commands that POST /api/get reads, with the selector words each takes.
    struct Readable {
        const char* command;
        unsigned selectorWords;
    };
    static constexpr Readable kReadable[] = {
        {"VolumeControl", 1},        {"VolumeScalarControl", 1},   {"MuteControl", 0},
        {"GetMinVol", 0},            {"GetMaxVol", 0},             {"GetVolStep", 0},
        {"GetVolumeChannelCount", 0}, {"GetPeakMeter", 0},         {"GetMeterChannelCount", 0},
        {"DevChanMaskControl", 0},   {"DevBitDepthControl", 0},    {"DevSampleRateControl", 0},
        {"DevChannelNumControl", 0}, {"DefaultDeviceControl", 1},  {"EndpointEnableControl", 1},
        {"AAVolumeControl", 1},      {"AAMuteControl", 0},         {"AAVolumeControlEx", 3},
        {"AAMuteControlEx", 3},      {"GetAANum", 0},              {"GetDeviceFriendlyName", 0},
        {"GetDeviceDesc", 0},        {"GetDeviceID", 0},           {"GetExtraInfo", 0},
        {"GetSymbolicLink", 0},      {"GetAudioCodecName", 0},     {"GetDriverVer", 0},
        {"GetFirmwareVer", 0},       {"GetDirectXVer", 0},         {"GetSupportFeature", 0},
        {"GetSpectrumData", 0},      {"SpectrumControl", 0},       {"SoraiSurround71Control", 0},
        {"DTSInteractiveControl", 0}, {"AmplifierControl", 0},     {"HWEQBassControl", 0},
        {"HWEQTrebleControl", 0},    {"BoostControl", 1},          {"AGCControl", 0},
        {"EXControl", 0},            {"GFSControl", 0},            {"IsShareADC", 0},
        {"ADCSelectorControl", 0},   {"HPAmplifierControl", 1},    {"DeviceSpecificControl", 1},
        {"OutputTerminalTypeControl", 1}, {"MixWithWaveControl", 0}, {"RecordingPreviewControl", 0},
        {"HWENCControl", 0},         {"ThirdPartyFeatureControl", 3}, {"VirtualSurroundEffectControl", 3},
        {"RetaskingControl", 1},     {"StereoMixControl", 0},      {"MicPositionControl", 0},
        {"DTSAPO4_Enable", 0},       {"DTSAPO4_GetOpModeList", 0}, {"DTSAPO4_OpModeControl", 0},
    };

    static Json Get(Context& c)
    {
        OnlyFields(c.body, {"device", "command", "selector"});
        const tDeviceIdentifier d = Device(c);
        const std::string command = Text(c.body, "command", 64);
        const Readable* entry = nullptr;
        for (const Readable& r : kReadable)
            if (command == r.command) entry = &r;
        if (!entry) Usage("\"" + command + "\" is not a command this verb reads", "one of the names of the panel's read table");
        uint32_t words[3] = {};
        if (entry->selectorWords > 0) {
            const Json& s = Field(c.body, "selector");
            if (!s.is_array() || s.size() != entry->selectorWords)
                Usage(command + " takes a selector of " + std::to_string(entry->selectorWords) + " word(s)",
                      "\"selector\": [4294967295] reads the master level");
            for (unsigned i = 0; i < entry->selectorWords; ++i) {
                Json one = {{"word", s[i]}};
                words[i] = Integer(one, "word", 0, 0xFFFFFFFFu);
            }
        } else if (Present(c.body, "selector")) {
            Usage(command + " takes no selector", "leave \"selector\" out");
        }
        Reply r = entry->selectorWords == 0   ? Property(c, d, entry->command)
                  : entry->selectorWords == 1 ? Property(c, d, entry->command, {words[0]})
                                              : Property(c, d, entry->command, {words[0], words[1], words[2]});
        Json doc = {{"device", DeviceName(d.DataFlow, d.Id)}, {"command", command}};
        if (r.Ok()) doc["value"] = r.Text();
        return Answer(c, doc);
    }

    // A set verb's answer: the result, or a call error when the library refused.
    static Json SetAnswer(Context& c, const Reply& r, const std::string& what, Json doc = Json::object())
    {
        if (!r.Ok()) {
            Json error = CallError(what + " was refused", "the event log shows the call and its result code", c.results.back());
            error["results"] = c.results;
            throw Refusal{422, error};
        }
        return Answer(c, doc);
    }

    static Json SetLevel(Context& c)
    {
        OnlyFields(c.body, {"device", "channel", "db", "scalar"});
        const tDeviceIdentifier d = Device(c);
        uint32_t channel = kMaster;
        if (Present(c.body, "channel")) {
            const uint32_t count = ChannelCount(c, d);
            if (count == 0) Usage("the device has no channel levels", "leave \"channel\" out to set the master level");
            channel = Integer(c.body, "channel", 0, count - 1);
        }
        if (Present(c.body, "db") == Present(c.body, "scalar")) Usage("give either \"db\" or \"scalar\"", "one of them");
        Reply r;
        if (Present(c.body, "db")) {
            auto low = Property(c, d, "GetMinVol").Number(), high = Property(c, d, "GetMaxVol").Number();
            const float db = float(Real(c.body, "db", low.value_or(-200.0), high.value_or(200.0)));
            r = Property(c, d, "VolumeControl", {channel}, true, &db, sizeof db);
        } else {
            const float scalar = float(Real(c.body, "scalar", 0.0, 1.0));
            r = Property(c, d, "VolumeScalarControl", {channel}, true, &scalar, sizeof scalar);
        }
        if (!r.Ok()) return SetAnswer(c, r, "the level");
        Json level = Level(c, d, channel);
        return SetAnswer(c, r, "the level", {{"level", level}});
    }

    static Json SetMute(Context& c)
    {
        OnlyFields(c.body, {"device", "muted"});
        const tDeviceIdentifier d = Device(c);
        const uint32_t muted = Boolean(c.body, "muted") ? 1 : 0;
        Reply r = Property(c, d, "MuteControl", {}, true, &muted, sizeof muted);
        return SetAnswer(c, r, "the mute state");
    }

    static Json SetFormat(Context& c)
    {
        OnlyFields(c.body, {"device", "sampleRate", "bits", "channels"});
        const tDeviceIdentifier d = Device(c);
        static const uint32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000};
        const uint32_t rate = Integer(c.body, "sampleRate", 8000, 384000);
        if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates))
            Usage("no such sample rate: " + std::to_string(rate), "44100, 48000, 96000, 192000, ...");
        const uint32_t bits = Integer(c.body, "bits", 8, 32);
        if (bits % 8) Usage("bits must be 8, 16, 24 or 32", "16 or 24");
        const uint32_t channels = Integer(c.body, "channels", 1, 8);
        const uint32_t values[3] = {rate, bits, channels};
        Reply r = Property(c, d, "DevFormatControl", {}, true, values, sizeof values);
        return SetAnswer(c, r, "the device format");
    }

    static Json SetDefault(Context& c)
    {
        OnlyFields(c.body, {"device", "role"});
        const tDeviceIdentifier d = Device(c);
        const uint32_t role = Role(c.body);
        Reply r = Property(c, d, "DefaultDeviceControl", {role}, true);
        return SetAnswer(c, r, "making the device the default");
    }

    static Json SetEnable(Context& c)
    {
        OnlyFields(c.body, {"device", "enabled"});
        const tDeviceIdentifier d = Device(c);
        const uint32_t visible = Boolean(c.body, "enabled") ? 1 : 0;
        Reply r = Property(c, d, "EndpointEnableControl", {visible}, true);
        return SetAnswer(c, r, visible ? "enabling the device" : "disabling the device");
    }

    static Json SetAnalog(Context& c)
    {
        OnlyFields(c.body, {"device", "path", "db", "muted"});
        const tDeviceIdentifier d = Device(c);
        if (Present(c.body, "db") == Present(c.body, "muted")) Usage("give either \"db\" or \"muted\"", "one of them");
        Reply r;
        if (d.DataFlow == 1) {
            Integer(c.body, "path", 0, 0);
            if (Present(c.body, "db")) {
                const float db = float(Real(c.body, "db", -200.0, 200.0));
                r = Property(c, d, "AAVolumeControl", {kMaster}, true, &db, sizeof db);
            } else {
                const uint32_t muted = Boolean(c.body, "muted") ? 1 : 0;
                r = Property(c, d, "AAMuteControl", {}, true, &muted, sizeof muted);
            }
        } else {
            const auto paths = AnalogPathList(c, d);
            if (paths.empty()) Usage("the device has no analog paths", "GET /api/device lists them");
            const auto [input, output] = paths[Integer(c.body, "path", 0, paths.size() - 1)];
            if (Present(c.body, "db")) {
                const float db = float(Real(c.body, "db", -200.0, 200.0));
                r = Property(c, d, "AAVolumeControlEx", {input, output, kMaster}, true, &db, sizeof db);
            } else {
                const uint32_t muted = Boolean(c.body, "muted") ? 1 : 0;
                r = Property(c, d, "AAMuteControlEx", {input, output, kMaster}, true, &muted, sizeof muted);
            }
        }
        return SetAnswer(c, r, "the analog path");
    }

    // ---- features ----
    struct FeatureRead {
        const char* command;
        std::array<uint32_t, 3> selector;
        unsigned selectorWords;
        const char* meaning;
        unsigned rawWords;  // the answer is this many raw 32-bit words, not text (0: text)
    };
    static constexpr FeatureRead kFeatureReads[] = {
        {"SoraiSurround71Control", {}, 0, "surround 7.1 mode"},
        {"IsSupportSoraiSurround71", {0}, 1, "surround 7.1 supported"},
        {"DTSInteractiveControl", {}, 0, "DTS interactive mode"},
        {"IsSupportDTSInteractive", {0}, 1, "DTS interactive supported"},
        {"AmplifierControl", {}, 0, "amplifier level (dB)"},
        {"HWEQBassControl", {}, 0, "bass (dB)"},
        {"HWEQTrebleControl", {}, 0, "treble (dB)"},
        {"BoostControl", {0}, 1, "boost (dB)"},
        {"AGCControl", {}, 0, "automatic gain control"},
        {"EXControl", {}, 0, "EX switch (hook)"},
        {"GFSControl", {}, 0, "GFS switch (hook)"},
        {"IsShareADC", {}, 0, "ADC shared with other inputs"},
        {"ADCSelectorControl", {}, 0, "ADC selects this input"},
        {"HPAmplifierControl", {0}, 1, "headphone amplifier"},
        {"OutputTerminalTypeControl", {0}, 1, "output terminal type"},
        {"MixWithWaveControl", {}, 0, "mix with wave"},
        {"RecordingPreviewControl", {}, 0, "recording preview"},
        {"HWENCControl", {}, 0, "hardware encoder"},
        {"VirtualSurroundEffectControl", {4, kMaster, 0}, 3, "virtual surround"},
        {"RetaskingControl", {0}, 1, "retasking property 0"},
        {"RetaskingControl", {1}, 1, "retasking property 1"},
        {"RetaskingControl", {2}, 1, "retasking property 2"},
        {"RetaskingControl", {3}, 1, "retasking property 3"},
        {"RetaskingControl", {4}, 1, "jack ring/sleeve type"},
        {"StereoMixControl", {}, 0, "stereo mix"},
        {"MicPositionControl", {}, 0, "microphone position"},
        {"SpeakerShifterControl", {}, 0, "speaker shifter (17 values)", 17},
        {"DTSAPO4_Enable", {}, 0, "DTS APO4 effect"},
        {"DTSAPO4_GetOpModeList", {}, 0, "DTS APO4 modes offered"},
        {"DTSAPO4_OpModeControl", {}, 0, "DTS APO4 mode"},
        {"SpectrumControl", {}, 0, "spectrum analyser"},
    };

    // The switches POST /api/feature sets: value kind and range.
    struct FeatureSet {
        const char* command;
        std::array<uint32_t, 3> selector;
        unsigned selectorWords;
        bool real;  // a 32-bit float value, else an unsigned word
        double low, high;
    };
    static constexpr FeatureSet kFeatureSets[] = {
        {"SoraiSurround71Control", {}, 0, false, 0, 1},
        {"DTSInteractiveControl", {}, 0, false, 0, 1},
        {"AmplifierControl", {}, 0, true, -96, 96},
        {"HWEQBassControl", {}, 0, true, -96, 96},
        {"HWEQTrebleControl", {}, 0, true, -96, 96},
        {"BoostControl", {0}, 1, true, -96, 96},
        {"AGCControl", {}, 0, false, 0, 1},
        {"EXControl", {}, 0, false, 0, 1},
        {"GFSControl", {}, 0, false, 0, 1},
        {"ADCSelectorControl", {}, 0, false, 1, 1},
        {"HPAmplifierControl", {0}, 1, false, 0, 0xFFFF},
        {"OutputTerminalTypeControl", {0}, 1, false, 1, 3},
        {"MixWithWaveControl", {}, 0, false, 0, 1},
        {"RecordingPreviewControl", {}, 0, false, 0, 1},
        {"HWENCControl", {}, 0, false, 0, 1},
        {"VirtualSurroundEffectControl", {4, kMaster, 0}, 3, false, 0, 1},
        {"RetaskingControl", {0}, 1, false, 0, 0xFFFFFFFFu},
        {"RetaskingControl", {1}, 1, false, 0, 0xFFFFFFFFu},
        {"RetaskingControl", {2}, 1, false, 0, 0xFFFFFFFFu},
        {"RetaskingControl", {3}, 1, false, 0, 0xFFFFFFFFu},
        {"StereoMixControl", {}, 0, false, 0, 1},
        {"MicPositionControl", {}, 0, false, 0, 0xFFFF},
        {"DTSAPO4_Enable", {}, 0, false, 0, 1},
    };

    static Reply Feature(Context& c, const tDeviceIdentifier& d, const char* command, const std::array<uint32_t, 3>& s,
                         unsigned words, bool set = false, const void* value = nullptr, size_t size = 0)
    {
        if (words == 0) return Property(c, d, command, {}, set, value, size);
        if (words == 1) return Property(c, d, command, {s[0]}, set, value, size);
        return Property(c, d, command, {s[0], s[1], s[2]}, set, value, size);
    }

    static Json Features(Context& c)
    {
        const tDeviceIdentifier d = Device(c);
        Json doc = {{"device", DeviceName(d.DataFlow, d.Id)}};
        Reply wordsReply = Property(c, d, "GetSupportFeature");
        Json words = Json::array(), bits = Json::array();
        if (wordsReply.Ok()) {
            const std::string text = wordsReply.Text();
            size_t at = 0;
            for (int w = 0; w < 8 && at <= text.size(); ++w) {
                const size_t end = text.find(',', at);
                const std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
                char* stop = nullptr;
                const unsigned long v = std::strtoul(part.c_str(), &stop, 10);
                if (part.empty() || *stop) break;
                words.push_back(uint32_t(v));
                at = end == std::string::npos ? text.size() + 1 : end + 1;
            }
            static const struct {
                unsigned word;
                uint32_t bit;
                const char* name;
            } kNamed[] = {
                {0, 0x20, "surround 7.1 on headphones"},
                {0, 0x40, "surround 7.1 on speakers, DTS interactive on digital outputs"},
            };
            for (unsigned w = 0; w < words.size(); ++w)
                for (unsigned b = 0; b < 32; ++b) {
                    const uint32_t mask = 1u << b;
                    if (!(words[w].get<uint32_t>() & mask)) continue;
                    std::string name = "word " + std::to_string(w) + " bit " + std::to_string(b);
                    for (const auto& n : kNamed)
                        if (n.word == w && n.bit == mask) name = n.name;
                    bits.push_back({{"word", w}, {"bit", b}, {"name", name}});
                }
        }
        doc["featureWords"] = words;
        doc["features"] = bits;
        Json values = Json::array();
        for (const FeatureRead& f : kFeatureReads) {
            Reply r = Feature(c, d, f.command, f.selector, f.selectorWords);
            if (!r.Ok()) continue;
            const FeatureSet* set = FindFeatureSet(f.command, f.selectorWords == 1 ? std::optional<uint32_t>(f.selector[0]) : std::nullopt);
            Json value = {{"command", f.command}, {"meaning", f.meaning}, {"settable", set != nullptr}};
            if (f.selectorWords == 1 && std::strcmp(f.command, "RetaskingControl") == 0) value["selector"] = f.selector[0];
            if (f.rawWords) {
                Json words = Json::array();
                for (unsigned i = 0; i < f.rawWords; ++i) words.push_back(r.Word(i));
                value["words"] = words;
                value["value"] = words.dump();
            } else {
                value["value"] = r.Text();
            }
            values.push_back(value);
        }
        doc["values"] = values;
        return Answer(c, doc);
    }

    // The settable switch of that command (and, for the retasking properties, selector).
    static const FeatureSet* FindFeatureSet(const std::string& command, std::optional<uint32_t> selector)
    {
        for (const FeatureSet& s : kFeatureSets) {
            if (command != s.command) continue;
            const bool bySelector = command == "RetaskingControl";
            if (!bySelector || (selector && *selector == s.selector[0])) return &s;
        }
        return nullptr;
    }

    static Json SetFeature(Context& c)
    {
        OnlyFields(c.body, {"device", "command", "value", "selector"});
        const tDeviceIdentifier d = Device(c);
        const std::string command = Text(c.body, "command", 64);
        std::optional<uint32_t> selector;
        if (Present(c.body, "selector")) {
            if (command != "RetaskingControl") Usage(command + " takes no selector", "leave \"selector\" out");
            selector = Integer(c.body, "selector", 0, 3);
        }
        if (command == "RetaskingControl" && !selector)
            Usage("RetaskingControl needs the retasking property as \"selector\"", "0 to 3 (4, the ring/sleeve type, is read-only)");
        const FeatureSet* entry = FindFeatureSet(command, selector);
        if (!entry) Usage("\"" + command + "\" is not a switch this verb sets", "GET /api/features marks the settable ones");
        Reply r;
        if (entry->real) {
            const float v = float(Real(c.body, "value", entry->low, entry->high));
            r = Feature(c, d, entry->command, entry->selector, entry->selectorWords, true, &v, sizeof v);
        } else {
            const uint32_t v = Integer(c.body, "value", uint64_t(entry->low), uint64_t(entry->high));
            r = Feature(c, d, entry->command, entry->selector, entry->selectorWords, true, &v, sizeof v);
        }
        return SetAnswer(c, r, command);
    }

    static Json Spectrum(Context& c)
    {
        OnlyFields(c.body, {"device", "on"});
        const tDeviceIdentifier d = Device(c);
        const bool on = Boolean(c.body, "on");
        const uint32_t value = on ? 1 : 0;
        Reply r = Property(c, d, "SpectrumControl", {}, true, &value, sizeof value);
        if (c.api.kovra_.simulated) {
            // Another application plays on the endpoint, so the analyser has a signal.
            std::string endpoint, name;
            DeviceEndpoint(c, d, &endpoint, &name);
            uint32_t rc = 0;
            const uint32_t play = on && r.Ok() ? 1 : 0;
            c.api.thread_->Run([&c, &rc, &endpoint, play] { rc = c.api.kovra_.KovraSimPlayStream(endpoint.c_str(), play); });
            Sim(c, "KovraSimPlayStream", rc);
        }
        if (r.Ok()) c.api.spectrumDevice_ = on ? std::optional<DeviceWord>(DeviceWord{d.DataFlow, d.Id}) : std::nullopt;
        return SetAnswer(c, r, "the spectrum analyser");
    }

    // ---- test sound ----
    static Json Play(Context& c)
    {
        OnlyFields(c.body, {"device", "speaker"});
        const tDeviceIdentifier d = Device(c);
        PanelApi& api = c.api;
        static const uint32_t kAllSpeakerMasks[] = {0x3, 0x33, 0x3F, 0x107, 0xFF, 0x60F, 0x63F};
        uint32_t mask = 0;
        const Json& speaker = Field(c.body, "speaker");
        if (speaker.is_string() && speaker.get<std::string>() == "all") {
            auto deviceMask = Property(c, d, "DevChanMaskControl").Number();
            mask = 0x3;
            for (uint32_t m : kAllSpeakerMasks)
                if (deviceMask && uint32_t(*deviceMask) == m) mask = m;
        } else {
            mask = Integer(c.body, "speaker", 1, 0x20000);
            if (mask & (mask - 1)) Usage("\"speaker\" must be one speaker's bit or \"all\"", "e.g. 1 front left, 2 front right, 16 back left");
        }
        // One sound at a time: what an earlier play left open is stopped and closed first.
        api.thread_->Run([&] { Export(c, "StopTestSound", api.kovra_.StopTestSound()); });
        api.thread_->Run([&] { Export(c, "CloseTestSound", api.kovra_.CloseTestSound()); });
        if (api.kovra_.simulated) {
            std::filesystem::remove(api.playedPath_);
            api.thread_->Run([&] {
                api.kovra_.KovraSimSetWaveOutPath(api.playedPath_.c_str());
                api.kovra_.KovraSimSetPlaybackTimeScale(0.0);
            });
        }
        const uint64_t before = api.bus_.Last();
        const std::basic_string<KovraChar> path = KovraText(api.tonePath_);
        uint32_t rc = 0;
        api.thread_->Run([&] { rc = api.kovra_.PlayTestSoundLoop(path.c_str(), mask, &d, 1); });
        Export(c, "PlayTestSoundLoop", rc);
        Json doc = {{"device", DeviceName(d.DataFlow, d.Id)}, {"channelMask", mask}};
        if (rc != KOVRA_OK || !api.kovra_.simulated) {
            Reply r;
            r.rc = rc;
            return SetAnswer(c, r, "the test sound", doc);
        }
        // Over the simulation the sound plays at once; wait for its callback (at most 5 s).
        bool done = false;
        for (int i = 0; i < 500 && !done; ++i) {
            for (const LogEntry& e : api.bus_.After(before))
                done = done || (e.kind == "callback" && e.document["event"]["controlKind"] == kKindTestSound);
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        doc["callback"] = done;
        KovraSimWaveOut played{};
        uint32_t got = 1;
        api.thread_->Run([&] { got = api.kovra_.KovraSimLastWaveOut(&played); });
        api.thread_->Run([&] { Export(c, "StopTestSound", api.kovra_.StopTestSound()); });
        api.thread_->Run([&] { Export(c, "CloseTestSound", api.kovra_.CloseTestSound()); });
        if (got == 0) {
            Json channels = Json::array();
            PlayedChannels wave;
            const bool read = ReadPlayedChannels(api.playedPath_, 96, &wave);
            for (uint32_t ch = 0; ch < played.channels && ch < 32; ++ch) {
                Json one = {{"channel", ch}, {"sounding", ((played.soundingChannels >> ch) & 1) != 0}};
                if (read && ch < wave.envelope.size()) {
                    one["envelope"] = wave.envelope[ch];
                    one["start"] = wave.start[ch];
                }
                channels.push_back(one);
            }
            doc["played"] = {{"endpointId", played.endpointId},
                             {"waveOutDevice", played.device},
                             {"sampleRate", played.sampleRate},
                             {"bitsPerSample", played.bitsPerSample},
                             {"channelMask", played.channelMask},
                             {"playedBytes", played.playedBytes},
                             {"soundingChannels", played.soundingChannels},
                             {"channels", channels}};
        }
        return Answer(c, doc);
    }

    static Json Stop(Context& c)
    {
        NeedLibrary(c);
        OnlyFields(c.body, {});
        c.api.thread_->Run([&] { Export(c, "StopTestSound", c.api.kovra_.StopTestSound()); });
        c.api.thread_->Run([&] { Export(c, "CloseTestSound", c.api.kovra_.CloseTestSound()); });
        return Answer(c, Json::object());
    }

    // ---- listen ----
    static Json ListenState(Context& c, const tDeviceIdentifier& d)
    {
        Json doc = {{"device", DeviceName(d.DataFlow, d.Id)}, {"listening", c.api.listening_}};
        if (!c.api.kovra_.simulated) return doc;
        std::string endpoint, name;
        DeviceEndpoint(c, d, &endpoint, &name);
        uint32_t running = 0, open = 0, live = 0, initialisations = 0;
        c.api.thread_->Run([&] {
            open = c.api.kovra_.KovraSimListenSessionCount(&running);
            live = c.api.kovra_.KovraSimInitialisedClientCount(endpoint.c_str(), &initialisations);
        });
        doc["sessions"] = {{"open", open}, {"running", running}};
        doc["captureMonitor"] = {{"endpointId", endpoint}, {"initialisedClients", live}, {"initialisations", initialisations}};
        return doc;
    }

    static Json Listen(Context& c)
    {
        OnlyFields(c.body, {"device", "on"});
        const tDeviceIdentifier d = Device(c);
        if (d.DataFlow != 1) Usage("only a capture device can be heard", "name a capture:N device");
        const bool on = Boolean(c.body, "on");
        uint32_t rc = 0;
        c.api.thread_->Run([&] { rc = on ? c.api.kovra_.RunListen2Device(&d) : c.api.kovra_.StopListen2Device(&d); });
        Export(c, on ? "RunListen2Device" : "StopListen2Device", rc);
        if (rc == KOVRA_OK) {
            c.api.listening_ = on;
            c.api.listenDevice_ = d;
        }
        if (c.api.kovra_.simulated) c.api.thread_->Run([&] { c.api.kovra_.KovraSimFlush(); });
        Reply r;
        r.rc = rc;
        return SetAnswer(c, r, on ? "listening" : "stopping listening", ListenState(c, d));
    }

    static Json ListenInfo(Context& c) { return Answer(c, ListenState(c, Device(c))); }

    // ---- ASIO ----
    static Json Asio(Context& c)
    {
        Json drivers = Json::array();
        if (c.api.kovra_.simulated) {
            c.api.thread_->Run([&] {
                const uint32_t n = c.api.kovra_.KovraSimAsioDriverCount();
                for (uint32_t i = 0; i < n; ++i) {
                    char name[256] = {}, id[64] = {};
                    if (c.api.kovra_.KovraSimAsioDriver(i, name, sizeof name, id, sizeof id) == 0)
                        drivers.push_back({{"name", name}, {"classId", id}});
                }
            });
        } else {
            for (const AsioEntry& e : InstalledAsioDrivers()) drivers.push_back({{"name", e.name}, {"classId", e.classId}});
        }
        return {{"drivers", drivers}};
    }

    static Json AsioOpen(Context& c)
    {
        NeedLibrary(c);
        OnlyFields(c.body, {"classId"});
        const std::string text = Text(c.body, "classId", 38);
        unsigned char id[16];
        if (!ParseClassId(text, id)) Usage("not a class id: \"" + text + "\"", "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
        uint32_t rc = 0, boxesBefore = 0;
        c.api.thread_->Run([&] {
            if (c.api.kovra_.simulated) boxesBefore = c.api.kovra_.KovraSimMessageBoxCount();
            rc = c.api.kovra_.ShowAsioPanel(id);
        });
        Export(c, "ShowAsioPanel", rc);
        Json doc = {{"classId", text}, {"asioResult", int32_t(rc)}};
        if (c.api.kovra_.simulated) {
            Json boxes = Json::array();
            c.api.thread_->Run([&] {
                for (uint32_t i = boxesBefore; i < c.api.kovra_.KovraSimMessageBoxCount(); ++i) {
                    char boxText[512] = {}, caption[256] = {};
                    if (c.api.kovra_.KovraSimMessageBox(i, boxText, sizeof boxText, caption, sizeof caption) == 0)
                        boxes.push_back({{"caption", caption}, {"text", boxText}});
                }
            });
            doc["messageBoxes"] = boxes;
        }
        return Answer(c, doc);
    }

    // ---- the simulated machine ----
    static Json SimState(Context& c, uint32_t state, const char* what)
    {
        OnlyFields(c.body, {"endpointId"});
        const std::string id = Endpoint(c);
        uint32_t rc = 0;
        c.api.thread_->Run([&] { rc = c.api.kovra_.KovraSimSetEndpointState(id.c_str(), state); });
        Sim(c, "KovraSimSetEndpointState", rc);
        if (rc != 0) Usage(std::string("the machine could not ") + what + " " + id, "pick another endpoint", 422);
        return Answer(c, {{"endpointId", id}, {"state", state}, {"stateName", DeviceStateName(state)}});
    }
    static Json SimUnplug(Context& c) { return SimState(c, 8, "unplug"); }
    static Json SimPlug(Context& c) { return SimState(c, 1, "plug in"); }

    static Json SimDefault(Context& c)
    {
        OnlyFields(c.body, {"endpointId", "role"});
        const std::string id = Endpoint(c);
        const uint32_t role = Role(c.body);
        // The endpoint's own data flow: render ids begin {0.0.0., capture ids {0.0.1.
        const uint32_t flow = id.rfind("{0.0.1.", 0) == 0 ? 1 : 0;
        uint32_t rc = 0;
        c.api.thread_->Run([&] { rc = c.api.kovra_.KovraSimSetDefaultEndpoint(flow, role, id.c_str()); });
        Sim(c, "KovraSimSetDefaultEndpoint", rc);
        if (rc != 0) Usage("the machine could not make " + id + " the default", "pick an active endpoint", 422);
        return Answer(c, {{"endpointId", id}, {"role", kRoleWords[role]}});
    }

    static Json SimPeak(Context& c)
    {
        OnlyFields(c.body, {"endpointId", "peak"});
        const std::string id = Endpoint(c);
        const float peak = float(Real(c.body, "peak", 0.0, 1.0));
        uint32_t rc = 0;
        c.api.thread_->Run([&] { rc = c.api.kovra_.KovraSimSetPeak(id.c_str(), peak); });
        Sim(c, "KovraSimSetPeak", rc);
        if (rc != 0) Usage("the endpoint " + id + " has no meter", "pick another endpoint", 422);
        return Answer(c, {{"endpointId", id}, {"peak", peak}});
    }

    static Json SimTakeover(Context& c)
    {
        OnlyFields(c.body, {"endpointId"});
        const std::string id = Endpoint(c);
        uint32_t rc = 0;
        c.api.thread_->Run([&] {
            rc = c.api.kovra_.KovraSimTakeOverExclusively(id.c_str());
            c.api.kovra_.KovraSimFlush();
        });
        Sim(c, "KovraSimTakeOverExclusively", rc);
        if (rc != 0) Usage("the machine could not take " + id + " over", "pick another endpoint", 422);
        return Answer(c, {{"endpointId", id}});
    }

    static Json Log(Context& c)
    {
        uint64_t after = 0;
        if (auto it = c.query.find("after"); it != c.query.end()) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(it->second.c_str(), &end, 10);
            if (it->second.empty() || *end || it->second[0] == '-') Usage("\"after\" must be a whole number", "e.g. after=0");
            after = v;
        }
        Json entries = Json::array();
        for (const LogEntry& e : c.api.bus_.After(after))
            entries.push_back({{"sequence", e.sequence}, {"kind", e.kind}, {"entry", e.document}});
        return {{"entries", entries}, {"last", c.api.bus_.Last()}};
    }
};

constexpr Handlers::Readable Handlers::kReadable[];
constexpr Handlers::FeatureRead Handlers::kFeatureReads[];
constexpr Handlers::FeatureSet Handlers::kFeatureSets[];

struct PanelApi::Route {
    const char* method;
    const char* path;
    Json (*handler)(Context&);
    bool reads;  // a verb that shows state: its calls are logged as reads
};

namespace {

const PanelApi::Route kRoutes[] = {
    {"GET", "/api/state", Handlers::State, true},
    {"GET", "/api/device", Handlers::DeviceState, true},
    {"GET", "/api/formats", Handlers::Formats, true},
    {"GET", "/api/features", Handlers::Features, true},
    {"GET", "/api/listen", Handlers::ListenInfo, true},
    {"GET", "/api/asio", Handlers::Asio, true},
    {"GET", "/api/log", Handlers::Log, true},
    {"POST", "/api/lists", Handlers::Refresh, false},
    {"POST", "/api/get", Handlers::Get, false},
    {"POST", "/api/level", Handlers::SetLevel, false},
    {"POST", "/api/mute", Handlers::SetMute, false},
    {"POST", "/api/format", Handlers::SetFormat, false},
    {"POST", "/api/default", Handlers::SetDefault, false},
    {"POST", "/api/enable", Handlers::SetEnable, false},
    {"POST", "/api/analog", Handlers::SetAnalog, false},
    {"POST", "/api/feature", Handlers::SetFeature, false},
    {"POST", "/api/spectrum", Handlers::Spectrum, false},
    {"POST", "/api/play", Handlers::Play, false},
    {"POST", "/api/stop", Handlers::Stop, false},
    {"POST", "/api/listen", Handlers::Listen, false},
    {"POST", "/api/asio/open", Handlers::AsioOpen, false},
    {"POST", "/api/sim/unplug", Handlers::SimUnplug, false},
    {"POST", "/api/sim/plug", Handlers::SimPlug, false},
    {"POST", "/api/sim/default", Handlers::SimDefault, false},
    {"POST", "/api/sim/peak", Handlers::SimPeak, false},
    {"POST", "/api/sim/takeover", Handlers::SimTakeover, false},
};

HttpAnswer JsonAnswer(unsigned status, const Json& document)
{
    HttpAnswer a;
    a.status = status;
    a.body = document.dump(-1, ' ', false, Json::error_handler_t::replace);
    return a;
}

}  // namespace

PanelApi::PanelApi(KovraLibrary& kovra, std::string workDirectory)
    : kovra_(kovra), workDirectory_(std::move(workDirectory)), thread_(std::make_unique<LibraryThread>())
{
    tonePath_ = (std::filesystem::path(workDirectory_) / "tone.wav").string();
    playedPath_ = (std::filesystem::path(workDirectory_) / "played.wav").string();
}

PanelApi::~PanelApi() { Stop(); }

void PanelApi::Allow(uint16_t port, const std::string& token)
{
    guard_.port = port;
    guard_.token = token;
}

bool PanelApi::Start()
{
    if (started_) return initialised_;
    started_ = true;
    std::error_code ignored;
    std::filesystem::create_directories(workDirectory_, ignored);
    WriteToneFile(tonePath_, 1000.0, 500);
    thread_->Run([&] {
        const uint32_t rc = kovra_.KovraInit();
        initResults_.push_back(ResultDocument("KovraInit", rc));
        if (rc != KOVRA_OK) {
            initDiagnosis_ = DiagnoseInitFailure(kovra_.simulated).dump();
            return;
        }
        const uint32_t lists = kovra_.CreateDeviceList();
        initResults_.push_back(ResultDocument("CreateDeviceList", lists));
        // Building the lists stores each device's feature words as endpoint properties;
        // those notifications pass before the host starts listening.
        if (kovra_.simulated) kovra_.KovraSimFlush();
        g_bus = &bus_;
        initResults_.push_back(ResultDocument("RegisterCallbackFunction", kovra_.RegisterCallbackFunction(OnLibraryEvent, nullptr)));
        initialised_ = true;
    });
    for (const Json& r : initResults_) bus_.Post("call", r);
    return initialised_;
}

void PanelApi::Stop()
{
    if (!started_ || !thread_) return;
    thread_->Run([&] {
        if (initialised_) {
            if (listening_) kovra_.StopListen2Device(&listenDevice_);
            kovra_.StopTestSound();
            kovra_.CloseTestSound();
            kovra_.RegisterCallbackFunction(nullptr, nullptr);
            if (kovra_.simulated) kovra_.KovraSimFlush();
        }
        g_bus = nullptr;
        kovra_.KovraUnInit();
        initialised_ = false;
    });
    thread_.reset();
    bus_.Close();
    std::error_code ignored;
    std::filesystem::remove_all(workDirectory_, ignored);
}

HttpAnswer PanelApi::Serve(const HttpRequestView& request)
{
    std::string path;
    std::map<std::string, std::string> query;
    if (!SplitTarget(request.target, &path, &query))
        return JsonAnswer(400, UsageError("malformed request target", "a path with an optional query"));
    if (!request.host || !guard_.HostAllowed(*request.host))
        return JsonAnswer(403, UsageError("refused: the Host header does not name this server",
                                          "open the panel at the URL it printed"));
    if (!guard_.OriginAllowed(request.origin))
        return JsonAnswer(403, UsageError("refused: a request from another origin", "use the panel's own page"));

    if (path.rfind("/api/", 0) != 0) {
        if (request.method != "GET" && request.method != "HEAD")
            return JsonAnswer(405, UsageError("only GET serves the page", "GET " + path));
        const WebAsset* asset = FindWebAsset(path);
        if (!asset) return JsonAnswer(404, UsageError("no such page: " + path, "open / with the printed token"));
        HttpAnswer a;
        a.contentType = asset->contentType;
        a.body.assign(reinterpret_cast<const char*>(asset->data), asset->size);
        return a;
    }
    if (!guard_.TokenAllowed(request.token, query))
        return JsonAnswer(403, UsageError("refused: the request lacks the panel's token",
                                          "open the URL the panel printed, which carries it"));

    if (path == "/api/events") {
        if (request.method != "GET") return JsonAnswer(405, UsageError("the event stream is read with GET", "GET /api/events"));
        HttpAnswer a;
        a.stream = true;
        a.contentType = "text/event-stream";
        if (auto it = query.find("device"); it != query.end() && !it->second.empty()) {
            a.streamDevice = ParseDeviceWord(it->second);
            if (!a.streamDevice) return JsonAnswer(400, UsageError("not a device: \"" + it->second + "\"", "render:N or capture:N"));
        }
        a.streamAfter = bus_.Last();
        return a;
    }

    const Route* route = nullptr;
    bool pathKnown = false;
    for (const Route& r : kRoutes) {
        if (path != r.path) continue;
        pathKnown = true;
        if (request.method == r.method) route = &r;
    }
    if (!route) {
        if (pathKnown) return JsonAnswer(405, UsageError("wrong method for " + path, "see the API's verbs"));
        return JsonAnswer(404, UsageError("no such verb: " + path, "see the API's verbs"));
    }
    Context c{*this, query, Json::object()};
    c.logKind = route->reads ? "read" : "call";
    if (std::string(route->method) == "POST") {
        c.body = Json::parse(request.body.empty() ? std::string("{}") : request.body, nullptr, false);
        if (c.body.is_discarded() || !c.body.is_object())
            return JsonAnswer(400, UsageError("the body is not a JSON object", "send {\"device\": \"render:0\", ...}"));
    }
    // The whole verb runs on the library thread: one hand-over a request, however many
    // calls the verb makes.
    HttpAnswer answer;
    thread_->Run([&] {
        try {
            answer = JsonAnswer(200, route->handler(c));
        } catch (const Refusal& r) {
            answer = JsonAnswer(r.status, r.document);
        } catch (const std::exception& e) {
            answer = JsonAnswer(500, UsageError(std::string("the request failed: ") + e.what(), "try again"));
        }
    });
    return answer;
}

std::string PanelApi::StreamEvents(uint64_t* sequence)
{
    std::string out;
    for (const LogEntry& e : bus_.After(*sequence)) {
        out += "id: " + std::to_string(e.sequence) + "\nevent: " + e.kind + "\ndata: " +
               e.document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
        *sequence = e.sequence;
    }
    return out;
}

std::string PanelApi::MeterFrame(const std::optional<DeviceWord>& device)
{
    if (!device || !thread_) return {};
    Json frame = {{"device", DeviceName(device->flow, device->id)}};
    Reply peak, spectrum;
    bool found = false;
    thread_->Run([&] {
        // What the verbs change is read on their thread.
        if (!initialised_) return;
        const bool wantSpectrum =
            spectrumDevice_ && spectrumDevice_->flow == device->flow && spectrumDevice_->id == device->id;
        tDeviceIdentifier d{};
        if (kovra_.GetDeviceById(device->flow, device->id, &d) != KOVRA_OK) return;
        found = true;
        KovraChar* buffer = peak.buffer;
        static const std::basic_string<KovraChar> kPeak = KovraText("GetPeakMeter"), kSpectrum = KovraText("GetSpectrumData");
        peak.rc = kovra_.PropertyControl(&d, kPeak.c_str(), &buffer, 0, 0);
        if (wantSpectrum) {
            buffer = spectrum.buffer;
            spectrum.rc = kovra_.PropertyControl(&d, kSpectrum.c_str(), &buffer, 0, 0);
        }
    });
    if (!found) return {};
    if (auto v = peak.Number()) frame["peak"] = *v;
    if (spectrum.Ok()) {
        Json bars = Json::array();
        const std::string text = spectrum.Text();
        size_t at = 0;
        while (at < text.size() && bars.size() < 16) {
            const size_t end = text.find(',', at);
            bars.push_back(std::atoi(text.substr(at, end - at).c_str()));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        frame["spectrum"] = bars;
    }
    return "event: meter\ndata: " + frame.dump() + "\n\n";
}

}  // namespace kovractl::panel
