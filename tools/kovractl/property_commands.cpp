// kovractl get / set: PropertyControl from the command line.
//
//   get DEVICE NAME [--arg N] [--raw-arg N]
//   set DEVICE NAME VALUE [--arg N] [--raw-arg N]
//
// DEVICE is render:ID or capture:ID. VALUE goes into the buffer's first bytes: a decimal or
// 0x hexadecimal integer (32 bits), a number with a '.' (a 32-bit float), or raw bytes as
// "bytes:01,02,ff". --arg N passes the address of a pointer to the 32-bit value N (the
// selector several commands read, such as a channel number); --raw-arg N passes N itself.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"

namespace kovractl {
namespace {

struct Request {
    tDeviceIdentifier device{};
    KovraString name;
    uint64_t argument = 0;
    uint32_t selector = 0;
    uint32_t* selectorPointer = nullptr;
    std::string value;
};

// Parses DEVICE NAME [VALUE] and the argument options; false with a message on error.
bool ParseRequest(const Options& options, bool withValue, Request* r)
{
    std::vector<std::string> positional;
    for (size_t i = 0; i < options.arguments.size(); ++i) {
        const std::string& a = options.arguments[i];
        uint64_t n = 0;
        if ((a == "--arg" || a == "--raw-arg") && i + 1 < options.arguments.size()) {
            if (!ParseNumber(options.arguments[++i], &n)) {
                std::fprintf(stderr, "kovractl: %s needs a number\n", a.c_str());
                return false;
            }
            if (a == "--arg") {
                r->selector = static_cast<uint32_t>(n);
                r->selectorPointer = &r->selector;
                r->argument = reinterpret_cast<uintptr_t>(&r->selectorPointer);
            } else {
                r->argument = n;
            }
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != (withValue ? 3u : 2u)) {
        std::fprintf(stderr, "usage: kovractl %s DEVICE NAME%s [--arg N] [--raw-arg N]\n", withValue ? "set" : "get",
                     withValue ? " VALUE" : "");
        return false;
    }
    if (!ParseDevice(positional[0], &r->device)) return false;
    for (unsigned char c : positional[1]) r->name.push_back(c);
    if (withValue) r->value = positional[2];
    return true;
}

// Fills the buffer's first bytes from VALUE.
bool EncodeValue(const std::string& value, unsigned char* buffer, size_t capacity)
{
    if (value.rfind("bytes:", 0) == 0) {
        size_t at = 0;
        std::string list = value.substr(6);
        for (size_t start = 0; start <= list.size() && at < capacity;) {
            size_t comma = list.find(',', start);
            std::string byte = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            char* end = nullptr;
            unsigned long b = std::strtoul(byte.c_str(), &end, 16);
            if (byte.empty() || *end || b > 0xFF) return false;
            buffer[at++] = static_cast<unsigned char>(b);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return true;
    }
    if (value.find('.') != std::string::npos) {
        char* end = nullptr;
        float f = std::strtof(value.c_str(), &end);
        if (*end) return false;
        std::memcpy(buffer, &f, sizeof f);
        return true;
    }
    char* end = nullptr;
    long long n = std::strtoll(value.c_str(), &end, 0);
    if (value.empty() || *end) return false;
    uint32_t word = static_cast<uint32_t>(n);
    std::memcpy(buffer, &word, sizeof word);
    return true;
}

// A get answers text as a rule; a binary record (a profile's defaults) is shown as bytes.
void PrintReply(const KovraChar* text)
{
    size_t length = 0;
    bool printable = true;
    for (; length < 512 && text[length]; ++length)
        if (text[length] < 0x20 || text[length] > 0x7E) printable = false;
    if (printable && length < 512) {
        std::string narrow(text, text + length);
        std::printf("%s\n", narrow.c_str());
        return;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t used = 1024;
    while (used > 0 && bytes[used - 1] == 0) --used;
    for (size_t row = 0; row < used; row += 16) {
        std::printf("%04zx ", row);
        for (size_t i = row; i < row + 16 && i < used; ++i) std::printf(" %02x", bytes[i]);
        std::printf("\n");
    }
}

int RunProperty(KovraLibrary& kovra, const Options& options, bool set)
{
    Request r;
    if (!ParseRequest(options, set, &r)) return 2;
    alignas(8) KovraChar buffer[512] = {};
    if (set && !EncodeValue(r.value, reinterpret_cast<unsigned char*>(buffer), sizeof buffer)) {
        std::fprintf(stderr, "kovractl: cannot read VALUE \"%s\"\n", r.value.c_str());
        return 2;
    }
    if (!StartLibrary(kovra)) return 1;
    tDeviceIdentifier device{};
    if (kovra.GetDeviceById(r.device.DataFlow, r.device.Id, &device) == KOVRA_OK) r.device = device;
    KovraChar* pointer = buffer;
    uint32_t rc = kovra.PropertyControl(&r.device, r.name.c_str(), &pointer, r.argument, set ? 1 : 0);
    if (!set && rc == KOVRA_OK) PrintReply(buffer);
    std::printf("result 0x%08x (%s)\n", rc, ResultMeaning(rc));
    kovra.KovraUnInit();
    return rc == KOVRA_OK ? 0 : 1;
}

}  // namespace

const char* ResultMeaning(uint32_t rc)
{
    switch (rc) {
    case 0x00000000: return "success";
    case 0x00000001: return "not written, or unknown profile";
    case 0x00000002: return "no such device, or the stored value could not be read";
    case 0x00000003: return "the driver is not ready";
    case 0x00010001: return "no such device, or a platform query failed";
    case 0x00010002: return "missing input";
    case 0x00010003: return "writing the value failed";
    case 0x00010004: return "reading the value failed";
    case 0x00020003: return "the render device list is empty";
    case 0x00020004: return "the capture device list is empty";
    case 0xFFFFFFFF: return "unknown or unsupported";
    default: return "see the command's documentation";
    }
}

bool ParseNumber(const std::string& text, uint64_t* out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    *out = std::strtoull(text.c_str(), &end, 0);
    return end && *end == 0;
}

bool ParseDevice(const std::string& text, tDeviceIdentifier* device)
{
    size_t colon = text.find(':');
    uint64_t id = 0;
    std::string flow = colon == std::string::npos ? "" : text.substr(0, colon);
    if ((flow != "render" && flow != "capture") || !ParseNumber(text.substr(colon + 1), &id)) {
        std::fprintf(stderr, "kovractl: DEVICE is render:ID or capture:ID, not \"%s\"\n", text.c_str());
        return false;
    }
    *device = tDeviceIdentifier{};
    device->DataFlow = flow == "render" ? 0 : 1;
    device->Id = static_cast<uint32_t>(id);
    return true;
}

int RunGet(KovraLibrary& kovra, const Options& options) { return RunProperty(kovra, options, false); }
int RunSet(KovraLibrary& kovra, const Options& options) { return RunProperty(kovra, options, true); }
}  // namespace kovractl
