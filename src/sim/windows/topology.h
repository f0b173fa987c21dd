// The device topologies of the simulated machine, as Windows' audio service presents them:
// - per adapter (a kernel-streaming filter of the vendor's driver) an IDeviceTopology over
//   its parts (IPart, with IConnector for pins and jacks or ISubunit for nodes), their
//   links (EnumPartsIncoming/EnumPartsOutgoing), their control interfaces with real state
//   (levels per channel, mute, AGC, loudness, input selector, device-specific value) and
//   jack descriptions; the adapter is also reachable as an IMMDevice through its device
//   id (IMMDeviceEnumerator::GetDevice), which gives the IKsControl of the driver;
// - per endpoint its own one-connector topology (a software-fixed connector, index 0,
//   connected to the adapter connector the endpoint is bound to).
//
// Connectors cross topologies only through IConnector::GetConnectedTo (a software-fixed
// connection between two adapters, or an endpoint's binding); EnumParts* stay inside one
// topology and answer E_NOTFOUND at its edges, as on Windows.
//
// Lifetime: the machine owns each topology's model; the model holds one internal reference
// to each of its COM objects, which find the model again through a weak pointer. When the
// machine is reset, objects that a client still holds keep answering what they know about
// themselves (name, ids, control state) and answer AUDCLNT_E_DEVICE_INVALIDATED where they
// would need the topology (its other parts, connections, the driver).
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine_format/machine_description.h"
#include "sim/windows/callbacks.h"
#include "sim/windows/com_object.h"

namespace sim {

class Machine;
class TopologyModel;

// AUDCLNT_E_DEVICE_INVALIDATED: the device of the object went away.
inline constexpr HRESULT kDeviceInvalidated = static_cast<HRESULT>(0x88890004);

// The process id that the simulated audio service reports (IControlChangeNotify::OnNotify)
// for a change made by this process, and the one it reports for "another application".
DWORD ThisProcessId();
inline constexpr DWORD kAnotherApplicationProcessId = 0x00000A11;
// The event context of changes made by "another application":
// {A11A11A1-0000-4000-8000-0000000000A1}.
inline constexpr GUID kAnotherApplicationContext{0xa11a11a1, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0xa1}};

// Local id of an endpoint topology's only connector (pin 0 of the endpoint "filter").
inline constexpr uint32_t kEndpointConnectorLocalId = 0x00010000;

// The interface a control of this kind is reached through, and its name.
const IID& InterfaceOf(ControlDescription::Kind kind);
const char* InterfaceName(ControlDescription::Kind kind);
bool IsLevelKind(ControlDescription::Kind kind);

// A connector of some topology: the device id of the topology and the connector's local id.
struct ConnectorAddress {
    platform::WString deviceId;
    uint32_t localId = 0;
};

// The live state of one part: its controls (the current values, in the description's
// order), its jack descriptions, the driver's answers for it, and the control-change
// callbacks registered on it. Shared by the part and its control objects.
class PartState : public std::enable_shared_from_this<PartState> {
public:
    PartState(Machine& machine, platform::WString deviceId, const PartDescription& description,
              std::vector<uint32_t> inputs);

    // The key the machine's failures name this part by (FailureTargetKey of its topology's
    // device id and its local id), for the checkpoints of the part and its controls.
    std::string FailureTarget() const { return FailureTargetKey(deviceId, localId, std::nullopt); }

    // Index of the first control of `kind`, or -1. Call with `lock` held.
    int FindLocked(ControlDescription::Kind kind) const;
    // A copy of the first control of `kind`.
    std::optional<ControlDescription> Control(ControlDescription::Kind kind) const;
    // The interface ids a client can register control-change callbacks for.
    bool SupportsCallbacksFor(const IID& iid) const;

    // Raises IControlChangeNotify::OnNotify(pid, context) on every callback registered for
    // `iid`, on the machine's notification thread (context may be null).
    void NotifyChanged(const IID& iid, DWORD processId, const GUID* context);

    // Changes made from outside the control objects (another application, the driver).
    // Each validates as the control's own methods do and notifies when the value changed.
    HRESULT SetLevels(ControlDescription::Kind kind, std::optional<UINT> channel, float levelDb, DWORD processId,
                      const GUID* context);
    HRESULT SetLevelArray(ControlDescription::Kind kind, const float* levelsDb, ULONG count, DWORD processId,
                          const GUID* context);
    HRESULT SetEnabled(ControlDescription::Kind kind, bool enabled, DWORD processId, const GUID* context);
    HRESULT SetSelection(uint32_t localId, DWORD processId, const GUID* context);
    HRESULT SetDeviceSpecific(int32_t value, DWORD processId, const GUID* context);
    // Sets IsConnected of every jack; notifies IKsJackDescription callbacks on a change.
    void SetJacksConnected(bool connected);

    Machine& machine;
    const platform::WString deviceId;  // of the part's topology
    const uint32_t localId;
    mutable std::mutex lock;
    std::vector<ControlDescription> controls;
    std::vector<KSJACK_DESCRIPTION> jacks;
    bool offersJacks;  // IKsJackDescription, with or without jacks
    std::optional<DriverNodeDescription> driver;
    std::vector<uint32_t> inputs;  // local ids of the parts linked into this one
    Registrations<IControlChangeNotify> callbacks;  // keyed by interface id
};

// One part of a topology.
class Part : public ComObject<IPart, IConnector, ISubunit> {
public:
    Part(std::weak_ptr<TopologyModel> model, const platform::WString& deviceId, const PartDescription& description,
         std::vector<uint32_t> inputs, Machine& machine);
    ~Part() override;

    // A connector answers IConnector and a subunit ISubunit, not the other.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override;

    // IPart
    HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetLocalId(UINT* id) override;
    HRESULT STDMETHODCALLTYPE GetGlobalId(LPWSTR* globalId) override;
    HRESULT STDMETHODCALLTYPE GetPartType(PartType* partType) override;
    HRESULT STDMETHODCALLTYPE GetSubType(GUID* subType) override;
    HRESULT STDMETHODCALLTYPE GetControlInterfaceCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetControlInterface(UINT index, IControlInterface** controlInterface) override;
    HRESULT STDMETHODCALLTYPE EnumPartsIncoming(IPartsList** parts) override;
    HRESULT STDMETHODCALLTYPE EnumPartsOutgoing(IPartsList** parts) override;
    HRESULT STDMETHODCALLTYPE GetTopologyObject(IDeviceTopology** topology) override;
    HRESULT STDMETHODCALLTYPE Activate(DWORD clsContext, REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE RegisterControlChangeCallback(REFGUID iid, IControlChangeNotify* notify) override;
    HRESULT STDMETHODCALLTYPE UnregisterControlChangeCallback(IControlChangeNotify* notify) override;

    // IConnector
    HRESULT STDMETHODCALLTYPE GetType(ConnectorType* type) override;
    HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow* flow) override;
    HRESULT STDMETHODCALLTYPE ConnectTo(IConnector* connectTo) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE IsConnected(BOOL* connected) override;
    HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** connectedTo) override;
    HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR* connectorId) override;
    HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR* deviceId) override;

    uint32_t LocalId() const { return localId_; }
    bool IsConnector() const { return kind_ == Connector; }
    // What GetSubType and GetDataFlow answer, for the simulated driver (no checkpoint).
    const GUID& SubType() const { return subType_; }
    DataFlow Flow() const { return dataFlow_; }
    const platform::WString& GlobalId() const { return globalId_; }
    PartState& State() { return *state_; }
    // Position of the part in its topology's description order.
    size_t Index() const { return index_; }
    void SetIndex(size_t index) { index_ = index; }

private:
    struct ControlObject {
        TrackedObject* object;
        IUnknown* unknown;
    };
    HRESULT EnumParts(bool incoming, IPartsList** parts);
    // The part connected to this connector: S_OK and the part with a new reference.
    HRESULT ConnectedPart(Part** part);

    std::weak_ptr<TopologyModel> model_;
    Machine& machine_;
    uint32_t localId_;
    PartType kind_;
    GUID subType_;
    platform::WString name_;
    platform::WString globalId_;
    ConnectorType connectorType_;
    DataFlow dataFlow_;
    size_t index_ = 0;
    std::shared_ptr<PartState> state_;
    std::vector<ControlObject> controls_;  // one per control, internal references
    std::vector<ControlObject> infos_;     // IControlInterface of each control, internal references
    std::optional<ControlObject> jacks_;   // IKsJackDescription, when the part has jacks
};

// One device topology: an adapter's (a filter of the driver) or an endpoint's own.
class TopologyModel : public std::enable_shared_from_this<TopologyModel> {
public:
    static std::shared_ptr<TopologyModel> ForAdapter(Machine& machine, const AdapterDescription& adapter);
    // The endpoint's own topology: one software-fixed connector, connected to the adapter
    // connector the endpoint is bound to (when it names one).
    static std::shared_ptr<TopologyModel> ForEndpoint(Machine& machine, const EndpointDescription& endpoint);
    ~TopologyModel();
    TopologyModel(const TopologyModel&) = delete;
    TopologyModel& operator=(const TopologyModel&) = delete;

    const platform::WString& DeviceId() const { return deviceId_; }
    bool IsAdapter() const { return isAdapter_; }
    // The adapter's driver answers (parts and links cleared); empty for endpoints.
    const AdapterDescription& Driver() const { return driver_; }

    const std::vector<Part*>& Parts() const { return parts_; }
    const std::vector<Part*>& Connectors() const { return connectors_; }
    const std::vector<Part*>& Subunits() const { return subunits_; }
    Part* FindPart(uint32_t localId) const;
    // The part a kernel-streaming node id (the low 16 bits of a local id) addresses:
    // a subunit first, else any part.
    Part* FindNode(uint32_t nodeId) const;
    const std::vector<Part*>& Incoming(const Part& part) const { return incoming_[part.Index()]; }
    const std::vector<Part*>& Outgoing(const Part& part) const { return outgoing_[part.Index()]; }

    // The COM objects of the topology (borrowed; hand them out with HandOut).
    IDeviceTopology* Topology() const;
    // Adapters only: the filter as an IMMDevice, and its IKsControl (null when the driver
    // does not answer IKsControl).
    IMMDevice* FilterDevice() const;
    IKsControl* KsControl() const;

    // Connections of connectors to connectors of other topologies.
    std::optional<ConnectorAddress> PeerOf(uint32_t localId) const;
    // Connects connector `localId` to `peer`; an existing connection is kept unless `replace`.
    bool Connect(uint32_t localId, const ConnectorAddress& peer, bool replace);
    // Removes the connection of `localId` when it leads to topology `peerDeviceId`.
    void DisconnectFrom(uint32_t localId, platform::WStringView peerDeviceId);

private:
    TopologyModel(Machine& machine, platform::WString deviceId, bool isAdapter);
    void Populate(const std::vector<PartDescription>& parts, const std::vector<LinkDescription>& links);

    Machine& machine_;
    platform::WString deviceId_;
    bool isAdapter_;
    AdapterDescription driver_;
    std::vector<Part*> parts_;  // internal references
    std::vector<Part*> connectors_, subunits_;
    std::unordered_map<uint32_t, Part*> byLocalId_;
    std::unordered_map<uint32_t, Part*> byNodeId_;
    std::vector<std::vector<Part*>> incoming_, outgoing_;
    TrackedObject* topology_ = nullptr;
    IDeviceTopology* topologyInterface_ = nullptr;
    TrackedObject* filter_ = nullptr;
    IMMDevice* filterInterface_ = nullptr;
    TrackedObject* ks_ = nullptr;
    IKsControl* ksInterface_ = nullptr;

    mutable std::mutex peerLock_;
    std::unordered_map<uint32_t, ConnectorAddress> peers_;
};

// The vendor driver's IKsControl on an adapter's filter (driver.cpp).
ComObject<IKsControl>* NewKsControl(std::weak_ptr<TopologyModel> model);

// One kernel-streaming property request to the driver of `model`, as IKsControl::KsProperty
// and DeviceIoControl(IOCTL_KS_PROPERTY) on the filter's device interface deliver it
// (`property` is the request header of `propertyLength` bytes; `bytesReturned` required).
HRESULT DriverKsProperty(TopologyModel& model, const void* property, ULONG propertyLength, void* propertyData,
                         ULONG dataLength, ULONG* bytesReturned);

// The IUnknown of a simulated object.
template <class First, class... Rest>
IUnknown* UnknownOf(ComObject<First, Rest...>* object)
{
    return static_cast<IUnknown*>(static_cast<First*>(object));
}

}  // namespace sim
