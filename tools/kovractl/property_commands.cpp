// kovractl get / set: PropertyControl from the command line, typed by the command
// reference compiled into the tool.
//
//   get DEVICE NAME [ARGUMENT]
//   set DEVICE NAME VALUE [ARGUMENT]
//
// The reference says what each name takes, and the words are read in that form: a level
// in dB or a scalar as a float ("-10" is -10 dB), a u32 or u16 as a number, a record as
// bytes:01,02 or u32:1,2,3, text as text; an effect parameter as a u32. ARGUMENT is what the
// name's argument is: --arg N (a pointer to a u32, such as a channel or a role), or a
// selector's fields by name (--operation N --index N --kind N; --input N --output N
// --channel N; --channels N --bits N --rate N; --a N --b N). A level without --arg is the
// master's (0xFFFFFFFF, as the reference says). --raw-arg N passes N itself, for an expert
// who knows better than the reference.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "reference/command_reference.h"

namespace kovractl {
namespace {

namespace ref = kovra::reference;

// The argument and value forms are the host model's (host/arguments.h).
using kovra::host::Field;
using kovra::host::FormOf;
using kovra::host::SelectorForm;
using kovra::host::ValueForm;

// What one name takes, from the reference.
struct NameForm {
    const ref::CommandReference* command = nullptr;
    const ref::EffectParameterReference* effect = nullptr;
    ref::Argument argument = ref::Argument::None;
    ref::SetValue setValue = ref::SetValue::None;
    std::string getFormat;
};

bool FindForm(const std::string& name, NameForm* form)
{
    if ((form->command = ref::FindCommandReference(name))) {
        form->argument = form->command->argument;
        form->setValue = form->command->setValue;
        form->getFormat = form->command->getFormat;
        return true;
    }
    if ((form->effect = ref::FindEffectParameterReference(name))) {
        form->setValue = ref::SetValue::U32;
        form->getFormat = "%d";
        return true;
    }
    const std::string closest = kovra::host::ClosestName(name);
    Out().Usage("no PropertyControl name \"" + name + "\"",
                closest.empty() ? "kovractl names lists them" : "did you mean " + closest + "? (kovractl names lists them)");
    return false;
}

struct Request {
    std::string deviceWord, name, value;
    bool hasValue = false;
    NameForm form;
    // The argument: a structure of up to 8 bytes behind a pointer, or a raw value.
    alignas(8) unsigned char selector[16] = {};
    void* selectorPointer = nullptr;
    uint64_t argument = 0;
    Json argumentJson;
};

// Reads the words after the verb in the form the name takes; false after a usage error.
bool ParseRequest(const Options& options, bool set, Request* r)
{
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> fields;
    bool raw = false;
    const auto& a = options.arguments;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool option = a[i].size() > 2 && a[i].rfind("--", 0) == 0 && !std::isdigit(static_cast<unsigned char>(a[i][2]));
        if (!option) {
            positional.push_back(a[i]);
        } else if (i + 1 >= a.size()) {
            return Out().Usage(a[i] + " needs a number", a[i] + " 1"), false;
        } else {
            fields.push_back({a[i], a[i + 1]});
            if (a[i] == "--raw-arg") raw = true;
            ++i;
        }
    }
    const size_t least = set ? 2 : 2, most = set ? 3 : 2;
    if (positional.size() < least || positional.size() > most)
        return Out().Usage(positional.size() < least ? std::string(set ? "set" : "get") + " needs DEVICE NAME" + (set ? " VALUE" : "")
                                                     : "\"" + positional[most] + "\" is one word too many",
                           set ? "set render:0 VolumeControl -10 --arg 0xffffffff" : "get render:0 GetDeviceFriendlyName"),
               false;
    r->deviceWord = positional[0];
    r->name = positional[1];
    if (positional.size() == 3) {
        r->value = positional[2];
        r->hasValue = true;
    }
    if (!FindForm(r->name, &r->form)) return false;
    const NameForm& form = r->form;
    if (form.command && set && !form.command->CanSet())
        return Out().Usage(r->name + " cannot be set (" + ref::AccessName(form.command->access) + ")", "get DEVICE " + r->name), false;
    if (form.command && !set && !form.command->CanGet())
        return Out().Usage(r->name + " cannot be read (" + ref::AccessName(form.command->access) + ")", "set DEVICE " + r->name + " VALUE"), false;
    const bool needsValue = set && form.setValue != ref::SetValue::Ignored;
    if (needsValue && !r->hasValue)
        return Out().Usage("set " + r->name + " needs a VALUE: " + ValueForm(form.setValue), "set DEVICE " + r->name + " VALUE"), false;
    if (set && !needsValue && r->hasValue)
        return Out().Usage(r->name + " reads no value, not \"" + r->value + "\"", "set DEVICE " + r->name), false;

    if (raw) {
        if (fields.size() != 1) return Out().Usage("--raw-arg goes alone", "--raw-arg 0"), false;
        if (!ParseNumber(fields[0].second, &r->argument))
            return Out().Usage("--raw-arg needs a number, not \"" + fields[0].second + "\"", "--raw-arg 0"), false;
        r->argumentJson = {{"raw", r->argument}};
        return true;
    }
    // A FromArgument set carries VALUE behind the argument pointer.
    ref::Argument argument = form.argument;
    if (set && form.setValue == ref::SetValue::FromArgument) {
        if (!fields.empty()) return Out().Usage(r->name + " takes its value as VALUE, not " + fields[0].first, "set DEVICE " + r->name + " 1"), false;
        fields.push_back({"--arg", r->value});
    }
    const SelectorForm* selector = FormOf(argument);
    if (!selector) {
        if (!fields.empty())
            return Out().Usage(r->name + " takes no argument, not " + fields[0].first, std::string(set ? "set" : "get") + " DEVICE " + r->name), false;
        return true;
    }
    size_t offset = 0;
    Json fieldsJson = Json::object();
    for (const Field& f : selector->fields) {
        if (!f.option) break;
        auto given = std::find_if(fields.begin(), fields.end(), [&](const auto& p) { return p.first == f.option; });
        uint32_t value = 0;
        if (given == fields.end()) {
            // A level's channel selector: the reference names 0xFFFFFFFF as its master.
            const bool master = std::string(f.option) == "--arg" && r->form.command &&
                                std::string(r->form.command->summary).find("0xFFFFFFFF") != std::string::npos;
            if (master) value = 0xFFFFFFFFu;
            if (f.required && !master)
                return Out().Usage(r->name + " takes " + ref::ArgumentName(argument) + ": " + f.option + " is missing",
                                   std::string(set ? "set" : "get") + " DEVICE " + r->name + (set ? " VALUE " : " ") + selector->example),
                       false;
            if (std::string(f.option) == "--channel") value = 0xFFFFFFFFu;  // the master
        } else {
            if (!ParseU32(given->second, &value) && !(given->second.size() > 1 && given->second[0] == '-' &&
                                                      ParseU32(given->second.substr(1), &value) && (value = -value, true)))
                return Out().Usage(std::string(f.option) + " needs a number, not \"" + given->second + "\"", selector->example), false;
            if (f.size == 2 && value > 0xFFFF)
                return Out().Usage(std::string(f.option) + " is a 16-bit field, not " + given->second, selector->example), false;
            fields.erase(given);
        }
        std::memcpy(r->selector + offset, &value, f.size);  // little-endian: the low bytes
        offset += f.size;
        fieldsJson[std::string(f.option + 2)] = value;
    }
    if (!fields.empty())
        return Out().Usage(r->name + " takes " + ref::ArgumentName(argument) + ", not " + fields[0].first, selector->example), false;
    r->selectorPointer = r->selector;
    r->argument = reinterpret_cast<uintptr_t>(&r->selectorPointer);
    r->argumentJson = fieldsJson;
    return true;
}

// Fills the buffer from VALUE in the form the name takes; false after a usage error.
bool EncodeValue(const Request& r, unsigned char* buffer, size_t capacity, Json* written)
{
    const std::string& value = r.value;
    const ref::SetValue form = r.form.setValue;
    auto refuse = [&] {
        Out().Usage(r.name + " takes " + ValueForm(form) + ", not \"" + value + "\"",
                    "set DEVICE " + r.name + " " + (form == ref::SetValue::Float ? "-10" : form == ref::SetValue::Raw ? "bytes:01,02" : "1"));
        return false;
    };
    switch (form) {
    case ref::SetValue::Float: {
        float f = 0;
        if (!ParseFloat(value, &f)) return refuse();
        std::memcpy(buffer, &f, sizeof f);
        *written = {{"float", f}};
        return true;
    }
    case ref::SetValue::U32:
    case ref::SetValue::U16: {
        uint64_t n = 0;
        const bool negative = !value.empty() && value[0] == '-';
        const uint64_t limit = form == ref::SetValue::U16 ? 0xFFFF : negative ? 0x80000000u : 0xFFFFFFFFu;
        if (!ParseNumber(negative ? value.substr(1) : value, &n) || n > limit || (negative && form == ref::SetValue::U16))
            return refuse();
        const uint32_t word = negative ? static_cast<uint32_t>(-static_cast<int64_t>(n)) : static_cast<uint32_t>(n);
        std::memcpy(buffer, &word, form == ref::SetValue::U16 ? 2 : 4);
        *written = {{form == ref::SetValue::U16 ? "u16" : "u32", word}};
        return true;
    }
    case ref::SetValue::Raw: {
        const bool bytes = value.rfind("bytes:", 0) == 0, words = value.rfind("u32:", 0) == 0;
        if (!bytes && !words) return refuse();
        Json list = Json::array();
        const std::string items = value.substr(bytes ? 6 : 4);
        size_t at = 0;
        for (size_t start = 0; start <= items.size();) {
            const size_t comma = items.find(',', start);
            const std::string item = items.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            uint32_t n = 0;
            if (bytes) {
                char* end = nullptr;
                const unsigned long b = std::strtoul(item.c_str(), &end, 16);
                if (item.empty() || *end || b > 0xFF || at + 1 > capacity) return refuse();
                buffer[at++] = static_cast<unsigned char>(b);
                list.push_back(b);
            } else {
                if (!ParseU32(item, &n) || at + 4 > capacity) return refuse();
                std::memcpy(buffer + at, &n, 4);
                at += 4;
                list.push_back(n);
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        *written = {{bytes ? "bytes" : "u32", list}};
        return true;
    }
    case ref::SetValue::Text: {
        const KovraString text = KovraText(value);
        if ((text.size() + 1) * sizeof(KovraChar) > capacity) return refuse();
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(KovraChar));
        *written = {{"text", value}};
        return true;
    }
    case ref::SetValue::FromArgument:
        *written = {{"argument", r.argumentJson.value("arg", 0u)}};
        return true;
    default:
        return true;
    }
}

// A get's answer in the form the reference gives: text ("%d", "%f" typed as numbers), or a
// binary record shown as bytes (and as u32 words when it is made of them).
void ReportReply(const Request& r, const KovraChar* text, size_t capacity)
{
    const std::string& format = r.form.getFormat;
    if (format.rfind("raw", 0) != 0) {
        size_t length = 0;
        while (length < capacity && text[length]) ++length;
        const std::string utf8 = Narrow(text, length);
        Out().Line("%s", utf8.c_str());
        const bool number = format == "%d" || format == "%f" || format == "%u";
        Out().Set("value", number ? TypedText(utf8) : Json(utf8));
        return;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t used = capacity * sizeof(KovraChar);
    while (used > 0 && bytes[used - 1] == 0) --used;
    Json list = Json::array();
    for (size_t i = 0; i < used; ++i) list.push_back(bytes[i]);
    Out().Set("bytes", list);
    if (format.find("u32") != std::string::npos) {
        Json words = Json::array();
        std::string line;
        for (size_t at = 0; at < (used + 3) / 4 * 4; at += 4) {
            uint32_t w = 0;
            std::memcpy(&w, bytes + at, 4);
            words.push_back(w);
            line += (line.empty() ? "" : ", ") + std::to_string(w);
        }
        Out().Set("words", words);
        Out().Line("%s", line.c_str());
        return;
    }
    for (size_t row = 0; row < used; row += 16) {
        char cell[24];  // room for any size_t, so the offset is never cut
        std::snprintf(cell, sizeof cell, "%04zx ", row);
        std::string line = cell;
        for (size_t i = row; i < row + 16 && i < used; ++i) {
            std::snprintf(cell, sizeof cell, " %02x", bytes[i]);
            line += cell;
        }
        Out().Line("%s", line.c_str());
    }
}

int RunProperty(KovraLibrary& kovra, const Options& options, bool set)
{
    Request r;
    if (!ParseRequest(options, set, &r)) return 2;
    constexpr size_t kUnits = 512;
    alignas(8) KovraChar buffer[kUnits] = {};
    Json written;
    if (set && !EncodeValue(r, reinterpret_cast<unsigned char*>(buffer), sizeof buffer, &written)) return 2;
    if (!StartLibrary(kovra)) return 1;
    tDeviceIdentifier device{};
    if (!ResolveDevice(kovra, r.deviceWord, &device)) {
        EndLibrary(kovra);
        return 2;
    }
    Out().Set("device", DeviceJson(kovra, device));
    Out().Set("command", r.name);
    if (!r.argumentJson.is_null()) Out().Set("argument", r.argumentJson);
    if (set) Out().Set("written", written);
    const kovra::host::Device target = RecordedDevice(kovra, device);
    uint32_t rc = 0;
    if (set) {
        rc = target.Set(r.name.c_str(), buffer, sizeof buffer, r.argument);
    } else {
        const kovra::host::Reply reply = target.Get(r.name.c_str(), r.argument);
        rc = reply.rc;
        static_assert(sizeof reply.buffer == sizeof buffer, "the host's buffer of 1024 bytes");
        if (reply.Ok()) ReportReply(r, reply.buffer, kUnits);
    }
    Out().Line("result 0x%08x (%s)", rc, DescribeCode("PropertyControl", rc).meaning);
    EndLibrary(kovra);
    return Out().Status();
}

}  // namespace

const char* ResultMeaning(uint32_t rc) { return DescribeCode("", rc).meaning; }

int RunGet(KovraLibrary& kovra, const Options& options) { return RunProperty(kovra, options, false); }
int RunSet(KovraLibrary& kovra, const Options& options) { return RunProperty(kovra, options, true); }

}  // namespace kovractl
