/*
 * Reads and writes one device through PropertyControl and shapes the answers into JSON and display
 * text. Device::Get and Device::Set make the calls; the functions below them combine several
 * reads, where a failed one usually becomes null or a failure text instead of stopping the rest.
 * ReadLists works a level higher, walking both device lists and making a short-lived Device for
 * the default roles. A Device holds a reference to its Exports, so these must outlive it.
 */
#include "host/device.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/arguments.h"
#include "host/device_lists.h"

namespace kovra::host {

Reply Device::Get(const char* name, uint64_t argument, bool probe) const
{
    Reply r;
    r.command = name;
    // PropertyControl gets the address of this pointer, not the buffer itself; the Reply's
    // accessors later read the buffer directly.
    KovraChar* pointer = r.buffer;
    const KovraString wide = KovraText(name);
    r.rc = kovra_.PropertyControl(&device_, wide.c_str(), &pointer, argument, 0);
    // The recorder is optional, and calling an empty std::function would throw.
    if (recorder_) recorder_(name, r.rc, probe);
    return r;
}

uint32_t Device::Set(const char* name, const void* value, size_t size, uint64_t argument) const
{
    alignas(8) KovraChar buffer[512] = {};
    // The call gets a writable copy, so the caller's value stays const. Bytes after the value are
    // zero, as is the whole buffer when value is null.
    if (value) std::memcpy(buffer, value, size < sizeof buffer ? size : sizeof buffer);
    KovraChar* pointer = buffer;
    const KovraString wide = KovraText(name);
    const uint32_t rc = kovra_.PropertyControl(&device_, wide.c_str(), &pointer, argument, 1);
    if (recorder_) recorder_(name, rc, false);
    return rc;
}

std::optional<double> Reply::Number() const
{
    if (!Ok()) return std::nullopt;
    const std::string text = Text();
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The empty test is needed because strtod reads nothing there and still leaves end at the
    // terminator. isfinite turns away "inf" and "nan", which strtod accepts.
    if (text.empty() || *end || !std::isfinite(v)) return std::nullopt;
    return v;
}

Json TypedText(const std::string& text)
{
    uint64_t n = 0;
    // Whole numbers are tried first so that they stay integers in the JSON: "48000" is not turned
    // into a double. "-3" is parsed as 3 and negated, while "-20.25" falls through to strtod.
    if (ParseNumber(text, &n)) return n;
    if (!text.empty() && text[0] == '-' && ParseNumber(text.substr(1), &n)) return -static_cast<int64_t>(n);
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // Blanks in front, hexadecimal floats, "inf" and "nan" would pass strtod; they remain strings
    // here.
    if (!text.empty() && end && *end == 0 && !std::isspace(static_cast<unsigned char>(text[0])) &&
        text.find_first_of("xXnN") == std::string::npos)
        return d;
    return text;
}

std::string Failure(uint32_t rc) { return "(result " + Hex(rc) + ": " + DescribeCode("", rc).meaning + ")"; }

std::string TextOr(const Reply& r) { return r.Ok() ? r.Text() : Failure(r.rc); }

// The answer as a typed JSON value, null when the device did not answer.
Json ValueOr(const Reply& r) { return r.Ok() ? TypedText(r.Text()) : Json(nullptr); }

// The roles the device is the default for; nullptr after a failed read.
namespace {

// A channel count's answer, at most the 64 channels a level is read for.
uint32_t ChannelCountOf(const Reply& count)
{
    // Text that does not start with a number gives 0, and a count of 200 gives 64, which bounds
    // the loop in ChannelLevels.
    const unsigned long n = std::strtoul(count.Text().c_str(), nullptr, 10);
    return n < 64 ? uint32_t(n) : 64;
}

}  // namespace

Json DefaultRoles(const Device& device, bool probe)
{
    Json roles = Json::array();
    for (uint32_t role = 0; role < 3; ++role) {
        // The argument is an address inside selector, so selector has to live until Get returns.
        Indirect<uint32_t> selector(role);
        Reply r = device.Get("DefaultDeviceControl", selector.Argument(), probe);
        // One failed role discards those already found, so that null (not known) stays distinct
        // from an empty array (default for no role).
        if (!r.Ok()) return nullptr;
        if (r.Text() == "1") roles.push_back(kRoleNames[role]);
    }
    return roles;
}

std::string RolesText(const Json& roles)
{
    if (roles.is_null()) return "(not known)";
    std::string text;
    for (const auto& r : roles) text += (text.empty() ? "" : ", ") + r.get<std::string>();
    return text.empty() ? "none" : text;
}

Format ReadFormat(const Device& device, bool probe)
{
    Reply format = device.Get("DevFormatControl", 0, probe);
    if (!format.Ok()) return {nullptr, Failure(format.rc)};
    // These two reads are extras: they are probes whatever the caller passed, and a failure only
    // leaves out their field and text.
    Reply valid = device.Probe("DevBitDepthControl");
    Reply mask = device.Probe("DevChanMaskControl");
    Format f;
    // DevFormatControl answers in binary, as 32-bit words at bytes 0, 4 and 8, whereas the two
    // probes answer in text.
    f.json = {{"sampleRate", format.Word(0)}, {"bits", format.Word(1)}, {"channels", format.Word(2)}};
    f.text = std::to_string(format.Word(0)) + " Hz, " + std::to_string(format.Word(1)) + "-bit container";
    if (valid.Ok()) {
        f.json["validBits"] = TypedText(valid.Text());
        f.text += " (" + valid.Text() + " valid)";
    }
    f.text += ", " + std::to_string(format.Word(2)) + " channels";
    if (mask.Ok()) {
        const unsigned long m = std::strtoul(mask.Text().c_str(), nullptr, 10);
        f.json["channelMask"] = m;
        char hex[16];
        // The mask arrives as decimal text and is shown in hexadecimal: "63" becomes 0x3f.
        std::snprintf(hex, sizeof hex, "0x%lx", m);
        f.text += std::string(", mask ") + hex;
    }
    return f;
}

// {"db", "scalar"} of a channel (kMaster: the master level); text "-20.25 dB (scalar 0.42)".
Json Level(const Device& device, uint32_t channel, bool probe, std::string* text)
{
    Indirect<uint32_t> selector(channel);
    Reply db = device.Get("VolumeControl", selector.Argument(), probe);
    // The scalar is always a probe, so only the dB read follows the caller's choice.
    Reply scalar = device.Get("VolumeScalarControl", selector.Argument(), true);
    Json level = Json::object();
    // A failed read leaves its key out of the object, while the text still tells of a dB failure.
    if (db.Ok()) level["db"] = TypedText(db.Text());
    if (scalar.Ok()) level["scalar"] = TypedText(scalar.Text());
    *text = db.Ok() ? db.Text() + " dB" : Failure(db.rc);
    if (scalar.Ok()) *text += " (scalar " + scalar.Text() + ")";
    return level;
}

uint32_t ChannelCount(const Device& device, bool probe)
{
    const Reply count = device.Get("GetVolumeChannelCount", 0, probe);
    // A failed read and a true count of 0 look alike here; ChannelLevels reads the count itself to
    // tell them apart.
    return count.Ok() ? ChannelCountOf(count) : 0;
}

Json ChannelLevels(const Device& device, bool probe, std::string* text)
{
    Reply count = device.Get("GetVolumeChannelCount", 0, probe);
    Json levels = Json::array();
    text->clear();
    if (!count.Ok()) {
        *text = Failure(count.rc);
        return nullptr;
    }
    const uint32_t n = ChannelCountOf(count);
    for (uint32_t channel = 0; channel < n; ++channel) {
        std::string one;
        // An entry is added even when its reads fail, so the array index stays equal to the
        // channel number.
        levels.push_back(Level(device, channel, probe, &one));
        *text += (text->empty() ? "" : ", ") + one;
    }
    if (text->empty()) *text = "no channels";
    return levels;
}

Json Range(const Device& device, bool probe, std::string* text)
{
    // Each of the three reads can fail alone; its value is then null and its place in the text
    // shows the failure.
    Reply min = device.Get("GetMinVol", 0, probe), max = device.Get("GetMaxVol", 0, probe),
          step = device.Get("GetVolStep", 0, probe);
    *text = TextOr(min) + " .. " + TextOr(max) + " dB, step " + TextOr(step);
    return {{"minDb", ValueOr(min)}, {"maxDb", ValueOr(max)}, {"stepDb", ValueOr(step)}};
}

std::vector<AnalogPath> AnalogPathList(const Device& device)
{
    std::vector<AnalogPath> paths;
    if (!device.Render()) return paths;
    Reply count = device.Probe("GetAANum");
    if (!count.Ok() || count.Text() == "0") return paths;
    Reply info = device.Probe("GetAAInfo");
    if (!info.Ok()) return paths;
    const unsigned long n = std::strtoul(count.Text().c_str(), nullptr, 10);
    // Each record is three 32-bit words, of which the first two are used: path 1 reads words 3 and
    // 4. The bound 1024 / 12 is 85 records, or 1020 bytes, whatever count the device reports.
    for (unsigned long i = 0; i < n && i < 1024 / 12; ++i) paths.push_back({info.Word(3 * i), info.Word(3 * i + 1)});
    return paths;
}

// The analog inputs mixed into a render device, or the capture device's own path.
Json AnalogPaths(const Device& device, std::vector<std::pair<std::string, std::string>>* lines)
{
    Json paths = Json::array();
    if (!device.Render()) {
        Indirect<uint32_t> master(kMaster);
        Reply level = device.Probe("AAVolumeControl", master.Argument());
        Reply mute = device.Probe("AAMuteControl");
        // Only when both commands are unsupported is there no path. With any other result the path
        // is listed, with null for what could not be read.
        if (level.rc == KOVRA_UNSUPPORTED && mute.rc == KOVRA_UNSUPPORTED) return paths;
        paths.push_back({{"level", {{"db", ValueOr(level)}}}, {"muted", mute.Ok() ? Json(mute.Text() != "0") : Json(nullptr)}});
        lines->push_back({"analog path", TextOr(level) + " dB, muted " + TextOr(mute)});
        return paths;
    }
    for (const AnalogPath& path : AnalogPathList(device)) {
        const uint32_t input = path.input, output = path.output;
        // The master channel is selected, so each input and output pair gives one entry, not one
        // per channel.
        Indirect<AAPathSelector> selector({input, output, kMaster});
        Reply level = device.Probe("AAVolumeControlEx", selector.Argument());
        Reply mute = device.Probe("AAMuteControlEx", selector.Argument());
        paths.push_back({{"input", input},
                         {"inputName", DeviceTypeName(input)},
                         {"output", output},
                         {"outputName", DeviceTypeName(output)},
                         {"level", {{"db", ValueOr(level)}}},
                         {"muted", mute.Ok() ? Json(mute.Text() != "0") : Json(nullptr)}});
        lines->push_back({std::string("analog path ") + DeviceTypeName(input) + " -> " + DeviceTypeName(output),
                          TextOr(level) + " dB, muted " + TextOr(mute)});
    }
    return paths;
}

Json Boolean(const Reply& r) { return r.Ok() ? Json(r.Text() != "0") : Json(nullptr); }


void DeviceEndpoint(const Exports& kovra, const tDeviceIdentifier& device, std::string* endpointId,
                    std::string* friendlyName)
{
    // The export's pointer is null when the library does not have it. The zeroed buffers give
    // empty strings if the call writes nothing.
    if (kovra.KovraSimDeviceEndpoint) {
        char endpoint[512] = {}, name[1024] = {};
        kovra.KovraSimDeviceEndpoint(device.DataFlow, device.Id, endpoint, sizeof endpoint, name, sizeof name);
        *endpointId = endpoint;
        *friendlyName = name;
        return;
    }
    const Device reader(kovra, device);
    const Reply id = reader.Get("GetExtraInfo"), name = reader.Get("GetDeviceFriendlyName");
    *endpointId = id.Ok() ? id.Text() : std::string();
    *friendlyName = name.Ok() ? name.Text() : std::string();
}

std::vector<ListedDevice> ReadLists(const Exports& kovra, bool withDefaults, const ListCallRecorder& recorder)
{
    std::vector<ListedDevice> all;
    // Flow 0 is render, so render devices come first in the result.
    for (uint32_t flow : {0u, 1u}) {
        // Starting at 0 means a count call that fails without writing leaves this flow empty.
        uint32_t count = 0;
        const uint32_t rc = kovra.GetDeviceCount(flow, &count);
        if (recorder) recorder("GetDeviceCount", rc);
        for (uint32_t id = 0; id < count; ++id) {
            tDeviceIdentifier device{};
            const uint32_t got = kovra.GetDeviceById(flow, id, &device);
            if (recorder) recorder("GetDeviceById", got);
            // A failed id is skipped and the walk goes on, so a position in the result need not
            // match d.id.
            if (got != KOVRA_OK) continue;
            ListedDevice d;
            d.flow = device.DataFlow;
            d.id = device.Id;
            d.type = device.Type;
            d.state = device.State;
            DeviceEndpoint(kovra, device, &d.endpointId, &d.friendlyName);
            if (withDefaults) {
                // This reader has no recorder, so the role reads are not reported.
                const Device reader(kovra, device);
                for (uint32_t role = 0; role < kRoleCount; ++role) {
                    Indirect<uint32_t> selector(role);
                    const Reply r = reader.Get("DefaultDeviceControl", selector.Argument());
                    // Each role has its own bit: roles 0 and 2 give 1 + 4 = 5. A failed read
                    // leaves the bit clear, unlike DefaultRoles, which returns null.
                    if (r.Ok() && r.Text() == "1") d.defaultRoles |= 1u << role;
                }
            }
            all.push_back(std::move(d));
        }
    }
    return all;
}

}  // namespace kovra::host
