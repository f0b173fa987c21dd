// The lists, a device's whole state and the verbs that change levels, mute, format, default
// roles, enable and the analog paths; POST /api/get reads one command.
#include "panel_routes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "host/device_info.h"
#include "host/list_changes.h"
#include "reference/command_reference.h"

namespace kovractl::panel {

using namespace routes;

namespace {

// The commands that POST /api/get reads, with the selector words each takes.
struct Readable {
    const char* command;
    // 0, 1 or 3. Get sends three words for anything above 1 and has room for three, so a row with
    // another count needs a change there as well.
    unsigned selectorWords;
};
// This table is the list of what POST /api/get accepts besides the effect parameters: a command
// without a row here is refused before any property call is made.
constexpr Readable kReadable[] = {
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

}  // namespace

namespace {

// The host model's JSON without the values the device did not give: the page's documents
// leave a key out where the model has null.
Json Given(const Json& values)
{
    // Builds a new object from the top-level keys that are not null; a null nested deeper stays.
    // Values that are null and keys that are missing thus look alike to the page, while 0 and
    // false are kept.
    Json out = Json::object();
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!it.value().is_null()) out[it.key()] = it.value();
    return out;
}

}  // namespace

Json Handlers::Level(Context& c, const tDeviceIdentifier& d, uint32_t channel)
{
    // The model also writes the level as text, which the JSON answer does not use; the string is
    // there to receive it.
    std::string text;
    return kovra::host::Level(Model(c, d), channel, false, &text);
}

// The model's analog paths as the page shows them: an index and a name each, the level in dB
// and the mute state where the device answered.
Json Handlers::AnalogPaths(Context& c, const tDeviceIdentifier& d)
{
    std::vector<std::pair<std::string, std::string>> lines;
    const Json paths = kovra::host::AnalogPaths(Model(c, d), &lines);
    Json out = Json::array();
    // The index is the path's place in the model's list, and SetAnalog takes it back as "path" to
    // pick from AnalogPathList. Both host functions have to list a render device's paths in the
    // same order, or a set would reach a different path from the one shown.
    for (size_t i = 0; i < paths.size(); ++i) {
        const Json& p = paths[i];
        Json path = {{"index", i}};
        // A path with an input and an output is named after both, joined by an arrow. One without
        // them gets a fixed name; on a capture device SetAnalog likewise knows just path 0,
        // without nodes.
        if (p.contains("input")) {
            path["input"] = p["input"];
            path["output"] = p["output"];
            path["name"] = p["inputName"].get<std::string>() + " \u2192 " + p["outputName"].get<std::string>();
        } else {
            path["name"] = "analog path";
        }
        if (p["level"]["db"].is_number()) path["db"] = p["level"]["db"];
        if (p["muted"].is_boolean()) path["muted"] = p["muted"];
        out.push_back(path);
    }
    return out;
}

// Compares the fresh lists with the ones seen last and then keeps the fresh ones for the next
// comparison. The comparison has to come first, as the move replaces the old lists. Nothing is
// posted when no change was found, so repeated reads of a steady machine stay quiet.
void Handlers::PostMoved(Context& c, std::vector<kovra::host::ListedDevice> lists)
{
    namespace host = kovra::host;
    Json moved = Json::array();
    for (const host::ListChange& change : host::CompareLists(c.api.seenLists_, lists)) moved.push_back(Json(host::ChangeJson(change)));
    c.api.seenLists_ = std::move(lists);
    if (!moved.empty()) c.api.bus_.Post("moved", {{"moved", moved}});
}

// ---- the verbs ----
Json Handlers::State(Context& c)
{
    // Unlike the device verbs this one does not call NeedLibrary: with the library down it still
    // answers, with the start-up results, an empty device list and a diagnosis, so the page can
    // show why.
    PanelApi& api = c.api;
    Json doc = {{"simulated", api.kovra_.simulated}, {"initialised", api.initialised_}};
    Json init = {{"results", api.initResults_}};
    // An empty diagnosis is sent as null because parsing an empty string would throw.
    if (!api.initialised_) init["diagnosis"] = api.initDiagnosis_.empty() ? Json() : Json::parse(api.initDiagnosis_);
    doc["init"] = init;
    Json devices = Json::array();
    std::vector<std::string> listed;
    if (api.initialised_) {
        // The host model's lists: each device with its endpoint, name and default roles.
        std::vector<kovra::host::ListedDevice> lists;
        // The lists are read in one go on the library thread, and the callback records each
        // library call that ReadLists reports.
        api.thread_->Run([&] {
            lists = kovra::host::ReadLists(api.kovra_, true, [&c](const char* call, uint32_t code) { Export(c, call, code); });
        });
        for (const kovra::host::ListedDevice& one : lists) {
            Json device = DeviceDocument(c, kovra::host::Identifier(one), one.endpointId, one.friendlyName);
            Json roles = Json::array();
            // defaultRoles is a bit mask with bit r standing for role r: 5, binary 101, gives
            // kRoleNames[0] and kRoleNames[2].
            for (uint32_t role = 0; role < kovra::host::kRoleCount; ++role)
                if (one.defaultRoles & (1u << role)) roles.push_back(kRoleNames[role]);
            device["defaultRoles"] = roles;
            listed.push_back(one.endpointId);
            devices.push_back(device);
        }
        // Comes after the loop because the lists are moved away here.
        PostMoved(c, std::move(lists));
    }
    doc["devices"] = devices;
    Json others = Json::array();
    // Endpoints of the simulated machine that the library did not list. If the library is not
    // initialised, nothing was listed and so all of the machine's endpoints appear here.
    if (api.kovra_.simulated) {
        for (const std::string& id : SimEndpoints(c))
            if (std::find(listed.begin(), listed.end(), id) == listed.end()) others.push_back({{"endpointId", id}});
    }
    doc["otherEndpoints"] = others;
    return Answer(c, doc);
}

Json Handlers::DeviceState(Context& c)
{
    // Device refuses an unknown device before anything is read. From here on a failed property
    // read costs its own entry and not the whole answer: the value is null or its key is left out,
    // and the code is among the results.
    const tDeviceIdentifier d = Device(c);
    Json doc = {{"device", DeviceDocument(c, d)}};
    const kovra::host::Device model = Model(c, d);
    std::string text;
    doc["master"] = kovra::host::Level(model, kMaster, false, &text);
    doc["range"] = Given(kovra::host::Range(model, false, &text));
    Json channels = Json::array();
    const Json levels = kovra::host::ChannelLevels(model, false, &text);
    // The position in the model's list is the channel number, the same number that SetLevel takes
    // as "channel".
    for (size_t ch = 0; ch < levels.size(); ++ch) {
        Json level = levels[ch];
        level["channel"] = ch;
        channels.push_back(level);
    }
    doc["channels"] = channels;
    Reply mute = Property(c, d, "MuteControl");
    // Null means the state could not be read, so the page can tell that from false. Text other
    // than "0" counts as muted, whereas "enabled" below is true just for "1".
    doc["muted"] = mute.Ok() ? Json(mute.Text() != "0") : Json();
    Json meter = Json::object();
    if (auto v = Property(c, d, "GetPeakMeter").Number()) meter["peak"] = *v;
    if (auto v = Property(c, d, "GetMeterChannelCount").Number()) meter["channels"] = *v;
    doc["meter"] = meter;
    // The model's format, its container's bits named as the page names them.
    Json format = Json::object();
    const kovra::host::Format read = kovra::host::ReadFormat(model, false);
    // A format that could not be read is no object here and leaves "format" empty. Otherwise the
    // value is copied to its new key before the old one is erased.
    if (read.json.is_object()) {
        format = read.json;
        format["containerBits"] = format["bits"];
        format.erase("bits");
    }
    doc["format"] = format;
    doc["defaultRoles"] = DefaultRoles(c, d);
    Reply enabled = Property(c, d, "EndpointEnableControl", {1});
    doc["enabled"] = enabled.Ok() ? Json(enabled.Text() == "1") : Json();
    doc["analogPaths"] = AnalogPaths(c, d);
    // The model's fields but the name and the endpoint id, which the device document has;
    // the page knows GetExtraInfo's answer as "extraInfo".
    Json info = Json::object();
    for (const kovra::host::InfoField& field : kovra::host::kInfoFields) {
        const std::string key = field.key;
        // Skipped before the read, so no call is made and recorded for a name the device document
        // already has.
        if (key == "friendlyName") continue;
        Reply r = Property(c, d, field.command);
        if (r.Ok()) info[key == "endpointId" ? "extraInfo" : key] = r.Text();
    }
    doc["info"] = info;
    return Answer(c, doc);
}

Json Handlers::Formats(Context& c)
{
    const tDeviceIdentifier d = Device(c);
    static const uint16_t kChannels[] = {1, 2, 4, 6, 8};
    static const uint16_t kBits[] = {16, 24};
    static const uint32_t kRates[] = {44100, 48000, 96000, 192000};
    Json formats = Json::array();
    // Asks for 5 x 2 x 4 = 40 combinations, each a recorded call, so with the device lookup the
    // answer carries 41 results. A refused query counts as not supported.
    for (uint16_t ch : kChannels)
        for (uint16_t bits : kBits)
            for (uint32_t rate : kRates) {
                // The query: channels (u16), valid bits (u16), sample rate (u32).
                Reply r = Property(c, d, "IsSupportFormat", {uint32_t(ch) | uint32_t(bits) << 16, rate});
                if (r.Ok() && r.Text() == "1")
                    formats.push_back({{"channels", ch}, {"bits", bits}, {"sampleRate", rate}});
            }
    return Answer(c, {{"device", kovra::host::DeviceWord(d.DataFlow, d.Id)}, {"supportedFormats", formats}});
}

Json Handlers::Refresh(Context& c)
{
    NeedLibrary(c);
    OnlyFields(c.body, {});
    uint32_t rc = 0;
    // A failing code is not turned into a refusal: the verb answers normally and the caller reads
    // the code from "result".
    c.api.thread_->Run([&] { rc = c.api.kovra_.CreateDeviceList(); });
    Export(c, "CreateDeviceList", rc);
    return Answer(c, Json::object());
}

Json Handlers::Get(Context& c)
{
    OnlyFields(c.body, {"device", "command", "selector"});
    const tDeviceIdentifier d = Device(c);
    const std::string command = Text(c.body, "command", 64);
    const Readable* entry = nullptr;
    for (const Readable& r : kReadable)
        if (command == r.command) entry = &r;
    // An effect parameter takes no selector: its value as the library reads it.
    if (const auto* effect = kovra::reference::FindEffectParameterReference(command); effect && !entry) {
        // Effect parameters are tried after the table, so a name found in both is read as the
        // table says.
        if (Present(c.body, "selector")) Usage(command + " takes no selector", "leave \"selector\" out");
        Reply r = Property(c, d, effect->name);
        Json doc = {{"device", kovra::host::DeviceWord(d.DataFlow, d.Id)}, {"command", command}};
        if (r.Ok()) doc["value"] = r.Text();
        return Answer(c, doc);
    }
    if (!entry) Usage("\"" + command + "\" is not a command this verb reads", "one of the names of the panel's read table, or an effect parameter");
    // Sized for the largest selectorWords in the table; the check of the array's length below
    // keeps the loop within it.
    uint32_t words[3] = {};
    if (entry->selectorWords > 0) {
        const Json& s = Field(c.body, "selector");
        if (!s.is_array() || s.size() != entry->selectorWords)
            Usage(command + " takes a selector of " + std::to_string(entry->selectorWords) + " word(s)",
                  "\"selector\": [4294967295] reads the master level");
        for (unsigned i = 0; i < entry->selectorWords; ++i) {
            // Integer reads a named field, so each array element is wrapped in a small object. A
            // bad element is therefore reported under the name "word".
            Json one = {{"word", s[i]}};
            words[i] = Integer(one, "word", 0, 0xFFFFFFFFu);
        }
    } else if (Present(c.body, "selector")) {
        Usage(command + " takes no selector", "leave \"selector\" out");
    }
    // The length of an initializer list is fixed where it is written, so each selector length
    // needs a call of its own.
    Reply r = entry->selectorWords == 0   ? Property(c, d, entry->command)
              : entry->selectorWords == 1 ? Property(c, d, entry->command, {words[0]})
                                          : Property(c, d, entry->command, {words[0], words[1], words[2]});
    Json doc = {{"device", kovra::host::DeviceWord(d.DataFlow, d.Id)}, {"command", command}};
    // A refused read still answers, without "value"; the code is in the results. The set verbs
    // refuse instead.
    if (r.Ok()) doc["value"] = r.Text();
    return Answer(c, doc);
}

Json Handlers::SetLevel(Context& c)
{
    OnlyFields(c.body, {"device", "channel", "db", "scalar"});
    const tDeviceIdentifier d = Device(c);
    uint32_t channel = kMaster;
    if (Present(c.body, "channel")) {
        // A count of 0 has to be caught here, because count - 1 would wrap to 4294967295 and let
        // any channel through. With 2 channels the accepted numbers are 0 and 1.
        const uint32_t count = kovra::host::ChannelCount(Model(c, d), false);
        if (count == 0) Usage("the device has no channel levels", "leave \"channel\" out to set the master level");
        channel = Integer(c.body, "channel", 0, count - 1);
    }
    // The two are equal when both fields are given and also when neither is, so one test refuses
    // both cases.
    if (Present(c.body, "db") == Present(c.body, "scalar")) Usage("give either \"db\" or \"scalar\"", "one of them");
    Reply r;
    if (Present(c.body, "db")) {
        // The device's own limits bound the request. A limit that cannot be read falls back to
        // -200 or 200 dB, which leaves the decision to the library.
        auto low = Property(c, d, "GetMinVol").Number(), high = Property(c, d, "GetMaxVol").Number();
        const float db = float(Real(c.body, "db", low.value_or(-200.0), high.value_or(200.0)));
        r = Property(c, d, "VolumeControl", {channel}, true, &db, sizeof db);
    } else {
        const float scalar = float(Real(c.body, "scalar", 0.0, 1.0));
        r = Property(c, d, "VolumeScalarControl", {channel}, true, &scalar, sizeof scalar);
    }
    // SetAnswer throws here, before the level is read back, so the refused set is still the last
    // result when the error is written.
    if (!r.Ok()) return SetAnswer(c, r, "the level");
    // Reads the level again after the set, so the page shows what the device now reports and not
    // what was asked for.
    Json level = Level(c, d, channel);
    return SetAnswer(c, r, "the level", {{"level", level}});
}

Json Handlers::SetMute(Context& c)
{
    OnlyFields(c.body, {"device", "muted"});
    const tDeviceIdentifier d = Device(c);
    // The library is given a 32-bit word by address, so the boolean is widened first and sizeof
    // covers all of it.
    const uint32_t muted = Boolean(c.body, "muted") ? 1 : 0;
    Reply r = Property(c, d, "MuteControl", {}, true, &muted, sizeof muted);
    return SetAnswer(c, r, "the mute state");
}

Json Handlers::SetFormat(Context& c)
{
    OnlyFields(c.body, {"device", "sampleRate", "bits", "channels"});
    const tDeviceIdentifier d = Device(c);
    static const uint32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000};
    const uint32_t rate = Integer(c.body, "sampleRate", 8000, 384000);
    // The range check lets rates between the known ones through, such as 37800, and the table then
    // refuses them.
    if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates))
        Usage("no such sample rate: " + std::to_string(rate), "44100, 48000, 96000, 192000, ...");
    const uint32_t bits = Integer(c.body, "bits", 8, 32);
    // Within 8 to 32, the multiples of 8 are 8, 16, 24 and 32; 20 leaves a remainder of 4 and is
    // refused.
    if (bits % 8) Usage("bits must be 8, 16, 24 or 32", "16 or 24");
    const uint32_t channels = Integer(c.body, "channels", 1, 8);
    // The order is part of the call: rate, bits, channels, three 32-bit words sent as one value.
    const uint32_t values[3] = {rate, bits, channels};
    Reply r = Property(c, d, "DevFormatControl", {}, true, values, sizeof values);
    return SetAnswer(c, r, "the device format");
}

Json Handlers::SetDefault(Context& c)
{
    OnlyFields(c.body, {"device", "role"});
    const tDeviceIdentifier d = Device(c);
    const uint32_t role = Role(c.body);
    // The role travels as the selector and no value is sent. The remembered render default changes
    // only after the library accepted the set, and a capture device leaves it alone.
    Reply r = Property(c, d, "DefaultDeviceControl", {role}, true);
    if (r.Ok() && d.DataFlow == 0) c.api.defaultRenderId_ = d.Id;
    return SetAnswer(c, r, "making the device the default");
}

Json Handlers::SetEnable(Context& c)
{
    OnlyFields(c.body, {"device", "enabled"});
    const tDeviceIdentifier d = Device(c);
    const uint32_t visible = Boolean(c.body, "enabled") ? 1 : 0;
    // The wanted state is itself the selector word, 1 or 0, so there is no separate value.
    Reply r = Property(c, d, "EndpointEnableControl", {visible}, true);
    return SetAnswer(c, r, visible ? "enabling the device" : "disabling the device");
}

Json Handlers::SetAnalog(Context& c)
{
    OnlyFields(c.body, {"device", "path", "db", "muted"});
    const tDeviceIdentifier d = Device(c);
    if (Present(c.body, "db") == Present(c.body, "muted")) Usage("give either \"db\" or \"muted\"", "one of them");
    Reply r;
    if (d.DataFlow == 1) {
        // A capture device has a single analog path. The returned number is not needed, but the
        // call refuses a missing "path" or one other than 0.
        Integer(c.body, "path", 0, 0);
        if (Present(c.body, "db")) {
            const float db = float(Real(c.body, "db", -200.0, 200.0));
            r = Property(c, d, "AAVolumeControl", {kMaster}, true, &db, sizeof db);
        } else {
            const uint32_t muted = Boolean(c.body, "muted") ? 1 : 0;
            r = Property(c, d, "AAMuteControl", {}, true, &muted, sizeof muted);
        }
    } else {
        // A render path is an input and an output node, which become the first two selector words,
        // with kMaster as the third. An empty list must be refused before size() - 1 is used as
        // the upper bound, since that would wrap.
        const auto paths = kovra::host::AnalogPathList(Model(c, d));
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

}  // namespace kovractl::panel
