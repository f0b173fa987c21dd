/*
 * Issues the calls of a recorded trace again, in their recorded order, and reports where the
 * library now answers differently. ReplayTrace takes one JSON record per line, rebuilds the inputs
 * with ReadDevice, Argument, ReadGuid and FillBuffer, and has Differ compare code and output with
 * the recorded ones. Events take another path: Heard counts them in g_heard, and they are compared
 * with the trace's callback records after the last line. That map is shared by the whole process,
 * so two replays must not run at the same time. ReplayJson turns the finished report into JSON.
 */
#include "host/replay.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "host/device.h"
#include "reference/command_reference.h"

namespace kovra::host {
namespace {

namespace ref = kovra::reference;

// The replay's host callback: each event's kind, flow and device counted.
using EventKey = std::tuple<uint32_t, uint32_t, uint32_t>;  // kind, flow, device
// Heard may run on one of the library's threads, so each access to g_heard holds this lock.
std::mutex g_lock;
std::map<EventKey, size_t> g_heard;

void KOVRA_CALL Heard(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The key is kind, flow, device, while the parameters come as flow, device, kind. ReplayTrace
    // builds the keys of recorded events in the same order; otherwise the two maps would not
    // match.
    ++g_heard[{controlKind, dataFlow, deviceId}];
}

// A key that is missing or not a number counts as 0, also when the object is null.
uint32_t U32(const Json& object, const char* key) { return object.contains(key) && object[key].is_number() ? object[key].get<uint32_t>() : 0; }

bool ReadDevice(const Json& value, tDeviceIdentifier* device)
{
    // The device is left untouched when the record holds none; ReplayTrace then passes a null
    // pointer to the library.
    if (!value.is_object()) return false;
    device->Id = U32(value, "id");
    device->Type = U32(value, "type");
    device->DataFlow = U32(value, "dataFlow");
    device->State = U32(value, "state");
    return true;
}

Json DeviceOutput(const tDeviceIdentifier& d)
{
    return {{"id", d.Id}, {"type", d.Type}, {"dataFlow", d.DataFlow}, {"state", d.State}};
}

std::string HexBytes(const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

// The bytes of a record as the trace writes them: up to the last non-zero 32-bit word.
size_t RecordLength(const uint8_t* bytes, size_t size)
{
    // Zero bytes are cut from the end, down to 4, and the rest is rounded up to a whole word: with
    // the last non-zero byte at index 8 the length is 9 and becomes 12. A record of zeros keeps 4
    // bytes. The rounding stays inside the buffer as long as the size is a multiple of 4.
    size_t length = size;
    while (length > 4 && bytes[length - 1] == 0) --length;
    return (length + 3) / 4 * 4;
}

// The argument of a PropertyControl call as the trace recorded it, rebuilt with storage of
// its own: a number as it is, or the address of a pointer to the selector.
struct Argument {
    uint8_t value[16] = {};
    void* pointer = nullptr;
    // This is what PropertyControl gets. For most objects it is the address of the pointer member,
    // which in turn points to the value bytes, so the Argument must live until the call returns,
    // and a copy would still refer to the original's members.
    uint64_t raw = 0;

    explicit Argument(const Json& a)
    {
        if (a.is_number()) {
            raw = a.get<uint64_t>();
            return;
        }
        if (!a.is_object()) return;
        if (a.contains("pointer")) return;  // a null argument
        raw = reinterpret_cast<uintptr_t>(&pointer);
        if (a.contains("value") && a["value"].is_null()) return;  // a null pointer behind it
        pointer = value;
        const std::string form = a.value("form", "");
        // Lays the named fields side by side, 4 bytes each, in the listed order: "aaPath" puts
        // inputType at byte 0, outputType at 4 and channel at 8. A field the record lacks becomes
        // 0, and four fields are the most that fit.
        const auto words = [&](std::initializer_list<const char*> names) {
            size_t at = 0;
            for (const char* name : names) {
                const uint32_t w = U32(a, name);
                std::memcpy(value + at, &w, 4);
                at += 4;
            }
        };
        if (form == "u32") {
            words({"value"});
        } else if (form == "aaPath") {
            words({"inputType", "outputType", "channel"});
        } else if (form == "featureSelector") {
            words({"operation", "index", "kind"});
        } else if (form == "formatQuery") {
            KovraFormatQuery query{uint16_t(U32(a, "channels")), uint16_t(U32(a, "bitDepth")), U32(a, "sampleRate")};
            std::memcpy(value, &query, sizeof query);
        } else if (form == "speakerShiftPair") {
            const KovraSpeakerShiftPair pair = KOVRA_SPEAKER_SHIFT_PAIR(U32(a, "a"), U32(a, "b"));
            std::memcpy(value, &pair, sizeof pair);
        }
    }
};

// A GUID as the trace writes it ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}") in its 16 bytes;
// false for null or another text.
struct GuidBytes {
    // 4 + 2 + 2 + 8 bytes without padding are the memory layout of a Windows GUID, so the address
    // of this struct can be passed as one.
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
bool ReadGuid(const Json& value, GuidBytes* guid)
{
    if (!value.is_string()) return false;
    // The 11 fields are one of eight digits, two of four and eight of two. A text that stops early
    // gives a smaller count and is refused before the result is touched.
    unsigned d[11] = {};
    if (std::sscanf(value.get<std::string>().c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d[0], &d[1], &d[2], &d[3],
                    &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &d[10]) != 11)
        return false;
    guid->data1 = d[0];
    guid->data2 = uint16_t(d[1]);
    guid->data3 = uint16_t(d[2]);
    for (int i = 0; i < 8; ++i) guid->data4[i] = uint8_t(d[3 + i]);
    return true;
}

// What a set's buffer held, from the trace's "value".
void FillBuffer(const Json& value, KovraChar* buffer, size_t bytes)
{
    if (!value.is_object()) return;
    auto* out = reinterpret_cast<uint8_t*>(buffer);
    if (value.contains("float")) {
        const float f = value["float"].get<float>();
        std::memcpy(out, &f, sizeof f);
    } else if (value.contains("u32")) {
        const uint32_t w = value["u32"].get<uint32_t>();
        std::memcpy(out, &w, sizeof w);
    } else if (value.contains("u16")) {
        const uint16_t w = uint16_t(value["u16"].get<uint32_t>());
        std::memcpy(out, &w, sizeof w);
    } else if (value.contains("text")) {
        const KovraString text = KovraText(value["text"].get<std::string>());
        // One unit is held back from the copy; as the caller's buffer starts out as zeros, even a
        // text that is too long stays terminated.
        std::memcpy(out, text.c_str(), std::min(bytes - sizeof(KovraChar), text.size() * sizeof(KovraChar)));
    } else if (value.contains("bytes")) {
        const std::string hex = value["bytes"].get<std::string>();
        // Two digits make one byte, "3f80" giving 0x3f and 0x80. An odd last digit and whatever
        // lies past the buffer are left out.
        for (size_t i = 0; i + 1 < hex.size() && i / 2 < bytes; i += 2)
            out[i / 2] = uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16));
    }
}

// PropertyControl's output as the trace writes it.
Json PropertyOutput(const std::string& name, const KovraChar* buffer, uint8_t flag, size_t bytes)
{
    const ref::CommandReference* command = ref::FindCommandReference(name);
    const bool parameter = !command && ref::FindEffectParameterReference(name);
    if (!command && !parameter) return Json::object();
    // A set has no output to compare unless its command answers with any flag; an effect parameter
    // has one only for a get.
    if (flag != KOVRA_FLAG_GET && !(command && command->access == ref::Access::GetAnyFlag)) return Json::object();
    const char* format = command ? command->getFormat : "%d";
    const auto* raw = reinterpret_cast<const uint8_t*>(buffer);
    if (std::strncmp(format, "raw", 3) == 0) return {{"bytes", HexBytes(raw, RecordLength(raw, bytes))}};
    return {{"text", Narrow(buffer)}};
}

// Both sides go through dump and parse into nlohmann::json, whose objects are sorted by key, while
// the report keeps the values as they came.
void Differ(ReplayReport& report, size_t record, const std::string& call, const char* field, const Json& recorded,
            const Json& replayed)
{
    // Compared as values: the order of an object's keys is no difference.
    if (nlohmann::json::parse(recorded.dump()) != nlohmann::json::parse(replayed.dump()))
        report.differences.push_back({record, call, field, recorded, replayed});
}

}  // namespace

ReplayReport ReplayTrace(const Exports& kovra, const std::vector<std::string>& lines, const InitRunner& runInit)
{
    ReplayReport report;
    {
        // The lock is given back before the first call into the library, because Heard takes the
        // same mutex and it is not recursive.
        std::lock_guard<std::mutex> hold(g_lock);
        g_heard.clear();
    }
    std::map<EventKey, size_t> recordedEvents;
    bool registered = false;
    size_t number = 0;
    for (const std::string& line : lines) {
        // Blank lines count too, so the number in the report is the line's position in the trace,
        // starting at 1.
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // With exceptions switched off a broken line comes back as discarded; it is noted as
        // skipped and the replay goes on.
        const Json record = Json::parse(line, nullptr, false);
        if (record.is_discarded() || !record.is_object()) {
            report.skipped.push_back("record " + std::to_string(number) + ": no JSON document");
            continue;
        }
        const std::string kind = record.value("record", "");
        if (kind == "start") {
            if (report.start.is_null()) report.start = record;
            continue;
        }
        if (kind == "callback") {
            ++report.callbacks;
            ++recordedEvents[{U32(record, "controlKind"), U32(record, "dataFlow"), U32(record, "deviceId")}];
            continue;
        }
        if (kind != "call") continue;
        const std::string name = record.value("export", "");
        const Json inputs = record.value("inputs", Json::object());
        const Json recordedOutput = record.value("output", Json::object());
        const uint32_t recordedCode = U32(record, "code");
        std::string call = name;
        uint32_t code = 0;
        Json output = Json::object();
        bool issued = true;
        Json failedCall;  // the platform call that failed, where the replay can tell
        if (name == "KovraInit" || name == "KovraInitWithGUID") {
            GuidBytes guid{};
            const bool hasGuid = ReadGuid(inputs.value("interfaceClass", Json()), &guid);
            // Wrapped in a function so that a runner can make the call itself and fill in the
            // failed platform call. Without a runner the init is called directly, failedCall stays
            // null and its comparison further down does not take place.
            const std::function<uint32_t()> init = [&] {
                return name == "KovraInit" ? kovra.KovraInit() : kovra.KovraInitWithGUID(hasGuid ? &guid : nullptr);
            };
            code = runInit ? runInit(init, &failedCall) : init();
        } else if (name == "ShowAsioPanel" && kovra.ShowAsioPanel) {
            // Reached only when the library has this export; a null one sends the record on to the
            // last branch, which lists it as skipped.
            GuidBytes guid{};
            const bool hasGuid = ReadGuid(inputs.value("classId", Json()), &guid);
            code = kovra.ShowAsioPanel(hasGuid ? &guid : nullptr);
        } else if (name == "KovraUnInit") {
            code = kovra.KovraUnInit();
        } else if (name == "CreateDeviceList") {
            code = kovra.CreateDeviceList();
        } else if (name == "StopTestSound" && kovra.StopTestSound) {
            code = kovra.StopTestSound();
        } else if (name == "CloseTestSound" && kovra.CloseTestSound) {
            code = kovra.CloseTestSound();
        } else if (name == "GetDeviceCount") {
            uint32_t count = 0;
            code = kovra.GetDeviceCount(U32(inputs, "dataFlow"), &count);
            output["count"] = count;
            // A count the call did not write is not in the trace either.
            if (!recordedOutput.contains("count")) output.erase("count");
        } else if (name == "GetDeviceById") {
            tDeviceIdentifier device{};
            code = kovra.GetDeviceById(U32(inputs, "dataFlow"), U32(inputs, "id"), &device);
            if (code == KOVRA_OK || recordedOutput.contains("device")) output["device"] = DeviceOutput(device);
        } else if (name == "RegisterCallbackFunction") {
            registered = inputs.value("callback", false);
            // Events still waiting are delivered under the old registration, so that they do not
            // count as heard by the new one.
            if (registered && kovra.KovraSimFlush) kovra.KovraSimFlush();
            code = kovra.RegisterCallbackFunction(registered ? Heard : nullptr, nullptr);
        } else if (name == "PropertyControl") {
            tDeviceIdentifier device{};
            const bool hasDevice = ReadDevice(inputs.value("device", Json()), &device);
            const Json nameJson = inputs.value("name", Json());
            const std::string command = nameJson.is_string() ? nameJson.get<std::string>() : std::string();
            const KovraString wide = KovraText(command);
            const Json flagJson = inputs.value("flag", Json());
            const uint8_t flag = flagJson == "get"   ? KOVRA_FLAG_GET
                                 : flagJson == "set" ? KOVRA_FLAG_SET
                                                     : uint8_t(flagJson.is_number() ? flagJson.get<uint32_t>() : 0);
            Argument argument(inputs.value("argument", Json(0)));
            alignas(8) KovraChar buffer[KOVRA_BUFFER_UNITS] = {};
            FillBuffer(inputs.value("value", Json()), buffer, sizeof buffer);
            KovraChar* pointer = buffer;
            code = kovra.PropertyControl(hasDevice ? &device : nullptr, nameJson.is_string() ? wide.c_str() : nullptr,
                                         &pointer, argument.raw, flag);
            output = PropertyOutput(command, buffer, flag, sizeof buffer);
            // Whatever the buffer holds after a refused call is dropped when the trace has no
            // output either, so leftovers make no difference.
            if (recordedOutput.empty() && code != KOVRA_OK) output = Json::object();
            call = "PropertyControl(" + command + " " + (flagJson.is_string() ? flagJson.get<std::string>() : "flag") +
                   (hasDevice ? " " + DeviceWord(device.DataFlow, device.Id) : "") + ")";
        } else if ((name == "RunListen2Device" || name == "StopListen2Device") && kovra.RunListen2Device) {
            tDeviceIdentifier device{};
            const bool hasDevice = ReadDevice(inputs.value("device", Json()), &device);
            code = name == "RunListen2Device" ? kovra.RunListen2Device(hasDevice ? &device : nullptr)
                                              : kovra.StopListen2Device(hasDevice ? &device : nullptr);
        } else {
            issued = false;
            report.skipped.push_back("record " + std::to_string(number) + ": " + name +
                                     " is not issued again (it names files or windows of the machine that recorded)");
        }
        if (!issued) continue;
        ++report.calls;
        if (kovra.KovraSimFlush) kovra.KovraSimFlush();  // what the call raised reaches the callback now
        Differ(report, number, call, "code", Json(recordedCode), Json(code));
        // With different codes the outputs could differ as a mere consequence, so the code alone
        // is reported then.
        if (code == recordedCode) Differ(report, number, call, "output", recordedOutput, output);
        // The same refusal at the same step: the failed platform call and its HRESULT.
        const Json recordedFailure = record.value("failedCall", Json());
        if (code == recordedCode && recordedFailure.is_object() && !failedCall.is_null())
            Differ(report, number, call, "failedCall", recordedFailure, failedCall);
    }
    // The order matters: the flush brings the last events to Heard while it is still registered,
    // then the callback is taken away, and only then are the counts copied.
    if (kovra.KovraSimFlush) kovra.KovraSimFlush();
    if (registered) kovra.RegisterCallbackFunction(nullptr, nullptr);
    std::map<EventKey, size_t> heard;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        heard = g_heard;
    }
    for (const auto& [key, count] : heard) report.events += count;
    // Every kind, flow and device either side has heard, with both counts.
    std::map<EventKey, std::pair<size_t, size_t>> both;
    for (const auto& [key, count] : recordedEvents) both[key].first = count;
    for (const auto& [key, count] : heard) both[key].second = count;
    for (const auto& [key, counts] : both) {
        // How often an event comes depends on when the library's threads ran; that it comes does not.
        if ((counts.first == 0) == (counts.second == 0)) continue;
        const auto [kind, flow, device] = key;
        const Json event = {{"controlKind", kind}, {"controlKindName", ControlKindName(kind)}, {"dataFlow", flow},
                            {"flow", FlowName(flow)}, {"deviceId", device}};
        // Record 0 marks a difference that belongs to no single line, since real records are
        // numbered from 1.
        report.differences.push_back({0, "callback", "events", Json({{"event", event}, {"count", counts.first}}),
                                      Json({{"event", event}, {"count", counts.second}})});
    }
    return report;
}

Json ReplayJson(const ReplayReport& report)
{
    // Starts as an array so that a report without differences gives [] and not null.
    Json differences = Json::array();
    for (const ReplayDifference& d : report.differences)
        differences.push_back({{"record", d.record}, {"call", d.call}, {"field", d.field}, {"recorded", d.recorded},
                               {"replayed", d.replayed}});
    return {{"calls", report.calls}, {"callbacks", report.callbacks}, {"events", report.events},
            {"skipped", report.skipped}, {"differences", differences}};
}

}  // namespace kovra::host
