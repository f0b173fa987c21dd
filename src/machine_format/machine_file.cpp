// Reading machine descriptions from JSON. The text is parsed into a JSON tree by a strict
// builder (it refuses duplicate keys, which a plain parse would silently merge), then read
// into the description field by field; every reader knows where it is (a JSON pointer) and
// throws a Refusal naming that place, which the entry points turn into the one error line.
#include "machine_format/machine_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "machine_format/message_text.h"
#include "machine_format/references.h"
#include "machine_format/vocabulary.h"

namespace sim {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;
using machine_format::Escaped;
using machine_format::Quoted;

// ---------------------------------------------------------------------------------------
// Vocabulary

// Readable names for the GUIDs a machine file uses: jack and node subtypes, pin categories,
// the driver's private node types and feature GUIDs, and format subtypes. Any GUID field
// accepts any of these names as well as a "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" text.
struct NamedGuid {
    const char* name;
    const char* guid;
};
constexpr NamedGuid kNamedGuids[] = {
    // Jacks and terminals (KSNODETYPE_*).
    {"speaker", "{DFF21CE1-F70F-11D0-B917-00A0C9223196}"},
    {"headphones", "{DFF21CE2-F70F-11D0-B917-00A0C9223196}"},
    {"desktop_speaker", "{DFF21CE4-F70F-11D0-B917-00A0C9223196}"},
    {"communication_speaker", "{DFF21CE6-F70F-11D0-B917-00A0C9223196}"},
    {"microphone", "{DFF21BE1-F70F-11D0-B917-00A0C9223196}"},
    {"desktop_microphone", "{DFF21BE2-F70F-11D0-B917-00A0C9223196}"},
    {"microphone_array", "{DFF21BE5-F70F-11D0-B917-00A0C9223196}"},
    {"processing_microphone_array", "{DFF21BE6-F70F-11D0-B917-00A0C9223196}"},
    {"headset", "{DFF21DE2-F70F-11D0-B917-00A0C9223196}"},
    {"speakerphone_no_echo_reduction", "{DFF21DE3-F70F-11D0-B917-00A0C9223196}"},
    {"echo_suppressing_speakerphone", "{DFF21DE4-F70F-11D0-B917-00A0C9223196}"},
    {"analog_connector", "{DFF21FE1-F70F-11D0-B917-00A0C9223196}"},
    {"digital_audio_interface", "{DFF21FE2-F70F-11D0-B917-00A0C9223196}"},
    {"line_connector", "{DFF21FE3-F70F-11D0-B917-00A0C9223196}"},
    {"spdif", "{DFF21FE5-F70F-11D0-B917-00A0C9223196}"},
    {"cd_player", "{DFF220E3-F70F-11D0-B917-00A0C9223196}"},
    {"hdmi", "{D1B9CC2A-F519-417F-91C9-55FA65481001}"},
    {"stereo_mix_name", "{00DFF077-96E3-11D2-AC4C-00C04F8EFB68}"},  // KSAUDFNAME_STEREO_MIX
    // Nodes (KSNODETYPE_*).
    {"volume", "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1}"},
    {"mute", "{02B223C0-C557-11D0-8A2B-00A0C9255AC1}"},
    {"sum", "{DA441A60-C556-11D0-8A2B-00A0C9255AC1}"},
    {"tone", "{7607E580-C557-11D0-8A2B-00A0C9255AC1}"},
    {"agc", "{E88C9BA0-C557-11D0-8A2B-00A0C9255AC1}"},
    {"loudness", "{41887440-C558-11D0-8A2B-00A0C9255AC1}"},
    {"mux", "{2CEAF780-C556-11D0-8A2B-00A0C9255AC1}"},
    {"dev_specific", "{941C7AC0-C559-11D0-8A2B-00A0C9255AC1}"},
    {"dac", "{507AE360-C554-11D0-8A2B-00A0C9255AC1}"},
    {"adc", "{4D837FE0-C555-11D0-8A2B-00A0C9255AC1}"},
    {"src", "{9DB7B9E0-C555-11D0-8A2B-00A0C9255AC1}"},
    {"supermix", "{E573ADC0-C555-11D0-8A2B-00A0C9255AC1}"},
    {"peakmeter", "{A085651E-5F0D-4B36-A869-D195D6AB4B9E}"},
    {"audio_engine", "{35CAF6E4-F3B3-4168-BB4B-55E77A461C7E}"},
    // Pin and device-interface categories (KSCATEGORY_*).
    {"audio_pin", "{6994AD04-93EF-11D0-A3CC-00A0C9223196}"},
    {"kscategory_audio", "{6994AD04-93EF-11D0-A3CC-00A0C9223196}"},
    {"kscategory_render", "{65E8773E-8F56-11D0-A3B9-00A0C9223196}"},
    {"kscategory_capture", "{65E8773D-8F56-11D0-A3B9-00A0C9223196}"},
    {"kscategory_topology", "{DDA54A40-1E4C-11D1-A050-405705C10000}"},
    // The vendor driver's node types (answers to the node-type query).
    {"hp_amplifier", "{BAE3AD68-0CB6-4A9A-94B5-0BB628C41D7A}"},
    {"device_specific", "{A63DF7EA-8A37-450D-832C-5B9064235851}"},
    {"output_terminal_type", "{0D18F5A4-5721-4A07-92E5-843099FA8FDB}"},
    {"virtual_surround", "{369C31B9-34E6-4640-99B6-ADD16CF11994}"},
    {"mic_position", "{C268AAF7-E045-4B5B-B4AD-02F4FA2586ED}"},
    {"mix_with_wave", "{FDA49636-C86D-4E91-A707-A1252E3F19E6}"},
    {"recording_preview", "{97491449-E534-4A7E-B14F-941B207D586D}"},
    {"hardware_encoder", "{DB357A6F-C4B1-4390-8C07-CBDFA9D5C047}"},
    {"stereo_mix", "{8C5716E6-C984-492E-A2FB-1385F2D0F3C9}"},
    {"third_party", "{561BABB8-E02F-4500-9BEF-E0BE8B7C4630}"},
    // Feature GUIDs of third-party nodes (answers to the feature query).
    {"third_party_render_feature", "{A10E540A-4BC1-40E1-9446-6C254FA53CBB}"},
    {"speaker_shifter", "{10FB641C-4F95-4AFF-BC19-74FCAD262392}"},
    {"third_party_capture_feature", "{8F5774D6-A5EF-486B-BFFF-74FA5D5090DD}"},
    // The system's COM classes, for the machine's failures.
    {"mm_device_enumerator", "{BCDE0395-E52F-467C-8E3D-C4579291692E}"},
    {"policy_config", "{294935CE-F637-4E7C-A41B-AB255460B862}"},
    {"dts_apo4_control", "{7766EC50-C2D3-466F-BC7A-9C339C5908A2}"},
    {"dxdiag_provider", "{A65B8071-3BFE-4213-9A5B-491DA4461CA7}"},
    // Format subtypes (KSDATAFORMAT_SUBTYPE_*).
    {"pcm", "{00000001-0000-0010-8000-00AA00389B71}"},
    {"ieee_float", "{00000003-0000-0010-8000-00AA00389B71}"},
};

// The other vocabularies (states, flows, part kinds, connector types, jack descriptions)
// are shared with machine capture.
using machine_format::vocabulary::Named;
using machine_format::vocabulary::kStates;
using machine_format::vocabulary::kEndpointFlows;
using machine_format::vocabulary::kPartKinds;
using machine_format::vocabulary::kConnectorTypes;
using machine_format::vocabulary::kConnectorFlows;
using machine_format::vocabulary::kJackConnections;
using machine_format::vocabulary::kJackLocations;
using machine_format::vocabulary::kJackGeneralLocations;
using machine_format::vocabulary::kJackPorts;

using ControlKind = ControlDescription::Kind;

using machine_format::vocabulary::kControlKinds;
using machine_format::vocabulary::kRangeForms;

// Each control kind (named by kControlKinds) with the keys its object may carry besides
// "kind". (Every table here is constant: machines are read while the program's static
// objects are still being made.)
struct ControlKindKeys {
    ControlKind kind;
    const char* keys[4];  // unused entries are null
};
constexpr ControlKindKeys kControlKindKeys[] = {
    {ControlKind::VolumeLevel, {"levelsDb", "minDb", "maxDb", "stepDb"}},
    {ControlKind::Mute, {"enabled"}},
    {ControlKind::Bass, {"levelsDb", "minDb", "maxDb", "stepDb"}},
    {ControlKind::Treble, {"levelsDb", "minDb", "maxDb", "stepDb"}},
    {ControlKind::AutoGainControl, {"enabled"}},
    {ControlKind::Loudness, {"enabled"}},
    {ControlKind::InputSelector, {"selection"}},
    {ControlKind::DeviceSpecific, {"value", "minimum", "maximum", "stepping"}},
};

// ---------------------------------------------------------------------------------------
// Text helpers

template <class Names>
std::string JoinNames(const Names& names)
{
    std::string text;
    for (const auto& entry : names) {
        if (!text.empty()) text += ", ";
        text += entry.name;
    }
    return text;
}

std::string Join(const std::vector<const char*>& words)
{
    std::string text;
    for (const char* word : words) {
        if (!text.empty()) text += ", ";
        text += word;
    }
    return text;
}

// How a refused value is shown after "got".
std::string Describe(const json& value)
{
    switch (value.type()) {
    case json::value_t::object:
        return "an object";
    case json::value_t::array:
        return "an array";
    case json::value_t::string:
        return Quoted(value.get_ref<const std::string&>());
    default:
        return value.dump();
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `count` hex digits of `text` from `at`; false when one is not a hex digit.
bool ReadHex(std::string_view text, size_t at, size_t count, uint64_t* value)
{
    uint64_t v = 0;
    for (size_t i = 0; i < count; ++i) {
        int digit = HexDigit(text[at + i]);
        if (digit < 0) return false;
        v = v << 4 | static_cast<uint64_t>(digit);
    }
    *value = v;
    return true;
}

using platform::ParseGuidText;  // the text kit's one reader of GUIDs

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX},N" with a decimal 32-bit N: a property key (the
// format id and the property id) or a kernel-streaming property (the set and the id).
bool ParseGuidAndNumber(std::string_view text, GUID* guid, uint32_t* number)
{
    constexpr size_t kGuid = platform::kGuidTextLength;
    const size_t digits = text.size() > kGuid + 1 ? text.size() - kGuid - 1 : 0;
    if (digits < 1 || digits > 10 || text[kGuid] != ',' || !ParseGuidText(text.substr(0, kGuid), guid)) return false;
    uint64_t value = 0;
    for (char c : text.substr(kGuid + 1)) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) return false;
    *number = static_cast<uint32_t>(value);
    return true;
}

// ---------------------------------------------------------------------------------------
// Readers

// What a reader throws when the file is refused: the place and the problem.
struct Refusal {
    std::string place;
    std::string problem;
};

// A key as a place shows it: as a JSON pointer writes it, or quoted and escaped when it holds
// anything a pointer would carry raw into the message (controls, quotes, backslashes).
std::string PlaceToken(const std::string& token)
{
    constexpr size_t kLimit = 76;
    if (token.size() > kLimit || Quoted(token, SIZE_MAX).size() != token.size() + 2) return Quoted(token, kLimit);
    std::string plain;
    for (char c : token) plain += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return plain;
}

std::string PlaceOf(const Pointer& at)
{
    std::vector<std::string> tokens;
    for (Pointer rest = at; !rest.empty(); rest.pop_back()) tokens.push_back(rest.back());
    std::string text;
    for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) text += "/" + PlaceToken(*token);
    return text.empty() ? "top level" : text;
}

[[noreturn]] void Refuse(const Pointer& at, std::string problem) { throw Refusal{PlaceOf(at), std::move(problem)}; }

class Object;

// One value of the file and where it stands.
class Field {
public:
    Field(const json& value, Pointer at) : value_(&value), at_(std::move(at)) {}

    const json& Value() const { return *value_; }
    const Pointer& At() const { return at_; }
    [[noreturn]] void Refuse(std::string problem) const { sim::Refuse(at_, std::move(problem)); }
    [[noreturn]] void Expected(const std::string& what) const { Refuse("expected " + what + ", got " + Describe(*value_)); }

    std::string Text() const
    {
        if (!value_->is_string()) Expected("a string");
        return value_->get<std::string>();
    }
    // A name, id or path as the system passes it on: a NUL would end it there, so the
    // system would see another name than the file gives.
    std::string TextWithoutNul() const
    {
        std::string text = Text();
        size_t nul = text.find('\0');
        if (nul != std::string::npos) Refuse("holds a NUL character at byte " + std::to_string(nul) + ", got " + Describe(*value_));
        return text;
    }
    platform::WString Wide() const { return platform::FromUtf8(TextWithoutNul()); }
    // A text that must not be empty (ids, names, paths).
    std::string Name() const
    {
        std::string text = TextWithoutNul();
        if (text.empty()) Refuse("must not be empty");
        return text;
    }
    bool Flag() const
    {
        if (!value_->is_boolean()) Expected("true or false");
        return value_->get<bool>();
    }
    // An unsigned integer up to `maximum`: a JSON number or a "0x..." text.
    uint32_t Unsigned(uint32_t maximum = 0xFFFFFFFFu) const
    {
        uint64_t v = 0;
        if (value_->is_number_unsigned()) {
            v = value_->get<uint64_t>();
        } else if (value_->is_string()) {
            std::string text = value_->get<std::string>();
            if (text.size() < 3 || text.size() > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
                !ReadHex(text, 2, text.size() - 2, &v))
                Expected("an unsigned integer or a \"0x...\" hexadecimal text");
        } else {
            Expected("an unsigned integer");
        }
        if (v > maximum) Refuse("must be at most " + std::to_string(maximum) + ", got " + Describe(*value_));
        return static_cast<uint32_t>(v);
    }
    int32_t Signed() const
    {
        if (!value_->is_number_integer()) Expected("an integer");
        bool inRange = value_->is_number_unsigned() ? value_->get<uint64_t>() <= INT32_MAX
                                                    : value_->get<int64_t>() >= INT32_MIN;
        if (!inRange) Refuse("must be a 32-bit signed integer, got " + Describe(*value_));
        return static_cast<int32_t>(value_->get<int64_t>());
    }
    // A number the simulated system keeps as a float: one beyond its range would become an
    // infinity.
    float Real() const
    {
        if (!value_->is_number()) Expected("a number");
        double v = value_->get<double>();
        if (!(std::fabs(v) <= FLT_MAX)) Refuse("must be within the range of a float (+-3.4e38), got " + Describe(*value_));
        return static_cast<float>(v);
    }
    GUID Guid() const
    {
        if (value_->is_string()) {
            std::string text = value_->get<std::string>();
            GUID guid{};
            if (ParseGuidText(text, &guid)) return guid;
            for (const NamedGuid& entry : kNamedGuids)
                if (text == entry.name && ParseGuidText(entry.guid, &guid)) return guid;
        }
        Expected("a GUID \"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\" or one of " + JoinNames(kNamedGuids));
    }
    // "{format GUID},pid" with a decimal property id.
    PROPERTYKEY Key() const
    {
        PROPERTYKEY key{};
        uint32_t pid = 0;
        if (value_->is_string() && ParseGuidAndNumber(value_->get_ref<const std::string&>(), &key.fmtid, &pid)) {
            key.pid = pid;
            return key;
        }
        Expected("a property key \"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX},pid\"");
    }
    template <class T, size_t N>
    T Choice(const Named<T> (&names)[N]) const
    {
        if (value_->is_string()) {
            std::string text = value_->get<std::string>();
            for (const Named<T>& entry : names)
                if (text == entry.name) return entry.value;
        }
        Expected("one of " + JoinNames(names));
    }
    // The elements of an array, each with its place.
    std::vector<Field> Items() const
    {
        if (!value_->is_array()) Expected("an array");
        std::vector<Field> items;
        for (size_t i = 0; i < value_->size(); ++i) items.emplace_back((*value_)[i], at_ / i);
        return items;
    }
    // An object that may only carry `keys`.
    Object Fields(std::vector<const char*> keys) const;

private:
    const json* value_;
    Pointer at_;
};

// An object of the file, checked against the keys its place allows.
class Object {
public:
    Object(const Field& field, const std::vector<const char*>& keys) : field_(field)
    {
        if (!field.Value().is_object()) field.Expected("an object");
        for (const auto& item : field.Value().items()) {
            bool known = std::any_of(keys.begin(), keys.end(), [&](const char* key) { return item.key() == key; });
            if (!known) sim::Refuse(field.At() / item.key(), "unknown key, expected one of " + Join(keys));
        }
    }

    const Pointer& At() const { return field_.At(); }
    [[noreturn]] void Refuse(std::string problem) const { field_.Refuse(std::move(problem)); }

    std::optional<Field> Get(const char* key) const
    {
        auto it = field_.Value().find(key);
        if (it == field_.Value().end()) return std::nullopt;
        return Field(*it, field_.At() / key);
    }
    Field Need(const char* key) const
    {
        std::optional<Field> field = Get(key);
        if (!field) Refuse(std::string("missing key \"") + key + "\"");
        return *field;
    }
    std::vector<Field> Items(const char* key) const
    {
        std::optional<Field> field = Get(key);
        return field ? field->Items() : std::vector<Field>{};
    }

private:
    Field field_;
};

Object Field::Fields(std::vector<const char*> keys) const { return Object(*this, keys); }

// ---------------------------------------------------------------------------------------
// The description

// Per-channel levels in dB: a non-empty array of numbers.
std::vector<float> ReadLevels(const Field& field)
{
    std::vector<float> levels;
    for (const Field& item : field.Items()) levels.push_back(item.Real());
    if (levels.empty()) field.Refuse("needs at least one channel");
    return levels;
}

std::array<uint32_t, 8> ReadWords(const Field& field)
{
    std::vector<Field> items = field.Items();
    if (items.size() != 8) field.Refuse("expected 8 words, got " + std::to_string(items.size()));
    std::array<uint32_t, 8> words{};
    for (size_t i = 0; i < 8; ++i) words[i] = items[i].Unsigned();
    return words;
}

// A level range with the levels in it (controls with levels, endpoint volume).
void ReadRange(const Object& object, std::vector<float>* levels, float* minDb, float* maxDb, float* stepDb)
{
    if (auto f = object.Get("levelsDb")) *levels = ReadLevels(*f);
    if (auto f = object.Get("minDb")) *minDb = f->Real();
    if (auto f = object.Get("maxDb")) *maxDb = f->Real();
    if (auto f = object.Get("stepDb")) *stepDb = f->Real();
    if (*minDb > *maxDb) object.Refuse("minDb must not exceed maxDb");
    if (!(*stepDb > 0.0f)) object.Refuse("stepDb must be greater than 0");
    // A step too small to count the range with (a denormal one, or one that makes more steps
    // than the step count of the volume interfaces can hold) is no step at all.
    if (std::fpclassify(*stepDb) != FP_NORMAL)
        object.Refuse("stepDb must be a normal number, got " + Describe(object.Need("stepDb").Value()));
    if ((static_cast<double>(*maxDb) - *minDb) / *stepDb >= static_cast<double>(UINT32_MAX))
        object.Refuse("stepDb divides minDb..maxDb into more than 4294967295 steps");
    // That the levels lie inside the range is one of the references (references.h).
}

void ReadSteppedRange(const Object& object, int32_t* value, int32_t* minimum, int32_t* maximum, int32_t* stepping)
{
    if (auto f = object.Get("value")) *value = f->Signed();
    if (auto f = object.Get("minimum")) *minimum = f->Signed();
    if (auto f = object.Get("maximum")) *maximum = f->Signed();
    if (auto f = object.Get("stepping")) *stepping = f->Signed();
    if (*minimum > *maximum) object.Refuse("minimum must not exceed maximum");
    if (*stepping < 1) sim::Refuse(object.At() / "stepping", "must be at least 1, got " + std::to_string(*stepping));
}

ControlDescription ReadControl(const Field& field)
{
    if (!field.Value().is_object()) field.Expected("an object");
    auto kindValue = field.Value().find("kind");
    if (kindValue == field.Value().end()) field.Refuse("missing key \"kind\"");
    Field kindField(*kindValue, field.At() / "kind");
    const ControlKind named = kindField.Choice(kControlKinds);
    const ControlKindKeys* kind = nullptr;
    for (const ControlKindKeys& entry : kControlKindKeys)
        if (entry.kind == named) kind = &entry;

    // A control of this kind carries only the keys of its kind.
    std::vector<const char*> keys{"kind"};
    for (const char* key : kind->keys)
        if (key) keys.push_back(key);
    Object object(field, keys);
    ControlDescription control;
    control.kind = kind->kind;
    switch (control.kind) {
    case ControlKind::VolumeLevel:
    case ControlKind::Bass:
    case ControlKind::Treble:
        ReadRange(object, &control.levelsDb, &control.minDb, &control.maxDb, &control.stepDb);
        break;
    case ControlKind::Mute:
    case ControlKind::AutoGainControl:
    case ControlKind::Loudness:
        if (auto f = object.Get("enabled")) control.enabled = f->Flag();
        break;
    case ControlKind::InputSelector:
        if (auto f = object.Get("selection")) control.selection = f->Unsigned();  // checked against the links later
        break;
    case ControlKind::DeviceSpecific:
        ReadSteppedRange(object, &control.value, &control.minimum, &control.maximum, &control.stepping);
        break;
    }
    return control;
}

// "#RRGGBB" (as a person names a colour) or a COLORREF number (0x00BBGGRR).
COLORREF ReadColor(const Field& field)
{
    if (field.Value().is_string()) {
        std::string text = field.Value().get<std::string>();
        uint64_t rgb = 0;
        if (text.size() != 7 || text[0] != '#' || !ReadHex(text, 1, 6, &rgb))
            field.Expected("a colour \"#RRGGBB\" or a COLORREF number");
        return static_cast<COLORREF>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    }
    return field.Unsigned(0x00FFFFFF);
}

KSJACK_DESCRIPTION ReadJack(const Field& field)
{
    Object object = field.Fields({"channels", "color", "connection", "location", "general", "port", "connected"});
    KSJACK_DESCRIPTION jack{};
    jack.ConnectionType = object.Need("connection").Choice(kJackConnections);
    jack.GeoLocation = object.Need("location").Choice(kJackLocations);
    jack.GenLocation = eGenLocPrimaryBox;
    jack.PortConnection = ePortConnJack;
    jack.IsConnected = TRUE;
    if (auto f = object.Get("channels")) jack.ChannelMapping = f->Unsigned();
    if (auto f = object.Get("color")) jack.Color = ReadColor(*f);
    if (auto f = object.Get("general")) jack.GenLocation = f->Choice(kJackGeneralLocations);
    if (auto f = object.Get("port")) jack.PortConnection = f->Choice(kJackPorts);
    if (auto f = object.Get("connected")) jack.IsConnected = f->Flag() ? TRUE : FALSE;
    return jack;
}


// An indexed value: an integer (its 32 bits; negative numbers as two's complement) or
// {"float": x}, the bits of the 32-bit float.
uint32_t ReadValueBits(const Field& field)
{
    if (field.Value().is_object()) {
        Object object = field.Fields({"float"});
        float value = static_cast<float>(object.Need("float").Real());
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    return static_cast<uint32_t>(field.Signed());
}

DriverNodeDescription ReadDriverNode(const Field& field)
{
    Object object = field.Fields({"nodeType", "feature", "basicSupport", "range", "value", "minimum", "maximum",
                                  "stepping", "terminals", "values", "readOnly", "replyLimit"});
    DriverNodeDescription driver;
    if (auto f = object.Get("nodeType")) driver.nodeType = f->Guid();
    if (auto f = object.Get("feature")) driver.featureGuid = f->Guid();
    if (auto f = object.Get("basicSupport")) driver.basicSupportType = f->Guid();
    if (auto f = object.Get("range")) driver.standardRange = f->Choice(kRangeForms);
    ReadSteppedRange(object, &driver.value, &driver.minimum, &driver.maximum, &driver.stepping);
    for (const Field& item : object.Items("terminals")) driver.outputTerminals.push_back(item.Unsigned());
    for (const Field& item : object.Items("values")) driver.indexedValues.push_back(ReadValueBits(item));
    if (auto f = object.Get("readOnly")) driver.readOnly = f->Flag();
    if (auto f = object.Get("replyLimit")) driver.replyLimit = f->Unsigned();
    return driver;
}

PartDescription ReadPart(const Field& field)
{
    Object object = field.Fields(
        {"id", "kind", "subType", "name", "connectorType", "dataFlow", "jacks", "controls", "driver"});
    PartDescription part;
    part.localId = object.Need("id").Unsigned();
    if (auto f = object.Get("kind")) part.kind = f->Choice(kPartKinds);
    part.subType = object.Need("subType").Guid();
    if (auto f = object.Get("name")) part.name = f->Wide();
    for (const char* key : {"connectorType", "dataFlow", "jacks"})
        if (part.kind != Connector && object.Get(key))
            sim::Refuse(object.At() / key, "only a part of kind connector has this key");
    if (auto f = object.Get("connectorType")) part.connectorType = f->Choice(kConnectorTypes);
    if (auto f = object.Get("dataFlow")) part.dataFlow = f->Choice(kConnectorFlows);
    for (const Field& item : object.Items("jacks")) part.jacks.push_back(ReadJack(item));
    part.offersJacks = object.Get("jacks").has_value() && part.jacks.empty();
    for (const Field& item : object.Items("controls")) part.controls.push_back(ReadControl(item));
    if (auto f = object.Get("driver")) part.driver = ReadDriverNode(*f);
    return part;
}

// What the file says about an adapter beyond its description: the name references use, and
// where each link's two local ids stand (a chain [1, 2, 3] holds two links), for messages
// about the references.
struct AdapterIndex {
    std::string name;
    Pointer links;
    std::vector<std::pair<Pointer, Pointer>> linkIds;  // parallel to the adapter's links: from, to
};

AdapterDescription ReadAdapter(const Field& field, AdapterIndex* index)
{
    Object object = field.Fields({"name", "deviceId", "ksControl", "interfaceVersion", "featureBitmap", "featureV3",
                                  "deviceNotReady", "parts", "links"});
    AdapterDescription adapter;
    index->name = object.Need("name").Name();
    adapter.name = index->name;
    adapter.deviceId = platform::FromUtf8(object.Need("deviceId").Name());
    if (auto f = object.Get("ksControl")) adapter.answersKsControl = f->Flag();
    if (auto f = object.Get("interfaceVersion")) adapter.interfaceVersion = static_cast<uint16_t>(f->Unsigned(0xFFFF));
    if (auto f = object.Get("featureBitmap")) adapter.featureBitmap = ReadWords(*f);
    if (auto f = object.Get("featureV3")) adapter.featureV3 = ReadWords(*f);
    if (auto f = object.Get("deviceNotReady")) adapter.deviceNotReady = f->Flag();

    std::set<uint32_t> localIds;
    for (const Field& item : object.Items("parts")) {
        PartDescription part = ReadPart(item);
        if (!localIds.insert(part.localId).second)
            sim::Refuse(item.At() / "id", "duplicate local id " + std::to_string(part.localId) + " in this adapter");
        adapter.parts.push_back(std::move(part));
    }

    // Links are chains of local ids: [1, 2, 3] links 1 to 2 and 2 to 3.
    index->links = object.At() / "links";
    for (const Field& chain : object.Items("links")) {
        std::vector<Field> ids = chain.Items();
        if (ids.size() < 2) chain.Refuse("a link needs at least two local ids (from, to)");
        for (size_t i = 1; i < ids.size(); ++i) {
            adapter.links.push_back({ids[i - 1].Unsigned(), ids[i].Unsigned()});
            index->linkIds.emplace_back(ids[i - 1].At(), ids[i].At());
        }
    }
    return adapter;
}

EndpointVolumeDescription ReadVolume(const Field& field)
{
    Object object = field.Fields({"present", "levelsDb", "minDb", "maxDb", "stepDb", "muted"});
    EndpointVolumeDescription volume;
    if (auto f = object.Get("present")) volume.present = f->Flag();
    ReadRange(object, &volume.levelsDb, &volume.minDb, &volume.maxDb, &volume.stepDb);
    if (auto f = object.Get("muted")) volume.muted = f->Flag();
    return volume;
}

DtsApo4Description ReadDtsApo4(const Field& field)
{
    Object object = field.Fields({"present", "enabled", "modes", "mode"});
    DtsApo4Description dts;
    dts.present = true;
    if (auto f = object.Get("present")) dts.present = f->Flag();
    if (auto f = object.Get("enabled")) dts.enabled = f->Flag() ? 1 : 0;
    for (const Field& item : object.Items("modes")) {
        platform::WString mode = item.Wide();
        for (const platform::WString& earlier : dts.modes)
            if (earlier == mode) item.Refuse("duplicate operating mode");
        dts.modes.push_back(mode);
    }
    if (auto f = object.Get("mode")) {
        dts.mode = f->Wide();
        bool listed = false;
        for (const platform::WString& mode : dts.modes) listed = listed || mode == dts.mode;
        if (!listed) f->Refuse("not one of the listed modes");
    } else if (!dts.modes.empty()) {
        dts.mode = dts.modes.front();
    }
    return dts;
}

EffectStoreDescription ReadEffectStore(const Field& field)
{
    Object object = field.Fields({"present", "values"});
    EffectStoreDescription store;
    if (auto f = object.Get("present")) store.present = f->Flag();
    for (const Field& item : object.Items("values")) {
        Object value = item.Fields({"key", "value"});
        PROPERTYKEY key = value.Need("key").Key();
        for (const auto& earlier : store.values)
            if (platform::SameKey(earlier.first, key)) sim::Refuse(item.At() / "key", "duplicate property key");
        store.values.emplace_back(key, value.Need("value").Unsigned());
    }
    return store;
}

WAVEFORMATEXTENSIBLE ReadFormat(const Field& field)
{
    Object object = field.Fields(
        {"channels", "sampleRate", "bitsPerSample", "validBitsPerSample", "channelMask", "subFormat", "extensible"});
    uint32_t channels = object.Need("channels").Unsigned(32);
    if (channels == 0) sim::Refuse(object.At() / "channels", "must be at least 1");
    uint32_t rate = object.Need("sampleRate").Unsigned(1536000);
    if (rate == 0) sim::Refuse(object.At() / "sampleRate", "must be at least 1");
    Field bitsField = object.Need("bitsPerSample");
    uint32_t bits = bitsField.Unsigned(64);
    if (bits == 0 || bits % 8 != 0) bitsField.Refuse("must be a multiple of 8");
    uint32_t validBits = bits;
    if (auto f = object.Get("validBitsPerSample")) {
        validBits = f->Unsigned(bits);
        if (validBits == 0) f->Refuse("must be at least 1");
    }
    uint32_t mask = channels == 1 ? 0x4u : channels == 2 ? 0x3u : 0u;  // mono: front centre; stereo: front left, right
    if (auto f = object.Get("channelMask")) {
        mask = f->Unsigned();
        // Fewer speakers than channels is allowed (the other channels go to no speaker); more
        // would name speakers that the stream has no channel for.
        int speakers = std::popcount(mask);
        if (static_cast<uint32_t>(speakers) > channels)
            f->Refuse("names " + std::to_string(speakers) + " speakers for " + std::to_string(channels) + " channels");
    }
    GUID subFormat{};
    ParseGuidText("{00000001-0000-0010-8000-00AA00389B71}", &subFormat);  // PCM
    if (auto f = object.Get("subFormat")) subFormat = f->Guid();

    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = static_cast<WORD>(channels);
    format.Format.nSamplesPerSec = rate;
    format.Format.wBitsPerSample = static_cast<WORD>(bits);
    format.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.Format.nAvgBytesPerSec = rate * format.Format.nBlockAlign;
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = static_cast<WORD>(validBits);
    format.dwChannelMask = mask;
    format.SubFormat = subFormat;
    // "extensible": false describes a plain PCM format (18 bytes, no valid bits, mask or
    // subformat of its own).
    if (auto f = object.Get("extensible"); f && !f->Flag()) {
        for (const char* key : {"validBitsPerSample", "channelMask", "subFormat"})
            if (object.Get(key)) sim::Refuse(object.At() / key, "a plain format (\"extensible\": false) has no " + std::string(key));
        WAVEFORMATEXTENSIBLE plain{};
        plain.Format = format.Format;
        plain.Format.wFormatTag = WAVE_FORMAT_PCM;
        plain.Format.cbSize = 0;
        return plain;
    }
    return format;
}

// The calls a machine file can make fail, and what a failure of each names: a class
// (CoCreateInstance), optionally one endpoint (the calls of an endpoint's services),
// optionally one part of an adapter (the calls of a topology part and of its controls and
// jack descriptions that read it), optionally an adapter's filter or one of its nodes and
// one property (the driver's property requests), or nothing (the call fails wherever it is
// made).
enum class FailureTarget { Class, Endpoint, Part, DriverProperty, None };
struct FailableCall {
    const char* call;
    FailureTarget target;
};
constexpr FailableCall kFailableCalls[] = {
    {"CoCreateInstance", FailureTarget::Class},
    {"IAudioEndpointVolume::GetChannelCount", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::GetChannelVolumeLevel", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::GetChannelVolumeLevelScalar", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::GetMasterVolumeLevel", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::GetMasterVolumeLevelScalar", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::GetMute", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::GetVolumeRange", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::GetVolumeStepInfo", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::QueryHardwareSupport", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::RegisterControlChangeNotify", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::SetChannelVolumeLevel", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::SetChannelVolumeLevelScalar", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::SetMasterVolumeLevel", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::SetMasterVolumeLevelScalar", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::SetMute", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::UnregisterControlChangeNotify", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::VolumeStepDown", FailureTarget::Endpoint},
    {"IAudioEndpointVolume::VolumeStepUp", FailureTarget::Endpoint},
    {"IPolicyConfigVista::GetDeviceFormat", FailureTarget::Endpoint},
    {"IMMDevice::OpenPropertyStore", FailureTarget::Endpoint},
    {"IMMDeviceEnumerator::EnumAudioEndpoints", FailureTarget::None},
    {"IMMDeviceEnumerator::GetDefaultAudioEndpoint", FailureTarget::None},
    {"IMMDeviceCollection::GetCount", FailureTarget::None},
    {"IDtsApo4Control::GetManager", FailureTarget::None},
    {"IDxDiagProvider::Initialize", FailureTarget::None},
    {"IDxDiagProvider::GetRootContainer", FailureTarget::None},
    {"IDxDiagContainer::GetChildContainer", FailureTarget::None},
    {"IDxDiagContainer::GetProp", FailureTarget::None},
    {"IPart::GetName", FailureTarget::Part},
    {"IPart::GetLocalId", FailureTarget::Part},
    {"IPart::GetGlobalId", FailureTarget::Part},
    {"IPart::GetPartType", FailureTarget::Part},
    {"IPart::GetSubType", FailureTarget::Part},
    {"IPart::GetControlInterfaceCount", FailureTarget::Part},
    {"IPart::GetControlInterface", FailureTarget::Part},
    {"IPart::EnumPartsIncoming", FailureTarget::Part},
    {"IPart::EnumPartsOutgoing", FailureTarget::Part},
    {"IPart::GetTopologyObject", FailureTarget::Part},
    {"IPart::Activate", FailureTarget::Part},
    {"IConnector::GetType", FailureTarget::Part},
    {"IConnector::GetDataFlow", FailureTarget::Part},
    {"IConnector::IsConnected", FailureTarget::Part},
    {"IConnector::GetConnectedTo", FailureTarget::Part},
    {"IConnector::GetConnectorIdConnectedTo", FailureTarget::Part},
    {"IConnector::GetDeviceIdConnectedTo", FailureTarget::Part},
    {"IKsJackDescription::GetJackCount", FailureTarget::Part},
    {"IKsJackDescription::GetJackDescription", FailureTarget::Part},
    {"IControlInterface::GetName", FailureTarget::Part},
    {"IControlInterface::GetIID", FailureTarget::Part},
    {"IAudioVolumeLevel::GetChannelCount", FailureTarget::Part},
    {"IAudioVolumeLevel::GetLevelRange", FailureTarget::Part},
    {"IAudioVolumeLevel::GetLevel", FailureTarget::Part},
    {"IAudioBass::GetChannelCount", FailureTarget::Part},
    {"IAudioBass::GetLevelRange", FailureTarget::Part},
    {"IAudioBass::GetLevel", FailureTarget::Part},
    {"IAudioTreble::GetChannelCount", FailureTarget::Part},
    {"IAudioTreble::GetLevelRange", FailureTarget::Part},
    {"IAudioTreble::GetLevel", FailureTarget::Part},
    {"IAudioMute::GetMute", FailureTarget::Part},
    {"IAudioAutoGainControl::GetEnabled", FailureTarget::Part},
    {"IAudioLoudness::GetEnabled", FailureTarget::Part},
    {"IAudioInputSelector::GetSelection", FailureTarget::Part},
    {"IDeviceSpecificProperty::GetValue", FailureTarget::Part},
    {"IDeviceSpecificProperty::Get4BRange", FailureTarget::Part},
    {"IDeviceSpecificProperty::GetType", FailureTarget::Part},
    {"IKsControl::KsProperty", FailureTarget::DriverProperty},
};
constexpr uint32_t kClassNotRegistered = 0x80040154u;  // REGDB_E_CLASSNOTREG

// Ids and keys compare as Windows compares ids: ignoring case.
bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    return platform::WideEqualsNoCase(platform::FromUtf8(a), platform::FromUtf8(b));
}

// Endpoint ids as Windows forms them: {0.0.0.00000000}.{guid} for render, {0.0.1.00000000}.{guid} for capture.
void CheckEndpointId(const Field& field, const std::string& id, EDataFlow flow)
{
    std::string prefix = flow == eRender ? "{0.0.0.00000000}." : "{0.0.1.00000000}.";
    GUID guid{};
    if (id.size() != prefix.size() + 38 || id.compare(0, prefix.size(), prefix) != 0 ||
        !ParseGuidText(std::string_view(id).substr(prefix.size()), &guid))
        field.Refuse("expected a " + std::string(flow == eRender ? "render" : "capture") + " endpoint id \"" + prefix +
                     "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\", got " + Describe(field.Value()));
}

// A connector of an adapter that the file refers to: {"adapter": name, "connector": local id}
// for connections, and the same two keys of an endpoint.
struct ConnectorRef {
    size_t adapter = 0;
    uint32_t localId = 0;
};

class MachineReader {
public:
    MachineDescription Read(const Field& root)
    {
        Object object = root.Fields({"about", "adapters", "connections", "endpoints", "deviceInterfaces", "devices",
                                     "diagnostics", "defaults", "hook", "asioDrivers", "failures", "captureNotes"});
        if (auto f = object.Get("about")) machine_.about = f->Text();
        for (const Field& item : object.Items("adapters")) ReadOneAdapter(item);
        for (const Field& item : object.Items("connections")) ReadConnection(item);
        for (const Field& item : object.Items("endpoints")) ReadEndpoint(item);
        for (const Field& item : object.Items("deviceInterfaces")) ReadDeviceInterface(item);
        for (const Field& item : object.Items("devices")) ReadSetupDevice(item);
        if (auto f = object.Get("diagnostics")) ReadDiagnostics(*f);
        if (auto f = object.Get("defaults")) ReadDefaults(*f);
        if (auto f = object.Get("hook")) ReadHookSwitches(*f);
        for (const Field& item : object.Items("asioDrivers")) ReadAsioDriver(item);
        for (const Field& item : object.Items("failures")) ReadFailure(item);
        for (const Field& item : object.Items("captureNotes")) ReadCaptureNote(item);
        CheckReferences();
        TakeEndpointIds();
        return std::move(machine_);
    }

private:
    // {"what": "volume range", "where": "endpoint {0.0.0.00000000}.{...}", "hresult": "0x88890004"}:
    // the HRESULT as the capture writes it, "0x" and eight hex digits, or as a number
    // (negative for a failure, as a signed HRESULT reads).
    void ReadCaptureNote(const Field& item)
    {
        Object object = item.Fields({"what", "where", "hresult"});
        CaptureNote note;
        note.what = object.Need("what").Text();
        note.where = object.Need("where").Text();
        Field code = object.Need("hresult");
        note.hresult = code.Value().is_number_integer() && !code.Value().is_number_unsigned()
                           ? code.Signed()
                           : static_cast<int32_t>(code.Unsigned());
        machine_.captureNotes.push_back(std::move(note));
    }

    // {"EnableEX": 1, "EnableGFS": 0}: the driver hook's registry switches.
    void ReadHookSwitches(const Field& field)
    {
        Object object = field.Fields({"EnableEX", "EnableGFS"});
        for (const char* name : {"EnableEX", "EnableGFS"})
            if (auto f = object.Get(name)) machine_.hookSwitches.emplace_back(platform::FromUtf8(name), f->Unsigned());
    }

    void ReadOneAdapter(const Field& item)
    {
        AdapterIndex index;
        AdapterDescription adapter = ReadAdapter(item, &index);
        for (size_t i = 0; i < adapters_.size(); ++i) {
            if (adapters_[i].name == index.name) sim::Refuse(item.At() / "name", "duplicate adapter name " + Quoted(index.name));
            if (platform::WideEqualsNoCase(machine_.adapters[i].deviceId, adapter.deviceId))
                sim::Refuse(item.At() / "deviceId", "duplicate adapter device id (device ids compare ignoring case)");
        }
        adapters_.push_back(std::move(index));
        machine_.adapters.push_back(std::move(adapter));
    }

    size_t FindAdapter(const Field& field) const
    {
        std::string name = field.Text();
        for (size_t i = 0; i < adapters_.size(); ++i)
            if (adapters_[i].name == name) return i;
        field.Refuse("no adapter named " + Describe(field.Value()));
    }

    // The connector named by "adapter" (an adapter's name) and "connector" (its local id) of
    // `object`. That it is a connector, free and of the right data flow is one of the
    // references (references.h), checked once the whole file is read.
    ConnectorRef ReadConnectorRef(const Object& object)
    {
        ConnectorRef ref;
        ref.adapter = FindAdapter(object.Need("adapter"));
        ref.localId = object.Need("connector").Unsigned();
        return ref;
    }

    void ReadConnection(const Field& item)
    {
        Object object = item.Fields({"a", "b"});
        ConnectorRef ends[2];
        const char* keys[2] = {"a", "b"};
        for (int i = 0; i < 2; ++i) ends[i] = ReadConnectorRef(object.Need(keys[i]).Fields({"adapter", "connector"}));
        ConnectionDescription connection;
        connection.adapterA = machine_.adapters[ends[0].adapter].deviceId;
        connection.connectorA = ends[0].localId;
        connection.adapterB = machine_.adapters[ends[1].adapter].deviceId;
        connection.connectorB = ends[1].localId;
        machine_.connections.push_back(std::move(connection));
    }

    void ReadEndpoint(const Field& item)
    {
        Object object = item.Fields({"id", "flow", "state", "friendlyName", "description", "uniqueId", "symbolicLink",
                                     "adapter", "connector", "topology", "volume", "meter", "session", "efx", "mfx", "sfx",
                                     "format", "acceptedFormats", "dtsApo4"});
        EndpointDescription endpoint;
        endpoint.flow = object.Need("flow").Choice(kEndpointFlows);
        Field idField = object.Need("id");
        std::string id = idField.Text();
        CheckEndpointId(idField, id, endpoint.flow);
        endpoint.id = platform::FromUtf8(id);
        for (const EndpointDescription& earlier : machine_.endpoints)
            if (platform::WideEqualsNoCase(earlier.id, endpoint.id))
                idField.Refuse("duplicate endpoint id (endpoint ids compare ignoring case)");
        if (auto f = object.Get("state")) endpoint.state = f->Choice(kStates);
        if (auto f = object.Get("friendlyName")) endpoint.friendlyName = f->Wide();
        if (auto f = object.Get("description")) endpoint.description = f->Wide();
        if (auto f = object.Get("uniqueId")) endpoint.uniqueId = f->Wide();
        if (auto f = object.Get("symbolicLink")) endpoint.symbolicLink = f->Wide();
        if (auto f = object.Get("topology")) endpoint.hasTopology = f->Flag();
        // An endpoint with a topology is bound to a connector; one without may name none.
        if (endpoint.hasTopology || object.Get("adapter") || object.Get("connector")) {
            ConnectorRef ref = ReadConnectorRef(object);
            endpoint.adapter = machine_.adapters[ref.adapter].deviceId;
            endpoint.connector = ref.localId;
        }
        if (auto f = object.Get("volume")) endpoint.volume = ReadVolume(*f);
        if (auto f = object.Get("meter")) endpoint.hasMeter = f->Flag();
        if (auto f = object.Get("session")) endpoint.hasSession = f->Flag();
        if (auto f = object.Get("efx")) endpoint.efx = ReadEffectStore(*f);
        if (auto f = object.Get("mfx")) endpoint.mfx = ReadEffectStore(*f);
        if (auto f = object.Get("sfx")) endpoint.sfx = ReadEffectStore(*f);
        if (auto f = object.Get("format")) endpoint.format = ReadFormat(*f);
        if (object.Get("acceptedFormats")) {
            std::vector<WAVEFORMATEXTENSIBLE> accepted;
            for (const Field& format : object.Items("acceptedFormats")) accepted.push_back(ReadFormat(format));
            endpoint.acceptedFormats = std::move(accepted);
        }
        if (auto f = object.Get("dtsApo4")) endpoint.dtsApo4 = ReadDtsApo4(*f);
        machine_.endpoints.push_back(std::move(endpoint));
    }

    void ReadDeviceInterface(const Field& item)
    {
        Object object = item.Fields({"class", "path"});
        DeviceInterfaceDescription device;
        device.classGuid = object.Need("class").Guid();
        Field path = object.Need("path");
        device.devicePath = platform::FromUtf8(path.Name());
        for (const DeviceInterfaceDescription& earlier : machine_.deviceInterfaces)
            if (platform::WideEqualsNoCase(earlier.devicePath, device.devicePath) && earlier.classGuid == device.classGuid)
                path.Refuse("duplicate device interface");
        machine_.deviceInterfaces.push_back(std::move(device));
    }

    // {"instanceId": "HDAUDIO\\FUNC_01&...\\4&2F1A6A5A&0&0001", "hardwareIds": [...],
    //  "driver": "{4d36e96c-...}\\0000", "driverVersion": "6.0.1.8", "driverDesc": "..."}
    void ReadSetupDevice(const Field& item)
    {
        Object object = item.Fields({"instanceId", "hardwareIds", "driver", "driverVersion", "driverDesc"});
        SetupDeviceDescription device;
        Field instance = object.Need("instanceId");
        device.instanceId = platform::FromUtf8(instance.Name());
        for (const SetupDeviceDescription& earlier : machine_.devices)
            if (platform::WideEqualsNoCase(earlier.instanceId, device.instanceId))
                instance.Refuse("duplicate device instance id (instance ids compare ignoring case)");
        for (const Field& id : object.Items("hardwareIds")) device.hardwareIds.push_back(platform::FromUtf8(id.Name()));
        if (auto f = object.Get("driver")) {
            const std::string key = f->Name();
            if (key.front() == '\\' || key.back() == '\\' || key.find("\\\\") != std::string::npos)
                f->Refuse("expected a registry key path below the class key, its parts separated by single backslashes");
            device.driver = platform::FromUtf8(key);
        }
        if (auto f = object.Get("driverVersion")) device.driverVersion = f->Wide();
        if (auto f = object.Get("driverDesc")) device.driverDesc = f->Wide();
        if ((device.driverVersion || device.driverDesc) && device.driver.empty())
            item.Refuse("driverVersion and driverDesc need a driver key (\"driver\")");
        machine_.devices.push_back(std::move(device));
    }

    void ReadDiagnostics(const Field& field)
    {
        Object object = field.Fields({"present", "directXVersion"});
        if (auto f = object.Get("present")) machine_.diagnostics.present = f->Flag();
        if (auto f = object.Get("directXVersion")) machine_.diagnostics.directXVersion = f->Wide();
    }

    void ReadDefaults(const Field& field)
    {
        Object object = field.Fields({"render", "capture"});
        const std::pair<const char*, EDataFlow> flows[] = {{"render", eRender}, {"capture", eCapture}};
        for (const auto& [key, flow] : flows) {
            std::optional<Field> f = object.Get(key);
            if (!f) continue;
            // As the file writes it; the endpoint it names is looked up with the references.
            (flow == eRender ? machine_.defaultRender : machine_.defaultCapture) = platform::FromUtf8(f->Name());
        }
    }

    // Refuses the first reference of the file that does not hold, at its place in the file.
    void CheckReferences() const
    {
        machine_format::PlaceNames names;
        names.adapter = [this](size_t a) { return Quoted(adapters_[a].name); };
        names.connection = [](size_t c) { return PlaceOf(Pointer() / "connections" / c); };
        std::vector<machine_format::BrokenReference> broken = machine_format::BrokenReferences(machine_, names);
        if (broken.empty()) return;
        Refuse(PlaceOfReference(broken.front().place), broken.front().problem);
    }

    Pointer PlaceOfReference(const machine_format::ReferencePlace& place) const
    {
        using Kind = machine_format::ReferencePlace::Kind;
        const Pointer adapter = Pointer() / "adapters" / place.adapter;
        const Pointer control = adapter / "parts" / place.part / "controls" / place.control;
        const Pointer endpoint = Pointer() / "endpoints" / place.endpoint;
        const Pointer connection = Pointer() / "connections" / place.connection;
        switch (place.kind) {
        case Kind::LinkFrom:
            return adapters_[place.adapter].linkIds[place.link].first;
        case Kind::LinkTo:
            return adapters_[place.adapter].linkIds[place.link].second;
        case Kind::Links:
            return adapters_[place.adapter].links;
        case Kind::Selection:
            return control / "selection";
        case Kind::ControlLevel:
            return control / "levelsDb" / place.level;
        case Kind::ControlValue:
            return control / "value";
        case Kind::DriverValue:
            return adapter / "parts" / place.part / "driver" / "value";
        case Kind::ConnectionEnd:
            return connection / (place.end == 0 ? "a" : "b") / "connector";
        case Kind::Connection:
            return connection;
        case Kind::Binding:
            return endpoint / "connector";
        case Kind::VolumeLevel:
            return endpoint / "volume" / "levelsDb" / place.level;
        case Kind::Default:
            return Pointer() / "defaults" / (place.flow == eRender ? "render" : "capture");
        case Kind::FailureEndpoint:
            return Pointer() / "failures" / place.failure / "endpoint";
        case Kind::FailureAdapter:
            return Pointer() / "failures" / place.failure / "adapter";
        case Kind::FailurePart:
            return Pointer() / "failures" / place.failure / "part";
        }
        return Pointer();
    }

    // A default or a failure names its endpoint as the endpoint's own id does (ids compare
    // ignoring case).
    void TakeEndpointIds()
    {
        for (platform::WString* id : {&machine_.defaultRender, &machine_.defaultCapture})
            for (const EndpointDescription& endpoint : machine_.endpoints)
                if (!id->empty() && platform::WideEqualsNoCase(endpoint.id, *id)) *id = endpoint.id;
        for (MachineFailure& failure : machine_.failures) {
            if (failure.target.empty() || TargetIsClass(failure)) continue;
            const platform::WString id = platform::FromUtf8(failure.target);
            for (const EndpointDescription& endpoint : machine_.endpoints)
                if (platform::WideEqualsNoCase(endpoint.id, id)) failure.target = platform::ToUtf8(endpoint.id);
        }
    }

    // {"name": "Studio", "clsid": "{...}", "description": "...", "init": true,
    //  "controlPanel": 0, "errorMessage": "...", "file": "C:\\drivers\\studio.dll",
    //  "registered": true}
    void ReadAsioDriver(const Field& item)
    {
        Object object = item.Fields({"name", "clsid", "description", "init", "controlPanel", "errorMessage", "file", "registered"});
        AsioDriverDescription driver;
        Field name = object.Need("name");
        driver.name = platform::FromUtf8(name.Name());
        if (driver.name.find(WCHAR('\\')) != platform::WString::npos) name.Refuse("must not contain a backslash");
        Field clsid = object.Need("clsid");
        driver.classId = clsid.Guid();
        for (const AsioDriverDescription& earlier : machine_.asioDrivers) {
            if (platform::WideEqualsNoCase(earlier.name, driver.name)) name.Refuse("duplicate ASIO driver name");
            if (earlier.classId == driver.classId) clsid.Refuse("duplicate ASIO driver class id");
        }
        if (auto f = object.Get("description")) driver.description = f->Wide();
        if (auto f = object.Get("init")) driver.initSucceeds = f->Flag();
        if (auto f = object.Get("controlPanel")) driver.controlPanelResult = f->Signed();
        if (auto f = object.Get("errorMessage")) driver.errorMessage = f->Text();
        if (auto f = object.Get("file")) driver.serverFile = f->Name();
        if (auto f = object.Get("registered")) driver.registerClass = f->Flag();
        machine_.asioDrivers.push_back(std::move(driver));
    }

    // {"call": "CoCreateInstance", "class": "policy_config", "hresult": "0x80040154"},
    // {"call": "IAudioEndpointVolume::GetChannelCount", "endpoint": "{0.0.0.00000000}.{...}",
    //  "hresult": "0x80004001"},
    // {"call": "IPart::GetName", "adapter": "topo", "part": 40, "hresult": "0x80070005"},
    // {"call": "IKsControl::KsProperty", "adapter": "topo", "part": 40, "property": "{...},1",
    //  "hresult": "0x8007001F"}
    void ReadFailure(const Field& item)
    {
        Object object = item.Fields({"call", "class", "endpoint", "adapter", "part", "property", "hresult"});
        Field callField = object.Need("call");
        const std::string call = callField.Text();
        const FailableCall* row = nullptr;
        for (const FailableCall& candidate : kFailableCalls)
            if (call == candidate.call) row = &candidate;
        if (!row) {
            std::string names;
            for (const FailableCall& candidate : kFailableCalls) names += std::string(names.empty() ? "" : ", ") + candidate.call;
            callField.Expected("one of " + names);
        }
        MachineFailure failure;
        failure.call = call;
        if (row->target == FailureTarget::Class) {
            failure.target = platform::GuidText(object.Need("class").Guid());
        } else if (auto f = object.Get("class")) {
            f->Refuse(std::string("only a CoCreateInstance failure names a class"));
        }
        if (auto f = object.Get("endpoint")) {
            if (row->target != FailureTarget::Endpoint) f->Refuse(call + " is not a call of an endpoint");
            failure.target = f->Name();  // the endpoint it names is looked up with the references
        }
        ReadFailureOfAdapter(object, call, row->target, &failure);
        // A class that fails to be created is by default one that is not registered.
        std::optional<Field> code = object.Get("hresult");
        if (!code && row->target != FailureTarget::Class) object.Refuse("missing key \"hresult\"");
        failure.code = static_cast<int32_t>(code ? code->Unsigned() : kClassNotRegistered);
        if (failure.code >= 0) code->Refuse("expected a failure code (0x80000000 or more), got " + Describe(code->Value()));
        for (const MachineFailure& earlier : machine_.failures)
            if (earlier.call == failure.call && SameTextIgnoringCase(FailureTargetKeyOf(earlier), FailureTargetKeyOf(failure)))
                item.Refuse("a second failure of the same call on the same " +
                            std::string(FailureTargetKeyOf(failure).empty() ? "machine" : "target"));
        machine_.failures.push_back(std::move(failure));
    }

    // What a failure of a part's call or of a driver request names: "adapter" (by its name
    // in the file) and "part" (a local id of it), and for a driver request "property". A
    // part's call without them fails on every part, a driver request without them on every
    // filter and node; a driver request without "part" is one to the filter itself, one
    // without "property" is of every property.
    void ReadFailureOfAdapter(const Object& object, const std::string& call, FailureTarget kind, MachineFailure* failure)
    {
        std::optional<Field> adapterField = object.Get("adapter"), partField = object.Get("part"),
                             propertyField = object.Get("property");
        if (kind != FailureTarget::Part && kind != FailureTarget::DriverProperty) {
            for (const std::optional<Field>& f : {adapterField, partField, propertyField})
                if (f) f->Refuse(call + " is not a call of an adapter's part or driver");
            return;
        }
        if (propertyField && kind != FailureTarget::DriverProperty)
            propertyField->Refuse("only an IKsControl::KsProperty failure names a property");
        if (!adapterField) {
            if (partField || propertyField) object.Refuse("missing key \"adapter\"");
            return;
        }
        // That the part exists (and, for a driver request, that a node request reaches it on
        // an adapter that gives IKsControl) is one of the references (references.h).
        failure->adapter = machine_.adapters[FindAdapter(*adapterField)].deviceId;
        if (partField) {
            failure->part = partField->Unsigned();
        } else if (kind == FailureTarget::Part) {
            object.Refuse("missing key \"part\"");
        }
        if (propertyField) failure->property = ReadKsPropertyName(*propertyField);
    }

    // "{property set GUID},id" with a decimal id.
    static KsPropertyName ReadKsPropertyName(const Field& field)
    {
        KsPropertyName property;
        if (field.Value().is_string() &&
            ParseGuidAndNumber(field.Value().get_ref<const std::string&>(), &property.set, &property.id))
            return property;
        field.Expected("a property \"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX},id\" (the property set and a decimal id)");
    }

    MachineDescription machine_;
    std::vector<AdapterIndex> adapters_;                         // parallel to machine_.adapters
};

// ---------------------------------------------------------------------------------------
// Parsing

// How deep containers may nest. A machine description's deepest container is the eighth
// (the levelsDb array of /adapters/0/parts/0/controls/0); a file far deeper is no machine.
constexpr size_t kMaxNesting = 32;

// Builds the JSON tree as nlohmann's own DOM parser does, but refuses an object that names
// a key twice and containers nested deeper than kMaxNesting, as soon as it meets them, and
// keeps what a syntax error says and where. The current place is kept as the chain of open
// containers with the key each one sits under, so memory stays linear in the file's size;
// a JSON pointer is made only for a refusal.
class StrictBuilder : public nlohmann::json_sax<json> {
public:
    json root;
    std::string syntaxError;  // the parser's message, when it failed on the text
    std::string refusedAt;    // the place of what stopped it otherwise
    std::string refusal;      // and the problem

    bool null() override { return Add(nullptr); }
    bool boolean(bool value) override { return Add(value); }
    bool number_integer(number_integer_t value) override { return Add(value); }
    bool number_unsigned(number_unsigned_t value) override { return Add(value); }
    bool number_float(number_float_t value, const string_t&) override { return Add(value); }
    bool string(string_t& value) override { return Add(value); }
    bool binary(binary_t&) override { return false; }  // only binary formats have these
    bool start_object(std::size_t) override { return Open(json::object()); }
    bool start_array(std::size_t) override { return Open(json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override
    {
        if (open_.back().value->contains(name)) return Stop(Here() / name, "duplicate key");
        key_ = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override
    {
        syntaxError = failure.what();
        return false;
    }

private:
    // A container being filled, and the key it sits under when its parent is an object.
    struct Container {
        json* value;
        std::string key;
    };

    // The place of the innermost open container, made from the chain.
    Pointer Here() const
    {
        Pointer at;
        for (size_t i = 1; i < open_.size(); ++i) {
            const json& parent = *open_[i - 1].value;
            // An open container is the last element of its array.
            at = parent.is_array() ? at / (parent.size() - 1) : at / open_[i].key;
        }
        return at;
    }
    // The place where the next value goes.
    Pointer Next() const
    {
        if (open_.empty()) return Pointer();
        const json& container = *open_.back().value;
        return container.is_array() ? Here() / container.size() : Here() / key_;
    }

    bool Stop(const Pointer& at, std::string problem)
    {
        refusedAt = PlaceOf(at);
        refusal = std::move(problem);
        return false;
    }

    // Puts `value` where the parser stands; returns it in place.
    json* Put(json value)
    {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        json& container = *open_.back().value;
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        return &(container[key_] = std::move(value));
    }
    bool Add(json value)
    {
        Put(std::move(value));
        return true;
    }
    bool Open(json value)
    {
        if (open_.size() >= kMaxNesting)
            return Stop(Next(), "nested deeper than " + std::to_string(kMaxNesting) + " levels");
        bool inObject = !open_.empty() && open_.back().value->is_object();
        json* placed = Put(std::move(value));
        open_.push_back({placed, inObject ? key_ : std::string()});
        return true;
    }
    bool Close()
    {
        open_.pop_back();
        return true;
    }

    std::vector<Container> open_;
    std::string key_;
};

// "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..." becomes
// "3:5: syntax error ...".
std::string SyntaxMessage(const std::string& what)
{
    unsigned line = 0, column = 0;
    size_t at = what.find("at line ");
    if (at != std::string::npos && std::sscanf(what.c_str() + at, "at line %u, column %u", &line, &column) == 2) {
        size_t colon = what.find(": ", at);
        std::string problem = colon == std::string::npos ? what : what.substr(colon + 2);
        return std::to_string(line) + ":" + std::to_string(column) + ": " + Escaped(problem, SIZE_MAX, false);
    }
    // The parser echoes what it read last; it stays on the line too.
    size_t bracket = what.find("] ");
    return " " + Escaped(bracket == std::string::npos ? what : what.substr(bracket + 2), SIZE_MAX, false);
}

}  // namespace

bool ParseMachineDescription(const std::string& text, const std::string& sourceName, MachineDescription* out,
                             std::string* error)
{
    std::string message;
    StrictBuilder builder;
    if (text.size() > kMachineFileLimit) {
        // The tree and the description take many times the text's size; no real machine
        // comes near the limit.
        message = sourceName + ": larger than " + std::to_string(kMachineFileLimit) +
                  " bytes (16 MiB), the most a machine file may hold";
    } else if (!json::sax_parse(text, &builder)) {
        if (!builder.refusedAt.empty()) {
            message = sourceName + ": " + builder.refusedAt + ": " + builder.refusal;
        } else {
            message = sourceName + ":" + SyntaxMessage(builder.syntaxError);
        }
    } else {
        try {
            MachineDescription description = MachineReader().Read(Field(builder.root, Pointer()));
            if (out) *out = std::move(description);
            return true;
        } catch (const Refusal& refusal) {
            message = sourceName + ": " + refusal.place + ": " + refusal.problem;
        }
    }
    if (error) *error = std::move(message);
    return false;
}

bool LoadMachineDescription(const std::string& path, MachineDescription* out, std::string* error)
{
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    int failure = file ? 0 : errno;
    if (file) {
        char block[16384];
        size_t got;
        // One byte beyond the limit is enough to refuse the file; the rest is never read.
        while (text.size() <= kMachineFileLimit && (got = std::fread(block, 1, sizeof block, file)) > 0)
            text.append(block, got);
        if (std::ferror(file)) failure = errno ? errno : EIO;
        std::fclose(file);
    }
    if (failure) {
        if (error) *error = path + ": cannot read the file: " + std::strerror(failure);
        return false;
    }
    return ParseMachineDescription(text, path, out, error);
}

}  // namespace sim
