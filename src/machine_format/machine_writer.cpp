#include "machine_format/machine_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "machine_format/vocabulary.h"

namespace machine_format {
namespace {

using nlohmann::json;

// ---------------------------------------------------------------------------------------
// The text

constexpr size_t kLineWidth = 110;

// Written on one line: scalars, lists of scalars, and containers whose one-line form is short and holds no
// container that is not itself short.
bool Inline(const json& value, size_t indent)
{
    if (!value.is_structured()) return true;
    if (value.is_array() &&
        std::all_of(value.begin(), value.end(), [](const json& item) { return !item.is_structured(); }))
        return true;
    return indent + value.dump().size() <= kLineWidth;
}

std::string OneLine(const json& value)
{
    if (!value.is_structured()) return value.dump();
    std::string out;
    bool first = true;
    if (value.is_array()) {
        out = "[";
        for (const json& item : value) {
            out += (first ? "" : ", ") + OneLine(item);
            first = false;
        }
        return out + "]";
    }
    out = "{";
    for (auto it = value.begin(); it != value.end(); ++it) {
        out += (first ? "" : ", ") + json(it.key()).dump() + ": " + OneLine(it.value());
        first = false;
    }
    return out + "}";
}

void Write(const json& value, size_t indent, std::string* out)
{
    if (Inline(value, indent) || value.empty()) {
        *out += OneLine(value);
        return;
    }
    const std::string pad(indent + 2, ' ');
    bool first = true;
    if (value.is_array()) {
        *out += "[\n";
        for (const json& item : value) {
            *out += (first ? "" : ",\n") + pad;
            Write(item, indent + 2, out);
            first = false;
        }
    } else {
        *out += "{\n";
        for (auto it = value.begin(); it != value.end(); ++it) {
            *out += (first ? "" : ",\n") + pad + json(it.key()).dump() + ": ";
            Write(it.value(), indent + 2, out);
            first = false;
        }
    }
    *out += "\n" + std::string(indent, ' ') + (value.is_array() ? "]" : "}");
}

// ---------------------------------------------------------------------------------------
// The document

using vocabulary::Named;
using vocabulary::NameOf;

std::string Utf8(const platform::WString& text) { return platform::ToUtf8(text); }

// The name `table` gives `value`. A value without one is written as its number, which the
// reader refuses with the place it stands at.
template <class T, size_t N>
json Name(const Named<T> (&table)[N], T value)
{
    if (const char* name = NameOf(table, value)) return name;
    return static_cast<int64_t>(value);
}

std::string Word(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::string Code(int32_t hresult)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(hresult));
    return text;
}

json Words(const std::array<uint32_t, 8>& words)
{
    json out = json::array();
    for (uint32_t word : words) out.push_back(Word(word));
    return out;
}

// What a failing call of the machine keeps capture from reading. Capture leaves such a value
// out of its file and the reader then takes its default; the writer leaves it out too where
// it holds that default, so that the file written from a capture's description is the file
// capture writes, and every value the description holds is still written.
enum Hidden : unsigned {
    kEndpointList = 1u << 0,  // the device enumerator cannot be created: nothing is listed
    kDiagnostics = 1u << 1,   // the DirectX version
    kVolumeRange = 1u << 2,   // an endpoint volume's minDb, maxDb and stepDb
    kVolumeLevels = 1u << 3,  // its levelsDb
    kVolumeMute = 1u << 4,    // its muted
};
struct HidingCall {
    const char* call;
    const CLSID* classId;  // CoCreateInstance: the class that cannot be created
    unsigned hides;
};
const HidingCall kHidingCalls[] = {
    {"CoCreateInstance", &platform::ids::CLSID_MMDeviceEnumerator, kEndpointList | kDiagnostics},
    {"CoCreateInstance", &platform::ids::CLSID_DxDiagProvider, kDiagnostics},
    {"IDxDiagProvider::Initialize", nullptr, kDiagnostics},
    {"IDxDiagProvider::GetRootContainer", nullptr, kDiagnostics},
    {"IDxDiagContainer::GetChildContainer", nullptr, kDiagnostics},
    {"IDxDiagContainer::GetProp", nullptr, kDiagnostics},
    // Capture keeps levels only with the range they lie in (references.h).
    {"IAudioEndpointVolume::GetVolumeRange", nullptr, kVolumeRange | kVolumeLevels},
    {"IAudioEndpointVolume::GetChannelCount", nullptr, kVolumeLevels},
    {"IAudioEndpointVolume::GetChannelVolumeLevel", nullptr, kVolumeLevels},
    {"IAudioEndpointVolume::GetMute", nullptr, kVolumeMute},
};

// The values the machine's failures hide: of the machine as a whole (`endpoint` null), or of
// the endpoint with that id (a failure of an endpoint's call without a target hides the
// value of every endpoint).
unsigned HiddenBy(const std::vector<sim::MachineFailure>& failures, const platform::WString* endpoint)
{
    unsigned hidden = 0;
    for (const sim::MachineFailure& failure : failures) {
        for (const HidingCall& row : kHidingCalls) {
            if (failure.call != row.call) continue;
            GUID target{};
            bool hits = false;
            if (row.classId)
                hits = platform::ParseGuidText(failure.target, &target) && target == *row.classId;
            else
                hits = failure.target.empty() ||
                       (endpoint && platform::WideEqualsNoCase(platform::FromUtf8(failure.target), *endpoint));
            if (hits) hidden |= row.hides;
        }
    }
    return hidden;
}

// The names the file gives the adapters, and the adapter a device id names.
class AdapterNames {
public:
    explicit AdapterNames(const std::vector<sim::AdapterDescription>& adapters) : adapters_(adapters)
    {
        for (size_t i = 0; i < adapters.size(); ++i)
            names_.push_back(adapters[i].name.empty() ? "adapter" + std::to_string(i + 1) : adapters[i].name);
    }
    const std::string& At(size_t index) const { return names_[index]; }
    // Device ids compare ignoring case, as the reader compares them. One that names no
    // adapter is written as it is, and the reader refuses the reference.
    std::string Of(const platform::WString& deviceId) const
    {
        for (size_t i = 0; i < adapters_.size(); ++i)
            if (platform::WideEqualsNoCase(adapters_[i].deviceId, deviceId)) return names_[i];
        return Utf8(deviceId);
    }

private:
    const std::vector<sim::AdapterDescription>& adapters_;
    std::vector<std::string> names_;
};

// A format as capture writes it: an extensible one with its valid bits, channel mask and
// subformat, a plain one as "extensible": false. An endpoint's own format always names its
// subformat; an accepted format, as capture writes its grid of PCM formats, only when it is
// not PCM (the reader's subformat for a format that names none).
json Format(const WAVEFORMATEXTENSIBLE& format, bool subFormatAlways)
{
    json out = {{"channels", format.Format.nChannels},
                {"sampleRate", format.Format.nSamplesPerSec},
                {"bitsPerSample", format.Format.wBitsPerSample}};
    if (format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.Format.cbSize >= 22) {
        out["validBitsPerSample"] = format.Samples.wValidBitsPerSample;
        out["channelMask"] = format.dwChannelMask;
        if (subFormatAlways || !(format.SubFormat == platform::ids::KsDataFormat_SubtypePcm))
            out["subFormat"] = platform::GuidText(format.SubFormat);
    } else {
        out["extensible"] = false;
    }
    return out;
}

json Jack(const KSJACK_DESCRIPTION& jack)
{
    return {{"channels", jack.ChannelMapping},
            {"color", jack.Color},
            {"connection", Name(vocabulary::kJackConnections, jack.ConnectionType)},
            {"location", Name(vocabulary::kJackLocations, jack.GeoLocation)},
            {"general", Name(vocabulary::kJackGeneralLocations, jack.GenLocation)},
            {"port", Name(vocabulary::kJackPorts, jack.PortConnection)},
            {"connected", jack.IsConnected != FALSE}};
}

// A control with the keys of its kind.
json Control(const sim::ControlDescription& control)
{
    using Kind = sim::ControlDescription::Kind;
    json out = {{"kind", Name(vocabulary::kControlKinds, control.kind)}};
    switch (control.kind) {
    case Kind::VolumeLevel:
    case Kind::Bass:
    case Kind::Treble:
        out["levelsDb"] = control.levelsDb;
        out["minDb"] = control.minDb;
        out["maxDb"] = control.maxDb;
        out["stepDb"] = control.stepDb;
        break;
    case Kind::Mute:
    case Kind::AutoGainControl:
    case Kind::Loudness:
        out["enabled"] = control.enabled;
        break;
    case Kind::InputSelector:
        out["selection"] = control.selection;
        break;
    case Kind::DeviceSpecific:
        out["value"] = control.value;
        out["minimum"] = control.minimum;
        out["maximum"] = control.maximum;
        out["stepping"] = control.stepping;
        break;
    }
    return out;
}

// A driver node's answers. Its value and range are those of the part's device-specific
// control, which capture writes into the node beside the control (`withControl`); a node
// without such a control has them only when they are not the reader's default.
json Driver(const sim::DriverNodeDescription& driver, bool withControl)
{
    json out = json::object();
    if (driver.nodeType) out["nodeType"] = platform::GuidText(*driver.nodeType);
    if (driver.featureGuid) out["feature"] = platform::GuidText(*driver.featureGuid);
    if (driver.basicSupportType) out["basicSupport"] = platform::GuidText(*driver.basicSupportType);
    if (driver.standardRange != sim::DriverNodeDescription::RangeForm::None)
        out["range"] = Name(vocabulary::kRangeForms, driver.standardRange);
    if (!driver.outputTerminals.empty()) out["terminals"] = driver.outputTerminals;
    if (!driver.indexedValues.empty()) {
        // Raw words, written as the signed numbers the file holds (a float's bits too).
        json values = json::array();
        for (uint32_t word : driver.indexedValues) values.push_back(static_cast<int32_t>(word));
        out["values"] = std::move(values);
    }
    if (driver.readOnly) out["readOnly"] = true;
    if (driver.replyLimit) out["replyLimit"] = *driver.replyLimit;
    const sim::DriverNodeDescription defaults;
    if (withControl || driver.value != defaults.value || driver.minimum != defaults.minimum ||
        driver.maximum != defaults.maximum || driver.stepping != defaults.stepping) {
        out["value"] = driver.value;
        out["minimum"] = driver.minimum;
        out["maximum"] = driver.maximum;
        out["stepping"] = driver.stepping;
    }
    return out;
}

json Part(const sim::PartDescription& part)
{
    json out = {{"id", part.localId}, {"subType", platform::GuidText(part.subType)}, {"name", Utf8(part.name)}};
    if (part.kind != Subunit) out["kind"] = Name(vocabulary::kPartKinds, part.kind);
    if (part.kind == Connector) {
        out["connectorType"] = Name(vocabulary::kConnectorTypes, part.connectorType);
        out["dataFlow"] = Name(vocabulary::kConnectorFlows, part.dataFlow);
        if (!part.jacks.empty() || part.offersJacks) {
            json jacks = json::array();
            for (const KSJACK_DESCRIPTION& jack : part.jacks) jacks.push_back(Jack(jack));
            out["jacks"] = std::move(jacks);
        }
    }
    bool deviceSpecific = false;
    if (!part.controls.empty()) {
        json controls = json::array();
        for (const sim::ControlDescription& control : part.controls) {
            controls.push_back(Control(control));
            deviceSpecific = deviceSpecific || control.kind == sim::ControlDescription::Kind::DeviceSpecific;
        }
        out["controls"] = std::move(controls);
    }
    if (part.driver) out["driver"] = Driver(*part.driver, deviceSpecific);
    return out;
}

json Adapter(const sim::AdapterDescription& adapter, const std::string& name)
{
    json out = {{"name", name}, {"deviceId", Utf8(adapter.deviceId)}};
    json parts = json::array();
    for (const sim::PartDescription& part : adapter.parts) parts.push_back(Part(part));
    out["parts"] = std::move(parts);
    if (!adapter.links.empty()) {
        json links = json::array();
        for (const sim::LinkDescription& link : adapter.links) links.push_back(json::array({link.from, link.to}));
        out["links"] = std::move(links);
    }
    if (!adapter.answersKsControl) out["ksControl"] = false;
    if (adapter.interfaceVersion) out["interfaceVersion"] = *adapter.interfaceVersion;
    if (adapter.featureBitmap) out["featureBitmap"] = Words(*adapter.featureBitmap);
    if (adapter.featureV3) out["featureV3"] = Words(*adapter.featureV3);
    if (adapter.deviceNotReady) out["deviceNotReady"] = true;
    return out;
}

// An effect object that does not activate is {"present": false}; the store's values are
// written when it has any. Empty: nothing to write.
json Effects(const sim::EffectStoreDescription& store)
{
    json out = json::object();
    if (!store.present) out["present"] = false;
    if (!store.values.empty()) {
        json values = json::array();
        for (const auto& [key, value] : store.values)
            values.push_back(
                {{"key", platform::GuidText(key.fmtid) + "," + std::to_string(key.pid)}, {"value", value}});
        out["values"] = std::move(values);
    }
    return out;
}

// An endpoint volume: its range, levels and mute; one that does not activate is
// {"present": false}, with what else it holds only where that is not the reader's default.
json Volume(const sim::EndpointVolumeDescription& volume, unsigned hidden)
{
    const sim::EndpointVolumeDescription defaults;
    const bool defaultRange =
        volume.minDb == defaults.minDb && volume.maxDb == defaults.maxDb && volume.stepDb == defaults.stepDb;
    const unsigned omitted = volume.present ? hidden : kVolumeRange | kVolumeLevels | kVolumeMute;
    json out = json::object();
    if (!volume.present) out["present"] = false;
    if (!((omitted & kVolumeRange) && defaultRange)) {
        out["minDb"] = volume.minDb;
        out["maxDb"] = volume.maxDb;
        out["stepDb"] = volume.stepDb;
    }
    if (!((omitted & kVolumeLevels) && volume.levelsDb == defaults.levelsDb)) out["levelsDb"] = volume.levelsDb;
    if (!((omitted & kVolumeMute) && volume.muted == defaults.muted)) out["muted"] = volume.muted;
    return out;
}

// The DTS APO4 effect of an endpoint the component knows; null for one it does not know that
// holds nothing else.
json DtsApo4(const sim::DtsApo4Description& dts)
{
    if (!dts.present && dts.enabled == 0 && dts.modes.empty() && dts.mode.empty()) return nullptr;
    json out = {{"enabled", dts.enabled != 0}};
    if (!dts.present) out["present"] = false;
    if (!dts.modes.empty()) {
        json modes = json::array();
        for (const platform::WString& mode : dts.modes) modes.push_back(Utf8(mode));
        out["modes"] = std::move(modes);
    }
    if (!dts.mode.empty()) out["mode"] = Utf8(dts.mode);
    return out;
}

json Endpoint(const sim::EndpointDescription& e, const AdapterNames& names, unsigned hidden)
{
    json out = {{"id", Utf8(e.id)},
                {"flow", Name(vocabulary::kEndpointFlows, e.flow)},
                {"state", Name(vocabulary::kStates, e.state)}};
    const std::pair<const char*, const platform::WString*> texts[] = {
        {"friendlyName", &e.friendlyName},
        {"description", &e.description},
        {"uniqueId", &e.uniqueId},
        {"symbolicLink", &e.symbolicLink},
    };
    for (const auto& [key, text] : texts)
        if (!text->empty()) out[key] = Utf8(*text);
    if (e.format.Format.nChannels != 0) out["format"] = Format(e.format, true);  // zero: the default format
    if (e.acceptedFormats) {
        json accepted = json::array();
        for (const WAVEFORMATEXTENSIBLE& format : *e.acceptedFormats) accepted.push_back(Format(format, false));
        out["acceptedFormats"] = std::move(accepted);
    }
    const std::pair<const char*, const sim::EffectStoreDescription*> stores[] = {
        {"efx", &e.efx}, {"mfx", &e.mfx}, {"sfx", &e.sfx}};
    for (const auto& [key, store] : stores)
        if (json effects = Effects(*store); !effects.empty()) out[key] = std::move(effects);
    if (json dts = DtsApo4(e.dtsApo4); !dts.is_null()) out["dtsApo4"] = std::move(dts);
    out["volume"] = Volume(e.volume, hidden);
    if (!e.hasMeter) out["meter"] = false;
    if (!e.hasSession) out["session"] = false;
    if (!e.hasTopology) out["topology"] = false;
    if (!e.adapter.empty()) {
        out["adapter"] = names.Of(e.adapter);
        out["connector"] = e.connector;
    }
    return out;
}

json Device(const sim::SetupDeviceDescription& device)
{
    json out = {{"instanceId", Utf8(device.instanceId)}};
    if (!device.hardwareIds.empty()) {
        json ids = json::array();
        for (const platform::WString& id : device.hardwareIds) ids.push_back(Utf8(id));
        out["hardwareIds"] = std::move(ids);
    }
    if (!device.driver.empty()) out["driver"] = Utf8(device.driver);
    if (device.driverVersion) out["driverVersion"] = Utf8(*device.driverVersion);
    if (device.driverDesc) out["driverDesc"] = Utf8(*device.driverDesc);
    return out;
}

// The DirectX diagnostics: the version the provider reports, or {"present": false} for a
// provider that is not registered; null where a failure hides a default version.
json Diagnostics(const sim::DiagnosticsDescription& diagnostics, unsigned hidden)
{
    const bool defaultVersion = diagnostics.directXVersion == sim::DiagnosticsDescription().directXVersion;
    json out = json::object();
    if (!diagnostics.present) {
        out["present"] = false;
        if (defaultVersion) return out;
    } else if ((hidden & kDiagnostics) && defaultVersion) {
        return nullptr;
    }
    out["directXVersion"] = Utf8(diagnostics.directXVersion);
    return out;
}

// An ASIO driver as its keys say it: name, class, description, server file and whether the
// class is registered. What the driver answers once started is not in the registry; it is
// written where it is not the reader's default.
json AsioDriver(const sim::AsioDriverDescription& driver)
{
    const sim::AsioDriverDescription defaults;
    json out = {{"name", Utf8(driver.name)}, {"clsid", platform::GuidText(driver.classId)}};
    if (!driver.description.empty()) out["description"] = Utf8(driver.description);
    if (!driver.serverFile.empty()) out["file"] = driver.serverFile;
    if (driver.registerClass != defaults.registerClass) out["registered"] = driver.registerClass;
    if (driver.initSucceeds != defaults.initSucceeds) out["init"] = driver.initSucceeds;
    if (driver.controlPanelResult != defaults.controlPanelResult) out["controlPanel"] = driver.controlPanelResult;
    if (driver.errorMessage != defaults.errorMessage) out["errorMessage"] = driver.errorMessage;
    return out;
}

// A failure names its target as a "class" (CoCreateInstance) or an "endpoint" (the calls
// of an endpoint's services), or as an "adapter" with its "part" and, for a driver
// request, the "property" (a part's calls, the driver's requests); the system's calls
// name none.
json Failure(const sim::MachineFailure& failure, const AdapterNames& names)
{
    json out = {{"call", failure.call}};
    if (!failure.target.empty()) out[sim::TargetIsClass(failure) ? "class" : "endpoint"] = failure.target;
    if (!failure.adapter.empty()) out["adapter"] = names.Of(failure.adapter);
    if (failure.part) out["part"] = *failure.part;
    if (failure.property) out["property"] = sim::KsPropertyText(*failure.property);
    out["hresult"] = Code(failure.code);
    return out;
}

// Puts the list `items` under `key`, each item as `write` gives it; a list with nothing in it
// is left out.
template <class Items, class Write>
void PutList(json* out, const char* key, const Items& items, Write write)
{
    if (items.empty()) return;
    json list = json::array();
    for (const auto& item : items) list.push_back(write(item));
    (*out)[key] = std::move(list);
}

}  // namespace

json MachineFileJson(const sim::MachineDescription& machine)
{
    const unsigned hidden = HiddenBy(machine.failures, nullptr);
    const AdapterNames names(machine.adapters);
    json out = {{"about", machine.about}};
    if (!machine.adapters.empty()) {
        json adapters = json::array();
        for (size_t i = 0; i < machine.adapters.size(); ++i)
            adapters.push_back(Adapter(machine.adapters[i], names.At(i)));
        out["adapters"] = std::move(adapters);
    }
    PutList(&out, "connections", machine.connections, [&](const sim::ConnectionDescription& c) {
        return json{{"a", {{"adapter", names.Of(c.adapterA)}, {"connector", c.connectorA}}},
                    {"b", {{"adapter", names.Of(c.adapterB)}, {"connector", c.connectorB}}}};
    });
    // A machine whose device enumerator cannot be created lists nothing, and capture writes
    // no list.
    if (!machine.endpoints.empty() || !(hidden & kEndpointList)) {
        json endpoints = json::array();
        for (const sim::EndpointDescription& e : machine.endpoints)
            endpoints.push_back(Endpoint(e, names, HiddenBy(machine.failures, &e.id)));
        out["endpoints"] = std::move(endpoints);
    }
    json defaults = json::object();
    if (!machine.defaultRender.empty()) defaults["render"] = Utf8(machine.defaultRender);
    if (!machine.defaultCapture.empty()) defaults["capture"] = Utf8(machine.defaultCapture);
    if (!defaults.empty()) out["defaults"] = std::move(defaults);
    json interfaces = json::array();
    for (const sim::DeviceInterfaceDescription& device : machine.deviceInterfaces) {
        // Capture lists the present interfaces, and the file has no key for the others.
        if (!device.present) continue;
        const char* name = NameOf(vocabulary::kInterfaceClasses, device.classGuid);
        interfaces.push_back({{"class", name ? json(name) : json(platform::GuidText(device.classGuid))},
                              {"path", Utf8(device.devicePath)}});
    }
    if (!interfaces.empty()) out["deviceInterfaces"] = std::move(interfaces);
    PutList(&out, "devices", machine.devices, Device);
    if (!machine.hookSwitches.empty()) {
        json hook = json::object();
        for (const auto& [name, value] : machine.hookSwitches) hook[Utf8(name)] = value;
        out["hook"] = std::move(hook);
    }
    if (json diagnostics = Diagnostics(machine.diagnostics, hidden); !diagnostics.is_null())
        out["diagnostics"] = std::move(diagnostics);
    PutList(&out, "asioDrivers", machine.asioDrivers, AsioDriver);
    PutList(&out, "failures", machine.failures, [&](const sim::MachineFailure& failure) { return Failure(failure, names); });
    PutList(&out, "captureNotes", machine.captureNotes, [](const sim::CaptureNote& note) {
        return json{{"what", note.what}, {"where", note.where}, {"hresult", Code(note.hresult)}};
    });
    return out;
}

std::string MachineFileText(const json& machine)
{
    std::string out;
    Write(machine, 0, &out);
    return out + "\n";
}

std::string MachineFileText(const sim::MachineDescription& machine)
{
    return MachineFileText(MachineFileJson(machine));
}

}  // namespace machine_format
