// The machine format's writer: a description written as the file's document is the document
// machine capture writes for the machine (every machine file, the built-in default machine
// and machines whose calls fail, plain and redacted), and a file read, written and read
// again keeps every field of its description.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "capture/machine_capture.h"
#include "library_fixture.h"
#include "machine_format/machine_file.h"
#include "machine_format/machine_writer.h"
#include "machine_format/vocabulary.h"
#include "sim/machine/default_machine_file.h"
#include "sim/windows/modules.h"
#include "sim/windows/registry.h"

namespace kovra::test {
namespace {

using nlohmann::json;

// ---- Every field of a description as text ------------------------------------------
// Two descriptions compare by these lines, one field a line, so that a difference names its
// field. Each structure is taken apart by a structured binding that names all its fields: a
// field added to the description stops this file from compiling until it is compared too.

std::string FieldText(const platform::WString& text) { return "\"" + platform::ToUtf8(text) + "\""; }
// Texts are quoted so that an empty one still shows, as "", and a text that reads absent or true
// cannot be mistaken for a missing optional or a bool.
std::string FieldText(const std::string& text) { return "\"" + text + "\""; }
std::string FieldText(const GUID& guid) { return platform::GuidText(guid); }
// The set's guid and the number joined by a comma, the spelling the file itself uses for effect
// values, such as "{BD341FFB-9FD1-4ED4-8159-7999D546EA8A},3".
std::string FieldText(const PROPERTYKEY& key) { return platform::GuidText(key.fmtid) + "," + std::to_string(key.pid); }
std::string FieldText(const KSJACK_DESCRIPTION& jack)
{
    // Numbers are printed raw and not as vocabulary names, so the comparison does not lean on the
    // tables the writer and reader use: a jack with "color": 65280 gives "color 65280" here.
    return "{mapping " + std::to_string(jack.ChannelMapping) + " color " + std::to_string(jack.Color) + " connection " +
           std::to_string(jack.ConnectionType) + " location " + std::to_string(jack.GeoLocation) + " general " +
           std::to_string(jack.GenLocation) + " port " + std::to_string(jack.PortConnection) + " connected " +
           std::to_string(jack.IsConnected) + "}";
}
std::string FieldText(const WAVEFORMATEXTENSIBLE& f)
{
    // The members behind the plain format header (valid bits, mask, sub format) are printed for a
    // plain format too. A format that turns from "extensible": false into an extensible one
    // therefore shows in tag and cb as well.
    return "{tag " + std::to_string(f.Format.wFormatTag) + " channels " + std::to_string(f.Format.nChannels) + " rate " +
           std::to_string(f.Format.nSamplesPerSec) + " bytes/s " + std::to_string(f.Format.nAvgBytesPerSec) + " align " +
           std::to_string(f.Format.nBlockAlign) + " bits " + std::to_string(f.Format.wBitsPerSample) + " cb " +
           std::to_string(f.Format.cbSize) + " valid " + std::to_string(f.Samples.wValidBitsPerSample) + " mask " +
           std::to_string(f.dwChannelMask) + " sub " + platform::GuidText(f.SubFormat) + "}";
}

// These four are declared ahead of the definitions because they call one another for nested
// values. Argument lookup for a std type searches std and not this namespace, so without the
// declarations an optional that holds a vector would find just the catch-all below and stop at its
// static_assert.
template <class T>
std::string FieldText(const std::optional<T>& value);
// Pairs occur inside lists, where the vector overload prints them one by one.
template <class A, class B>
std::string FieldText(const std::pair<A, B>& pair);
template <class T>
std::string FieldText(const std::vector<T>& values);
template <class T, size_t N>
std::string FieldText(const std::array<T, N>& values);

// The catch-all for bools, numbers and enums. The overloads for concrete types and for std
// templates are the better match for their own types, so a structure without an overload lands
// here and fails to compile instead of comparing as something meaningless.
template <class T>
std::string FieldText(const T& value)
{
    // Tested first because bool is an integral type too: further down it would print as 1 or 0 and
    // look like a number.
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        char text[32];
        // Nine significant digits are enough to tell two different floats apart, so a level that
        // changes in its last bit on the way through the file shows up, while 0.375 still prints
        // as 0.375.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        return text;
    } else {
        // The condition depends on T, so it is checked only when this branch is instantiated for a
        // type, and not for bools and floats.
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a field of no known kind");
        // Enums have no to_string, so they go through an integer and print as their number. The
        // 64-bit width keeps a 32-bit unsigned value such as 4294967295 positive.
        return std::to_string(static_cast<int64_t>(value));
    }
}
template <class T>
std::string FieldText(const std::optional<T>& value)
{
    // The test is for presence, not for the value held: an optional holding false gives "false"
    // and one holding an empty list gives "[]", both distinct from "absent".
    return value ? FieldText(*value) : "absent";
}
template <class A, class B>
std::string FieldText(const std::pair<A, B>& pair)
{
    // Written as first: second, each half by the overload for its own type.
    return FieldText(pair.first) + ": " + FieldText(pair.second);
}
template <class T>
std::string FieldText(const std::vector<T>& values)
{
    std::string text = "[";
    // The text starts as "[" with size 1, so a size above 1 means an element is already there and
    // a comma is due: 1 and 2 become "[1, 2]", and an empty list stays "[]".
    for (const T& value : values) text += (text.size() > 1 ? ", " : "") + FieldText(value);
    return text + "]";
}
template <class T, size_t N>
std::string FieldText(const std::array<T, N>& values)
{
    // Copied into a vector so that arrays and lists share one spelling.
    return FieldText(std::vector<T>(values.begin(), values.end()));
}

// Collects the lines of one description. Two descriptions are compared by comparing the whole
// texts, so both must be added by the same code in the same order; AllFields is the one place that
// starts this.
class Fields {
public:
    template <class T>
    void Add(const std::string& place, const T& value)
    {
        // The place is the path of the field, for example endpoints[2].volume.muted, and it is
        // what names the field when two texts differ.
        text_ += place + " = " + FieldText(value) + "\n";
    }
    // A reference into this object, valid as long as it lives. AllFields returns it by value and
    // so hands its caller a copy.
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

void AddControlFields(Fields& out, const std::string& at, const sim::ControlDescription& control)
{
    // A structured binding goes by position, not by name. Swapping two members of the same type in
    // the structure would still compile and leave the lines here with the wrong labels, so the
    // order of these names has to follow the structure.
    const auto& [kind, levelsDb, minDb, maxDb, stepDb, enabled, selection, value, minimum, maximum, stepping] = control;
    out.Add(at + ".kind", kind);
    out.Add(at + ".levelsDb", levelsDb);
    // One line for the three numbers, in the order minimum, maximum, step; the order tells which
    // of them changed.
    out.Add(at + ".range", std::vector<float>{minDb, maxDb, stepDb});
    out.Add(at + ".enabled", enabled);
    out.Add(at + ".selection", selection);
    // In the order value, minimum, maximum, stepping, the same as for a driver node.
    out.Add(at + ".value", std::vector<int32_t>{value, minimum, maximum, stepping});
}

void AddDriverFields(Fields& out, const std::string& at, const sim::DriverNodeDescription& driver)
{
    // Positional like the control's binding: the four integers in the middle must stay in the
    // structure's order, or the range below would be printed under the wrong meaning.
    const auto& [nodeType, featureGuid, basicSupportType, standardRange, value, minimum, maximum, stepping, outputTerminals,
                 indexedValues, readOnly, replyLimit] = driver;
    out.Add(at + ".nodeType", nodeType);
    out.Add(at + ".feature", featureGuid);
    out.Add(at + ".basicSupport", basicSupportType);
    out.Add(at + ".range", standardRange);
    out.Add(at + ".value", std::vector<int32_t>{value, minimum, maximum, stepping});
    out.Add(at + ".terminals", outputTerminals);
    out.Add(at + ".values", indexedValues);
    out.Add(at + ".readOnly", readOnly);
    out.Add(at + ".replyLimit", replyLimit);
}

void AddAdapterFields(Fields& out, const std::string& at, const sim::AdapterDescription& adapter)
{
    const auto& [name, deviceId, parts, links, answersKsControl, interfaceVersion, featureBitmap, featureV3, deviceNotReady] =
        adapter;
    out.Add(at + ".name", name);
    out.Add(at + ".deviceId", deviceId);
    // The index is part of the path, so the order of the parts counts: the same parts written in
    // another order compare as different.
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string p = at + ".parts[" + std::to_string(i) + "]";
        const auto& [localId, kind, subType, partName, connectorType, dataFlow, jacks, offersJacks, controls, driver] =
            parts[i];
        out.Add(p + ".id", localId);
        out.Add(p + ".kind", kind);
        out.Add(p + ".subType", subType);
        out.Add(p + ".name", partName);
        out.Add(p + ".connectorType", connectorType);
        out.Add(p + ".dataFlow", dataFlow);
        out.Add(p + ".jacks", jacks);
        out.Add(p + ".offersJacks", offersJacks);
        for (size_t c = 0; c < controls.size(); ++c)
            AddControlFields(out, p + ".controls[" + std::to_string(c) + "]", controls[c]);
        // The count has a line of its own after the elements, so an empty list leaves a visible 0
        // and a lost element is named as such, besides its missing lines.
        out.Add(p + ".controls", controls.size());
        // A part without a driver gives "driver = false" and no further lines; one whose driver
        // holds nothing but defaults gives true and the full set, so the two are not confused.
        out.Add(p + ".driver", driver.has_value());
        if (driver) AddDriverFields(out, p + ".driver", *driver);
    }
    out.Add(at + ".parts", parts.size());
    for (size_t i = 0; i < links.size(); ++i) {
        const auto& [from, to] = links[i];
        // The pair is directed: a link written as [4, 3] prints as from 4 to 3, and a reversed one
        // differs.
        out.Add(at + ".links[" + std::to_string(i) + "]", std::vector<uint32_t>{from, to});
    }
    out.Add(at + ".links", links.size());
    out.Add(at + ".ksControl", answersKsControl);
    out.Add(at + ".interfaceVersion", interfaceVersion);
    out.Add(at + ".featureBitmap", featureBitmap);
    out.Add(at + ".featureV3", featureV3);
    out.Add(at + ".deviceNotReady", deviceNotReady);
}

void AddEndpointFields(Fields& out, const std::string& at, const sim::EndpointDescription& endpoint)
{
    // The names of the nested structures (volume, the three effect stores, dtsApo4) are bound
    // whole here and taken apart further down, so that a field added inside one of them stops the
    // build too.
    const auto& [id, flow, state, friendlyName, description, uniqueId, symbolicLink, adapter, connector, hasTopology, volume,
                 hasMeter, hasSession, efx, mfx, sfx, format, acceptedFormats, dtsApo4] = endpoint;
    out.Add(at + ".id", id);
    out.Add(at + ".flow", flow);
    out.Add(at + ".state", state);
    // Four texts on one line, in the order friendly name, description, unique id, symbolic link.
    out.Add(at + ".texts", std::vector<platform::WString>{friendlyName, description, uniqueId, symbolicLink});
    out.Add(at + ".adapter", adapter);
    out.Add(at + ".connector", connector);
    out.Add(at + ".topology", hasTopology);
    // The levels, range and mute are listed even when the volume is marked as not present, because
    // a file may hold values for a volume that does not activate and they must survive as well.
    const auto& [volumePresent, levelsDb, minDb, maxDb, stepDb, muted] = volume;
    out.Add(at + ".volume.present", volumePresent);
    out.Add(at + ".volume.levelsDb", levelsDb);
    out.Add(at + ".volume.range", std::vector<float>{minDb, maxDb, stepDb});
    out.Add(at + ".volume.muted", muted);
    out.Add(at + ".meter", hasMeter);
    out.Add(at + ".session", hasSession);
    // The stores have the same structure, so one loop prints them. The array holds pointers to the
    // endpoint's own stores, which avoids copying their values.
    const std::pair<const char*, const sim::EffectStoreDescription*> stores[] = {{"efx", &efx}, {"mfx", &mfx}, {"sfx", &sfx}};
    for (const auto& [key, store] : stores) {
        const auto& [present, values] = *store;
        out.Add(at + "." + key + ".present", present);
        // Listed whether or not the store is present: "efx" with "present": false and one value
        // still has to come back with that value.
        out.Add(at + "." + key + ".values", values);
    }
    out.Add(at + ".format", format);
    out.Add(at + ".acceptedFormats", acceptedFormats);
    const auto& [dtsPresent, dtsEnabled, modes, mode] = dtsApo4;
    out.Add(at + ".dtsApo4.present", dtsPresent);
    out.Add(at + ".dtsApo4.enabled", dtsEnabled);
    out.Add(at + ".dtsApo4.modes", modes);
    out.Add(at + ".dtsApo4.mode", mode);
}

// The text by which the tests compare two descriptions. It walks the whole machine, hands adapters
// and endpoints to their helpers and takes the smaller structures apart here. Equal texts mean
// equal fields, to the nine digits kept for floating-point values.
std::string AllFields(const sim::MachineDescription& machine)
{
    const auto& [about, adapters, connections, endpoints, deviceInterfaces, devices, diagnostics, defaultRender, defaultCapture,
                 hookSwitches, asioDrivers, failures, captureNotes] = machine;
    Fields out;
    out.Add("about", about);
    for (size_t i = 0; i < adapters.size(); ++i) AddAdapterFields(out, "adapters[" + std::to_string(i) + "]", adapters[i]);
    out.Add("adapters", adapters.size());
    for (size_t i = 0; i < connections.size(); ++i) {
        const auto& [adapterA, connectorA, adapterB, connectorB] = connections[i];
        // Ids and connector numbers are mixed on one line, so the numbers are turned into texts
        // and print in quotes. The order is side a, then side b: a connection with its sides
        // swapped counts as different.
        out.Add("connections[" + std::to_string(i) + "]",
                std::vector<std::string>{platform::ToUtf8(adapterA), std::to_string(connectorA), platform::ToUtf8(adapterB),
                                         std::to_string(connectorB)});
    }
    out.Add("connections", connections.size());
    for (size_t i = 0; i < endpoints.size(); ++i) AddEndpointFields(out, "endpoints[" + std::to_string(i) + "]", endpoints[i]);
    out.Add("endpoints", endpoints.size());
    for (size_t i = 0; i < deviceInterfaces.size(); ++i) {
        const auto& [classGuid, devicePath, present] = deviceInterfaces[i];
        const std::string at = "deviceInterfaces[" + std::to_string(i) + "]";
        out.Add(at + ".class", classGuid);
        out.Add(at + ".path", devicePath);
        out.Add(at + ".present", present);
    }
    out.Add("deviceInterfaces", deviceInterfaces.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        const auto& [instanceId, hardwareIds, driver, driverVersion, driverDesc] = devices[i];
        const std::string at = "devices[" + std::to_string(i) + "]";
        out.Add(at + ".instanceId", instanceId);
        out.Add(at + ".hardwareIds", hardwareIds);
        out.Add(at + ".driver", driver);
        out.Add(at + ".driverVersion", driverVersion);
        out.Add(at + ".driverDesc", driverDesc);
    }
    out.Add("devices", devices.size());
    const auto& [diagnosticsPresent, directXVersion] = diagnostics;
    out.Add("diagnostics.present", diagnosticsPresent);
    out.Add("diagnostics.directXVersion", directXVersion);
    // The render default first, then the capture default; one that is not set prints as "".
    out.Add("defaults", std::vector<platform::WString>{defaultRender, defaultCapture});
    out.Add("hook", hookSwitches);
    for (size_t i = 0; i < asioDrivers.size(); ++i) {
        const auto& [name, classId, description, initSucceeds, controlPanelResult, errorMessage, serverFile, registerClass] =
            asioDrivers[i];
        const std::string at = "asioDrivers[" + std::to_string(i) + "]";
        out.Add(at + ".name", name);
        out.Add(at + ".clsid", classId);
        out.Add(at + ".description", description);
        out.Add(at + ".init", initSucceeds);
        out.Add(at + ".controlPanel", controlPanelResult);
        out.Add(at + ".errorMessage", errorMessage);
        out.Add(at + ".file", serverFile);
        out.Add(at + ".registered", registerClass);
    }
    out.Add("asioDrivers", asioDrivers.size());
    for (size_t i = 0; i < failures.size(); ++i) {
        const auto& [call, target, code, adapter, part, property] = failures[i];
        const std::string at = "failures[" + std::to_string(i) + "]";
        // The call, its target and the result code share a line, while the optional narrowing by
        // adapter, part and property follows on lines of its own.
        out.Add(at, std::vector<std::string>{call, target, std::to_string(code)});
        out.Add(at + ".adapter", adapter);
        out.Add(at + ".part", part);
        // A failure without a property gives an empty text, which cannot equal a real property
        // since that contains at least a guid and a comma.
        out.Add(at + ".property", property ? platform::GuidText(property->set) + "," + std::to_string(property->id) : "");
    }
    out.Add("failures", failures.size());
    for (size_t i = 0; i < captureNotes.size(); ++i) {
        const auto& [what, where, hresult] = captureNotes[i];
        // The order of the notes counts, as they are listed by index.
        out.Add("captureNotes[" + std::to_string(i) + "]", std::vector<std::string>{what, where, std::to_string(hresult)});
    }
    out.Add("captureNotes", captureNotes.size());
    return out.Text();
}

// ---- Machines ----------------------------------------------------------------------

sim::MachineDescription ParsedMachine(const std::string& text, const std::string& name)
{
    sim::MachineDescription machine;
    std::string error;
    // A failed read is recorded with the reader's message and the test goes on with whatever the
    // description then holds. ASSERT_TRUE is not possible here, because it returns without a value
    // and this function returns one.
    EXPECT_TRUE(sim::ParseMachineDescription(text, name, &machine, &error)) << error;
    return machine;
}

std::string WholeFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are, without translation of line ends. A file that
    // cannot be opened gives an empty string, which json::parse then rejects with an exception.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The endpoint ids of machines/default.json, by their place in its list.
std::string DefaultMachineEndpoint(size_t index)
{
    // Reads the file anew on each call. The use of at() makes an index past the end throw instead
    // of reading outside the list; the highest index used below is 9, so the default machine must
    // keep at least ten endpoints.
    return json::parse(WholeFile(std::string(KOVRA_MACHINES_DIR) + "/default.json"))["endpoints"].at(index)["id"];
}

// A failure of `call` on the endpoint at `index` of machines/default.json.
json EndpointFailure(const char* call, size_t index, const char* hresult)
{
    // A list of pairs whose first halves are strings becomes a json object, so this is one entry
    // of the file's "failures" list.
    return {{"call", call}, {"endpoint", DefaultMachineEndpoint(index)}, {"hresult", hresult}};
}

// The default machine with `failures`.
std::string DefaultWithFailures(const json& failures)
{
    json machine = json::parse(WholeFile(std::string(KOVRA_MACHINES_DIR) + "/default.json"));
    // Replaces a failure list the file may already have, so exactly the failures given are in
    // force.
    machine["failures"] = failures;
    return machine.dump();
}

// A machine as the text of its file, with a name that serves for the trace of a failed check.
struct NamedMachine {
    std::string name;
    std::string text;
};

// Every file of machines/, the built-in default machine, and the default machine with calls
// that fail, each of which keeps capture from reading values (the endpoint list, device
// formats, volume ranges, levels and mutes, the DTS APO4 effects, the DirectX version).
std::vector<NamedMachine> WriterMachines()
{
    std::vector<NamedMachine> machines;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(KOVRA_MACHINES_DIR))
        if (entry.path().extension() == ".json") files.push_back(entry.path().string());
    // The directory is walked in no specified order; sorting gives the same sequence of machines
    // on each run.
    std::sort(files.begin(), files.end());
    // The path doubles as the name, so a failed check points straight at the file.
    for (const std::string& path : files) machines.push_back({path, WholeFile(path)});
    machines.push_back({"the built-in default machine", sim::DefaultMachineJson()});
    // The entries mix both ways to aim a failure: by class for CoCreateInstance and by endpoint
    // for the volume calls. The first one gives no hresult, so the reader's handling of a missing
    // code is covered too.
    machines.push_back(
        {"a machine with failures",
         DefaultWithFailures({
             {{"call", "CoCreateInstance"}, {"class", "policy_config"}},
             {{"call", "CoCreateInstance"}, {"class", "dxdiag_provider"}, {"hresult", "0x80004002"}},
             EndpointFailure("IAudioEndpointVolume::GetChannelCount", 0, "0x80004001"),
             EndpointFailure("IAudioEndpointVolume::GetVolumeRange", 1, "0x88890004"),
         })});
    // GetMute, GetManager and Initialize are given without an endpoint, while the other four are
    // tied to different endpoints, so in one capture some endpoints lose a value that others keep.
    machines.push_back(
        {"a machine whose endpoints' services and diagnostics fail",
         DefaultWithFailures({
             {{"call", "IAudioEndpointVolume::GetMute"}, {"hresult", "0x80070005"}},
             EndpointFailure("IAudioEndpointVolume::GetChannelVolumeLevel", 6, "0x80004005"),
             EndpointFailure("IAudioEndpointVolume::GetVolumeRange", 8, "0x88890004"),
             EndpointFailure("IPolicyConfigVista::GetDeviceFormat", 4, "0x88890004"),
             EndpointFailure("IMMDevice::OpenPropertyStore", 9, "0x80070005"),
             {{"call", "IDtsApo4Control::GetManager"}, {"hresult", "0x80004005"}},
             {{"call", "IDxDiagProvider::Initialize"}, {"hresult", "0x80004005"}},
         })});
    // The extra pair of braces makes a list holding one failure. Without it the three pairs would
    // become a single object in the place of the list.
    machines.push_back({"a machine without its audio service",
                        DefaultWithFailures({{{"call", "CoCreateInstance"},
                                              {"class", "mm_device_enumerator"},
                                              {"hresult", "0x80080005"}}})});
    return machines;
}

// Supplies the capture side of the comparison; the description side comes from ParsedMachine and
// the writer.
class MachineWriterTest : public LibraryTest {
protected:
    // The file capture writes of the machine built from `machine`.
    static json Capture(const sim::MachineDescription& machine, bool redact)
    {
        // Capture runs several times within one test, so the registry and modules are put back to
        // their starting state before the next machine is built. The default classes are
        // registered after the clear and before the machine is built.
        sim::ClearRegistry();
        sim::RegisterDefaultClasses();
        sim::ResetModules();
        sim::Machine::Current().Build(machine);
        sim::Machine::Current().Flush();
        // COM has to be initialised on this thread before capture creates its objects, and the
        // call is paired with CoUninitialize below.
        platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        kovra::capture::CaptureOptions options;
        options.redact = redact;
        // The result is a json value that does not depend on COM, so it can be returned after COM
        // is shut down.
        json file = kovra::capture::CaptureMachine(options);
        platform::CoUninitialize();
        return file;
    }
};

// The writer writes what capture writes: a capture read into a description and written
// again is the same document, key for key and number for number.
TEST_F(MachineWriterTest, TheDescriptionOfACaptureIsWrittenAsCaptureWroteIt)
{
    for (const NamedMachine& machine : WriterMachines()) {
        SCOPED_TRACE(machine.name);
        const sim::MachineDescription original = ParsedMachine(machine.text, machine.name);
        // Both forms start from the same original, and Capture rebuilds the machine for each, so
        // the redacted run takes nothing over from the plain one.
        for (bool redact : {false, true}) {
            SCOPED_TRACE(redact ? "redacted" : "plain");
            const json captured = Capture(original, redact);
            // The failing machines make capture leave values out, and say so.
            EXPECT_EQ(captured.contains("failures"), !original.failures.empty());
            EXPECT_EQ(captured.contains("captureNotes"), !original.failures.empty());
            // The capture goes through the reader as an ordinary file would. A field the reader
            // drops would therefore be missing from the written document too, so a mismatch below
            // can come from the reader as well as from the writer.
            const sim::MachineDescription description = ParsedMachine(captured.dump(), "capture.json");
            // Compared as texts because nlohmann's == takes 1 and 1.0 as equal, while a text can
            // tell them apart. This line goes through the json form of the description.
            EXPECT_EQ(machine_format::MachineFileText(machine_format::MachineFileJson(description)),
                      machine_format::MachineFileText(captured));
            // The overload that takes the description directly must give the same text as the
            // detour through MachineFileJson.
            EXPECT_EQ(machine_format::MachineFileText(description), machine_format::MachineFileText(captured));
        }
    }
}

// A file read, written and read again has the description it had: hand-written files keep
// their meaning when the writer writes them back.
TEST_F(MachineWriterTest, AFileWrittenBackKeepsEveryFieldOfItsDescription)
{
    for (const NamedMachine& machine : WriterMachines()) {
        SCOPED_TRACE(machine.name);
        const sim::MachineDescription original = ParsedMachine(machine.text, machine.name);
        // Guards against an empty comparison: a description left bare by a failed read would be
        // written and read back as bare and look equal. It also means that each file in the
        // machines directory needs at least one endpoint.
        ASSERT_FALSE(original.endpoints.empty());
        const std::string written = machine_format::MachineFileText(original);
        // Compared by fields and not by text, since a hand-written file may spell out defaults or
        // order things in its own way. The written file is printed when the check fails.
        EXPECT_EQ(AllFields(ParsedMachine(written, "written.json")), AllFields(original)) << written;
    }
}

// Every name of the file's vocabularies is written as the reader reads it: states and flows
// of endpoints, part kinds, connector types and flows, jack descriptions, control kinds,
// driver range forms and device-interface classes.
TEST_F(MachineWriterTest, EveryNameOfTheVocabulariesIsReadBackAsTheSameValue)
{
    namespace v = machine_format::vocabulary;
    sim::MachineDescription machine;
    machine.about = "every name";
    sim::AdapterDescription adapter;
    adapter.name = "names";
    adapter.deviceId =
        WIDE("{2}.\\\\?\\hdaudio#func_01&ven_1111&dev_2222#1&2&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo");
    // One counter runs through the connectors, the subunit with the controls and the driver nodes,
    // so no two parts of the adapter share a local id. The first connector gets 1.
    uint32_t id = 1;
    // Types and flows are combined, not paired off, so each type is written with each flow.
    for (const auto& type : v::kConnectorTypes) {
        for (const auto& flow : v::kConnectorFlows) {
            sim::PartDescription part;
            part.localId = id++;
            part.kind = Connector;
            part.name = platform::FromUtf8(std::string(type.name) + " " + flow.name);
            part.connectorType = type.value;
            part.dataFlow = flow.value;
            adapter.parts.push_back(part);
        }
    }
    // One jack for each name of the longest list, the shorter lists going round.
    sim::PartDescription& jacks = adapter.parts.front();
    // The longest list sets the number of jacks. In a list of three names the jack with i = 4
    // takes entry 4 % 3 = 1, the second name, so shorter lists are repeated and no name is left
    // out.
    const size_t count = std::max({std::size(v::kJackConnections), std::size(v::kJackLocations),
                                   std::size(v::kJackGeneralLocations), std::size(v::kJackPorts)});
    for (size_t i = 0; i < count; ++i) {
        KSJACK_DESCRIPTION jack{};
        jack.ChannelMapping = static_cast<DWORD>(i);
        // A different colour for each jack, 0 for the first and 0x204060 for the third, so that
        // jacks that change places are noticed.
        jack.Color = static_cast<COLORREF>(0x102030 * i);
        jack.ConnectionType = v::kJackConnections[i % std::size(v::kJackConnections)].value;
        jack.GeoLocation = v::kJackLocations[i % std::size(v::kJackLocations)].value;
        jack.GenLocation = v::kJackGeneralLocations[i % std::size(v::kJackGeneralLocations)].value;
        jack.PortConnection = v::kJackPorts[i % std::size(v::kJackPorts)].value;
        // Alternates, starting with not connected, so that both states are written.
        jack.IsConnected = i % 2 ? TRUE : FALSE;
        // The reference to the first part is last used here. Adding parts further down may move
        // the vector's storage and leave it dangling.
        jacks.jacks.push_back(jack);
    }
    // A subunit with one control of every kind, each with a state of its kind that is not
    // the default; its input selector selects the first part.
    sim::PartDescription controls;
    controls.localId = id++;
    // The same subtype as the part named Select in the test of the file's forms.
    controls.subType = GUID{0x2ceaf780, 0xc556, 0x11d0, {0x8a, 0x2b, 0x00, 0xa0, 0xc9, 0x25, 0x5a, 0xc1}};
    for (const auto& kind : v::kControlKinds) {
        using Kind = sim::ControlDescription::Kind;
        sim::ControlDescription control;
        control.kind = kind.value;
        // There is no default case: a kind added to the enum without a case here would go through
        // with its default state, and compilers that warn about unhandled enumerators report it.
        switch (kind.value) {
        case Kind::VolumeLevel:
        case Kind::Bass:
        case Kind::Treble:
            // A single channel whose level lies above the minimum set next; the maximum and step
            // stay at their defaults.
            control.levelsDb = {-1.5f};
            control.minDb = -12.0f;
            break;
        case Kind::Mute:
        case Kind::AutoGainControl:
        case Kind::Loudness:
            control.enabled = true;
            break;
        case Kind::InputSelector:
            // The local id of the first connector, which the link added after the loop leads into
            // this subunit.
            control.selection = adapter.parts.front().localId;
            break;
        case Kind::DeviceSpecific:
            // The value lies one step of 2 above 0 and below the maximum of 4; the minimum is left
            // at its default.
            control.value = 2;
            control.maximum = 4;
            control.stepping = 2;
            break;
        }
        controls.controls.push_back(control);
    }
    // The input selector above has selected this part, and the link is what makes it an input of
    // the subunit.
    adapter.links.push_back({adapter.parts.front().localId, controls.localId});
    adapter.parts.push_back(controls);
    for (const auto& form : v::kRangeForms) {
        sim::PartDescription node;
        node.localId = id++;
        node.name = platform::FromUtf8(form.name);
        // The driver is optional: emplace creates one with its defaults, and only the range form
        // is then set, so the written part has to carry the form by itself.
        node.driver.emplace();
        node.driver->standardRange = form.value;
        adapter.parts.push_back(node);
    }
    machine.adapters.push_back(adapter);
    int n = 0;
    for (const auto& flow : v::kEndpointFlows) {
        for (const auto& state : v::kStates) {
            sim::EndpointDescription endpoint;
            char guid[40];
            // Pads the counter to the twelve digits of a guid's last group: the third endpoint
            // ends in 000000000003. The text has 38 characters, which fit the buffer with the
            // terminating zero.
            std::snprintf(guid, sizeof guid, "{11111111-2222-3333-4444-%012d}", ++n);
            // The id's prefix has to agree with the flow: 0.0.0 for render and 0.0.1 for capture.
            const char* prefix = flow.value == eRender ? "{0.0.0.00000000}." : "{0.0.1.00000000}.";
            endpoint.id = platform::FromUtf8(std::string(prefix) + guid);
            endpoint.flow = flow.value;
            endpoint.state = state.value;
            // These endpoints are bound to no adapter or connector, so they are marked as having
            // no topology.
            endpoint.hasTopology = false;
            machine.endpoints.push_back(endpoint);
        }
    }
    for (const auto& category : v::kInterfaceClasses) {
        sim::DeviceInterfaceDescription device;
        device.classGuid = category.value;
        // The path holds the class guid and the vocabulary name, so no two interfaces share a
        // path.
        device.devicePath = platform::FromUtf8(std::string("\\\\?\\hdaudio#x#1&2&0&0001#") + platform::GuidText(category.value) +
                                               "\\" + category.name);
        machine.deviceInterfaces.push_back(device);
    }

    const std::string written = machine_format::MachineFileText(machine);
    // This machine is built in code and not read from a file, so the fields left untouched are
    // checked as well: they must come back from the written file with the defaults they have here.
    EXPECT_EQ(AllFields(ParsedMachine(written, "names.json")), AllFields(machine)) << written;
}

// The forms capture meets on no machine of the repository, each written as the file writes it
// (the keys in nlohmann's order): every control kind and driver answer, connectors of every
// kind, plain and non-PCM formats, an effect object and an endpoint volume that do not
// activate and still hold values, a DTS APO4 effect the component does not know, the
// answers of a started ASIO driver, an interface class without a name, a capture's notes;
// and where a failure hides a value, the value left out when it holds the reader's default
// (the second and third endpoints' volume ranges, the DirectX version) and written when not
// (the first endpoint's mute).
TEST_F(MachineWriterTest, EveryFormOfTheFileIsWrittenAsTheReaderReadsIt)
{
    const std::string file = R"json({
  "about": "Every form of the file",
  "adapters": [
    {"name": "topo",
     "deviceId": "{2}.\\\\?\\hdaudio#func_01&ven_1111&dev_2222#1&2&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo",
     "interfaceVersion": 2,
     "featureBitmap": ["0x0000f7ff", "0x00000001", "0x00000000", "0x00000000", "0x00000013", "0x00000000", "0x00000000", "0xffffffff"],
     "featureV3": ["0x0001f7ff", "0x00000003", "0x00000000", "0x00000000", "0x00000213", "0x00000000", "0x00000000", "0x80000000"],
     "parts": [
       {"id": 1, "kind": "connector", "subType": "{DFF21CE1-F70F-11D0-B917-00A0C9223196}", "name": "Speaker",
        "connectorType": "physical_external", "dataFlow": "out",
        "jacks": [{"channels": 3, "color": 65280, "connection": "3.5mm", "location": "rear", "general": "primary_box", "port": "jack", "connected": true},
                  {"channels": 12, "color": 255, "connection": "combination", "location": "atapi", "general": "other", "port": "integrated_and_jack", "connected": false}]},
       {"id": 2, "subType": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC1}", "name": "Volume",
        "controls": [{"kind": "volume", "levelsDb": [-6.5, -3.0], "minDb": -96.0, "maxDb": 0.0, "stepDb": 0.375},
                     {"kind": "bass", "levelsDb": [1.5], "minDb": -12.0, "maxDb": 12.0, "stepDb": 0.5},
                     {"kind": "treble", "levelsDb": [-1.5], "minDb": -12.0, "maxDb": 12.0, "stepDb": 0.5}]},
       {"id": 3, "subType": "{2CEAF780-C556-11D0-8A2B-00A0C9255AC1}", "name": "Select",
        "controls": [{"kind": "input_selector", "selection": 4}, {"kind": "mute", "enabled": true},
                     {"kind": "agc", "enabled": false}, {"kind": "loudness", "enabled": true}]},
       {"id": 4, "kind": "connector", "subType": "{6994AD04-93EF-11D0-A3CC-00A0C9223196}", "name": "Bridge",
        "connectorType": "software_fixed", "dataFlow": "in"},
       {"id": 5, "subType": "{941C7AC0-C559-11D0-8A2B-00A0C9255AC1}", "name": "Node",
        "controls": [{"kind": "device_specific", "value": 2, "minimum": -1, "maximum": 5, "stepping": 1}],
        "driver": {"nodeType": "{0D18F5A4-5721-4A07-92E5-843099FA8FDB}", "feature": "{A10E540A-4BC1-40E1-9446-6C254FA53CBB}",
                   "basicSupport": "{A63DF7EA-8A37-450D-832C-5B9064235851}", "range": "stepping", "terminals": [1, 7],
                   "values": [-1, 1056964608, 3], "readOnly": true, "replyLimit": 8,
                   "value": 2, "minimum": -1, "maximum": 5, "stepping": 1}},
       {"id": 6, "subType": "{941C7AC0-C559-11D0-8A2B-00A0C9255AC1}", "name": "Bare Node",
        "driver": {"nodeType": "{369C31B9-34E6-4640-99B6-ADD16CF11994}", "range": "bounds"}},
       {"id": 7, "subType": "{941C7AC0-C559-11D0-8A2B-00A0C9255AC1}", "name": "Valued Node",
        "driver": {"feature": "{10FB641C-4F95-4AFF-BC19-74FCAD262392}", "value": 3, "minimum": 0, "maximum": 9, "stepping": 3}}
     ],
     "links": [[4, 3], [3, 2], [2, 5], [5, 1]]},
    {"name": "wave",
     "deviceId": "{2}.\\\\?\\hdaudio#func_01&ven_1111&dev_2222#1&2&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave",
     "ksControl": false, "deviceNotReady": true,
     "parts": [
       {"id": 7, "kind": "connector", "subType": "{6994AD04-93EF-11D0-A3CC-00A0C9223196}", "name": "", "connectorType": "software_fixed", "dataFlow": "out"},
       {"id": 8, "kind": "connector", "subType": "{6994AD04-93EF-11D0-A3CC-00A0C9223196}", "name": "Host", "connectorType": "software_io", "dataFlow": "in"},
       {"id": 9, "kind": "connector", "subType": "{6994AD04-93EF-11D0-A3CC-00A0C9223196}", "name": "Other", "connectorType": "unknown", "dataFlow": "in"},
       {"id": 10, "kind": "connector", "subType": "{6994AD04-93EF-11D0-A3CC-00A0C9223196}", "name": "Net", "connectorType": "network", "dataFlow": "out"},
       {"id": 11, "kind": "connector", "subType": "{DFF220E3-F70F-11D0-B917-00A0C9223196}", "name": "CD", "connectorType": "physical_internal", "dataFlow": "in"}
     ]}
  ],
  "connections": [{"a": {"adapter": "topo", "connector": 4}, "b": {"adapter": "wave", "connector": 7}}],
  "endpoints": [
    {"id": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}", "flow": "render", "state": "active",
     "friendlyName": "Speakers", "description": "Speakers of the board", "uniqueId": "{1}.HDAUDIO\\FUNC_01&VEN_1111&DEV_2222\\1&2&0&0001",
     "symbolicLink": "{2}.\\\\?\\hdaudio#func_01&ven_1111&dev_2222#1&2&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave",
     "adapter": "topo", "connector": 1,
     "format": {"channels": 2, "sampleRate": 48000, "bitsPerSample": 24, "validBitsPerSample": 20, "channelMask": 3,
                "subFormat": "{00000001-0000-0010-8000-00AA00389B71}"},
     "acceptedFormats": [{"channels": 2, "sampleRate": 44100, "bitsPerSample": 16, "validBitsPerSample": 16, "channelMask": 3},
                         {"channels": 2, "sampleRate": 48000, "bitsPerSample": 32, "validBitsPerSample": 32, "channelMask": 3,
                          "subFormat": "{00000003-0000-0010-8000-00AA00389B71}"},
                         {"channels": 1, "sampleRate": 8000, "bitsPerSample": 16, "extensible": false}],
     "efx": {"present": false, "values": [{"key": "{BD341FFB-9FD1-4ED4-8159-7999D546EA8A},3", "value": 4294967295}]},
     "mfx": {"values": [{"key": "{BD341FFB-9FD1-4ED4-8159-7999D546EA8A},1", "value": 12}]},
     "sfx": {"present": false},
     "dtsApo4": {"enabled": true, "modes": ["Music", "Movie"], "mode": "Movie"},
     "volume": {"levelsDb": [-10.5, -10.5], "minDb": -65.25, "maxDb": 0.0, "stepDb": 0.75, "muted": true}},
    {"id": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555556}", "flow": "render", "state": "unplugged",
     "format": {"channels": 1, "sampleRate": 22050, "bitsPerSample": 8, "extensible": false},
     "dtsApo4": {"present": false, "enabled": false, "modes": ["Off"], "mode": "Off"},
     "volume": {"present": false, "levelsDb": [-3.0]},
     "meter": false, "session": false, "topology": false},
    {"id": "{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}", "flow": "capture", "state": "disabled",
     "adapter": "wave", "connector": 8,
     "volume": {"muted": false}}
  ],
  "defaults": {"render": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}"},
  "deviceInterfaces": [{"class": "kscategory_render", "path": "\\\\?\\hdaudio#func_01&ven_1111&dev_2222#1&2&0&0001#{65e8773e-8f56-11d0-a3b9-00a0c9223196}\\ewave"},
                       {"class": "{11111111-0000-0000-0000-000000000001}", "path": "\\\\?\\root#other#0000#{11111111-0000-0000-0000-000000000001}\\x"}],
  "devices": [{"instanceId": "HDAUDIO\\FUNC_01&VEN_1111&DEV_2222\\1&2&0&0001", "hardwareIds": ["HDAUDIO\\FUNC_01&VEN_1111&DEV_2222"],
               "driver": "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0001", "driverVersion": "6.0.1.1", "driverDesc": "Board audio"},
              {"instanceId": "ROOT\\OTHER\\0000"}],
  "hook": {"EnableEX": 1, "EnableGFS": 0},
  "asioDrivers": [{"name": "Studio", "clsid": "{4B6F7672-4153-494F-8000-000000000002}", "description": "Studio ASIO",
                   "file": "C:\\drivers\\studio.dll", "init": false, "controlPanel": -1000, "errorMessage": "no hardware"},
                  {"name": "Ghost", "clsid": "{4B6F7672-4153-494F-8000-000000000003}", "registered": false}],
  "failures": [
    {"call": "IAudioEndpointVolume::GetMute", "endpoint": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}", "hresult": "0x80004001"},
    {"call": "IAudioEndpointVolume::GetVolumeRange", "endpoint": "{0.0.0.00000000}.{11111111-2222-3333-4444-555555555556}", "hresult": "0x88890004"},
    {"call": "IAudioEndpointVolume::GetVolumeRange", "endpoint": "{0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}", "hresult": "0x88890004"},
    {"call": "IDxDiagContainer::GetProp", "hresult": "0x8007000E"},
    {"call": "CoCreateInstance", "class": "{294935CE-F637-4E7C-A41B-AB255460B862}", "hresult": "0x80040154"}
  ],
  "captureNotes": [
    {"what": "volume range", "where": "endpoint {0.0.1.00000000}.{11111111-2222-3333-4444-666666666666}", "hresult": "0x88890004"},
    {"what": "DTS APO4 mode 0", "where": "endpoint {0.0.0.00000000}.{11111111-2222-3333-4444-555555555555}", "hresult": "0x00000001"}
  ]
})json";
    const sim::MachineDescription machine = ParsedMachine(file, "forms.json");
    // The left side has gone through reader and writer, the right side has only been parsed, and
    // both are laid out by the same function. What differs is thus content that the reader lost or
    // the writer put differently.
    EXPECT_EQ(machine_format::MachineFileText(machine), machine_format::MachineFileText(json::parse(file)));
}

// Adapters without a name are named by their place, and the endpoints and connections that
// name them by device id (in any case, as device ids compare) name them so.
TEST_F(MachineWriterTest, AdaptersWithoutANameAreNamedByTheirPlace)
{
    sim::MachineDescription machine = ParsedMachine(sim::DefaultMachineJson(), "default.json");
    // Three adapters are the least that show the rule: with the second one keeping its name, the
    // third must become adapter3 and not adapter2, since places are counted and not nameless
    // adapters.
    ASSERT_GT(machine.adapters.size(), 2u);
    ASSERT_FALSE(machine.connections.empty());
    for (sim::AdapterDescription& adapter : machine.adapters) adapter.name.clear();
    machine.adapters[1].name = "kept";
    platform::WString& bound = machine.endpoints.front().adapter;
    // Puts the ASCII letters of the first endpoint's device id in upper case, through a reference
    // into the machine, so that it matches its adapter only when case is ignored.
    for (WCHAR& c : bound) c = c >= 'a' && c <= 'z' ? static_cast<WCHAR>(c - 'a' + 'A') : c;

    const json file = machine_format::MachineFileJson(machine);
    // Leads from the names in the written file back to device ids, so the references can be
    // checked by the adapter they mean and not by their spelling.
    std::map<std::string, platform::WString> names;  // name -> device id
    for (size_t i = 0; i < machine.adapters.size(); ++i) {
        const std::string name = file["adapters"][i]["name"];
        // Places count from 1: the adapter at index 0 becomes adapter1.
        EXPECT_EQ(name, i == 1 ? "kept" : "adapter" + std::to_string(i + 1));
        names[name] = machine.adapters[i].deviceId;
    }
    for (size_t i = 0; i < machine.endpoints.size(); ++i) {
        SCOPED_TRACE(platform::ToUtf8(machine.endpoints[i].id));
        // The adapter must be present even for the endpoint whose id was changed to upper case.
        // Its absence ends the test here, before the lookup below uses the key.
        ASSERT_TRUE(file["endpoints"][i].contains("adapter"));
        // at() throws for a name that belongs to no adapter. Case is ignored because the first
        // endpoint still holds the upper-case id, while the map holds the adapter's own spelling.
        EXPECT_TRUE(platform::WideEqualsNoCase(names.at(file["endpoints"][i]["adapter"]), machine.endpoints[i].adapter));
    }
    for (size_t i = 0; i < machine.connections.size(); ++i) {
        // An exact comparison is enough here, as the ids in the connections were not changed.
        EXPECT_EQ(names.at(file["connections"][i]["a"]["adapter"]), machine.connections[i].adapterA);
        EXPECT_EQ(names.at(file["connections"][i]["b"]["adapter"]), machine.connections[i].adapterB);
    }
    // Read back, every reference names the same adapter.
    const sim::MachineDescription again = ParsedMachine(file.dump(), "named.json");
    // The loop below indexes both lists with one counter, so a difference in size has to end the
    // test first.
    ASSERT_EQ(again.endpoints.size(), machine.endpoints.size());
    for (size_t i = 0; i < machine.endpoints.size(); ++i)
        EXPECT_TRUE(platform::WideEqualsNoCase(again.endpoints[i].adapter, machine.endpoints[i].adapter));
}

}  // namespace
}  // namespace kovra::test
