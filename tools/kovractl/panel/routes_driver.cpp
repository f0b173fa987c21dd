// The driver's features and switches, the DTS APO4 mode, the speaker shifter, the spectrum and
// the effect parameters.
#include "panel_routes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "host/features.h"
#include "reference/command_reference.h"

namespace kovractl::panel {

using namespace routes;

namespace {

// ---- features ----
using kovra::host::FeatureCommand;

// Copies all three words even when the command uses fewer; Feature sends as many as selectorWords
// says.
std::array<uint32_t, 3> SelectorOf(const FeatureCommand& f) { return {f.selector[0], f.selector[1], f.selector[2]}; }

// The settable row of that command (and, for the retasking properties, selector) that the
// panel lists.
const FeatureCommand* FindFeatureSet(const std::string& command, std::optional<uint32_t> selector)
{
    // For RetaskingControl the selector decides between its rows, and without one no row matches.
    // For other commands the selector is ignored and the first settable row wins. The result
    // points into the host's table, or is null when the panel offers no set.
    for (const FeatureCommand& s : kovra::host::FeatureCommands()) {
        if (!(s.listing & kovra::host::kListedByPanel) || !s.Settable() || command != s.command) continue;
        const bool bySelector = command == "RetaskingControl";
        if (!bySelector || (selector && *selector == s.selector[0])) return &s;
    }
    return nullptr;
}

}  // namespace

// Sends none, one or three selector words, because an initializer list has a fixed length. A count
// of 2 would take the last branch and send three, so a feature row must use 0, 1 or 3.
Reply Handlers::Feature(Context& c, const tDeviceIdentifier& d, const char* command, const std::array<uint32_t, 3>& s,
                        unsigned words, bool set, const void* value, size_t size)
{
    if (words == 0) return Property(c, d, command, {}, set, value, size);
    if (words == 1) return Property(c, d, command, {s[0]}, set, value, size);
    return Property(c, d, command, {s[0], s[1], s[2]}, set, value, size);
}

Json Handlers::Features(Context& c)
{
    const tDeviceIdentifier d = Device(c);
    Json doc = {{"device", kovra::host::DeviceWord(d.DataFlow, d.Id)}};
    Reply wordsReply = Property(c, d, "GetSupportFeature");
    Json words = Json::array(), bits = Json::array();
    // If the feature words cannot be read or parsed, both arrays stay empty and the verb goes on
    // to the single values.
    uint32_t announced[8] = {};
    if (wordsReply.Ok() && kovra::host::ParseFeatureWords(wordsReply.Text(), announced)) {
        for (uint32_t w : announced) words.push_back(w);
        for (const kovra::host::AnnouncedFeature& f : kovra::host::AnnouncedFeatures(announced))
            bits.push_back({{"word", f.word}, {"bit", f.bit}, {"name", f.name}});
    }
    doc["featureWords"] = words;
    doc["features"] = bits;
    Json values = Json::array();
    for (const FeatureCommand& f : kovra::host::FeatureCommands()) {
        if (!(f.listing & kovra::host::kListedByPanel)) continue;
        Reply r = Feature(c, d, f.command, SelectorOf(f), f.selectorWords);
        // A feature the device refuses is left out of "values", though its code stays among the
        // results.
        if (!r.Ok()) continue;
        // A one-word selector is handed on so that each retasking row finds its own setter and
        // range, not that of another property.
        const FeatureCommand* set = FindFeatureSet(f.command, f.selectorWords == 1 ? std::optional<uint32_t>(f.selector[0]) : std::nullopt);
        // The mode (text) and the speaker shifter (17 words) have setters of their own.
        const bool ownSetter = std::strcmp(f.command, "DTSAPO4_OpModeControl") == 0 ||
                               std::strcmp(f.command, "SpeakerShifterControl") == 0;
        Json value = {{"command", f.command}, {"meaning", f.meaning}, {"settable", set != nullptr || ownSetter}};
        if (set) value["range"] = {{"low", set->low}, {"high", set->high}, {"real", set->value == FeatureCommand::Value::Real}};
        if (f.selectorWords == 1 && std::strcmp(f.command, "RetaskingControl") == 0) value["selector"] = f.selector[0];
        // Raw answers are given twice: as numbers in "words" and as compact JSON text in "value".
        // Three words 1, 0 and 5 give the text "[1,0,5]", so "value" is text here as it is for the
        // other features.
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
    doc["spectrum"] = {{"on", c.api.SpectrumOn(d.DataFlow, d.Id)}};
    return Answer(c, doc);
}


Json Handlers::SetFeature(Context& c)
{
    OnlyFields(c.body, {"device", "command", "value", "selector"});
    const tDeviceIdentifier d = Device(c);
    const std::string command = Text(c.body, "command", 64);
    std::optional<uint32_t> selector;
    if (Present(c.body, "selector")) {
        // Refused and not ignored, so a caller does not believe the selector had an effect.
        if (command != "RetaskingControl") Usage(command + " takes no selector", "leave \"selector\" out");
        selector = Integer(c.body, "selector", 0, 3);
    }
    // These two come before the table lookup because their values are a text and an array, which
    // the number checks below would refuse.
    if (command == "DTSAPO4_OpModeControl") return SetApoMode(c, d);
    if (command == "SpeakerShifterControl") return SetSpeakerShifter(c, d);
    if (command == "RetaskingControl" && !selector)
        Usage("RetaskingControl needs the retasking property as \"selector\"", "0 to 3 (4, the ring/sleeve type, is read-only)");
    const FeatureCommand* entry = FindFeatureSet(command, selector);
    if (!entry) Usage("\"" + command + "\" is not a switch this verb sets", "GET /api/features marks the settable ones");
    Reply r;
    // The row decides how the value is checked and sent: as a float or as a 32-bit word. The
    // limits of a whole-number row are cast to unsigned, so its low must not be negative.
    if (entry->value == FeatureCommand::Value::Real) {
        const float v = float(Real(c.body, "value", entry->low, entry->high));
        r = Feature(c, d, entry->command, SelectorOf(*entry), entry->selectorWords, true, &v, sizeof v);
    } else {
        const uint32_t v = Integer(c.body, "value", uint64_t(entry->low), uint64_t(entry->high));
        r = Feature(c, d, entry->command, SelectorOf(*entry), entry->selectorWords, true, &v, sizeof v);
    }
    return SetAnswer(c, r, command);
}

// The DTS APO4 mode: one of the names DTSAPO4_GetOpModeList offers, sent as text.
Json Handlers::SetApoMode(Context& c, const tDeviceIdentifier& d)
{
    const std::string mode = Text(c.body, "value", 64);
    Reply list = Property(c, d, "DTSAPO4_GetOpModeList");
    // A refused list ends the verb here: SetAnswer throws, and nothing is set without the list to
    // check against.
    if (!list.Ok()) return SetAnswer(c, list, "reading the DTS APO4 modes");
    const std::string modes = list.Text();
    bool known = false;
    // Walks the comma-separated list and compares whole names. For "Movie" in "Music,Movie" the
    // first part is 0 to 5 and differs; the second starts at 6, finds no comma, ends at the size,
    // 11, and matches. Spaces around a name are not trimmed, so they would count as part of it.
    for (size_t at = 0; at <= modes.size() && !known;) {
        const size_t end = std::min(modes.find(',', at), modes.size());
        known = modes.compare(at, end - at, mode) == 0 && end - at == mode.size();
        at = end + 1;
    }
    if (!known) Usage("\"" + mode + "\" is not a DTS APO4 mode of this device", "one of: " + modes);
    const std::basic_string<KovraChar> text = KovraText(mode);
    // The size is in bytes and includes the terminator: five characters are sent as 6 x
    // sizeof(KovraChar).
    Reply r = Property(c, d, "DTSAPO4_OpModeControl", {}, true, text.c_str(), (text.size() + 1) * sizeof(KovraChar));
    return SetAnswer(c, r, "the DTS APO4 mode");
}

// The speaker shifter: the driver's seventeen values, all sent at once.
Json Handlers::SetSpeakerShifter(Context& c, const tDeviceIdentifier& d)
{
    constexpr size_t kValues = 17;
    const Json& v = Field(c.body, "value");
    // The length is checked before the loop indexes the array. Fewer values cannot be given, since
    // there is no way to say which ones to leave unchanged.
    if (!v.is_array() || v.size() != kValues)
        Usage("SpeakerShifterControl takes all 17 values", "\"value\": [17 whole numbers], as GET /api/features lists them");
    uint32_t words[kValues];
    for (size_t i = 0; i < kValues; ++i) {
        // Wrapped in an object because Integer reads a named field. All the values are checked
        // before the set, so one bad number means nothing is sent.
        Json one = {{"value", v[i]}};
        words[i] = Integer(one, "value", 0, 0xFFFFFFFFu);
    }
    Reply r = Property(c, d, "SpeakerShifterControl", {}, true, words, sizeof words);
    return SetAnswer(c, r, "the speaker shifter");
}

// ---- effect parameters ----
// Every effect parameter of the command reference with its store (category) and value, in
// the reference's order, grouped by property set. One log entry sums up the reads.
Json Handlers::Effects(Context& c)
{
    namespace ref = kovra::reference;
    const tDeviceIdentifier d = Device(c);
    Json groups = Json::array();
    unsigned read = 0, refused = 0;
    uint32_t lastRefusal = KOVRA_OK;
    for (const ref::EffectParameterReference& row : ref::EffectParameters()) {
        // One group a property set; a set's parameters may be served by different stores.
        if (groups.empty() || groups.back()["format"] != row.format)
            groups.push_back({{"format", row.format}, {"parameters", Json::array()}});
        Reply r = Unrecorded(c, d, row.name);
        Json p = {{"name", row.name}, {"category", ref::CategoryName(row.category)}, {"persisted", row.persisted},
                  {"propertyId", row.propertyId},
                  {"code", r.rc}, {"codeName", CodeName("PropertyControl", r.rc)}};
        if (auto v = r.Number()) {
            // Going through int64_t keeps the bits of a negative answer: -1 becomes 4294967295.
            // Converting a negative floating-point number straight to unsigned is undefined in
            // C++.
            p["value"] = uint32_t(int64_t(*v));
            ++read;
        } else {
            ++refused;
            lastRefusal = r.rc;
        }
        groups.back()["parameters"].push_back(p);
    }
    // The summary carries the code of the last refusal, so a single refused parameter shows there
    // even when the others were read; the two counts tell how many. Each parameter's own code is
    // in its entry.
    Json summary = ResultDocument("PropertyControl", refused ? lastRefusal : KOVRA_OK,
                                  std::to_string(ref::EffectParameters().size()) + " effect parameters");
    summary["read"] = read;
    summary["refused"] = refused;
    Record(c, summary);
    return Answer(c, {{"device", kovra::host::DeviceWord(d.DataFlow, d.Id)}, {"groups", groups},
                      {"range", {{"low", 0}, {"high", 0xFFFFFFFFu}}}});
}

Json Handlers::SetEffect(Context& c)
{
    OnlyFields(c.body, {"device", "name", "value"});
    const tDeviceIdentifier d = Device(c);
    const std::string name = Text(c.body, "name", 64);
    const auto* row = kovra::reference::FindEffectParameterReference(name);
    if (!row) Usage("\"" + name + "\" is not an effect parameter", "kovractl names lists the 148 effect parameters");
    // The whole 32-bit range is accepted here; whether a value suits the parameter is left to the
    // library, whose refusal comes back through SetAnswer.
    const uint32_t value = Integer(c.body, "value", 0, 0xFFFFFFFFu);
    Reply r = Property(c, d, row->name, {}, true, &value, sizeof value);
    // Throws on a refusal, before the read-back could add a later result than the failed set.
    if (!r.Ok()) return SetAnswer(c, r, name);
    // The answer shows the value as read back, which need not equal the one sent. If the read
    // gives no number, "value" is left out and the set still counts as done.
    Reply back = Property(c, d, row->name);
    Json doc = {{"name", name}};
    if (auto v = back.Number()) doc["value"] = uint32_t(int64_t(*v));
    return SetAnswer(c, r, name, doc);
}

Json Handlers::Spectrum(Context& c)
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
        // The stream plays just when the analyser was asked for and the library accepted it;
        // switching off, or a refused set, passes 0.
        const uint32_t play = on && r.Ok() ? 1 : 0;
        c.api.thread_->Run([&c, &rc, &endpoint, play] { rc = c.api.kovra_.KovraSimPlayStream(endpoint.c_str(), play); });
        Sim(c, "KovraSimPlayStream", rc);
    }
    if (r.Ok()) {
        auto& list = c.api.spectrumOn_;
        // The old entry is removed before a new one is added, so switching on twice leaves one
        // entry, and switching off a device that has none changes nothing. The list is touched
        // only after the library accepted the set.
        list.erase(std::remove_if(list.begin(), list.end(), [&](const DeviceWord& w) { return w.flow == d.DataFlow && w.id == d.Id; }),
                   list.end());
        if (on) list.push_back(DeviceWord{d.DataFlow, d.Id});
    }
    return SetAnswer(c, r, "the spectrum analyser");
}

// ---- any command of the reference ----
namespace {

namespace ref = kovra::reference;

// The commands POST /api/property reaches: a plain or a 32-bit selector argument, and a set
// value the panel can give (raw records and structured arguments have controls of their own).
bool Reachable(const ref::CommandReference& row)
{
    return row.devices != ref::Devices::NoDevice && (row.argument == ref::Argument::None || row.argument == ref::Argument::U32Pointer) &&
           row.setValue != ref::SetValue::Raw && (row.CanGet() || row.CanSet());
}

// Flow 0 is render and 1 is capture. A row for both serves any flow; a row for no device serves
// none.
bool ServesFlow(const ref::CommandReference& row, uint32_t flow)
{
    return row.devices == ref::Devices::Both || (flow == 0 && row.devices == ref::Devices::Render) ||
           (flow == 1 && row.devices == ref::Devices::Capture);
}

}  // namespace

Json Handlers::Commands(Context& c)
{
    const tDeviceIdentifier d = Device(c);
    Json list = Json::array();
    for (const ref::CommandReference& row : ref::Commands()) {
        // The same two tests that AnyCommand makes, so a command listed for this device is not
        // refused there for its kind or its direction.
        if (!Reachable(row) || !ServesFlow(row, d.DataFlow)) continue;
        list.push_back({{"name", row.name},
                        {"get", row.CanGet()},
                        {"set", row.CanSet()},
                        {"selector", row.argument == ref::Argument::U32Pointer},
                        {"setValue", ref::SetValueName(row.setValue)},
                        {"getFormat", row.getFormat},
                        {"summary", row.summary}});
    }
    return Answer(c, {{"device", kovra::host::DeviceWord(d.DataFlow, d.Id)}, {"commands", list}});
}

Json Handlers::AnyCommand(Context& c)
{
    OnlyFields(c.body, {"device", "name", "set", "value", "selector"});
    const tDeviceIdentifier d = Device(c);
    const std::string name = Text(c.body, "name", 64);
    const ref::CommandReference* row = ref::FindCommandReference(name);
    if (!row) Usage("\"" + name + "\" is not a PropertyControl command", "kovractl names lists them; effect parameters go through POST /api/effect");
    // The checks run from the command itself to its direction, then to get or set, so the message
    // names the first thing that stands in the way. None of them touches the property.
    if (!Reachable(*row)) Usage(name + " takes a structured argument or a raw record", "the panel's own control for it reaches it");
    if (!ServesFlow(*row, d.DataFlow)) Usage(name + " does not serve a " + FlowName(d.DataFlow) + " device", std::string("it serves ") + ref::DevicesName(row->devices));
    // Presence is tested first because Boolean refuses a missing field; leaving "set" out, or
    // giving false, means a read.
    const bool set = Present(c.body, "set") && Boolean(c.body, "set");
    if (set && !row->CanSet()) Usage(name + " cannot be set", "read it: leave \"set\" out");
    if (!set && !row->CanGet()) Usage(name + " cannot be read", "set it: \"set\": true");
    std::optional<uint32_t> selector;
    if (row->argument == ref::Argument::U32Pointer) {
        if (!Present(c.body, "selector")) Usage(name + " needs a \"selector\"", "a whole number: a channel, a role or a property id");
        selector = Integer(c.body, "selector", 0, 0xFFFFFFFFu);
    } else if (Present(c.body, "selector")) {
        Usage(name + " takes no selector", "leave \"selector\" out");
    }
    // Some commands are set by their selector alone. For those, and for reads, a given "value" is
    // refused below instead of being dropped unnoticed.
    const bool takesValue = set && (row->setValue == ref::SetValue::U32 || row->setValue == ref::SetValue::U16 ||
                                    row->setValue == ref::SetValue::Float || row->setValue == ref::SetValue::Text);
    if (!takesValue && Present(c.body, "value")) Usage(set ? name + " reads no value on a set" : "a read takes no value", "leave \"value\" out");
    // Has to hold the longest text with its terminator: 512 units, which at two bytes each fill
    // all 1024 bytes. The text limit below and this size must change together.
    unsigned char value[1024] = {};
    // Stays 0 when there is no value, and the call then gets a null pointer; each branch below
    // sets it while copying.
    size_t size = 0;
    if (takesValue) {
        if (row->setValue == ref::SetValue::U32 || row->setValue == ref::SetValue::U16) {
            const uint32_t v = Integer(c.body, "value", 0, row->setValue == ref::SetValue::U16 ? 0xFFFF : 0xFFFFFFFFu);
            std::memcpy(value, &v, size = sizeof v);
        } else if (row->setValue == ref::SetValue::Float) {
            // The reference row gives no range for a float, so these wide limits just keep out
            // absurd numbers.
            const float v = float(Real(c.body, "value", -1e6, 1e6));
            std::memcpy(value, &v, size = sizeof v);
        } else {
            const std::basic_string<KovraChar> text = KovraText(Text(c.body, "value", 511));
            std::memcpy(value, text.c_str(), size = (text.size() + 1) * sizeof(KovraChar));
        }
    }
    Reply r = selector ? Property(c, d, row->name, {*selector}, set, size ? value : nullptr, size)
                       : Property(c, d, row->name, {}, set, size ? value : nullptr, size);
    // Unlike Get, this verb refuses when a read fails, so the document below is built for
    // successful calls alone.
    if (!r.Ok()) return SetAnswer(c, r, name);
    // The library's DefaultRenderId follows a render default set, whichever verb made it.
    if (set && d.DataFlow == 0 && name == "DefaultDeviceControl") c.api.defaultRenderId_ = d.Id;
    Json doc = {{"device", kovra::host::DeviceWord(d.DataFlow, d.Id)}, {"name", name}, {"set", set}};
    if (!set) {
        // An answer whose format starts with "raw" has no plain text form here and is shown as its
        // first seventeen words; others are shown as text. After a set there is no value to show.
        if (std::strncmp(row->getFormat, "raw", 3) == 0) {
            Json words = Json::array();
            for (size_t i = 0; i < 17; ++i) words.push_back(r.Word(i));
            doc["words"] = words;
        } else {
            doc["value"] = r.Text();
        }
    }
    return Answer(c, doc);
}

}  // namespace kovractl::panel
