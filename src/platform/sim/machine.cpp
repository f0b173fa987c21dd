/*
 * Keeps a set of audio endpoints in memory and tells registered clients when they change. An
 * action updates the stored state first, then queues a job that one background thread runs in
 * posting order, so the caller does not run client callbacks itself. Endpoints and defaults,
 * client registrations and the job queue each have their own lock, and callbacks run with none of
 * the three held. Flush waits for the queue to drain, and Reset depends on that before it lets go
 * of the endpoints.
 */
#include "platform/sim/machine.h"

#include <algorithm>

#include "platform/sim/com.h"

namespace sim {
namespace {

WAVEFORMATEXTENSIBLE DefaultFormat()
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = 48000;
    f.Format.wBitsPerSample = 16;
    // The fields must agree: 2 channels * 16 bits / 8 gives a frame of 4 bytes, and 48000 frames
    // of 4 bytes give 192000 bytes per second.
    f.Format.nBlockAlign = 4;
    f.Format.nAvgBytesPerSec = 48000 * 4;
    // The extensible part adds 22 bytes: the 40-byte WAVEFORMATEXTENSIBLE less the 18-byte
    // WAVEFORMATEX.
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
      flow_(d.flow),
      state_(d.state),
      format_(d.format.Format.nChannels ? d.format : DefaultFormat())
{
    // The callback captures a copy of the id and the machine pointer, not the endpoint, so it
    // stays usable if the store outlives the endpoint.
    platform::WString id = id_;
    Machine* owner = &machine_;
    properties_ = new PropertyStore("EndpointPropertyStore",
                                    [owner, id](const PROPERTYKEY& key) { owner->NotifyPropertyChanged(id, key); });
    properties_->AdoptCreatorReferenceAsInternal();
    fxProperties_ = new PropertyStore("FxPropertyStore");
    fxProperties_->AdoptCreatorReferenceAsInternal();
    // An empty name writes nothing, so the property is absent rather than present with an empty
    // text.
    if (!d.friendlyName.empty()) properties_->PutString(platform::ids::PKEY_Device_FriendlyName, d.friendlyName.c_str());
    if (!d.description.empty()) properties_->PutString(platform::ids::PKEY_Device_DeviceDesc, d.description.c_str());
}

Endpoint::~Endpoint()
{
    properties_->ReleaseInternalReference();
    fxProperties_->ReleaseInternalReference();
}

// The output is nulled before anything that can fail, so a caller never reads a stale pointer
// after an error. The state is checked before the interface: an unplugged endpoint answers
// ERROR_NOT_READY for every iid.
HRESULT Endpoint::Activate(REFIID iid, DWORD, PROPVARIANT*, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    SIM_CHECKPOINT_HR("IMMDevice::Activate");
    if (State() != DEVICE_STATE_ACTIVE) return HRESULT_FROM_WIN32(ERROR_NOT_READY);
    return E_NOINTERFACE;
}

HRESULT Endpoint::OpenPropertyStore(DWORD, IPropertyStore** store)
{
    if (!store) return E_POINTER;
    *store = nullptr;
    SIM_CHECKPOINT_HR("IMMDevice::OpenPropertyStore");
    return HandOut<IPropertyStore>(properties_, store);
}

HRESULT Endpoint::GetId(LPWSTR* id)
{
    if (!id) return E_POINTER;
    *id = nullptr;
    SIM_CHECKPOINT_HR("IMMDevice::GetId");
    *id = TaskMemString(id_.c_str());
    // A null copy can only mean that the allocation failed. The caller owns the text and frees it
    // with CoTaskMemFree.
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

// Machine::Endpoints calls this while holding the machine's lock, so the order is machine lock
// first, endpoint lock second. Code holding the endpoint's lock must not call into the machine.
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

// ---------------------------------------------------------------------------------------
// Machine

Machine& Machine::Current()
{
    // The detached notification thread goes on using this object, so it is never destroyed; a
    // plain static object would be torn down at exit under the running thread.
    static Machine* machine = new Machine;  // lives as long as the process
    return *machine;
}

Machine::Machine()
{
    notifier_ = std::thread([this] { NotificationThread(); });
    notifierId_ = notifier_.get_id();
    notifier_.detach();
    RegisterDefaultClasses();
}

void Machine::Reset()
{
    // Jobs already queued still reach the registered clients before the lists are emptied.
    Flush();
    std::vector<Endpoint*> old;
    {
        std::lock_guard<std::mutex> hold(lock_);
        old.swap(endpoints_);
        for (auto& flow : defaults_)
            for (auto& role : flow) role.clear();
    }
    // References are dropped after the lock is released, so an endpoint's destructor does not run
    // under it.
    for (Endpoint* e : old) e->ReleaseInternalReference();
    std::lock_guard<std::mutex> hold(clientLock_);
    clients_.clear();
}

Endpoint* Machine::AddEndpoint(const EndpointDescription& description)
{
    auto* endpoint = new Endpoint(*this, description);
    endpoint->AdoptCreatorReferenceAsInternal();
    {
        std::lock_guard<std::mutex> hold(lock_);
        endpoints_.push_back(endpoint);
    }
    platform::WString id = description.id;
    DeliverToClients([id](IMMNotificationClient* c) { c->OnDeviceAdded(id.c_str()); });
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
    }
    // The job carries only a copy of the id, so the endpoint may be gone before clients hear of
    // its removal.
    DeliverToClients([id](IMMNotificationClient* c) { c->OnDeviceRemoved(id.c_str()); });
    removed->ReleaseInternalReference();
}

bool Machine::SetEndpointState(const platform::WString& id, DWORD state)
{
    Endpoint* endpoint = FindEndpoint(id);
    if (!endpoint) return false;
    // The state is stored before the job is posted, so a client that asks from its callback sees
    // the new value. Setting the same state again still raises a notification.
    endpoint->SetState(state);
    DeliverToClients([id, state](IMMNotificationClient* c) { c->OnDeviceStateChanged(id.c_str(), state); });
    return true;
}

bool Machine::SetDefaultEndpoint(EDataFlow flow, ERole role, const platform::WString& id)
{
    // These checks keep the indexes inside defaults_[2][3]: eCapture with eCommunications, the
    // largest pair, is defaults_[1][2]. eAll is refused.
    if (flow != eRender && flow != eCapture) return false;
    if (role < eConsole || role > eCommunications) return false;
    Endpoint* endpoint = FindEndpoint(id);
    if (!endpoint || endpoint->Flow() != flow) return false;
    {
        std::lock_guard<std::mutex> hold(lock_);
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

Endpoint* Machine::FindEndpoint(const platform::WString& id) const
{
    std::lock_guard<std::mutex> hold(lock_);
    for (Endpoint* e : endpoints_)
        if (platform::WideEqualsNoCase(e->Id(), id)) return e;
    return nullptr;
}

std::vector<Endpoint*> Machine::Endpoints(EDataFlow flow, DWORD stateMask) const
{
    std::vector<Endpoint*> found;
    std::lock_guard<std::mutex> hold(lock_);
    // The mask selects by bit: with active (1) and unplugged (8) the mask is 9, and an endpoint in
    // state 8 passes because 8 & 9 is not zero.
    for (Endpoint* e : endpoints_)
        if ((flow == eAll || e->Flow() == flow) && (e->State() & stateMask)) found.push_back(e);
    return found;
}

Endpoint* Machine::DefaultEndpoint(EDataFlow flow, ERole role) const
{
    if (flow != eRender && flow != eCapture) return nullptr;
    if (role < eConsole || role > eCommunications) return nullptr;
    platform::WString id;
    {
        // The lock is held only to copy the id, because Endpoints and FindEndpoint take the same
        // non-recursive mutex. A stored id whose endpoint is gone gives null, not the fallback.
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
    // The raw pointer is kept without AddRef, so the client must stay alive until it unregisters.
    // Registering twice means two calls per notification.
    clients_.push_back(client);
    return S_OK;
}

HRESULT Machine::UnregisterClient(IMMNotificationClient* client)
{
    if (!client) return E_POINTER;
    // The removal and the wait share the lock under which the delivery loop checks registration
    // and sets delivering_. The loop therefore either finds the client gone or is seen delivering
    // to it.
    std::unique_lock<std::mutex> hold(clientLock_);
    auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end()) return E_NOTFOUND;
    clients_.erase(it);
    // As the audio service does, an unregistration returns only after a notification that
    // is being delivered to this client has returned (unless it is called from inside it).
    if (std::this_thread::get_id() != notifierId_)
        clientIdle_.wait(hold, [&] { return delivering_ != client; });
    return S_OK;
}

size_t Machine::RegisteredClientCount() const
{
    // The cast is needed because clientLock_ is not mutable.
    std::lock_guard<std::mutex> hold(const_cast<std::mutex&>(clientLock_));
    return clients_.size();
}

void Machine::DeliverToClients(const std::function<void(IMMNotificationClient*)>& call)
{
    Post([this, call] {
        // The list is copied when the job runs, not when it was posted, so a client registered in
        // between is still told.
        std::vector<IMMNotificationClient*> snapshot;
        {
            std::lock_guard<std::mutex> hold(clientLock_);
            snapshot = clients_;
        }
        for (IMMNotificationClient* client : snapshot) {
            {
                std::lock_guard<std::mutex> hold(clientLock_);
                // An earlier callback or another thread may have unregistered this client since
                // the copy was made; its pointer may then be dangling and must not be called.
                if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) continue;
                delivering_ = client;
            }
            // Called without the lock, so a client can register or unregister from inside its
            // callback.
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
    // The worker and the callers of Flush wait on the same condition variable; waking just one
    // could pick a flusher and leave the job waiting.
    queueChanged_.notify_all();
}

void Machine::Flush()
{
    // On the notification thread the wait would be for the running job itself and would never end.
    if (std::this_thread::get_id() == notifierId_) return;
    std::unique_lock<std::mutex> hold(queueLock_);
    // The queue alone is not enough: a running job has already left it, and busy_ covers that
    // time. Jobs posted meanwhile prolong the wait.
    queueChanged_.wait(hold, [&] { return queue_.empty() && !busy_; });
}

void Machine::NotificationThread()
{
    std::unique_lock<std::mutex> hold(queueLock_);
    for (;;) {
        queueChanged_.wait(hold, [&] { return !queue_.empty(); });
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        // Set before the lock is released, so Flush cannot see an empty queue and an idle thread
        // while the job is about to run.
        busy_ = true;
        hold.unlock();
        job();
        hold.lock();
        busy_ = false;
        queueChanged_.notify_all();
    }
}

}  // namespace sim
