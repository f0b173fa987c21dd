// The simulated machine: its adapters (kernel-streaming filters with their topologies and
// the vendor driver's answers, topology.h), its audio endpoints with their services
// (endpoint_services.h), the device interfaces SetupAPI lists, the process-wide
// endpoint-notification registrations, and the actions a real machine performs (a jack is
// unplugged, the default device changes, a property changes, another application changes
// a control or takes a device in exclusive mode). Actions raise the notifications Windows
// would raise, on a notification thread of the machine's own, as the audio service does.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "machine_format/machine_description.h"
#include "sim/windows/com_object.h"
#include "sim/windows/property_store.h"

namespace sim {

class Endpoint;
class TopologyModel;
class Part;
class EndpointVolume;
class Meter;
class SessionControl;
class SessionManager;
class EffectsObject;
struct FormatFacts;

class Machine {
public:
    // The machine every simulated platform function works on.
    static Machine& Current();

    // Removes every adapter, endpoint, device interface, default and registration, and the
    // driver hook's switches the machine's description set, and waits for pending
    // notifications; the machine is then empty.
    void Reset();

    // Building. Build resets the machine, then creates the adapters with their topologies,
    // the software connections between them, the endpoints (bound to their adapter
    // connectors), the device interfaces and the defaults of the description. Parts that
    // repeat a local id, and links and connections that name unknown parts, are left out
    // (DescriptionProblems lists them).
    void Build(const MachineDescription& description);
    // AddEndpoint raises OnDeviceAdded to registered clients. An endpoint whose adapter is
    // empty has an unconnected topology connector (GetConnectedTo answers E_NOTFOUND).
    Endpoint* AddEndpoint(const EndpointDescription& description);
    void RemoveEndpoint(const platform::WString& id);
    // Adds a device of the device tree (SetupAPI) and, for a device with a driver key,
    // creates its class key HKLM\SYSTEM\CurrentControlSet\Control\Class\<driver> in
    // the simulated registry with the description's DriverVersion and DriverDesc.
    void AddSetupDevice(const SetupDeviceDescription& description);
    // Adds a device interface after the description's (SetupAPI lists it from the next set on).
    void AddDeviceInterface(const DeviceInterfaceDescription& description);
    void SetDiagnostics(const DiagnosticsDescription& description);

    // Actions.
    bool SetEndpointState(const platform::WString& id, DWORD state);
    // What the sound control panel's disable and enable do: hiding makes the endpoint
    // disabled; showing a disabled one makes it active, or unplugged when the jacks of its
    // connector are all unplugged. OnDeviceStateChanged is raised only for a change; false
    // for an unknown endpoint.
    bool SetEndpointVisibility(const platform::WString& id, bool visible);
    bool SetDefaultEndpoint(EDataFlow flow, ERole role, const platform::WString& id);
    // Changes a value of the endpoint's own property store and raises OnPropertyValueChanged.
    bool SetEndpointProperty(const platform::WString& id, const PROPERTYKEY& key, const PROPVARIANT& value);
    // Raises OnPropertyValueChanged for the endpoint without changing anything.
    void NotifyPropertyChanged(const platform::WString& id, const PROPERTYKEY& key);
    // Another application changes a topology control of `device` (an adapter's or an
    // endpoint's topology), with kAnotherApplicationContext and process id
    // kAnotherApplicationProcessId (topology.h): level kinds take `value` in dB (all
    // channels, or `channel`), Mute/AutoGainControl/Loudness take non-zero as on,
    // InputSelector the local id of the input, DeviceSpecific the 32-bit value. False when
    // the part has no such control or the control refuses the value.
    bool ChangeControlFromAnotherApplication(platform::WStringView device, uint32_t localId,
                                             ControlDescription::Kind kind, double value,
                                             std::optional<UINT> channel = std::nullopt);
    // The driver changes a node's device-specific value by itself (a button, a jack
    // event): process id 0 and the hardware-initiated event context.
    bool ChangeDriverValue(platform::WStringView device, uint32_t localId, int32_t value);
    // Another application changes an endpoint's master volume (dB) or mute.
    bool ChangeEndpointVolumeFromAnotherApplication(platform::WStringView endpointId, float levelDb);
    bool ChangeEndpointMuteFromAnotherApplication(platform::WStringView endpointId, bool mute);
    // The endpoint's meter shows these peaks (0..1, one per channel).
    bool SetMeterPeaks(platform::WStringView endpointId, const std::vector<float>& peaks);
    // Another application opens the endpoint in exclusive mode: every registered
    // IAudioSessionEvents of its session receives
    // OnSessionDisconnected(DisconnectReasonExclusiveModeOverride).
    bool TakeOverExclusively(platform::WStringView endpointId);

    // Queries. Returned endpoints are borrowed: valid while the machine keeps them.
    Endpoint* FindEndpoint(platform::WStringView id) const;
    std::vector<Endpoint*> Endpoints(EDataFlow flow, DWORD stateMask) const;
    Endpoint* DefaultEndpoint(EDataFlow flow, ERole role) const;
    // The device of an id, as IMMDeviceEnumerator::GetDevice finds it: an endpoint, or an
    // adapter's filter (which EnumAudioEndpoints does not list); E_NOTFOUND for neither.
    HRESULT GetDevice(platform::WStringView id, IMMDevice** device) const;
    // An adapter's topology, or an endpoint's own, by device id (case-insensitive).
    std::shared_ptr<TopologyModel> FindTopology(platform::WStringView deviceId) const;
    std::shared_ptr<TopologyModel> FindAdapter(platform::WStringView deviceId) const;
    std::vector<std::shared_ptr<TopologyModel>> Adapters() const;
    // The device interfaces of the machine, in description order.
    std::vector<DeviceInterfaceDescription> DeviceInterfaces() const;
    // Whether CreateFileW opens `path` as a device: an adapter's interface path (its device
    // id after the first '.'), a present device interface or an endpoint's symbolic link,
    // compared case-insensitively.
    bool HasDevicePath(platform::WStringView path) const;
    // The device of an instance id (case-insensitive), or nullopt.
    std::optional<SetupDeviceDescription> FindSetupDevice(platform::WStringView instanceId) const;
    DiagnosticsDescription Diagnostics() const;
    // The adapter whose device id, without its "{2}." prefix, is this device interface path
    // (case-insensitive), as CreateFileW opens a filter; null for none.
    std::shared_ptr<TopologyModel> AdapterForDevicePath(platform::WStringView path) const;
    // The formats the driver takes on the endpoints whose symbolic link names this adapter
    // (each format once, in endpoint order; only those of `flow` unless it is eAll): what
    // its audio-engine node lists (render) and its format check accepts (all).
    std::vector<WAVEFORMATEXTENSIBLE> FormatsBehindAdapter(platform::WStringView adapterDeviceId,
                                                           EDataFlow flow = eAll) const;
    // Whether the driver takes `format` on one of the endpoints whose symbolic link names
    // this adapter (its format check).
    bool AdapterTakes(platform::WStringView adapterDeviceId, const FormatFacts& format) const;

    // Observability for tests.
    // Control-change callbacks registered on parts: in total (every adapter and endpoint
    // topology), on one part, or on one part for one interface.
    size_t ControlChangeRegistrationCount() const;
    size_t ControlChangeRegistrationCount(platform::WStringView device, uint32_t localId) const;
    size_t ControlChangeRegistrationCount(platform::WStringView device, uint32_t localId, const IID& iid) const;
    // IAudioEndpointVolumeCallback and IAudioSessionEvents registrations of all endpoints.
    size_t EndpointVolumeRegistrationCount() const;
    size_t SessionRegistrationCount() const;
    // The current state of a part's control of `kind` or of its jacks, or of an endpoint's
    // volume; nullopt when there is no such thing.
    std::optional<ControlDescription> CurrentControl(platform::WStringView device, uint32_t localId,
                                                     ControlDescription::Kind kind) const;
    std::optional<std::vector<KSJACK_DESCRIPTION>> CurrentJacks(platform::WStringView device, uint32_t localId) const;
    std::optional<EndpointVolumeDescription> CurrentEndpointVolume(platform::WStringView endpointId) const;

    // Endpoint-notification registrations (IMMDeviceEnumerator of every instance).
    HRESULT RegisterClient(IMMNotificationClient* client);
    HRESULT UnregisterClient(IMMNotificationClient* client);
    size_t RegisteredClientCount() const;

    // Runs `job` on the notification thread after everything posted before it.
    void Post(std::function<void()> job);
    // Waits until every notification posted so far has been delivered.
    void Flush();
    // True on the notification thread.
    bool OnNotificationThread() const { return std::this_thread::get_id() == notifierId_; }

    // A machine whose description could not be loaded stands for a system without an audio
    // service: while `reason` is a failure, creating the device enumerator (CoCreateInstance)
    // fails with it. S_OK, as at the start, makes the machine available again.
    void SetUnavailable(HRESULT reason) { unavailable_.store(reason); }
    HRESULT Unavailable() const { return unavailable_.load(); }

private:
    Machine();
    void NotificationThread();
    void DeliverToClients(const std::function<void(IMMNotificationClient*)>& call);
    // Connects the adapter connector an endpoint is bound to back to the endpoint (unless
    // it is connected already), or undoes that.
    void BindAdapterConnector(const Endpoint& endpoint);
    void UnbindAdapterConnector(const Endpoint& endpoint);
    // A part of a topology, with the topology that keeps it alive.
    struct FoundPart {
        std::shared_ptr<TopologyModel> topology;
        Part* part = nullptr;
    };
    FoundPart FindPart(platform::WStringView device, uint32_t localId) const;
    static platform::WString Key(platform::WStringView id);

    mutable std::mutex lock_;
    std::vector<Endpoint*> endpoints_;  // one internal reference each
    std::unordered_map<platform::WString, Endpoint*> endpointIndex_;  // by Key(id)
    std::vector<std::shared_ptr<TopologyModel>> adapters_;
    std::unordered_map<platform::WString, std::shared_ptr<TopologyModel>> adapterIndex_;  // by Key(device id)
    std::vector<DeviceInterfaceDescription> deviceInterfaces_;
    std::vector<SetupDeviceDescription> setupDevices_;
    DiagnosticsDescription diagnostics_;
    platform::WString defaults_[2][3];
    std::vector<platform::WString> hookSwitches_;  // the hook switches the description set

    std::mutex clientLock_;
    std::condition_variable clientIdle_;
    std::vector<IMMNotificationClient*> clients_;
    IMMNotificationClient* delivering_ = nullptr;

    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    std::thread::id notifierId_;
    std::thread notifier_;
    std::atomic<HRESULT> unavailable_{S_OK};
};

// A simulated endpoint (IMMDevice, IMMEndpoint). Activate gives, as its description has
// them: IDeviceTopology (its own one-connector topology; also when disabled or unplugged),
// IAudioEndpointVolume, IAudioMeterInformation and IAudioSessionManager (active or
// unplugged endpoints; AUDCLNT_E_DEVICE_INVALIDATED otherwise), IAudioClient (a new one on
// each activation, device_formats.h; active endpoints only), and
// IAudioSystemEffectsPropertyStore for an effect class given as a VT_CLSID activation
// parameter (E_INVALIDARG without one, E_NOTFOUND for an effect the endpoint lacks).
class Endpoint : public ComObject<IMMDevice, IMMEndpoint> {
public:
    Endpoint(Machine& machine, const EndpointDescription& description);
    ~Endpoint() override;

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD clsCtx, PROPVARIANT* params, void** ppv) override;
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override;
    HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* flow) override;

    const platform::WString& Id() const { return id_; }
    EDataFlow Flow() const { return flow_; }
    DWORD State() const;
    void SetState(DWORD state);
    PropertyStore& Properties() { return *properties_; }
    WAVEFORMATEXTENSIBLE Format() const;
    void SetFormat(const WAVEFORMATEXTENSIBLE& format);
    // The formats the driver lists for this endpoint (its audio-engine node and format
    // check), and whether it takes this one. A driver described with a list takes only
    // what it lists; one without takes every format (and lists DefaultAcceptedFormats and
    // the endpoint's own format).
    const std::vector<WAVEFORMATEXTENSIBLE>& AcceptedFormats() const { return accepted_; }
    bool HasOwnFormatList() const { return ownFormatList_; }
    bool Accepts(const FormatFacts& format) const;
    // The device interface path of its symbolic link, without the "{2}." prefix and
    // lower-cased ("\\?\hdaudio#...\ewave"); empty when it has none.
    const platform::WString& DevicePath() const { return devicePath_; }

    // The adapter connector the endpoint is bound to (empty adapter: none).
    const platform::WString& Adapter() const { return adapter_; }
    uint32_t Connector() const { return connector_; }
    // The symbolic-link property as described ("{2}.\\?\hdaudio#...\ewave"; may be empty).
    const platform::WString& SymbolicLink() const { return symbolicLink_; }
    // Its services; null where the description has none.
    const std::shared_ptr<TopologyModel>& Topology() const { return topology_; }
    EndpointVolume* Volume() const { return volume_; }
    Meter* PeakMeter() const { return meter_; }
    SessionControl* Session() const { return session_; }
    // The effect object of an effect class (EFX, MFX or SFX), or null.
    EffectsObject* Effect(const CLSID& effectClass) const;

private:
    HRESULT ActivateEffect(const PROPVARIANT* params, void** ppv);

    Machine& machine_;
    platform::WString id_;
    std::string idText_;  // UTF-8, for the machine's failures of its calls
    EDataFlow flow_;
    platform::WString adapter_;
    uint32_t connector_;
    platform::WString symbolicLink_;
    mutable std::mutex lock_;
    DWORD state_;
    WAVEFORMATEXTENSIBLE format_;
    std::vector<WAVEFORMATEXTENSIBLE> accepted_;
    bool ownFormatList_ = false;
    platform::WString devicePath_;
    PropertyStore* properties_;
    std::shared_ptr<TopologyModel> topology_;
    EndpointVolume* volume_ = nullptr;
    Meter* meter_ = nullptr;
    SessionControl* session_ = nullptr;
    SessionManager* sessions_ = nullptr;
    EffectsObject* effects_[3] = {};  // EFX, MFX, SFX
};

// What Build would leave out of a description, one line per problem (empty when nothing).
std::vector<std::string> DescriptionProblems(const MachineDescription& description);

// Registers the simulated system's COM classes (device enumerator, policy configuration,
// DTS APO4 component) with the simulated COM run time. Idempotent.
void RegisterDefaultClasses();

// Creates the classes' objects directly (also used for class factories on Windows).
HRESULT CreateDeviceEnumerator(REFIID iid, void** ppv);
HRESULT CreatePolicyConfig(REFIID iid, void** ppv);
HRESULT CreateDtsApo4Control(REFIID iid, void** ppv);
// The DirectX diagnostics provider over the current machine (dxdiag.cpp).
HRESULT CreateDxDiagProvider(REFIID iid, void** ppv);

// How often a DTS APO4 component was started, and with what argument last.
uint32_t DtsApo4StartCount();
DWORD DtsApo4LastStartArgument();

}  // namespace sim
