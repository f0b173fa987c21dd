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
#include "machine_format/machine_writer.h"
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

// A null string becomes an empty one, so callers need no test of their own.
std::string Utf8(const WCHAR* text) { return text ? platform::ToUtf8(text) : std::string(); }

// A string property of an endpoint's store; false when absent or not a string.
bool ReadText(IPropertyStore* store, const PROPERTYKEY& key, platform::WString* out)
{
    // On a false return `*out` keeps what it held, so a property that is missing or of another
    // type leaves the description's field as it was, without a note.
    platform::ScopedPropVariant value;
    if (FAILED(store->GetValue(key, value.Receive()))) return false;
    if (value.Get().vt != VT_LPWSTR || !value.Get().pwszVal) return false;
    *out = value.Get().pwszVal;
    return true;
}

// Run() does the walk and File() turns its result into JSON. What fails on the way gathers in
// notes_, and the adapters reached from the endpoints gather in topology_ until the walk is over.
// One object serves one Run(): notes_ is not emptied between runs, so a second would repeat the
// entries of the first.
class Capture {
public:
    explicit Capture(const CaptureOptions& options) : options_(options) {}

    // The machine as a description; the references its gaps would leave without their
    // target are taken away, each with a note.
    sim::MachineDescription Run()
    {
        sim::MachineDescription machine;
        machine.about = options_.about;
        HRESULT hr = platform::CoCreateInstance(platform::ids::CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                                                platform::IidOf<IMMDeviceEnumerator>(), enumerator_.ReceiveVoid());
        // A call that succeeds but hands out no object is treated as a failure with E_POINTER,
        // here and in the steps below, so that the recorded code is a failing one and Notes keeps
        // it among the failures.
        if (FAILED(hr) || !enumerator_) {
            notes_.Failed("endpoints", "the device enumerator", FAILED(hr) ? hr : E_POINTER, "CoCreateInstance",
                          GuidText(platform::ids::CLSID_MMDeviceEnumerator));
            // Without the enumerator nothing else is read: the description holds the "about" text,
            // this failure and its note.
            Finish(&machine);
            return machine;
        }
        ComPtr<IDtsApo4Control> dts;
        // A component that cannot be created is passed over without a note, as a machine may
        // simply not have it; one that exists but refuses its manager is noted. Either way the
        // walk goes on, and CaptureDtsApo4 tests dtsManager_.
        if (SUCCEEDED(platform::CoCreateInstance(platform::ids::CLSID_DtsApo4Control, nullptr, CLSCTX_ALL,
                                                 platform::IidOf<IDtsApo4Control>(), dts.ReceiveVoid())) &&
            dts && FAILED(hr = dts->GetManager(dtsManager_.Receive())))
            notes_.Failed("DTS APO4 manager", "the DTS APO4 component", hr, "IDtsApo4Control::GetManager");
        hr = platform::CoCreateInstance(platform::ids::CLSID_PolicyConfig, nullptr, CLSCTX_ALL,
                                        platform::IidOf<IPolicyConfigVista>(), policy_.ReceiveVoid());
        if (FAILED(hr) || !policy_) {
            // CaptureFormats takes a null policy_ to mean that no format can be read, so the
            // missing class is recorded once here and not again for each endpoint.
            policy_.Reset();
            notes_.Failed("device formats", "the policy configuration class", FAILED(hr) ? hr : E_POINTER,
                          "CoCreateInstance", GuidText(platform::ids::CLSID_PolicyConfig));
        }

        ComPtr<IMMDeviceCollection> collection;
        // Every state is asked for, so unplugged, disabled and absent endpoints are described
        // along with the active ones.
        hr = enumerator_->EnumAudioEndpoints(eAll, DEVICE_STATEMASK_ALL, collection.Receive());
        UINT count = 0;
        if (FAILED(hr)) {
            notes_.Failed("endpoints", "the endpoint collection", hr, "IMMDeviceEnumerator::EnumAudioEndpoints");
        } else if (collection && FAILED(hr = collection->GetCount(&count))) {
            notes_.Failed("endpoints", "the endpoint collection", hr, "IMMDeviceCollection::GetCount");
        }
        // hr holds the result of the last call made, the listing or the count, so a failure of
        // either skips both the loop and the defaults. An empty list still counts as listed.
        const bool listed = SUCCEEDED(hr);
        for (UINT i = 0; listed && i < count; ++i) {
            ComPtr<IMMDevice> device;
            HRESULT itemHr = collection->Item(i, device.Receive());
            if (FAILED(itemHr) || !device) {
                // One unreadable item costs that item alone. It is a note without a failure to
                // repeat, as it has no id that could serve as a target.
                notes_.Refused("endpoint", "endpoint " + std::to_string(i), FAILED(itemHr) ? itemHr : E_POINTER);
                continue;
            }
            sim::EndpointDescription endpoint;
            // An endpoint whose id, flow or state could not be read is dropped whole; other gaps
            // leave it in the list with less detail.
            if (CaptureEndpoint(device.Get(), &endpoint)) machine.endpoints.push_back(std::move(endpoint));
        }

        // Must follow the loop: CaptureTopology hands topology_ the connector of each endpoint,
        // and the adapters and connections found from them are written out here.
        topology_.Write(machine.endpoints, &machine.adapters, &machine.connections);
        // Defaults can only name listed endpoints: without the list (its note says why)
        // there is nothing for them to name.
        if (listed) CaptureDefaults(&machine);
        CaptureSetup(notes_, &machine);
        CaptureSystem(notes_, &machine);
        // What the description's references would leave dangling (its target was not captured).
        machine_format::KeepReferencesWhole(&machine, [this](const std::string& what, const std::string& where) {
            // These notes carry "element not found" as their code because no call failed at this
            // point; the target is simply not in the description.
            notes_.Refused(what, where, kNotCaptured);
        });
        // Comes after every step that can add a note, since Finish copies the lists as they stand
        // and a later note would not reach the file.
        Finish(&machine);
        return machine;
    }

    // The file, redacted when asked, with the mapping it was redacted with.
    json File(const sim::MachineDescription& machine, json* mapping) const
    {
        // Redaction works on the JSON and leaves `machine` with its real ids. Without redaction
        // `*mapping` is not written, so the caller's value stays.
        json file = machine_format::MachineFileJson(machine);
        if (!options_.redact) return file;
        json used = RedactMachine(&file);
        if (mapping) *mapping = std::move(used);
        return file;
    }

private:
    // The failed calls for the machine that loads the file, the notes for its reader.
    void Finish(sim::MachineDescription* machine) const
    {
        machine->failures = notes_.Failures();
        machine->captureNotes = notes_.List();
    }

    // Returns false when the endpoint must be left out, which only its id, flow or state can
    // cause. After those, each part is read on its own: a refusal in one does not stop the next.
    bool CaptureEndpoint(IMMDevice* device, sim::EndpointDescription* e)
    {
        platform::CoTaskMemString idText;
        HRESULT hr = device->GetId(idText.Receive());
        if (FAILED(hr) || !idText) {
            notes_.Refused("endpoint id", "an endpoint", FAILED(hr) ? hr : E_POINTER);
            return false;
        }
        const std::string id = Utf8(idText.Get());
        const std::string where = "endpoint " + id;
        ComPtr<IMMEndpoint> endpoint;
        EDataFlow flow = eRender;
        // The data flow belongs to IMMEndpoint, another interface of the same device object, so it
        // is queried for before the flow can be read.
        hr = platform::ComPtr<IMMDevice>::Share(device).As(&endpoint);
        if (SUCCEEDED(hr)) hr = endpoint->GetDataFlow(&flow);
        if (FAILED(hr)) {
            // Without its flow an endpoint cannot be described at all; it is left out.
            notes_.Refused("data flow", where, hr);
            return false;
        }
        // Set before the parts below are captured: the device format and the DTS effect are both
        // looked up by e->id.
        e->id = idText.Get();
        // A flow other than capture is written as render, so the description holds one of these
        // two values.
        e->flow = flow == eCapture ? eCapture : eRender;
        // Without its state either: the loader would take it for active.
        DWORD state = 0;
        hr = device->GetState(&state);
        // A state outside the vocabulary's table is refused as well, with E_UNEXPECTED because the
        // call itself succeeded.
        if (FAILED(hr) || !NameOf(kStates, state)) {
            notes_.Refused("state", where, FAILED(hr) ? hr : E_UNEXPECTED);
            return false;
        }
        e->state = state;

        ComPtr<IPropertyStore> store;
        hr = device->OpenPropertyStore(STGM_READ, store.Receive());
        if (FAILED(hr) || !store) {
            // The id is passed as the failure's target, so the loaded machine refuses the store of
            // this endpoint and not of the others.
            notes_.Failed("property store", where, FAILED(hr) ? hr : E_POINTER, "IMMDevice::OpenPropertyStore", id);
        } else {
            // Pairs each text field, as a pointer to member, with the property it is read from;
            // another text property needs just one more row.
            const struct {
                platform::WString sim::EndpointDescription::*text;
                const PROPERTYKEY* property;
            } kTexts[] = {
                {&sim::EndpointDescription::friendlyName, &platform::ids::PKEY_Device_FriendlyName},
                {&sim::EndpointDescription::description, &platform::ids::PKEY_Device_DeviceDesc},
                {&sim::EndpointDescription::uniqueId, &platform::ids::PKEY_AudioDeviceAndPortUniqueId},
                {&sim::EndpointDescription::symbolicLink, &platform::ids::PKEY_AudioEndpointSymbolicLink},
            };
            for (const auto& text : kTexts) ReadText(store.Get(), *text.property, &(e->*text.text));
        }
        CaptureFormats(id, where, e);
        CaptureAcceptedFormats(device, where, notes_, e);
        CaptureEffects(device, where, e);
        CaptureDtsApo4(where, e);
        CaptureVolume(device, id, where, e);
        CaptureTopology(device, where, e);
        return true;
    }

    // The DTS APO4 effect the component keeps for the endpoint, when it keeps one.
    void CaptureDtsApo4(const std::string& where, sim::EndpointDescription* e)
    {
        // Null when the component is not there or gave no manager; the endpoint's DTS description
        // then stays at its defaults.
        if (!dtsManager_) return;
        ComPtr<IDtsApo4Effect> effect;
        // A refusal here is read as "no effect for this endpoint" and leaves no note.
        if (FAILED(dtsManager_->GetEndpointEffect(e->id.c_str(), effect.Receive())) || !effect) return;
        sim::DtsApo4Description& dts = e->dtsApo4;
        dts.present = true;
        ComPtr<IDtsApo4EnableControl> enable;
        DWORD enabled = 0;
        HRESULT hr = effect->GetEnableControl(enable.Receive());
        if (SUCCEEDED(hr) && enable) hr = enable->GetValue(&enabled);
        // Any non-zero value is stored as 1. The other branch covers three cases: the control was
        // refused, it came back null, or its value could not be read.
        if (SUCCEEDED(hr) && enable) dts.enabled = enabled != 0 ? 1 : 0;
        else notes_.Refused("DTS APO4 enable control", where, FAILED(hr) ? hr : E_POINTER);
        UINT count = 0;
        if (SUCCEEDED(hr = effect->GetOpModeCount(&count))) {
            for (UINT i = 0; i < count; ++i) {
                platform::ScopedBstr name;
                if (FAILED(hr = effect->GetOpModeName(i, name.Receive())) || !name.Get()) {
                    // A mode without a readable name is skipped and the rest are kept, so
                    // positions in dts.modes can differ from the component's: if mode 1 of 3
                    // fails, its mode 2 is stored at position 1.
                    notes_.Refused("DTS APO4 mode " + std::to_string(i), where, FAILED(hr) ? hr : E_POINTER);
                    continue;
                }
                platform::WString mode(name.Get(), platform::SysStringLen(name.Get()));
                // A name listed twice is one mode.
                if (std::find(dts.modes.begin(), dts.modes.end(), mode) == dts.modes.end()) dts.modes.push_back(mode);
            }
        } else {
            notes_.Refused("DTS APO4 mode count", where, hr);
        }
        // The current mode is one of the listed ones; when the component names another, or
        // none, the machine that loads the file starts in the first, as it would.
        platform::ScopedBstr current;
        if (SUCCEEDED(effect->GetOpMode(current.Receive())) && current.Get()) {
            platform::WString mode(current.Get(), platform::SysStringLen(current.Get()));
            if (std::find(dts.modes.begin(), dts.modes.end(), mode) != dts.modes.end()) dts.mode = mode;
        }
        // With no modes listed there is nothing to fall back on, and the mode stays empty.
        if (dts.mode.empty() && !dts.modes.empty()) dts.mode = dts.modes.front();
    }

    // The user property stores of the vendor's effect objects, with their 32-bit values.
    void CaptureEffects(IMMDevice* device, const std::string& where, sim::EndpointDescription* e)
    {
        const struct {
            const char* name;
            const CLSID* effectClass;
            sim::EffectStoreDescription sim::EndpointDescription::*store;
        } kEffects[] = {
            {"efx", &platform::ids::CLSID_EffectEfx, &sim::EndpointDescription::efx},
            {"mfx", &platform::ids::CLSID_EffectMfx, &sim::EndpointDescription::mfx},
            {"sfx", &platform::ids::CLSID_EffectSfx, &sim::EndpointDescription::sfx},
        };
        for (const auto& effect : kEffects) {
            sim::EffectStoreDescription& described = e->*effect.store;
            // The activation parameter carries the class id by pointer. It points at this local
            // copy, which has to live until Activate returns and must not be freed through the
            // PROPVARIANT.
            GUID effectClass = *effect.effectClass;
            PROPVARIANT activation{};
            activation.vt = VT_CLSID;
            activation.puuid = &effectClass;
            ComPtr<IAudioSystemEffectsPropertyStore> effects;
            ComPtr<IPropertyStore> store;
            HRESULT hr = device->Activate(platform::IidOf<IAudioSystemEffectsPropertyStore>(), CLSCTX_INPROC_SERVER,
                                          &activation, effects.ReceiveVoid());
            // An endpoint without this effect is an ordinary case: the store is marked absent,
            // with no note.
            if (FAILED(hr) || !effects) {
                described.present = false;
                continue;
            }
            DWORD count = 0;
            hr = effects->OpenUserPropertyStore(STGM_READ, store.Receive());
            if (SUCCEEDED(hr) && store) hr = store->GetCount(&count);
            if (FAILED(hr) || !store) {
                // The effect exists but its settings cannot be read: `present` is not cleared, and
                // the store is described without values.
                notes_.Refused(std::string(effect.name) + " user property store", where, FAILED(hr) ? hr : E_POINTER);
                continue;
            }
            for (DWORD i = 0; i < count; ++i) {
                PROPERTYKEY key{};
                platform::ScopedPropVariant value;
                // The || stops at the first call that fails, so hr in the note belongs to that
                // call. The value is skipped and the loop goes on with the next.
                if (FAILED(hr = store->GetAt(i, &key)) || FAILED(hr = store->GetValue(key, value.Receive()))) {
                    notes_.Refused(std::string(effect.name) + " value " + std::to_string(i), where, hr);
                    continue;
                }
                if (value.Get().vt != VT_UI4) continue;  // the stores hold the library's 32-bit settings
                described.values.emplace_back(key, value.Get().ulVal);
            }
        }
    }

    void CaptureFormats(const std::string& id, const std::string& where, sim::EndpointDescription* e)
    {
        if (!policy_) return;
        platform::CoTaskMem<WAVEFORMATEX> format;
        HRESULT hr = policy_->GetDeviceFormat(e->id.c_str(), FALSE, format.Receive());
        // DescribedFormat copies what it needs into a structure of fixed size, so nothing in the
        // description points into the memory that `format` releases on return.
        if (SUCCEEDED(hr) && format) e->format = DescribedFormat(*format.Get());
        else notes_.Failed("device format", where, FAILED(hr) ? hr : E_POINTER, "IPolicyConfigVista::GetDeviceFormat", id);
    }

    void CaptureVolume(IMMDevice* device, const std::string& id, const std::string& where, sim::EndpointDescription* e)
    {
        ComPtr<IAudioEndpointVolume> volume;
        HRESULT hr = device->Activate(platform::IidOf<IAudioEndpointVolume>(), CLSCTX_ALL, nullptr, volume.ReceiveVoid());
        sim::EndpointVolumeDescription& v = e->volume;
        // An endpoint that offers no volume control is described as having none; that is not a
        // refusal, so no note is made.
        if (FAILED(hr) || !volume) {
            v.present = false;
        } else {
            UINT channels = 0;
            BOOL muted = FALSE;
            if (FAILED(hr = volume->GetVolumeRange(&v.minDb, &v.maxDb, &v.stepDb))) {
                // A failing call may have written some of the three numbers, so the whole
                // description goes back to its defaults. This has to stay ahead of the levels and
                // the mute, which the reset would wipe.
                v = sim::EndpointVolumeDescription{};
                notes_.Failed("volume range", where, hr, "IAudioEndpointVolume::GetVolumeRange", id);
            }
            if (SUCCEEDED(hr = volume->GetChannelCount(&channels))) {
                std::vector<float> levels;
                for (UINT c = 0; c < channels; ++c) {
                    float level = 0;
                    if (FAILED(hr = volume->GetChannelVolumeLevel(c, &level))) {
                        notes_.Failed("volume level of channel " + std::to_string(c), where, hr,
                                      "IAudioEndpointVolume::GetChannelVolumeLevel", id);
                        // Leaves the loop with hr still failed, which the test after it relies on:
                        // if channel 1 of 2 fails, the level of channel 0 is discarded too and not
                        // stored as a list that is too short.
                        break;
                    }
                    levels.push_back(level);
                }
                if (SUCCEEDED(hr)) v.levelsDb = std::move(levels);
            } else {
                notes_.Failed("volume channel count", where, hr, "IAudioEndpointVolume::GetChannelCount", id);
            }
            // Read whatever became of the range and the levels, as the three do not depend on one
            // another.
            if (SUCCEEDED(hr = volume->GetMute(&muted))) v.muted = muted != FALSE;
            else notes_.Failed("mute", where, hr, "IAudioEndpointVolume::GetMute", id);
        }
        ComPtr<IAudioMeterInformation> meter;
        hr = device->Activate(platform::IidOf<IAudioMeterInformation>(), CLSCTX_ALL, nullptr, meter.ReceiveVoid());
        UINT meterChannels = 0;
        // A meter that cannot tell its channel count is described as no meter at all. Neither this
        // nor a missing session manager is noted.
        if (FAILED(hr) || !meter || FAILED(meter->GetMeteringChannelCount(&meterChannels))) e->hasMeter = false;
        ComPtr<IAudioSessionManager> sessions;
        hr = device->Activate(platform::IidOf<IAudioSessionManager>(), CLSCTX_ALL, nullptr, sessions.ReceiveVoid());
        if (FAILED(hr) || !sessions) e->hasSession = false;
    }

    // The adapter connector the endpoint's one connector is joined to.
    void CaptureTopology(IMMDevice* device, const std::string& where, sim::EndpointDescription* e)
    {
        ComPtr<IDeviceTopology> topology;
        HRESULT hr = device->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_ALL, nullptr, topology.ReceiveVoid());
        // Cleared first, so that each early return below leaves the endpoint described without a
        // topology.
        e->hasTopology = false;
        if (FAILED(hr) || !topology) return;
        ComPtr<IConnector> own, joined;
        hr = topology->GetConnector(0, own.Receive());
        if (SUCCEEDED(hr)) hr = own->GetConnectedTo(joined.Receive());
        if (FAILED(hr) || !joined) {
            // Also reached when the endpoint's connector is joined to nothing, since
            // GetConnectedTo then fails.
            notes_.Refused("adapter connector", where, FAILED(hr) ? hr : E_POINTER);
            return;
        }
        e->hasTopology = topology_.AdapterOf(joined.Get(), &e->adapter, &e->connector);
        // AdapterOf may have filled in part of the reference before it gave up; clearing both
        // fields keeps the endpoint from naming an adapter that was not captured.
        if (!e->hasTopology) e->adapter.clear(), e->connector = 0;
    }

    void CaptureDefaults(sim::MachineDescription* machine)
    {
        const std::pair<platform::WString*, EDataFlow> flows[] = {{&machine->defaultRender, eRender},
                                                                  {&machine->defaultCapture, eCapture}};
        for (const auto& [id, flow] : flows) {
            ComPtr<IMMDevice> device;
            // The console role is the one asked for, so the description has one default for each
            // flow.
            HRESULT hr = enumerator_->GetDefaultAudioEndpoint(flow, eConsole, device.Receive());
            // Not a refusal: the flow has no default endpoint, and its id stays empty without a
            // note.
            if (hr == E_NOTFOUND) continue;  // no endpoint of the flow
            platform::CoTaskMemString text;
            // When the first call failed or gave no device, GetId is skipped and `text` stays
            // null, so the test below catches those cases together with a failing GetId.
            if (SUCCEEDED(hr) && device) hr = device->GetId(text.Receive());
            if (FAILED(hr) || !text) {
                notes_.Refused("default endpoint", flow == eRender ? "render" : "capture", FAILED(hr) ? hr : E_POINTER);
                continue;
            }
            *id = text.Get();
        }
    }

    CaptureOptions options_;
    Notes notes_;
    ComPtr<IMMDeviceEnumerator> enumerator_;
    ComPtr<IPolicyConfigVista> policy_;
    ComPtr<IDtsApo4Manager> dtsManager_;
    // Built from notes_, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    TopologyCapture topology_{notes_};
};

}  // namespace

json CaptureMachine(const CaptureOptions& options) { return CaptureMachine(options, nullptr); }

json CaptureMachine(const CaptureOptions& options, json* mapping)
{
    Capture capture(options);
    // Run() is evaluated as an argument, so the walk has ended and the notes are in the
    // description before File() begins.
    return capture.File(capture.Run(), mapping);
}

}  // namespace kovra::capture
