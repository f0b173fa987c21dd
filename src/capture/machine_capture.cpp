// The walk of a capture: the endpoints the enumerator lists, the topology filters their
// connectors lead to (followed across software-fixed connections), and the default endpoint
// of each flow. Each value is read the way the library reads it; a refusal becomes a note.
#include "capture/machine_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "capture/capture_notes.h"
#include "capture/format_capture.h"
#include "capture/redact.h"
#include "capture/setup_capture.h"
#include "capture/system_capture.h"
#include "capture/topology_capture.h"
#include "machine_format/references.h"
#include "machine_format/vocabulary.h"
#include "platform/ids.h"
#include "platform/own_interfaces.h"
#include "platform/owners.h"
#include "platform/wide.h"

namespace kovra::capture {
namespace {

using nlohmann::json;
using platform::ComPtr;

using machine_format::vocabulary::kStates;
using machine_format::vocabulary::NameOf;

// Noted for a reference that was left out: what it names was not captured.
constexpr HRESULT kNotCaptured = static_cast<HRESULT>(0x80070490);

std::string Utf8(const WCHAR* text) { return text ? platform::ToUtf8(text) : std::string(); }

// A string property of an endpoint's store; false when absent or not a string.
bool ReadText(IPropertyStore* store, const PROPERTYKEY& key, std::string* out)
{
    platform::ScopedPropVariant value;
    if (FAILED(store->GetValue(key, value.Receive()))) return false;
    if (value.Get().vt != VT_LPWSTR || !value.Get().pwszVal) return false;
    *out = Utf8(value.Get().pwszVal);
    return true;
}

json FormatJson(const WAVEFORMATEX* format)
{
    json out = {{"channels", format->nChannels},
                {"sampleRate", format->nSamplesPerSec},
                {"bitsPerSample", format->wBitsPerSample}};
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= 22) {
        const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
        out["validBitsPerSample"] = extensible->Samples.wValidBitsPerSample;
        out["channelMask"] = extensible->dwChannelMask;
        out["subFormat"] = GuidText(extensible->SubFormat);
    } else {
        out["extensible"] = false;
    }
    return out;
}

class Capture {
public:
    explicit Capture(const CaptureOptions& options) : options_(options) {}

    json Run()
    {
        json machine = {{"about", options_.about}};
        HRESULT hr = platform::CoCreateInstance(platform::ids::CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                                                platform::IidOf<IMMDeviceEnumerator>(), enumerator_.ReceiveVoid());
        if (FAILED(hr) || !enumerator_) {
            notes_.Failed("endpoints", "the device enumerator", FAILED(hr) ? hr : E_POINTER, "CoCreateInstance", "class",
                          GuidText(platform::ids::CLSID_MMDeviceEnumerator));
            Finish(&machine);
            return machine;
        }
        ComPtr<IDtsApo4Control> dts;
        if (SUCCEEDED(platform::CoCreateInstance(platform::ids::CLSID_DtsApo4Control, nullptr, CLSCTX_ALL,
                                                 platform::IidOf<IDtsApo4Control>(), dts.ReceiveVoid())) &&
            dts && FAILED(hr = dts->GetManager(dtsManager_.Receive())))
            notes_.Failed("DTS APO4 manager", "the DTS APO4 component", hr, "IDtsApo4Control::GetManager");
        hr = platform::CoCreateInstance(platform::ids::CLSID_PolicyConfig, nullptr, CLSCTX_ALL,
                                        platform::IidOf<IPolicyConfigVista>(), policy_.ReceiveVoid());
        if (FAILED(hr) || !policy_) {
            policy_.Reset();
            notes_.Failed("device formats", "the policy configuration class", FAILED(hr) ? hr : E_POINTER,
                          "CoCreateInstance", "class", GuidText(platform::ids::CLSID_PolicyConfig));
        }

        json endpoints = json::array();
        ComPtr<IMMDeviceCollection> collection;
        hr = enumerator_->EnumAudioEndpoints(eAll, DEVICE_STATEMASK_ALL, collection.Receive());
        UINT count = 0;
        if (FAILED(hr)) {
            notes_.Failed("endpoints", "the endpoint collection", hr, "IMMDeviceEnumerator::EnumAudioEndpoints");
        } else if (collection && FAILED(hr = collection->GetCount(&count))) {
            notes_.Failed("endpoints", "the endpoint collection", hr, "IMMDeviceCollection::GetCount");
        }
        const bool listed = SUCCEEDED(hr);
        for (UINT i = 0; listed && i < count; ++i) {
            ComPtr<IMMDevice> device;
            HRESULT itemHr = collection->Item(i, device.Receive());
            if (FAILED(itemHr) || !device) {
                notes_.Refused("endpoint", "endpoint " + std::to_string(i), FAILED(itemHr) ? itemHr : E_POINTER);
                continue;
            }
            json endpoint;
            if (CaptureEndpoint(device.Get(), &endpoint)) endpoints.push_back(std::move(endpoint));
        }

        json adapters = json::array();
        json connections = json::array();
        topology_.Write(&adapters, &connections);
        if (!adapters.empty()) machine["adapters"] = std::move(adapters);
        if (!connections.empty()) machine["connections"] = std::move(connections);
        machine["endpoints"] = std::move(endpoints);
        // Defaults can only name listed endpoints: without the list (its note says why)
        // there is nothing for them to name.
        if (listed) CaptureDefaults(&machine);
        CaptureSetup(notes_, [this](const std::string& id) { return Id(id); }, &machine);
        CaptureSystem(notes_, &machine);
        // What the file's references would leave dangling (its target was not captured).
        machine_format::KeepReferencesWhole(&machine, [this](const std::string& what, const std::string& where) {
            notes_.Refused(what, where, kNotCaptured);
        });
        Finish(&machine);
        return machine;
    }

    // The file, redacted when asked, with the mapping it was redacted with.
    json Redacted(json machine, json* mapping) const
    {
        if (!options_.redact) return machine;
        json used = RedactMachine(&machine);
        if (mapping) *mapping = std::move(used);
        return machine;
    }

private:
    // The failed calls for the machine that loads the file, the notes for its reader.
    void Finish(json* machine) const
    {
        if (!notes_.Failures().empty()) (*machine)["failures"] = notes_.Failures();
        if (!notes_.Empty()) (*machine)["captureNotes"] = notes_.List();
    }

    // Ids as the machine gives them; redaction is done on the whole file at the end.
    static std::string Id(const std::string& id) { return id; }

    bool CaptureEndpoint(IMMDevice* device, json* out)
    {
        platform::CoTaskMemString idText;
        HRESULT hr = device->GetId(idText.Receive());
        if (FAILED(hr) || !idText) {
            notes_.Refused("endpoint id", "an endpoint", FAILED(hr) ? hr : E_POINTER);
            return false;
        }
        std::string rawId = Utf8(idText.Get());
        std::string where = "endpoint " + Id(rawId);
        ComPtr<IMMEndpoint> endpoint;
        EDataFlow flow = eRender;
        hr = platform::ComPtr<IMMDevice>::Share(device).As(&endpoint);
        if (SUCCEEDED(hr)) hr = endpoint->GetDataFlow(&flow);
        if (FAILED(hr)) {
            // Without its flow an endpoint cannot be described at all; it is left out.
            notes_.Refused("data flow", where, hr);
            return false;
        }
        json& e = *out;
        e["id"] = Id(rawId);
        e["flow"] = flow == eCapture ? "capture" : "render";
        // Without its state either: the loader would take it for active.
        DWORD state = 0;
        hr = device->GetState(&state);
        const char* stateName = NameOf(kStates, state);
        if (FAILED(hr) || !stateName) {
            notes_.Refused("state", where, FAILED(hr) ? hr : E_UNEXPECTED);
            return false;
        }
        e["state"] = stateName;

        ComPtr<IPropertyStore> store;
        hr = device->OpenPropertyStore(STGM_READ, store.Receive());
        if (FAILED(hr) || !store) {
            notes_.Failed("property store", where, FAILED(hr) ? hr : E_POINTER, "IMMDevice::OpenPropertyStore", "endpoint",
                          e["id"].get<std::string>());
        } else {
            const struct {
                const char* key;
                const PROPERTYKEY* property;
                bool isId;
            } kTexts[] = {
                {"friendlyName", &platform::ids::PKEY_Device_FriendlyName, false},
                {"description", &platform::ids::PKEY_Device_DeviceDesc, false},
                {"uniqueId", &platform::ids::PKEY_AudioDeviceAndPortUniqueId, true},
                {"symbolicLink", &platform::ids::PKEY_AudioEndpointSymbolicLink, true},
            };
            for (const auto& text : kTexts) {
                std::string value;
                if (ReadText(store.Get(), *text.property, &value)) e[text.key] = text.isId ? Id(value) : value;
            }
        }
        CaptureFormats(rawId, where, &e);
        CaptureAcceptedFormats(device, where, notes_, &e);
        CaptureEffects(device, where, &e);
        CaptureDtsApo4(rawId, where, &e);
        CaptureVolume(device, where, &e);
        CaptureTopology(device, where, &e);
        return true;
    }

    // The DTS APO4 effect the component keeps for the endpoint, when it keeps one.
    void CaptureDtsApo4(const std::string& rawId, const std::string& where, json* e)
    {
        if (!dtsManager_) return;
        platform::WString id = platform::FromUtf8(rawId);
        ComPtr<IDtsApo4Effect> effect;
        if (FAILED(dtsManager_->GetEndpointEffect(id.c_str(), effect.Receive())) || !effect) return;
        json dts = json::object();
        ComPtr<IDtsApo4EnableControl> enable;
        DWORD enabled = 0;
        HRESULT hr = effect->GetEnableControl(enable.Receive());
        if (SUCCEEDED(hr) && enable) hr = enable->GetValue(&enabled);
        if (SUCCEEDED(hr) && enable) dts["enabled"] = enabled != 0;
        else notes_.Refused("DTS APO4 enable control", where, FAILED(hr) ? hr : E_POINTER);
        UINT count = 0;
        json modes = json::array();
        if (SUCCEEDED(hr = effect->GetOpModeCount(&count))) {
            for (UINT i = 0; i < count; ++i) {
                platform::ScopedBstr name;
                if (FAILED(hr = effect->GetOpModeName(i, name.Receive())) || !name.Get()) {
                    notes_.Refused("DTS APO4 mode " + std::to_string(i), where, FAILED(hr) ? hr : E_POINTER);
                    continue;
                }
                modes.push_back(platform::ToUtf8(platform::WString(name.Get(), platform::SysStringLen(name.Get()))));
            }
        } else {
            notes_.Refused("DTS APO4 mode count", where, hr);
        }
        if (!modes.empty()) dts["modes"] = modes;
        platform::ScopedBstr current;
        if (SUCCEEDED(effect->GetOpMode(current.Receive())) && current.Get()) {
            std::string mode = platform::ToUtf8(platform::WString(current.Get(), platform::SysStringLen(current.Get())));
            if (std::find(modes.begin(), modes.end(), mode) != modes.end()) dts["mode"] = mode;
        }
        (*e)["dtsApo4"] = std::move(dts);
    }

    // The user property stores of the vendor's effect objects, with their 32-bit values.
    void CaptureEffects(IMMDevice* device, const std::string& where, json* e)
    {
        const struct {
            const char* key;
            const CLSID* effectClass;
        } kEffects[] = {
            {"efx", &platform::ids::CLSID_EffectEfx},
            {"mfx", &platform::ids::CLSID_EffectMfx},
            {"sfx", &platform::ids::CLSID_EffectSfx},
        };
        for (const auto& effect : kEffects) {
            GUID effectClass = *effect.effectClass;
            PROPVARIANT activation{};
            activation.vt = VT_CLSID;
            activation.puuid = &effectClass;
            ComPtr<IAudioSystemEffectsPropertyStore> effects;
            ComPtr<IPropertyStore> store;
            HRESULT hr = device->Activate(platform::IidOf<IAudioSystemEffectsPropertyStore>(), CLSCTX_INPROC_SERVER,
                                          &activation, effects.ReceiveVoid());
            if (FAILED(hr) || !effects) {
                (*e)[effect.key] = {{"present", false}};
                continue;
            }
            DWORD count = 0;
            hr = effects->OpenUserPropertyStore(STGM_READ, store.Receive());
            if (SUCCEEDED(hr) && store) hr = store->GetCount(&count);
            if (FAILED(hr) || !store) {
                notes_.Refused(std::string(effect.key) + " user property store", where, FAILED(hr) ? hr : E_POINTER);
                continue;
            }
            json values = json::array();
            for (DWORD i = 0; i < count; ++i) {
                PROPERTYKEY key{};
                platform::ScopedPropVariant value;
                if (FAILED(hr = store->GetAt(i, &key)) || FAILED(hr = store->GetValue(key, value.Receive()))) {
                    notes_.Refused(std::string(effect.key) + " value " + std::to_string(i), where, hr);
                    continue;
                }
                if (value.Get().vt != VT_UI4) continue;  // the stores hold the library's 32-bit settings
                values.push_back({{"key", GuidText(key.fmtid) + "," + std::to_string(key.pid)}, {"value", value.Get().ulVal}});
            }
            if (!values.empty()) (*e)[effect.key] = {{"values", std::move(values)}};
        }
    }

    void CaptureFormats(const std::string& rawId, const std::string& where, json* e)
    {
        if (!policy_) return;
        platform::WString id = platform::FromUtf8(rawId);
        platform::CoTaskMem<WAVEFORMATEX> format;
        HRESULT hr = policy_->GetDeviceFormat(id.c_str(), FALSE, format.Receive());
        if (SUCCEEDED(hr) && format) (*e)["format"] = FormatJson(format.Get());
        else notes_.Failed("device format", where, FAILED(hr) ? hr : E_POINTER, "IPolicyConfigVista::GetDeviceFormat",
                           "endpoint", e->at("id").get<std::string>());
    }

    void CaptureVolume(IMMDevice* device, const std::string& where, json* e)
    {
        ComPtr<IAudioEndpointVolume> volume;
        HRESULT hr = device->Activate(platform::IidOf<IAudioEndpointVolume>(), CLSCTX_ALL, nullptr, volume.ReceiveVoid());
        if (FAILED(hr) || !volume) {
            (*e)["volume"] = {{"present", false}};
        } else {
            json v = json::object();
            UINT channels = 0;
            float minDb = 0, maxDb = 0, stepDb = 0;
            BOOL muted = FALSE;
            if (SUCCEEDED(hr = volume->GetVolumeRange(&minDb, &maxDb, &stepDb))) {
                v["minDb"] = minDb;
                v["maxDb"] = maxDb;
                v["stepDb"] = stepDb;
            } else {
                notes_.Failed("volume range", where, hr, "IAudioEndpointVolume::GetVolumeRange", "endpoint", e->at("id").get<std::string>());
            }
            if (SUCCEEDED(hr = volume->GetChannelCount(&channels))) {
                json levels = json::array();
                for (UINT c = 0; c < channels; ++c) {
                    float level = 0;
                    if (FAILED(hr = volume->GetChannelVolumeLevel(c, &level))) {
                        notes_.Failed("volume level of channel " + std::to_string(c), where, hr,
                                      "IAudioEndpointVolume::GetChannelVolumeLevel", "endpoint", e->at("id").get<std::string>());
                        levels = nullptr;
                        break;
                    }
                    levels.push_back(level);
                }
                if (!levels.is_null()) v["levelsDb"] = std::move(levels);
            } else {
                notes_.Failed("volume channel count", where, hr, "IAudioEndpointVolume::GetChannelCount", "endpoint",
                              e->at("id").get<std::string>());
            }
            if (SUCCEEDED(hr = volume->GetMute(&muted))) v["muted"] = muted != FALSE;
            else notes_.Failed("mute", where, hr, "IAudioEndpointVolume::GetMute", "endpoint", e->at("id").get<std::string>());
            (*e)["volume"] = std::move(v);
        }
        ComPtr<IAudioMeterInformation> meter;
        hr = device->Activate(platform::IidOf<IAudioMeterInformation>(), CLSCTX_ALL, nullptr, meter.ReceiveVoid());
        UINT meterChannels = 0;
        if (FAILED(hr) || !meter || FAILED(meter->GetMeteringChannelCount(&meterChannels))) (*e)["meter"] = false;
        ComPtr<IAudioSessionManager> sessions;
        hr = device->Activate(platform::IidOf<IAudioSessionManager>(), CLSCTX_ALL, nullptr, sessions.ReceiveVoid());
        if (FAILED(hr) || !sessions) (*e)["session"] = false;
    }

    // The adapter connector the endpoint's one connector is joined to.
    void CaptureTopology(IMMDevice* device, const std::string& where, json* e)
    {
        ComPtr<IDeviceTopology> topology;
        HRESULT hr = device->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_ALL, nullptr, topology.ReceiveVoid());
        if (FAILED(hr) || !topology) {
            (*e)["topology"] = false;
            return;
        }
        ComPtr<IConnector> own, joined;
        hr = topology->GetConnector(0, own.Receive());
        if (SUCCEEDED(hr)) hr = own->GetConnectedTo(joined.Receive());
        if (FAILED(hr) || !joined) {
            notes_.Refused("adapter connector", where, FAILED(hr) ? hr : E_POINTER);
            (*e)["topology"] = false;
            return;
        }
        std::string adapter;
        uint32_t localId = 0;
        if (topology_.AdapterOf(joined.Get(), &adapter, &localId)) {
            (*e)["adapter"] = adapter;
            (*e)["connector"] = localId;
        } else {
            (*e)["topology"] = false;
        }
    }

    void CaptureDefaults(json* machine)
    {
        json defaults = json::object();
        const std::pair<const char*, EDataFlow> flows[] = {{"render", eRender}, {"capture", eCapture}};
        for (const auto& [key, flow] : flows) {
            ComPtr<IMMDevice> device;
            HRESULT hr = enumerator_->GetDefaultAudioEndpoint(flow, eConsole, device.Receive());
            if (hr == E_NOTFOUND) continue;  // no endpoint of the flow
            platform::CoTaskMemString id;
            if (SUCCEEDED(hr) && device) hr = device->GetId(id.Receive());
            if (FAILED(hr) || !id) {
                notes_.Refused("default endpoint", key, FAILED(hr) ? hr : E_POINTER);
                continue;
            }
            defaults[key] = Id(Utf8(id.Get()));
        }
        if (!defaults.empty()) (*machine)["defaults"] = std::move(defaults);
    }

    CaptureOptions options_;
    Notes notes_;
    ComPtr<IMMDeviceEnumerator> enumerator_;
    ComPtr<IPolicyConfigVista> policy_;
    ComPtr<IDtsApo4Manager> dtsManager_;
    TopologyCapture topology_{notes_, [this](const std::string& id) { return Id(id); }};
};

}  // namespace

json CaptureMachine(const CaptureOptions& options) { return CaptureMachine(options, nullptr); }

json CaptureMachine(const CaptureOptions& options, json* mapping)
{
    Capture capture(options);
    return capture.Redacted(capture.Run(), mapping);
}

}  // namespace kovra::capture
