// The simulated machine: its audio endpoints, the process-wide endpoint-notification
// registrations, and the actions a real machine performs (a jack is unplugged, the default
// device changes, a property changes). Actions raise the notifications Windows would raise,
// on a notification thread of the machine's own, as the audio service does.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sim/com_object.h"
#include "platform/sim/property_store.h"

namespace sim {

struct EndpointDescription {
    platform::WString id;  // e.g. {0.0.0.00000000}.{6a1b...}
    EDataFlow flow = eRender;
    DWORD state = DEVICE_STATE_ACTIVE;
    platform::WString friendlyName;
    platform::WString description;
    WAVEFORMATEXTENSIBLE format{};  // the shared-mode device format; a default when zero
};

class Endpoint;

class Machine {
public:
    // The machine every simulated platform function works on.
    static Machine& Current();

    // Removes every endpoint, default and registration, and waits for pending
    // notifications; the machine is then empty.
    void Reset();

    // Building. AddEndpoint raises OnDeviceAdded to registered clients.
    Endpoint* AddEndpoint(const EndpointDescription& description);
    void RemoveEndpoint(const platform::WString& id);

    // Actions.
    bool SetEndpointState(const platform::WString& id, DWORD state);
    bool SetDefaultEndpoint(EDataFlow flow, ERole role, const platform::WString& id);
    // Changes a value of the endpoint's own property store and raises OnPropertyValueChanged.
    bool SetEndpointProperty(const platform::WString& id, const PROPERTYKEY& key, const PROPVARIANT& value);
    // Raises OnPropertyValueChanged for the endpoint without changing anything.
    void NotifyPropertyChanged(const platform::WString& id, const PROPERTYKEY& key);

    // Queries. Returned endpoints are borrowed: valid while the machine keeps them.
    Endpoint* FindEndpoint(const platform::WString& id) const;
    std::vector<Endpoint*> Endpoints(EDataFlow flow, DWORD stateMask) const;
    Endpoint* DefaultEndpoint(EDataFlow flow, ERole role) const;

    // Endpoint-notification registrations (IMMDeviceEnumerator of every instance).
    HRESULT RegisterClient(IMMNotificationClient* client);
    HRESULT UnregisterClient(IMMNotificationClient* client);
    size_t RegisteredClientCount() const;

    // Runs `job` on the notification thread after everything posted before it.
    void Post(std::function<void()> job);
    // Waits until every notification posted so far has been delivered.
    void Flush();

private:
    Machine();
    void NotificationThread();
    void DeliverToClients(const std::function<void(IMMNotificationClient*)>& call);

    mutable std::mutex lock_;
    std::vector<Endpoint*> endpoints_;  // one internal reference each
    platform::WString defaults_[2][3];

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
};

// A simulated endpoint (IMMDevice, IMMEndpoint).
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
    // The endpoint's FxProperties store, written through the policy-configuration object.
    PropertyStore& FxProperties() { return *fxProperties_; }
    WAVEFORMATEXTENSIBLE Format() const;
    void SetFormat(const WAVEFORMATEXTENSIBLE& format);

private:
    Machine& machine_;
    platform::WString id_;
    EDataFlow flow_;
    mutable std::mutex lock_;
    DWORD state_;
    WAVEFORMATEXTENSIBLE format_;
    PropertyStore* properties_;
    PropertyStore* fxProperties_;
};

// Registers the simulated system's COM classes (device enumerator, policy configuration,
// DTS APO4 component) with the simulated COM run time. Idempotent.
void RegisterDefaultClasses();

// Creates the classes' objects directly (also used for class factories on Windows).
HRESULT CreateDeviceEnumerator(REFIID iid, void** ppv);
HRESULT CreatePolicyConfig(REFIID iid, void** ppv);
HRESULT CreateDtsApo4Control(REFIID iid, void** ppv);

// How often a DTS APO4 component was started, and with what argument last.
uint32_t DtsApo4StartCount();
DWORD DtsApo4LastStartArgument();

}  // namespace sim
