// kovractl get / set / names: PropertyControl from the command line.
//
//   get DEVICE NAME [--arg N] [--raw-arg N]
//   set DEVICE NAME VALUE [--arg N] [--raw-arg N]
//   names
//
// VALUE goes into the buffer's first bytes: a decimal or 0x hexadecimal integer (32 bits),
// a number with a '.' (a 32-bit float), or raw bytes as "bytes:01,02,ff". --arg N passes
// the address of a pointer to the 32-bit value N (the selector several commands read, such
// as a channel number); --raw-arg N passes N itself.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"

namespace kovractl {
namespace {

struct Request {
    std::string deviceWord;
    std::string name;
    uint64_t argument = 0;
    uint32_t selector = 0;
    uint32_t* selectorPointer = nullptr;
    std::string value;
    bool hasArgument = false;
};

// Parses DEVICE NAME [VALUE] and the argument options; false after a usage error.
bool ParseRequest(const Options& options, bool withValue, Request* r)
{
    std::vector<std::string> positional;
    const auto& a = options.arguments;
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t n = 0;
        if (a[i] == "--arg" || a[i] == "--raw-arg") {
            if (i + 1 >= a.size() || !ParseNumber(a[i + 1], &n) || (a[i] == "--arg" && n > 0xFFFFFFFFu)) {
                Out().Usage(a[i] + " needs a number" + (i + 1 < a.size() ? ", not \"" + a[i + 1] + "\"" : ""),
                            a[i] == "--arg" ? "--arg 0xffffffff (a 32-bit selector)" : "--raw-arg 0");
                return false;
            }
            ++i;
            r->hasArgument = true;
            if (a[i - 1] == "--arg") {
                r->selector = static_cast<uint32_t>(n);
                r->selectorPointer = &r->selector;
                r->argument = reinterpret_cast<uintptr_t>(&r->selectorPointer);
            } else {
                r->argument = n;
            }
        } else if (a[i].rfind("--", 0) == 0 && !(withValue && positional.size() == 2 && a[i].size() > 2 &&
                                                   (std::isdigit(static_cast<unsigned char>(a[i][1])) || a[i][1] == '.'))) {
            Out().Usage("no option \"" + a[i] + "\"", "--arg N or --raw-arg N");
            return false;
        } else {
            positional.push_back(a[i]);
        }
    }
    const size_t wanted = withValue ? 3 : 2;
    if (positional.size() != wanted) {
        Out().Usage(positional.size() < wanted ? std::string(withValue ? "set" : "get") + " needs DEVICE NAME" +
                                                     (withValue ? " VALUE" : "")
                                               : "\"" + positional[wanted] + "\" is one word too many",
                    withValue ? "set render:0 VolumeControl -10 --arg 0xffffffff" : "get render:0 GetDeviceFriendlyName");
        return false;
    }
    r->deviceWord = positional[0];
    r->name = positional[1];
    if (withValue) r->value = positional[2];
    return true;
}

// Fills the buffer's first bytes from VALUE; false when it is none of the forms.
bool EncodeValue(const std::string& value, unsigned char* buffer, size_t capacity, Json* written)
{
    if (value.rfind("bytes:", 0) == 0) {
        size_t at = 0;
        Json bytes = Json::array();
        std::string list = value.substr(6);
        for (size_t start = 0; start <= list.size() && at < capacity;) {
            size_t comma = list.find(',', start);
            std::string byte = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            char* end = nullptr;
            unsigned long b = std::strtoul(byte.c_str(), &end, 16);
            if (byte.empty() || *end || b > 0xFF) return false;
            buffer[at++] = static_cast<unsigned char>(b);
            bytes.push_back(b);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        *written = {{"bytes", bytes}};
        return true;
    }
    if (value.find('.') != std::string::npos) {
        float f = 0;
        if (!ParseFloat(value, &f)) return false;
        std::memcpy(buffer, &f, sizeof f);
        *written = {{"float", f}};
        return true;
    }
    uint64_t n = 0;
    const bool negative = !value.empty() && value[0] == '-';
    if (!ParseNumber(negative ? value.substr(1) : value, &n) || n > (negative ? 0x80000000u : 0xFFFFFFFFu)) return false;
    const uint32_t word = negative ? static_cast<uint32_t>(-static_cast<int64_t>(n)) : static_cast<uint32_t>(n);
    std::memcpy(buffer, &word, sizeof word);
    *written = {{"u32", word}};
    return true;
}

// A get answers text as a rule; a binary record (a profile's defaults) is shown as bytes.
void ReportReply(const KovraChar* text, size_t capacity)
{
    size_t length = 0;
    bool isText = true;
    for (; length < capacity && text[length]; ++length) {
        const uint32_t unit = static_cast<uint16_t>(text[length]);
        if ((unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r') || unit == 0xFFFF) isText = false;
    }
    if (isText && length < capacity) {
        const std::string utf8 = Narrow(text, length);
        Out().Line("%s", utf8.c_str());
        Out().Set("value", TypedText(utf8));
        return;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t used = capacity * sizeof(KovraChar);
    while (used > 0 && bytes[used - 1] == 0) --used;
    Json list = Json::array();
    for (size_t i = 0; i < used; ++i) list.push_back(bytes[i]);
    Out().Set("bytes", list);
    for (size_t row = 0; row < used; row += 16) {
        std::string line;
        char cell[8];
        std::snprintf(cell, sizeof cell, "%04zx ", row);
        line = cell;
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
    if (set && !EncodeValue(r.value, reinterpret_cast<unsigned char*>(buffer), sizeof buffer, &written))
        return Out().Usage("cannot read VALUE \"" + r.value + "\"",
                           "a number (12, 0x1f, -3), a decimal (0.5, -10.0) or bytes:01,02,ff");
    if (!StartLibrary(kovra)) return 1;
    tDeviceIdentifier device{};
    if (!ResolveDevice(kovra, r.deviceWord, &device)) {
        EndLibrary(kovra);
        return 2;
    }
    Out().Set("device", DeviceJson(kovra, device));
    Out().Set("command", r.name);
    if (set) Out().Set("written", written);
    if (r.hasArgument) Out().Set("argument", r.selectorPointer ? Json({{"selector", r.selector}}) : Json({{"raw", r.argument}}));
    KovraChar* pointer = buffer;
    const KovraString name = KovraText(r.name);
    const uint32_t rc = Out().Call("PropertyControl",
                                   kovra.PropertyControl(&device, name.c_str(), &pointer, r.argument, set ? 1 : 0), r.name);
    if (!set && rc == KOVRA_OK) ReportReply(buffer, kUnits);
    Out().Line("result 0x%08x (%s)", rc, DescribeCode("PropertyControl", rc).meaning);
    EndLibrary(kovra);
    return Out().Status();
}

}  // namespace

const char* ResultMeaning(uint32_t rc) { return DescribeCode("", rc).meaning; }

int RunGet(KovraLibrary& kovra, const Options& options) { return RunProperty(kovra, options, false); }
int RunSet(KovraLibrary& kovra, const Options& options) { return RunProperty(kovra, options, true); }

int RunNames(KovraLibrary& kovra, const Options& options)
{
    if (!options.arguments.empty()) return Out().Usage("names takes no \"" + options.arguments[0] + "\"", "kovractl names");
    if (!kovra.simulated) return Out().Error("this library lists no names on a real machine", "run names over libkovra.so");
    Json names = Json::array();
    kovra.KovraSimListNames(
        [](const char* name, const char* kind, void* context) {
            static_cast<Json*>(context)->push_back({{"name", name}, {"kind", kind}});
            Out().Line("%-44s %s", name, kind);
        },
        &names);
    Out().Set("names", names);
    return Out().Status();
}

}  // namespace kovractl
