/*
 * Keeps the state of one simulated Windows audio machine: endpoints, adapters with their
 * topologies, device interfaces and default devices, filled by Build and emptied by Reset. Lookups
 * go through lower-cased ids under the machine's lock. A change is made first and then posted as a
 * job to a single notification thread, which calls the registered clients one after another with
 * the machine's own locks free; Flush waits until that queue has run dry. An endpoint creates the
 * services its description asks for, hands them to COM callers and gives back its references when
 * it goes.
 */
#include "sim/machine/machine.h"
#include "sim/windows/media.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/driver/driver_request.h"
#include "sim/driver/jack_events.h"
#include "sim/driver/spectrum.h"
#include "sim/windows/audio_client.h"
#include "sim/windows/com.h"
#include "sim/windows/device_formats.h"
#include "sim/windows/dts_apo4.h"
#include "sim/windows/endpoint_services.h"
#include "sim/windows/kernel.h"
#include "sim/windows/registry.h"
#include "sim/windows/topology.h"

namespace sim {
namespace {

// Where the driver's hook reads its switches, in the user's registry.
constexpr const WCHAR* kHookKey = WIDE("SOFTWARE\\Norvane\\Hook");

// 48 kHz, 16-bit stereo PCM, used when a description gives no channel count. The sizes must agree
// with each other: a block is 2 channels of 2 bytes, so 4, and a second is 48000 blocks, so 192000
// bytes.
WAVEFORMATEXTENSIBLE DefaultFormat()
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = 48000;
    f.Format.wBitsPerSample = 16;
    f.Format.nBlockAlign = 4;
    f.Format.nAvgBytesPerSec = 48000 * 4;
    // The extensible part's length: 40 bytes of WAVEFORMATEXTENSIBLE less the 18 of WAVEFORMATEX.
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = 16;
    // Front left (1) plus front right (2), one bit for each of the two channels.
    f.dwChannelMask = 3;
    // KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71}
    f.SubFormat = GUID{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    return f;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Endpoint

Endpoint::Endpoint(Machine& machine, const EndpointDescription& d)
    : ComObject("Endpoint"),
      machine_(machine),
      id_(d.id),
      idText_(platform::ToUtf8(d.id)),
      flow_(d.flow),
      adapter_(d.adapter),
      connector_(d.connector),
      symbolicLink_(d.symbolicLink),
      state_(d.state),
      format_(d.format.Format.nChannels ? d.format : DefaultFormat()),
      accepted_(d.acceptedFormats ? *d.acceptedFormats : DefaultAcceptedFormats()),
      ownFormatList_(d.acceptedFormats.has_value()),
      devicePath_(d.symbolicLink.empty() ? platform::WString() : InterfacePathOf(d.symbolicLink))
{
    // Without a list of its own the driver takes at least the format it starts with.
    if (!d.acceptedFormats && !IsListed(accepted_, FactsOf(format_.Format))) accepted_.push_back(format_);
    // The callback takes a copy of the id and the machine's address instead of `this`, because a
    // caller may still hold the store after the endpoint is gone.
    platform::WString id = id_;
    Machine* owner = &machine_;
    properties_ = new PropertyStore("EndpointPropertyStore",
                                    [owner, id](const PROPERTYKEY& key) { owner->NotifyPropertyChanged(id, key); });
    // The reference that `new` gave becomes an internal one, which the destructor gives back with
    // ReleaseInternalReference. The services made below follow the same rule, so a new one needs
    // its line in the destructor too.
    properties_->AdoptCreatorReferenceAsInternal();
    // An empty text leaves its property out of the store altogether instead of storing an empty
    // string.
    if (!d.friendlyName.empty()) properties_->PutString(platform::ids::PKEY_Device_FriendlyName, d.friendlyName.c_str());
    if (!d.description.empty()) properties_->PutString(platform::ids::PKEY_Device_DeviceDesc, d.description.c_str());
    if (!d.uniqueId.empty())
        properties_->PutString(platform::ids::PKEY_AudioDeviceAndPortUniqueId, d.uniqueId.c_str());
    if (!d.symbolicLink.empty())
        properties_->PutString(platform::ids::PKEY_AudioEndpointSymbolicLink, d.symbolicLink.c_str());

    if (d.hasTopology) topology_ = TopologyModel::ForEndpoint(machine, d);
    if (d.volume.present) {
        volume_ = new EndpointVolume(machine, d.volume, platform::ToUtf8(d.id));
        volume_->AdoptCreatorReferenceAsInternal();
    }
    if (d.hasMeter) {
        // One meter channel for each channel level of the volume, or two when the description
        // lists no levels.
        meter_ = new Meter(static_cast<UINT>(d.volume.levelsDb.empty() ? 2 : d.volume.levelsDb.size()));
        meter_->AdoptCreatorReferenceAsInternal();
    }
    if (d.hasSession) {
        session_ = new SessionControl(machine, d.id);
        session_->AdoptCreatorReferenceAsInternal();
        // The manager is built on the session, so the session has to exist first; the destructor
        // releases the two in the opposite order.
        sessions_ = new SessionManager(session_);
        sessions_->AdoptCreatorReferenceAsInternal();
    }
    // Effect() looks classes up by the same positions (EFX, MFX, SFX), so the two arrays must keep
    // one order.
    const EffectStoreDescription* effects[3] = {&d.efx, &d.mfx, &d.sfx};
    for (int i = 0; i < 3; ++i) {
        if (!effects[i]->present) continue;
        effects_[i] = new EffectsObject(*effects[i]);
        effects_[i]->AdoptCreatorReferenceAsInternal();
    }
}

Endpoint::~Endpoint()
{
    // The property store is made for every endpoint and needs no test; the other services are
    // optional and may be null.
    properties_->ReleaseInternalReference();
    for (EffectsObject* effect : effects_)
        if (effect) effect->ReleaseInternalReference();
    if (sessions_) sessions_->ReleaseInternalReference();
    if (session_) session_->ReleaseInternalReference();
    if (meter_) meter_->ReleaseInternalReference();
    if (volume_) volume_->ReleaseInternalReference();
}

// The order of the tests decides the answer. An endpoint that is not present refuses everything,
// and a disabled one still gives its topology and effect stores but refuses volume, meter,
// sessions and streams. A service the endpoint was never given answers E_NOINTERFACE, whether the
// endpoint is plugged in or not.
HRESULT Endpoint::Activate(REFIID iid, DWORD, PROPVARIANT* params, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Comes after the out pointer is cleared, so an injected failure also leaves the caller with
    // null.
    SIM_CHECKPOINT_HR("IMMDevice::Activate");
    // Read once, so that every test below judges the same state even if another thread changes it
    // meanwhile.
    const DWORD state = State();
    if (state == DEVICE_STATE_NOTPRESENT) return kDeviceInvalidated;
    if (IsEqualIID(iid, platform::IidOf<IDeviceTopology>())) {
        if (!topology_) return E_NOINTERFACE;
        return HandOut<IDeviceTopology>(topology_->Topology(), reinterpret_cast<IDeviceTopology**>(ppv));
    }
    if (IsEqualIID(iid, platform::IidOf<IAudioSystemEffectsPropertyStore>())) return ActivateEffect(params, ppv);

    // The audio services of an endpoint that is neither active nor unplugged are gone.
    const bool present = (state & (DEVICE_STATE_ACTIVE | DEVICE_STATE_UNPLUGGED)) != 0;
    if (IsEqualIID(iid, platform::IidOf<IAudioEndpointVolume>())) {
        if (!volume_) return E_NOINTERFACE;
        if (!present) return kDeviceInvalidated;
        return HandOut<IAudioEndpointVolume>(volume_, reinterpret_cast<IAudioEndpointVolume**>(ppv));
    }
    if (IsEqualIID(iid, platform::IidOf<IAudioMeterInformation>())) {
        if (!meter_) return E_NOINTERFACE;
        if (!present) return kDeviceInvalidated;
        return HandOut<IAudioMeterInformation>(meter_, reinterpret_cast<IAudioMeterInformation**>(ppv));
    }
    if (IsEqualIID(iid, platform::IidOf<IAudioSessionManager>())) {
        if (!sessions_) return E_NOINTERFACE;
        if (!present) return kDeviceInvalidated;
        return HandOut<IAudioSessionManager>(sessions_, reinterpret_cast<IAudioSessionManager**>(ppv));
    }
    if (IsEqualIID(iid, platform::IidOf<IAudioClient>())) {
        if (!present) return kDeviceInvalidated;
        return NewAudioClient(*this, ppv);
    }
    return E_NOINTERFACE;
}

// Null stands both for a class that is none of the three and for an effect the description left
// out, so ActivateEffect answers E_NOTFOUND to either.
EffectsObject* Endpoint::Effect(const CLSID& effectClass) const
{
    const CLSID* classes[3] = {&platform::ids::CLSID_EffectEfx, &platform::ids::CLSID_EffectMfx,
                               &platform::ids::CLSID_EffectSfx};
    for (int i = 0; i < 3; ++i)
        if (IsEqualGUID(effectClass, *classes[i])) return effects_[i];
    return nullptr;
}

// The effect object is named by its class in a VT_CLSID activation parameter.
HRESULT Endpoint::ActivateEffect(const PROPVARIANT* params, void** ppv)
{
    // The type is tested before `puuid` is read, because the values of a PROPVARIANT share one
    // union and another type would put something else there.
    if (!params || params->vt != VT_CLSID || !params->puuid) return E_INVALIDARG;
    EffectsObject* effect = Effect(*params->puuid);
    if (!effect) return E_NOTFOUND;
    return HandOut<IAudioSystemEffectsPropertyStore>(effect, reinterpret_cast<IAudioSystemEffectsPropertyStore**>(ppv));
}

HRESULT Endpoint::OpenPropertyStore(DWORD, IPropertyStore** store)
{
    if (!store) return E_POINTER;
    *store = nullptr;
    // The id is passed as the target, so a described failure can hit the store of this one
    // endpoint and spare the others.
    SIM_CHECKPOINT_HR_ON("IMMDevice::OpenPropertyStore", idText_);
    return HandOut<IPropertyStore>(properties_, store);
}

HRESULT Endpoint::GetId(LPWSTR* id)
{
    if (!id) return E_POINTER;
    *id = nullptr;
    SIM_CHECKPOINT_HR("IMMDevice::GetId");
    *id = TaskMemString(id_.c_str());
    // The string now belongs to the caller, who frees it with CoTaskMemFree as for a real
    // IMMDevice.
    return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT Endpoint::GetState(DWORD* state)
{
    if (!state) return E_POINTER;
    SIM_CHECKPOINT_HR("IMMDevice::GetState");
    *state = State();
    return S_OK;
}

HRESULT Endpoint::GetDataFlow(EDataFlow* flow)
{
    if (!flow) return E_POINTER;
    SIM_CHECKPOINT_HR("IMMEndpoint::GetDataFlow");
    *flow = flow_;
    return S_OK;
}

// The machine calls this while holding its own lock (Endpoints does), so the order is machine
// first, endpoint second. Code that holds the endpoint's lock must not call into the machine.
DWORD Endpoint::State() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

void Endpoint::SetState(DWORD state)
{
    std::lock_guard<std::mutex> hold(lock_);
    state_ = state;
}

WAVEFORMATEXTENSIBLE Endpoint::Format() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return format_;
}

void Endpoint::SetFormat(const WAVEFORMATEXTENSIBLE& format)
{
    std::lock_guard<std::mutex> hold(lock_);
    format_ = format;
}

// Without a list of its own the endpoint takes every format; `accepted_` is a limit only when the
// description gave it.
bool Endpoint::Accepts(const FormatFacts& format) const { return !ownFormatList_ || IsListed(accepted_, format); }

// ---------------------------------------------------------------------------------------
// Machine

Machine& Machine::Current()
{
    static Machine* machine = new Machine;  // lives as long as the process
    return *machine;
}

Machine::Machine()
{
    // Started in the constructor's body, when the queue, its lock and its condition exist, since
    // the thread uses them at once.
    notifier_ = std::thread([this] { NotificationThread(); });
    // Read before detach(), after which the std::thread object no longer knows its id. Flush and
    // UnregisterClient compare with it to notice that they run inside a notification.
    notifierId_ = notifier_.get_id();
    // The thread loops for ever on this object's members, so a Machine must not be destroyed while
    // the process runs.
    notifier_.detach();
    RegisterDefaultClasses();
    SetDevicePathHandler([this](const platform::WString& path) { return HasDevicePath(path); });
}

// Takes the machine apart in steps: queued notifications run out, the lists are emptied under the
// lock, and the objects are released after it. Clients are dropped at the very end, so they still
// hear what the teardown raises.
void Machine::Reset()
{
    Flush();
    // Dropped early, so the old machine's described failures cannot strike the steps that follow.
    SetMachineFailures({});
    std::vector<Endpoint*> old;
    std::vector<std::shared_ptr<TopologyModel>> oldAdapters;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Only swapped out here and released further down: the mutex is not recursive, so a
        // destructor that came back to the machine for this lock would block for ever.
        old.swap(endpoints_);
        endpointIndex_.clear();
        oldAdapters.swap(adapters_);
        adapterIndex_.clear();
        deviceInterfaces_.clear();
        setupDevices_.clear();
        diagnostics_ = DiagnosticsDescription{};
        for (auto& flow : defaults_)
            for (auto& role : flow) role.clear();
    }
    // The hook's switches are the machine's: the next machine has its own, or none.
    for (const platform::WString& name : hookSwitches_) DeleteValue(HKEY_CURRENT_USER, kHookKey, name);
    hookSwitches_.clear();
    for (Endpoint* e : old) e->ReleaseInternalReference();
    ClearDtsApo4Endpoints();
    ClearExternalStreams();
    SetReplyLimit(0);
    ClearSpectrumAnalysers();
    oldAdapters.clear();  // the topologies go; objects still held answer AUDCLNT_E_DEVICE_INVALIDATED
    Flush();              // what releasing them raised
    ClearJackEventRegistrations();
    // A test may have put a device-path handler of its own in place.
    SetDevicePathHandler([this](const platform::WString& path) { return HasDevicePath(path); });
    // The list holds plain pointers, so emptying it releases nothing.
    std::lock_guard<std::mutex> hold(clientLock_);
    clients_.clear();
}

Endpoint* Machine::AddEndpoint(const EndpointDescription& description)
{
    auto* endpoint = new Endpoint(*this, description);
    // This reference belongs to the machine's list; RemoveEndpoint and Reset give it back.
    endpoint->AdoptCreatorReferenceAsInternal();
    {
        std::lock_guard<std::mutex> hold(lock_);
        endpoints_.push_back(endpoint);
        Endpoint*& slot = endpointIndex_[Key(description.id)];
        if (!slot) slot = endpoint;  // of two endpoints with one id, the first is found
    }
    // Has to wait until the lock is free, since it looks the adapter up through FindAdapter, which
    // takes the same lock.
    BindAdapterConnector(*endpoint);
    AddDtsApo4Endpoint(description);
    // The notification runs later on another thread, when the caller's description may be gone, so
    // the job carries a copy of the id.
    platform::WString id = description.id;
    DeliverToClients([id](IMMNotificationClient* c) { c->OnDeviceAdded(id.c_str()); });
    // The pointer comes without a reference and holds good until the endpoint is removed or the
    // machine is reset.
    return endpoint;
}

void Machine::RemoveEndpoint(const platform::WString& id)
{
    Endpoint* removed = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = std::find_if(endpoints_.begin(), endpoints_.end(), [&](Endpoint* e) { return e->Id() == id; });
        if (it == endpoints_.end()) return;
        removed = *it;
        endpoints_.erase(it);
        endpointIndex_.erase(Key(id));
        for (Endpoint* e : endpoints_)  // another endpoint of the same id takes its place
            if (Key(e->Id()) == Key(id)) {
                endpointIndex_[Key(id)] = e;
                break;
            }
    }
    // Done while the machine's reference still keeps the endpoint alive, because the unbinding
    // reads its adapter, connector and id.
    UnbindAdapterConnector(*removed);
    RemoveDtsApo4Endpoint(id);
    DeliverToClients([id](IMMNotificationClient* c) { c->OnDeviceRemoved(id.c_str()); });
    // Last, as this may destroy the endpoint. A caller that holds a reference of its own keeps the
    // object.
    removed->ReleaseInternalReference();
}

bool Machine::SetEndpointState(const platform::WString& id, DWORD state)
{
    Endpoint* endpoint = FindEndpoint(id);
    if (!endpoint) return false;
    // The old state tells a real change from a repeat: jacks and driver events react only to a
    // change, while the clients are notified on each call.
    DWORD before = endpoint->State();
    endpoint->SetState(state);
    // Plugging or unplugging shows in the jack descriptions of the connector it is bound to.
    bool plugged = state == DEVICE_STATE_ACTIVE, unplugged = state == DEVICE_STATE_UNPLUGGED;
    // Only ACTIVE and UNPLUGGED say anything about the plug. Disabling leaves the jacks as they
    // were, and SetEndpointVisibility later reads them to choose the state to return to.
    if (before != state && (plugged || unplugged) && !endpoint->Adapter().empty()) {
        FoundPart jack = FindPart(endpoint->Adapter(), endpoint->Connector());
        if (jack.part) jack.part->State().SetJacksConnected(plugged);
    }
    // The vendor driver reports a jack change through the events registered with it.
    if (before != state && (plugged || unplugged)) {
        // Events may be registered on the endpoint's own interface path or on its adapter's, so
        // both are signalled.
        std::vector<platform::WString> paths;
        if (!endpoint->SymbolicLink().empty()) paths.push_back(InterfacePathOf(endpoint->SymbolicLink()));
        if (!endpoint->Adapter().empty()) paths.push_back(InterfacePathOf(endpoint->Adapter()));
        SignalJackEvents(paths);
    }
    // Posted after the state and the jacks are set, so a client that asks from inside its callback
    // already finds the new values.
    DeliverToClients([id, state](IMMNotificationClient* c) { c->OnDeviceStateChanged(id.c_str(), state); });
    return true;
}

// Hiding means disabling, and showing acts only on a disabled endpoint. Example: an UNPLUGGED
// endpoint that is hidden becomes DISABLED; shown again, it finds its jacks not connected and
// returns to UNPLUGGED, not to ACTIVE.
bool Machine::SetEndpointVisibility(const platform::WString& id, bool visible)
{
    Endpoint* endpoint = FindEndpoint(id);
    if (!endpoint) return false;
    const DWORD before = endpoint->State();
    DWORD after = before;
    if (!visible && before != DEVICE_STATE_NOTPRESENT) {
        after = DEVICE_STATE_DISABLED;
    } else if (visible && before == DEVICE_STATE_DISABLED) {
        // Assumed plugged when there is no adapter, no such part or no jack description to say
        // otherwise.
        bool plugged = true;
        if (!endpoint->Adapter().empty()) {
            FoundPart jack = FindPart(endpoint->Adapter(), endpoint->Connector());
            if (jack.part) {
                PartState& state = jack.part->State();
                // The jacks are guarded by the part's own lock, which ends with this block, before
                // SetEndpointState goes on. One connected jack out of several is enough.
                std::lock_guard<std::mutex> hold(state.lock);
                plugged = state.jacks.empty() ||
                          std::any_of(state.jacks.begin(), state.jacks.end(),
                                      [](const KSJACK_DESCRIPTION& j) { return j.IsConnected != FALSE; });
            }
        }
        after = plugged ? DEVICE_STATE_ACTIVE : DEVICE_STATE_UNPLUGGED;
    }
    // Nothing to change counts as success and raises no notification, for example hiding an
    // endpoint that is already disabled or not present.
    if (after == before) return true;
    return SetEndpointState(id, after);
}

bool Machine::SetDefaultEndpoint(EDataFlow flow, ERole role, const platform::WString& id)
{
    // Flow and role index `defaults_` directly, so eAll and roles outside console to
    // communications must be turned away first.
    if (flow != eRender && flow != eCapture) return false;
    if (role < eConsole || role > eCommunications) return false;
    Endpoint* endpoint = FindEndpoint(id);
    if (!endpoint || endpoint->Flow() != flow) return false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The id is stored, not the pointer: once the endpoint is removed, DefaultEndpoint looks
        // the id up, finds nothing and returns null.
        defaults_[flow][role] = id;
    }
    DeliverToClients([flow, role, id](IMMNotificationClient* c) { c->OnDefaultDeviceChanged(flow, role, id.c_str()); });
    return true;
}

bool Machine::SetEndpointProperty(const platform::WString& id, const PROPERTYKEY& key, const PROPVARIANT& value)
{
    Endpoint* endpoint = FindEndpoint(id);
    if (!endpoint) return false;
    endpoint->Properties().Put(key, value);
    NotifyPropertyChanged(id, key);
    return true;
}

void Machine::NotifyPropertyChanged(const platform::WString& id, const PROPERTYKEY& key)
{
    DeliverToClients([id, key](IMMNotificationClient* c) { c->OnPropertyValueChanged(id.c_str(), key); });
}

// The index is keyed by the folded id, so the caller's letter case does not matter. The pointer is
// returned without a reference.
Endpoint* Machine::FindEndpoint(platform::WStringView id) const
{
    std::lock_guard<std::mutex> hold(lock_);
    auto it = endpointIndex_.find(Key(id));
    return it == endpointIndex_.end() ? nullptr : it->second;
}

std::vector<Endpoint*> Machine::Endpoints(EDataFlow flow, DWORD stateMask) const
{
    std::vector<Endpoint*> found;
    std::lock_guard<std::mutex> hold(lock_);
    // Keeps the order in which endpoints were added, which also decides the fallback in
    // DefaultEndpoint.
    for (Endpoint* e : endpoints_)
        if ((flow == eAll || e->Flow() == flow) && (e->State() & stateMask)) found.push_back(e);
    return found;
}

Endpoint* Machine::DefaultEndpoint(EDataFlow flow, ERole role) const
{
    if (flow != eRender && flow != eCapture) return nullptr;
    if (role < eConsole || role > eCommunications) return nullptr;
    // Copied out so that the lock is free again: both Endpoints and FindEndpoint take it
    // themselves.
    platform::WString id;
    {
        std::lock_guard<std::mutex> hold(lock_);
        id = defaults_[flow][role];
    }
    if (id.empty()) {
        // Windows falls back to the first active endpoint of the flow.
        auto active = Endpoints(flow, DEVICE_STATE_ACTIVE);
        return active.empty() ? nullptr : active.front();
    }
    return FindEndpoint(id);
}

HRESULT Machine::RegisterClient(IMMNotificationClient* client)
{
    if (!client) return E_POINTER;
    std::lock_guard<std::mutex> hold(clientLock_);
    // No reference is taken, so the client must stay alive until it is unregistered. Duplicates
    // are kept: a client registered twice is called twice for each change and has to be
    // unregistered twice.
    clients_.push_back(client);
    return S_OK;
}

HRESULT Machine::UnregisterClient(IMMNotificationClient* client)
{
    if (!client) return E_POINTER;
    std::unique_lock<std::mutex> hold(clientLock_);
    auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end()) return E_NOTFOUND;
    // Erased before the wait. The delivery looks in this list ahead of each call, so once the last
    // registration is gone no further call to the client can begin.
    clients_.erase(it);
    // As the audio service does, an unregistration returns only after a notification that
    // is being delivered to this client has returned (unless it is called from inside it).
    if (std::this_thread::get_id() != notifierId_)
        clientIdle_.wait(hold, [&] { return delivering_ != client; });
    return S_OK;
}

size_t Machine::RegisteredClientCount() const
{
    std::lock_guard<std::mutex> hold(const_cast<std::mutex&>(clientLock_));
    return clients_.size();
}

void Machine::DeliverToClients(const std::function<void(IMMNotificationClient*)>& call)
{
    // The clients registered when the change happens hear of it (those that have gone by the
    // time it is delivered are passed over); one that registers later does not.
    std::vector<IMMNotificationClient*> snapshot;
    {
        std::lock_guard<std::mutex> hold(clientLock_);
        snapshot = clients_;
    }
    if (snapshot.empty()) return;
    // The job owns copies of the call and of the client list, because the frame that made them has
    // returned by the time it runs.
    Post([this, call, snapshot] {
        for (IMMNotificationClient* client : snapshot) {
            {
                std::lock_guard<std::mutex> hold(clientLock_);
                if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) continue;
                // Set under the same lock as the search above. UnregisterClient therefore either
                // removes the client in time for it to be skipped, or sees the delivery under way
                // and waits for it.
                delivering_ = client;
            }
            // Made with the client lock free, so that a client may register, unregister or query
            // from inside its callback.
            call(client);
            {
                std::lock_guard<std::mutex> hold(clientLock_);
                delivering_ = nullptr;
            }
            clientIdle_.notify_all();
        }
    });
}

void Machine::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        queue_.push_back(std::move(job));
    }
    // One condition serves both the notification thread and the threads waiting in Flush; waking
    // just one could wake a Flush and leave the job lying.
    queueChanged_.notify_all();
}

void Machine::Flush()
{
    // On the notification thread the wait could never end, because busy_ stays true until the job
    // that called this returns.
    if (std::this_thread::get_id() == notifierId_) return;
    std::unique_lock<std::mutex> hold(queueLock_);
    // An empty queue is not enough, since the last job is taken out before it runs; busy_ covers
    // that time.
    queueChanged_.wait(hold, [&] { return queue_.empty() && !busy_; });
}

void Machine::NotificationThread()
{
    std::unique_lock<std::mutex> hold(queueLock_);
    for (;;) {
        queueChanged_.wait(hold, [&] { return !queue_.empty(); });
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        // Set in the same locked stretch that pops the job, so Flush never sees an empty queue
        // with the job not yet marked as running.
        busy_ = true;
        // The job runs unlocked, so it may post further jobs; they are taken in turn after it.
        hold.unlock();
        job();
        hold.lock();
        busy_ = false;
        queueChanged_.notify_all();
    }
}

// ---------------------------------------------------------------------------------------
// Building from a description

platform::WString Machine::Key(platform::WStringView id)
{
    // Entries and lookups both have to pass through here; an id stored unfolded in an index would
    // not be found again.
    platform::WString key(id);
    platform::WideToLowerAscii(key);
    return key;
}

// The order follows what refers to what: adapters, then connections between them, then endpoints
// that bind to their connectors, and at last the defaults, which name endpoints.
void Machine::Build(const MachineDescription& d)
{
    Reset();
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const AdapterDescription& adapter : d.adapters) {
            platform::WString key = Key(adapter.deviceId);
            if (adapterIndex_.count(key)) continue;  // a device id names one adapter
            // Runs with the machine's lock held, so the making of a model must not call a machine
            // method that takes it.
            std::shared_ptr<TopologyModel> model = TopologyModel::ForAdapter(*this, adapter);
            adapters_.push_back(model);
            adapterIndex_[key] = model;
        }
        deviceInterfaces_ = d.deviceInterfaces;
        diagnostics_ = d.diagnostics;
    }
    // Has to follow Reset, which empties the list of failures.
    SetMachineFailures(d.failures);
    for (const SetupDeviceDescription& device : d.devices) AddSetupDevice(device);
    for (const ConnectionDescription& c : d.connections) {
        std::shared_ptr<TopologyModel> a = FindAdapter(c.adapterA), b = FindAdapter(c.adapterB);
        // A connection that names an unknown adapter, or a part that is no connector, is passed
        // over in silence; DescriptionProblems is where such entries are reported.
        if (!a || !b) continue;
        Part* pa = a->FindPart(c.connectorA);
        Part* pb = b->FindPart(c.connectorB);
        if (!pa || !pb || !pa->IsConnector() || !pb->IsConnector()) continue;
        // Entered on both sides, so the link can be followed from either end. The address uses the
        // id as the model holds it, not the connection's spelling, which may differ in case.
        a->Connect(c.connectorA, ConnectorAddress{b->DeviceId(), c.connectorB}, true);
        b->Connect(c.connectorB, ConnectorAddress{a->DeviceId(), c.connectorA}, true);
    }
    for (const EndpointDescription& e : d.endpoints) AddEndpoint(e);
    for (const auto& [name, value] : d.hookSwitches) {
        SetDword(HKEY_CURRENT_USER, kHookKey, name, value);
        // Remembered so that Reset deletes just the values written here and leaves others under
        // the key alone.
        hookSwitches_.push_back(name);
    }
    // Positions 0 and 1 are eRender and eCapture, which the cast below relies on.
    const platform::WString* defaults[2] = {&d.defaultRender, &d.defaultCapture};
    for (int flow = 0; flow < 2; ++flow) {
        if (defaults[flow]->empty()) continue;
        // One described default serves all three roles. If it names no endpoint of that flow, the
        // call is refused and the role stays empty, so the first active endpoint answers instead.
        for (int role = eConsole; role <= eCommunications; ++role)
            SetDefaultEndpoint(static_cast<EDataFlow>(flow), static_cast<ERole>(role), *defaults[flow]);
    }
    InstallAsioDrivers(d.asioDrivers);
    Flush();
}

void Machine::AddSetupDevice(const SetupDeviceDescription& description)
{
    // The class key is made only for a device with a driver, and version and description are
    // written only when given, so a value missing from the description is missing in the registry
    // too.
    if (!description.driver.empty()) {
        const platform::WString key = WIDE("SYSTEM\\CurrentControlSet\\Control\\Class\\") + description.driver;
        CreateKey(HKEY_LOCAL_MACHINE, key);
        if (description.driverVersion)
            SetString(HKEY_LOCAL_MACHINE, key, WIDE("DriverVersion"), *description.driverVersion);
        if (description.driverDesc) SetString(HKEY_LOCAL_MACHINE, key, WIDE("DriverDesc"), *description.driverDesc);
    }
    std::lock_guard<std::mutex> hold(lock_);
    setupDevices_.push_back(description);
}

void Machine::AddDeviceInterface(const DeviceInterfaceDescription& description)
{
    std::lock_guard<std::mutex> hold(lock_);
    deviceInterfaces_.push_back(description);
}

void Machine::SetDiagnostics(const DiagnosticsDescription& description)
{
    std::lock_guard<std::mutex> hold(lock_);
    diagnostics_ = description;
}

// Returns a copy of the first match, which stays valid after the lock is released even if the list
// is reset.
std::optional<SetupDeviceDescription> Machine::FindSetupDevice(platform::WStringView instanceId) const
{
    const platform::WString key = Key(instanceId);
    std::lock_guard<std::mutex> hold(lock_);
    for (const SetupDeviceDescription& device : setupDevices_)
        if (Key(device.instanceId) == key) return device;
    return std::nullopt;
}

DiagnosticsDescription Machine::Diagnostics() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return diagnostics_;
}

void Machine::BindAdapterConnector(const Endpoint& endpoint)
{
    // The address stored below leads to a connector in the endpoint's own topology, so an endpoint
    // without one is not bound.
    if (endpoint.Adapter().empty() || !endpoint.Topology()) return;
    std::shared_ptr<TopologyModel> adapter = FindAdapter(endpoint.Adapter());
    if (!adapter) return;
    adapter->Connect(endpoint.Connector(), ConnectorAddress{endpoint.Id(), kEndpointConnectorLocalId}, false);
}

void Machine::UnbindAdapterConnector(const Endpoint& endpoint)
{
    if (endpoint.Adapter().empty()) return;
    std::shared_ptr<TopologyModel> adapter = FindAdapter(endpoint.Adapter());
    if (adapter) adapter->DisconnectFrom(endpoint.Connector(), endpoint.Id());
}

// Collects every problem it finds instead of stopping at the first, and changes nothing; an empty
// result means that none was found. Ids are folded as Machine::Key does, so ids that would meet in
// the machine's index also meet here.
std::vector<std::string> DescriptionProblems(const MachineDescription& d)
{
    std::vector<std::string> problems;
    auto text = [](platform::WStringView w) { return platform::ToUtf8(w); };
    std::unordered_map<platform::WString, const AdapterDescription*> adapters;
    for (const AdapterDescription& a : d.adapters) {
        platform::WString key(a.deviceId);
        platform::WideToLowerAscii(key);
        // The first adapter of an id stays in the map, as it does in Build, and later links and
        // connections are judged against that one.
        if (!adapters.emplace(key, &a).second) problems.push_back("adapter " + text(a.deviceId) + " appears twice");
        std::unordered_map<uint32_t, const PartDescription*> parts;
        for (const PartDescription& p : a.parts)
            if (!parts.emplace(p.localId, &p).second)
                problems.push_back("adapter " + text(a.deviceId) + ": local id " + std::to_string(p.localId) +
                                   " appears twice");
        for (const LinkDescription& l : a.links)
            if (!parts.count(l.from) || !parts.count(l.to))
                problems.push_back("adapter " + text(a.deviceId) + ": link " + std::to_string(l.from) + " -> " +
                                   std::to_string(l.to) + " names an unknown part");
    }
    // Null covers three cases alike: an unknown adapter, an unknown local id, and a part that is
    // not a connector.
    auto connector = [&](const platform::WString& device, uint32_t localId) -> const PartDescription* {
        platform::WString key(device);
        platform::WideToLowerAscii(key);
        auto it = adapters.find(key);
        if (it == adapters.end()) return nullptr;
        for (const PartDescription& p : it->second->parts)
            if (p.localId == localId) return p.kind == Connector ? &p : nullptr;
        return nullptr;
    };
    for (const ConnectionDescription& c : d.connections)
        if (!connector(c.adapterA, c.connectorA) || !connector(c.adapterB, c.connectorB))
            problems.push_back("connection " + text(c.adapterA) + "/" + std::to_string(c.connectorA) + " - " +
                               text(c.adapterB) + "/" + std::to_string(c.connectorB) + " names an unknown connector");
    // An endpoint that names no adapter is in order, since it is simply not bound to one.
    for (const EndpointDescription& e : d.endpoints)
        if (!e.adapter.empty() && !connector(e.adapter, e.connector))
            problems.push_back("endpoint " + text(e.id) + " is bound to an unknown connector " + text(e.adapter) + "/" +
                               std::to_string(e.connector));
    return problems;
}

// ---------------------------------------------------------------------------------------
// Finding devices, topologies and parts

HRESULT Machine::GetDevice(platform::WStringView id, IMMDevice** device) const
{
    if (!device) return E_POINTER;
    *device = nullptr;
    // Endpoints are tried before adapters, so an id that both share opens the endpoint.
    if (Endpoint* endpoint = FindEndpoint(id)) return HandOut<IMMDevice>(endpoint, device);
    // The local shared_ptr keeps the model alive until its filter device has been handed out.
    if (std::shared_ptr<TopologyModel> adapter = FindAdapter(id)) return HandOut<IMMDevice>(adapter->FilterDevice(), device);
    return E_NOTFOUND;
}

std::shared_ptr<TopologyModel> Machine::FindAdapter(platform::WStringView deviceId) const
{
    std::lock_guard<std::mutex> hold(lock_);
    auto it = adapterIndex_.find(Key(deviceId));
    // Shared ownership lets the caller finish with the model even when Reset drops it from the
    // machine meanwhile.
    return it == adapterIndex_.end() ? nullptr : it->second;
}

std::shared_ptr<TopologyModel> Machine::FindTopology(platform::WStringView deviceId) const
{
    platform::WString key = Key(deviceId);
    std::lock_guard<std::mutex> hold(lock_);
    // Adapters are looked up first here, and an endpoint's model is returned only when no adapter
    // has the id. The result may be null for an endpoint without a topology.
    auto adapter = adapterIndex_.find(key);
    if (adapter != adapterIndex_.end()) return adapter->second;
    auto endpoint = endpointIndex_.find(key);
    if (endpoint != endpointIndex_.end()) return endpoint->second->Topology();
    return nullptr;
}

std::vector<std::shared_ptr<TopologyModel>> Machine::Adapters() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return adapters_;
}

bool Machine::HasDevicePath(platform::WStringView path) const
{
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& adapter : adapters_)
        if (platform::WideEqualsNoCase(InterfacePathOf(adapter->DeviceId()), path)) return true;
    // A listed interface marked as not present is passed over, though DeviceInterfaces still
    // returns it.
    for (const auto& device : deviceInterfaces_)
        if (device.present && platform::WideEqualsNoCase(device.devicePath, path)) return true;
    for (const Endpoint* endpoint : endpoints_)
        if (!endpoint->SymbolicLink().empty() && platform::WideEqualsNoCase(InterfacePathOf(endpoint->SymbolicLink()), path))
            return true;
    return false;
}

std::vector<DeviceInterfaceDescription> Machine::DeviceInterfaces() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return deviceInterfaces_;
}

std::shared_ptr<TopologyModel> Machine::AdapterForDevicePath(platform::WStringView path) const
{
    std::lock_guard<std::mutex> hold(lock_);
    // Looks at adapters alone, so a path that HasDevicePath knows only from an endpoint or a
    // listed interface gives null.
    for (const auto& adapter : adapters_)
        if (platform::WideEqualsNoCase(InterfacePathOf(adapter->DeviceId()), path)) return adapter;
    return nullptr;
}

std::vector<WAVEFORMATEXTENSIBLE> Machine::FormatsBehindAdapter(platform::WStringView adapterDeviceId,
                                                                EDataFlow flow) const
{
    platform::WString path = InterfacePathOf(adapterDeviceId);
    std::vector<WAVEFORMATEXTENSIBLE> formats;
    std::lock_guard<std::mutex> hold(lock_);
    for (Endpoint* e : endpoints_) {
        // An endpoint counts as behind the adapter when its own interface path equals the
        // adapter's; the adapter id in its description plays no part.
        if (e->DevicePath().empty() || !platform::WideEqualsNoCase(e->DevicePath(), path)) continue;
        if (flow != eAll && e->Flow() != flow) continue;
        // Formats are the same only when all their bytes are, so two that differ just in the
        // channel mask are both kept.
        for (const WAVEFORMATEXTENSIBLE& f : e->AcceptedFormats())
            if (std::none_of(formats.begin(), formats.end(),
                             [&](const WAVEFORMATEXTENSIBLE& known) { return std::memcmp(&known, &f, sizeof f) == 0; }))
                formats.push_back(f);
    }
    return formats;
}

bool Machine::AdapterTakes(platform::WStringView adapterDeviceId, const FormatFacts& format) const
{
    platform::WString path = InterfacePathOf(adapterDeviceId);
    std::lock_guard<std::mutex> hold(lock_);
    // One endpoint on the path that takes the format is enough, whatever its flow. An endpoint
    // without a list of its own makes this true for every format, and with no endpoint on the path
    // the answer is false.
    return std::any_of(endpoints_.begin(), endpoints_.end(), [&](const Endpoint* e) {
        return !e->DevicePath().empty() && platform::WideEqualsNoCase(e->DevicePath(), path) && e->Accepts(format);
    });
}

Machine::FoundPart Machine::FindPart(platform::WStringView device, uint32_t localId) const
{
    FoundPart found;
    found.topology = FindTopology(device);
    if (found.topology) found.part = found.topology->FindPart(localId);
    // The part is a plain pointer into the topology, so the two are returned together: use the
    // part only while the result, and with it the shared_ptr, is alive.
    return found;
}

// ---------------------------------------------------------------------------------------
// Actions of other applications and of the driver

bool Machine::ChangeControlFromAnotherApplication(platform::WStringView device, uint32_t localId,
                                                  ControlDescription::Kind kind, double value,
                                                  std::optional<UINT> channel)
{
    using Kind = ControlDescription::Kind;
    FoundPart found = FindPart(device, localId);
    if (!found.part) return false;
    PartState& state = found.part->State();
    // Context and process id travel with the change, so that a listener can tell it from one it
    // made itself.
    const GUID* context = &kAnotherApplicationContext;
    const DWORD pid = kAnotherApplicationProcessId;
    // Stays in place for a kind that no case names, so the call then reports failure.
    HRESULT hr = E_NOINTERFACE;
    switch (kind) {
    case Kind::VolumeLevel:
    case Kind::Bass:
    case Kind::Treble:
        hr = state.SetLevels(kind, channel, static_cast<float>(value), pid, context);
        break;
    case Kind::Mute:
    case Kind::AutoGainControl:
    case Kind::Loudness:
        hr = state.SetEnabled(kind, value != 0, pid, context);
        break;
    case Kind::InputSelector:
        // Tested before the cast, because converting a double outside the target's range is
        // undefined. The cast drops the fraction: 2.9 selects 2.
        if (value < 0 || value > 0xFFFFFFFFu) return false;
        hr = state.SetSelection(static_cast<uint32_t>(value), pid, context);
        break;
    case Kind::DeviceSpecific:
        // The same guard for the signed range; here the value is rounded, so 2.5 becomes 3 and
        // -2.5 becomes -3.
        if (value < INT32_MIN || value > INT32_MAX) return false;
        hr = state.SetDeviceSpecific(static_cast<int32_t>(std::lround(value)), pid, context);
        break;
    }
    return SUCCEEDED(hr);
}

bool Machine::ChangeDriverValue(platform::WStringView device, uint32_t localId, int32_t value)
{
    FoundPart found = FindPart(device, localId);
    if (!found.part) return false;
    // Process id 0 and the hardware context report the change as coming from the device instead of
    // from an application.
    return SUCCEEDED(found.part->State().SetDeviceSpecific(value, 0, &platform::ids::EventContext_HardwareInitiated));
}

bool Machine::ChangeEndpointVolumeFromAnotherApplication(platform::WStringView endpointId, float levelDb)
{
    Endpoint* endpoint = FindEndpoint(endpointId);
    // An endpoint may have been described without a volume, which is answered like an unknown id.
    if (!endpoint || !endpoint->Volume()) return false;
    return SUCCEEDED(endpoint->Volume()->ChangeMaster(levelDb, &kAnotherApplicationContext));
}

bool Machine::ChangeEndpointMuteFromAnotherApplication(platform::WStringView endpointId, bool mute)
{
    Endpoint* endpoint = FindEndpoint(endpointId);
    if (!endpoint || !endpoint->Volume()) return false;
    return SUCCEEDED(endpoint->Volume()->ChangeMute(mute, &kAnotherApplicationContext));
}

bool Machine::SetMeterPeaks(platform::WStringView endpointId, const std::vector<float>& peaks)
{
    Endpoint* endpoint = FindEndpoint(endpointId);
    if (!endpoint || !endpoint->PeakMeter()) return false;
    endpoint->PeakMeter()->SetPeaks(peaks);
    return true;
}

bool Machine::TakeOverExclusively(platform::WStringView endpointId)
{
    Endpoint* endpoint = FindEndpoint(endpointId);
    if (!endpoint || !endpoint->Session()) return false;
    // The reason Windows gives a session when another application opens the device in exclusive
    // mode.
    endpoint->Session()->Disconnect(DisconnectReasonExclusiveModeOverride);
    return true;
}

// ---------------------------------------------------------------------------------------
// Observability

size_t Machine::ControlChangeRegistrationCount() const
{
    // Adapters() takes and frees the lock by itself, so it has to be called before the block below
    // takes it.
    std::vector<std::shared_ptr<TopologyModel>> topologies = Adapters();
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (Endpoint* e : endpoints_)
            if (e->Topology()) topologies.push_back(e->Topology());
    }
    size_t total = 0;
    // Counted with the machine's lock free; the shared pointers in the list keep the topologies
    // alive meanwhile.
    for (const auto& topology : topologies)
        for (Part* part : topology->Parts()) total += part->State().callbacks.Count();
    return total;
}

size_t Machine::ControlChangeRegistrationCount(platform::WStringView device, uint32_t localId) const
{
    FoundPart found = FindPart(device, localId);
    return found.part ? found.part->State().callbacks.Count() : 0;
}

size_t Machine::ControlChangeRegistrationCount(platform::WStringView device, uint32_t localId, const IID& iid) const
{
    FoundPart found = FindPart(device, localId);
    return found.part ? found.part->State().callbacks.Count(iid) : 0;
}

size_t Machine::EndpointVolumeRegistrationCount() const
{
    std::lock_guard<std::mutex> hold(lock_);
    size_t total = 0;
    // Counted under the machine's lock, so RegistrationCount must not call back into a machine
    // method that takes it.
    for (Endpoint* e : endpoints_)
        if (e->Volume()) total += e->Volume()->RegistrationCount();
    return total;
}

size_t Machine::SessionRegistrationCount() const
{
    std::lock_guard<std::mutex> hold(lock_);
    size_t total = 0;
    for (Endpoint* e : endpoints_)
        if (e->Session()) total += e->Session()->RegistrationCount();
    return total;
}

std::optional<ControlDescription> Machine::CurrentControl(platform::WStringView device, uint32_t localId,
                                                          ControlDescription::Kind kind) const
{
    FoundPart found = FindPart(device, localId);
    if (!found.part) return std::nullopt;
    return found.part->State().Control(kind);
}

std::optional<std::vector<KSJACK_DESCRIPTION>> Machine::CurrentJacks(platform::WStringView device, uint32_t localId) const
{
    FoundPart found = FindPart(device, localId);
    if (!found.part) return std::nullopt;
    // The copy to return is made before this guard ends, so the caller gets a consistent set of
    // jacks.
    std::lock_guard<std::mutex> hold(found.part->State().lock);
    return found.part->State().jacks;
}

std::optional<EndpointVolumeDescription> Machine::CurrentEndpointVolume(platform::WStringView endpointId) const
{
    Endpoint* endpoint = FindEndpoint(endpointId);
    if (!endpoint || !endpoint->Volume()) return std::nullopt;
    return endpoint->Volume()->Current();
}

// The first use of Current() makes the machine and starts its thread, so even this question can do
// so.
bool OnNotificationThread() { return Machine::Current().OnNotificationThread(); }

}  // namespace sim
