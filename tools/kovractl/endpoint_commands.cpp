// kovractl info / volume / mute / format / default / enable / disable: one device's endpoint
// controls, each read and written through PropertyControl as a control panel would.
//
//   info DEVICE [--json]                          everything the library tells of the device
//   volume DEVICE [DB | --scalar X] [--channel N] show or set the level (master by default)
//   mute DEVICE [on|off]                          show or set the mute state
//   meter DEVICE [PEAK]                           show the peak meter; with PEAK (0 to 1) the
//                                                 simulated endpoint shows it on every channel
//   format DEVICE [RATE BITS CHANNELS]            show or set the device format
//   default DEVICE [ROLE]                         make it the default (ROLE: console, multimedia,
//                                                 communications; all three when omitted)
//   enable DEVICE, disable DEVICE                 show or hide the endpoint
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace kovractl {
namespace {

constexpr uint32_t kMaster = 0xFFFFFFFF;

// The address of a pointer to a value: the argument form of the commands that take a
// selector (channel, role, visibility, path selector, format query).
template <class T>
struct Indirect {
    explicit Indirect(const T& v) : value(v), pointer(&value) {}
    Indirect(const Indirect&) = delete;
    uint64_t Argument() { return reinterpret_cast<uintptr_t>(&pointer); }
    T value;
    T* pointer;
};

struct Reply {
    uint32_t rc = 0xFFFFFFFF;
    alignas(8) KovraChar buffer[512] = {};
    bool Ok() const { return rc == KOVRA_OK; }
    std::string Text() const { return Narrow(buffer); }
    uint32_t Word(size_t index) const
    {
        uint32_t w = 0;
        std::memcpy(&w, reinterpret_cast<const unsigned char*>(buffer) + 4 * index, sizeof w);
        return w;
    }
};

// A started library and one device of its lists.
class Device {
public:
    Device(KovraLibrary& kovra, const tDeviceIdentifier& device) : kovra_(kovra), device_(device) {}

    Reply Get(const char* name, uint64_t argument = 0) const
    {
        Reply r;
        KovraChar* pointer = r.buffer;
        KovraString wide = KovraText(name);
        r.rc = kovra_.PropertyControl(&device_, wide.c_str(), &pointer, argument, 0);
        return r;
    }
    uint32_t Set(const char* name, const void* value, size_t size, uint64_t argument = 0) const
    {
        alignas(8) KovraChar buffer[512] = {};
        if (value) std::memcpy(buffer, value, size < sizeof buffer ? size : sizeof buffer);
        KovraChar* pointer = buffer;
        KovraString wide = KovraText(name);
        return kovra_.PropertyControl(&device_, wide.c_str(), &pointer, argument, 1);
    }
    const tDeviceIdentifier& Identifier() const { return device_; }
    bool Render() const { return device_.DataFlow == 0; }

private:
    KovraLibrary& kovra_;
    tDeviceIdentifier device_;
};

std::string Hex(uint32_t rc)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", rc);
    return text;
}

// "result 0x00010004 (reading the value failed)" for a failed reply.
std::string Failure(uint32_t rc) { return "(result " + Hex(rc) + ": " + ResultMeaning(rc) + ")"; }

std::string TextOr(const Reply& r) { return r.Ok() ? r.Text() : Failure(r.rc); }

// Starts the library and finds DEVICE in its lists; false with a message.
bool OpenDevice(KovraLibrary& kovra, const std::string& text, tDeviceIdentifier* device)
{
    if (!ParseDevice(text, device)) return false;
    if (!StartLibrary(kovra)) return false;
    uint32_t rc = kovra.GetDeviceById(device->DataFlow, device->Id, device);
    if (rc != KOVRA_OK) {
        std::fprintf(stderr, "kovractl: no device %s (GetDeviceById: %s)\n", text.c_str(), Hex(rc).c_str());
        kovra.KovraUnInit();
        return false;
    }
    return true;
}

const char* const kRoleNames[] = {"console", "multimedia", "communications"};

std::string DefaultRoles(const Device& device)
{
    std::string roles;
    for (uint32_t role = 0; role < 3; ++role) {
        Indirect<uint32_t> selector(role);
        Reply r = device.Get("DefaultDeviceControl", selector.Argument());
        if (!r.Ok()) return Failure(r.rc);
        if (r.Text() == "1") roles += std::string(roles.empty() ? "" : ", ") + kRoleNames[role];
    }
    return roles.empty() ? "none" : roles;
}

std::string FormatText(const Device& device)
{
    Reply format = device.Get("DevFormatControl");
    if (!format.Ok()) return Failure(format.rc);
    Reply valid = device.Get("DevBitDepthControl");
    Reply mask = device.Get("DevChanMaskControl");
    std::string text = std::to_string(format.Word(0)) + " Hz, " + std::to_string(format.Word(1)) + "-bit container";
    if (valid.Ok()) text += " (" + valid.Text() + " valid)";
    text += ", " + std::to_string(format.Word(2)) + " channels";
    if (mask.Ok()) {
        char m[16];
        std::snprintf(m, sizeof m, "0x%x", static_cast<unsigned>(std::strtoul(mask.Text().c_str(), nullptr, 10)));
        text += std::string(", mask ") + m;
    }
    return text;
}

std::string ChannelLevels(const Device& device)
{
    Reply count = device.Get("GetVolumeChannelCount");
    if (!count.Ok()) return Failure(count.rc);
    std::string levels;
    const unsigned long n = std::strtoul(count.Text().c_str(), nullptr, 10);
    for (uint32_t channel = 0; channel < n && channel < 64; ++channel) {
        Indirect<uint32_t> selector(channel);
        Reply r = device.Get("VolumeControl", selector.Argument());
        levels += (levels.empty() ? "" : ", ") + TextOr(r);
    }
    return levels.empty() ? "no channels" : levels;
}

struct AAPathSelector {
    uint32_t inputType, outputType, channel;
};

// The analog inputs mixed into a render device, or the capture device's own path.
std::vector<std::pair<std::string, std::string>> AnalogPaths(const Device& device)
{
    std::vector<std::pair<std::string, std::string>> paths;
    if (!device.Render()) {
        Indirect<uint32_t> master(kMaster);
        Reply level = device.Get("AAVolumeControl", master.Argument());
        Reply mute = device.Get("AAMuteControl");
        if (level.rc == KOVRA_UNSUPPORTED && mute.rc == KOVRA_UNSUPPORTED) return paths;
        paths.push_back({"analog path", TextOr(level) + " dB, muted " + TextOr(mute)});
        return paths;
    }
    Reply count = device.Get("GetAANum");
    if (!count.Ok() || count.Text() == "0") return paths;
    Reply info = device.Get("GetAAInfo");
    if (!info.Ok()) return paths;
    const unsigned long n = std::strtoul(count.Text().c_str(), nullptr, 10);
    for (unsigned long i = 0; i < n && i < 1024 / 12; ++i) {
        const uint32_t input = info.Word(3 * i), output = info.Word(3 * i + 1);
        Indirect<AAPathSelector> selector({input, output, kMaster});
        Reply level = device.Get("AAVolumeControlEx", selector.Argument());
        Reply mute = device.Get("AAMuteControlEx", selector.Argument());
        paths.push_back({std::string("analog path ") + DeviceTypeName(input) + " -> " + DeviceTypeName(output),
                         TextOr(level) + " dB, muted " + TextOr(mute)});
    }
    return paths;
}

}  // namespace

int RunInfo(KovraLibrary& kovra, const Options& options)
{
    if (options.arguments.size() != 1) {
        std::fprintf(stderr, "usage: kovractl info DEVICE [--json]\n");
        return 2;
    }
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, options.arguments[0], &identifier)) return 1;
    Device device(kovra, identifier);

    std::vector<std::pair<std::string, std::string>> fields = {
        {"device", options.arguments[0]},
        {"name", TextOr(device.Get("GetDeviceFriendlyName"))},
        {"description", TextOr(device.Get("GetDeviceDesc"))},
        {"type", std::to_string(identifier.Type) + " " + DeviceTypeName(identifier.Type)},
        {"state", DeviceStateName(identifier.State)},
        {"endpoint id", TextOr(device.Get("GetExtraInfo"))},
        {"instance id", TextOr(device.Get("GetDeviceID"))},
        {"symbolic link", TextOr(device.Get("GetSymbolicLink"))},
        {"codec", TextOr(device.Get("GetAudioCodecName"))},
        {"driver version", TextOr(device.Get("GetDriverVer"))},
        {"hardware revision", TextOr(device.Get("GetFirmwareVer"))},
        {"DirectX", TextOr(device.Get("GetDirectXVer"))},
        {"format", FormatText(device)},
        {"volume range", TextOr(device.Get("GetMinVol")) + " .. " + TextOr(device.Get("GetMaxVol")) + " dB, step " +
                             TextOr(device.Get("GetVolStep"))},
    };
    Indirect<uint32_t> master(kMaster);
    fields.push_back({"master level", TextOr(device.Get("VolumeControl", master.Argument())) + " dB"});
    fields.push_back({"channel levels", ChannelLevels(device)});
    fields.push_back({"muted", TextOr(device.Get("MuteControl"))});
    fields.push_back({"peak meter", TextOr(device.Get("GetPeakMeter")) + " over " +
                                        TextOr(device.Get("GetMeterChannelCount")) + " channels"});
    fields.push_back({"default for", DefaultRoles(device)});
    for (auto& path : AnalogPaths(device)) fields.push_back(path);
    kovra.KovraUnInit();

    if (options.json) {
        std::printf("{\n");
        for (size_t i = 0; i < fields.size(); ++i)
            std::printf("  %s: %s%s\n", JsonString(fields[i].first).c_str(), JsonString(fields[i].second).c_str(),
                        i + 1 < fields.size() ? "," : "");
        std::printf("}\n");
    } else {
        for (const auto& [label, value] : fields) std::printf("%-18s %s\n", (label + ":").c_str(), value.c_str());
    }
    return 0;
}

int RunVolume(KovraLibrary& kovra, const Options& options)
{
    std::vector<std::string> positional;
    uint32_t channel = kMaster;
    bool scalar = false;
    for (size_t i = 0; i < options.arguments.size(); ++i) {
        const std::string& a = options.arguments[i];
        uint64_t n = 0;
        if (a == "--channel" && i + 1 < options.arguments.size() && ParseNumber(options.arguments[i + 1], &n)) {
            channel = static_cast<uint32_t>(n);
            ++i;
        } else if (a == "--scalar") {
            scalar = true;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty() || positional.size() > 2 || (scalar && positional.size() != 2)) {
        std::fprintf(stderr, "usage: kovractl volume DEVICE [DB | --scalar X] [--channel N]\n");
        return 2;
    }
    char* end = nullptr;
    float value = positional.size() == 2 ? std::strtof(positional[1].c_str(), &end) : 0.0f;
    if (positional.size() == 2 && *end) {
        std::fprintf(stderr, "kovractl: not a number: \"%s\"\n", positional[1].c_str());
        return 2;
    }
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, positional[0], &identifier)) return 1;
    Device device(kovra, identifier);
    Indirect<uint32_t> selector(channel);
    int status = 0;
    if (positional.size() == 2) {
        uint32_t rc = device.Set(scalar ? "VolumeScalarControl" : "VolumeControl", &value, sizeof value,
                                 selector.Argument());
        std::printf("set %s %s: result %s (%s)\n", scalar ? "scalar" : "level", positional[1].c_str(), Hex(rc).c_str(),
                    ResultMeaning(rc));
        status = rc == KOVRA_OK ? 0 : 1;
    }
    const std::string which = channel == kMaster ? "master" : "channel " + std::to_string(channel);
    std::printf("%s: %s dB, scalar %s\n", which.c_str(), TextOr(device.Get("VolumeControl", selector.Argument())).c_str(),
                TextOr(device.Get("VolumeScalarControl", selector.Argument())).c_str());
    std::printf("channels: %s\n", ChannelLevels(device).c_str());
    std::printf("range: %s .. %s dB, step %s\n", TextOr(device.Get("GetMinVol")).c_str(),
                TextOr(device.Get("GetMaxVol")).c_str(), TextOr(device.Get("GetVolStep")).c_str());
    kovra.KovraUnInit();
    return status;
}

int RunMute(KovraLibrary& kovra, const Options& options)
{
    const auto& a = options.arguments;
    if (a.empty() || a.size() > 2 || (a.size() == 2 && a[1] != "on" && a[1] != "off")) {
        std::fprintf(stderr, "usage: kovractl mute DEVICE [on|off]\n");
        return 2;
    }
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return 1;
    Device device(kovra, identifier);
    int status = 0;
    if (a.size() == 2) {
        const uint32_t state = a[1] == "on" ? 1 : 0;
        uint32_t rc = device.Set("MuteControl", &state, sizeof state);
        std::printf("mute %s: result %s (%s)\n", a[1].c_str(), Hex(rc).c_str(), ResultMeaning(rc));
        status = rc == KOVRA_OK ? 0 : 1;
    }
    Reply r = device.Get("MuteControl");
    std::printf("muted: %s\n", r.Ok() ? (r.Text() == "0" ? "off" : "on") : Failure(r.rc).c_str());
    kovra.KovraUnInit();
    return status;
}

int RunMeter(KovraLibrary& kovra, const Options& options)
{
    const auto& a = options.arguments;
    char* end = nullptr;
    const float peak = a.size() == 2 ? std::strtof(a[1].c_str(), &end) : 0.0f;
    if (a.empty() || a.size() > 2 || (a.size() == 2 && (end == a[1].c_str() || *end != 0))) {
        std::fprintf(stderr, "usage: kovractl meter DEVICE [PEAK]\n");
        return 2;
    }
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return 1;
    Device device(kovra, identifier);
    int status = 0;
    if (a.size() == 2) {
        char endpoint[256] = {}, name[256] = {};
        kovra.KovraSimDeviceEndpoint(identifier.DataFlow, identifier.Id, endpoint, sizeof endpoint, name, sizeof name);
        if (kovra.KovraSimSetPeak(endpoint, peak) != 0) {
            std::fprintf(stderr, "kovractl: the endpoint of %s cannot show the peak %s\n", a[0].c_str(), a[1].c_str());
            status = 1;
        }
    }
    std::printf("peak: %s over %s channels\n", TextOr(device.Get("GetPeakMeter")).c_str(),
                TextOr(device.Get("GetMeterChannelCount")).c_str());
    kovra.KovraUnInit();
    return status;
}

int RunFormat(KovraLibrary& kovra, const Options& options)
{
    const auto& a = options.arguments;
    uint32_t values[3] = {};
    bool numbers = a.size() == 4;
    for (size_t i = 1; numbers && i < 4; ++i) {
        uint64_t n = 0;
        numbers = ParseNumber(a[i], &n);
        values[i - 1] = static_cast<uint32_t>(n);
    }
    if (a.size() != 1 && !numbers) {
        std::fprintf(stderr, "usage: kovractl format DEVICE [RATE BITS CHANNELS]\n");
        return 2;
    }
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return 1;
    Device device(kovra, identifier);
    int status = 0;
    if (numbers) {
        uint32_t rc = device.Set("DevFormatControl", values, sizeof values);
        std::printf("set %u Hz, %u bits, %u channels: result %s (%s)\n", values[0], values[1], values[2],
                    Hex(rc).c_str(), ResultMeaning(rc));
        status = rc == KOVRA_OK ? 0 : 1;
    }
    std::printf("format: %s\n", FormatText(device).c_str());
    kovra.KovraUnInit();
    return status;
}

int RunDefault(KovraLibrary& kovra, const Options& options)
{
    const auto& a = options.arguments;
    std::vector<uint32_t> roles;
    if (a.size() == 2) {
        for (uint32_t role = 0; role < 3; ++role)
            if (a[1] == kRoleNames[role] || a[1] == std::to_string(role)) roles.push_back(role);
    } else if (a.size() == 1) {
        roles = {0, 1, 2};
    }
    if (roles.empty()) {
        std::fprintf(stderr, "usage: kovractl default DEVICE [console|multimedia|communications]\n");
        return 2;
    }
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return 1;
    Device device(kovra, identifier);
    int status = 0;
    for (uint32_t role : roles) {
        Indirect<uint32_t> selector(role);
        uint32_t rc = device.Set("DefaultDeviceControl", nullptr, 0, selector.Argument());
        std::printf("default for %s: result %s (%s)\n", kRoleNames[role], Hex(rc).c_str(), ResultMeaning(rc));
        if (rc != KOVRA_OK) status = 1;
    }
    std::printf("now the default for: %s\n", DefaultRoles(device).c_str());
    kovra.KovraUnInit();
    return status;
}

namespace {

int RunVisibility(KovraLibrary& kovra, const Options& options, bool visible)
{
    if (options.arguments.size() != 1) {
        std::fprintf(stderr, "usage: kovractl %s DEVICE\n", visible ? "enable" : "disable");
        return 2;
    }
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, options.arguments[0], &identifier)) return 1;
    Device device(kovra, identifier);
    Indirect<uint32_t> value(visible ? 1 : 0);
    uint32_t rc = device.Set("EndpointEnableControl", nullptr, 0, value.Argument());
    std::printf("%s: result %s (%s)\n", visible ? "enable" : "disable", Hex(rc).c_str(), ResultMeaning(rc));
    Reply r = device.Get("EndpointEnableControl", value.Argument());
    std::printf("active: %s\n", r.Ok() ? (r.Text() == "1" ? "yes" : "no") : Failure(r.rc).c_str());
    kovra.KovraUnInit();
    return rc == KOVRA_OK ? 0 : 1;
}

}  // namespace

int RunEnable(KovraLibrary& kovra, const Options& options) { return RunVisibility(kovra, options, true); }
int RunDisable(KovraLibrary& kovra, const Options& options) { return RunVisibility(kovra, options, false); }

}  // namespace kovractl
