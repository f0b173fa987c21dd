// One device of a started library as a host reads and writes it: PropertyControl's reply
// with its result code and name, the argument forms that take a selector, and the device's
// level, range, format, default roles and analog paths in the vocabulary's JSON (with a line
// of text each for people). Every call is told to the recorder the host gives, so that its
// results go where the host keeps them (kovractl's document, the panel's reply).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/device_lists.h"
#include "host/library.h"
#include "host/words.h"

namespace kovra::host {

inline constexpr uint32_t kMaster = 0xFFFFFFFF;  // the master channel of a level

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

// The analog path selector of AAVolumeControlEx and AAMuteControlEx.
struct AAPathSelector {
    uint32_t inputType, outputType, channel;
};

// PropertyControl's answer: its result code and the host's buffer.
struct Reply {
    std::string command;
    uint32_t rc = 0xFFFFFFFF;
    alignas(8) KovraChar buffer[512] = {};
    bool Ok() const { return rc == KOVRA_OK; }
    // The answer's text: up to its terminator, or the whole buffer when it has none.
    std::string Text() const
    {
        size_t length = 0;
        while (length < std::size(buffer) && buffer[length]) ++length;
        return Narrow(buffer, length);
    }
    // The answer as a finite number; none after a failure or for text that is no number.
    std::optional<double> Number() const;
    uint32_t Word(size_t index) const
    {
        uint32_t w = 0;
        std::memcpy(&w, reinterpret_cast<const unsigned char*>(buffer) + 4 * index, sizeof w);
        return w;
    }
    // The code's name ("KOVRA_READ_FAILED", or the command reference's) and the result as
    // the vocabulary's JSON.
    std::string CodeName() const { return kovra::host::CodeName("PropertyControl", rc); }
    Json Result() const { return ResultJson("PropertyControl", rc, command); }
};

// Told of every call: the command, its code, and whether it was a probe (a read asking
// whether the device answers at all, whose failure is an answer).
using CallRecorder = std::function<void(const std::string& command, uint32_t code, bool probe)>;

// A started library and one device of its lists.
class Device {
public:
    Device(const Exports& kovra, const tDeviceIdentifier& device, CallRecorder recorder = {})
        : kovra_(kovra), device_(device), recorder_(std::move(recorder))
    {
    }

    // A read; `probe` when a device that does not answer it is no failure (info's fields).
    Reply Get(const char* name, uint64_t argument = 0, bool probe = false) const;
    Reply Probe(const char* name, uint64_t argument = 0) const { return Get(name, argument, true); }
    // A write of `size` bytes of `value`; its result code.
    uint32_t Set(const char* name, const void* value, size_t size, uint64_t argument = 0) const;
    const tDeviceIdentifier& Identifier() const { return device_; }
    bool Render() const { return device_.DataFlow == 0; }

private:
    const Exports& kovra_;
    tDeviceIdentifier device_;
    CallRecorder recorder_;
};

// A driver's answer as a JSON value: an integer or a decimal number as a number, any other
// text as a string.
Json TypedText(const std::string& text);

// "(result 0x00010004: reading the value failed)" for a failed reply.
std::string Failure(uint32_t rc);
// The answer's text, or its failure.
std::string TextOr(const Reply& r);
// The answer as a typed JSON value, null when the device did not answer.
Json ValueOr(const Reply& r);
// A switch's answer: true unless "0", null when the device did not answer.
Json Boolean(const Reply& r);

// The roles the device is the default for (["console", ...]); null after a failed read.
Json DefaultRoles(const Device& device, bool probe);
// "console, multimedia", "none", or "(not known)" for null.
std::string RolesText(const Json& roles);

struct Format {
    Json json;  // {sampleRate, bits, channels, validBits, channelMask}
    std::string text;
};
Format ReadFormat(const Device& device, bool probe);

// {"db", "scalar"} of a channel (kMaster: the master level); text "-20.25 dB (scalar 0.42)".
Json Level(const Device& device, uint32_t channel, bool probe, std::string* text);
// GetVolumeChannelCount's answer, at most 64; 0 when it cannot be read.
uint32_t ChannelCount(const Device& device, bool probe);
// Every channel's level; null when the count cannot be read.
Json ChannelLevels(const Device& device, bool probe, std::string* text);
// {minDb, maxDb, stepDb}.
Json Range(const Device& device, bool probe, std::string* text);
// The analog paths of a render device: each an input mixed into an output (GetAANum and
// GetAAInfo; none when either fails, and none for a capture device, whose one path takes no
// selector).
struct AnalogPath {
    uint32_t input = 0, output = 0;
};
std::vector<AnalogPath> AnalogPathList(const Device& device);
// The analog inputs mixed into a render device, or the capture device's own path, with a
// line (label, text) each.
Json AnalogPaths(const Device& device, std::vector<std::pair<std::string, std::string>>* lines);

// The endpoint id and friendly name of a listed device: from the simulation's control when
// the library has it, else from the device's own commands (GetExtraInfo,
// GetDeviceFriendlyName).
void DeviceEndpoint(const Exports& kovra, const tDeviceIdentifier& device, std::string* endpointId,
                    std::string* friendlyName);
// Both lists as the library holds them (GetDeviceCount, GetDeviceById), each device with
// its endpoint id and friendly name and, with `withDefaults`, the roles it is the default
// of. Each GetDeviceCount and GetDeviceById is told to `recorder`.
using ListCallRecorder = std::function<void(const char* call, uint32_t code)>;
std::vector<ListedDevice> ReadLists(const Exports& kovra, bool withDefaults, const ListCallRecorder& recorder = {});

}  // namespace kovra::host
