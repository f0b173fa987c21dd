#include "media/session_monitor.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "devices/device_list.h"

namespace kovra {
namespace {

// Activates a client on the device into `client` and initialises it in shared mode with
// the mix format. Returns the first failure, or the result of Initialize.
HRESULT OpenSharedClient(IMMDevice* device, ComPtr<IAudioClient>* client)
{
    HRESULT hr = device->Activate(platform::IidOf<IAudioClient>(), CLSCTX_ALL, nullptr, client->ReceiveVoid());
    if (FAILED(hr) || !*client) return hr;
    platform::CoTaskMem<WAVEFORMATEX> format;
    hr = (*client)->GetMixFormat(format.Receive());
    if (FAILED(hr) || !format) return hr;
    return (*client)->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kMonitorBufferDuration, 0, format.Get(), nullptr);
}

// The device of the interface record the object's data flow names, or null.
IMMDevice* RecordDevice(const ICallbackInterface& object, void* record)
{
    if (object.DataFlow() == 0) return static_cast<tRenderDeviceInterface*>(record)->Device.Get();
    if (object.DataFlow() == 1) return static_cast<tCaptureDeviceInterface*>(record)->Device.Get();
    return nullptr;
}

class SessionMonitor final : public TakeoverHandler {
public:
    // A monitor with its three events (none signalled), or null when one cannot be created.
    static std::shared_ptr<SessionMonitor> Create(IMMDevice* device)
    {
        std::shared_ptr<SessionMonitor> monitor(new (std::nothrow) SessionMonitor);
        if (!monitor) return nullptr;
        // The stop event stays signalled once set: it releases the thread and every
        // takeover that waits on this monitor, now or later.
        monitor->stop_.Set(platform::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        monitor->restart_.Set(platform::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        monitor->restarted_.Set(platform::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!monitor->stop_.IsValid() || !monitor->restart_.IsValid() || !monitor->restarted_.IsValid())
            return nullptr;
        monitor->device_ = ComPtr<IMMDevice>::Share(device);
        return monitor;
    }

    // On the notifying thread: the restart event, then the restarted event or the stop
    // event, whichever comes first, for no longer than the limit.
    void BeforeTakeoverReport() override
    {
        if (stopping_.load()) return;
        platform::SetEvent(restart_.Get());
        const HANDLE events[] = {restarted_.Get(), stop_.Get()};
        platform::WaitForMultipleObjects(2, events, FALSE, kMonitorRestartWaitMs);
    }

    // The monitor thread's work, from its first client to the stop.
    void Run()
    {
        HRESULT com = platform::CoInitialize(nullptr);
        if (device_) {
            std::lock_guard<std::mutex> hold(clientLock_);
            OpenSharedClient(device_.Get(), &client_);
        }
        const HANDLE events[] = {stop_.Get(), restart_.Get()};
        for (;;) {
            // From here until the wait returns the thread reads only its own stack: a thread
            // stopped by force in this wait never runs again, and StopMonitor may let go of
            // its reference for it.
            inWait_.store(true);
            DWORD which = platform::WaitForMultipleObjects(2, events, FALSE, INFINITE);
            inWait_.store(false);
            // A wait that fails (the events are gone) would fail again at once: the monitor
            // ends instead of spinning.
            if (which == WAIT_OBJECT_0 || which == WAIT_FAILED) break;
            if (which != WAIT_OBJECT_0 + 1) continue;
            // A stop during the renewal ends it: the stop does not wait for attempts that
            // no one will use.
            for (int attempt = 0; attempt < kMonitorRenewalAttempts && !stopping_.load(); ++attempt) {
                PauseBeforeRenewal();
                if (!stopping_.load() && Renew() == S_OK) break;
            }
            platform::SetEvent(restarted_.Get());
        }
        {
            std::lock_guard<std::mutex> hold(clientLock_);
            client_.Reset();
        }
        if (SUCCEEDED(com)) platform::CoUninitialize();
    }

    HRESULT Renew()
    {
        std::lock_guard<std::mutex> hold(clientLock_);
        if (!client_ || !device_) return E_OUTOFMEMORY;
        client_.Reset();
        return OpenSharedClient(device_.Get(), &client_);
    }

    // Asks the thread and any takeover waiting on the monitor to let go at once.
    void RequestStop()
    {
        stopping_.store(true);
        platform::SetEvent(stop_.Get());
    }

    platform::ScopedHandle& Thread() { return thread_; }

    // The thread's start block: a reference of the thread's own, which it lets go of when
    // it ends.
    std::shared_ptr<SessionMonitor>* NewStartBlock(const std::shared_ptr<SessionMonitor>& self)
    {
        startBlock_ = new (std::nothrow) std::shared_ptr<SessionMonitor>(self);
        return startBlock_;
    }

    // After the thread was ended by force: one stopped in its wait will never run again, so
    // its reference is let go of here (and with the last one the events, the device and the
    // client). One stopped anywhere else may have been in the middle of a call; it keeps
    // its reference and with it everything it may still touch (a bounded leak, once per
    // forced stop).
    void AfterForcedStop()
    {
        if (!inWait_.load()) return;
        delete startBlock_;
    }

private:
    SessionMonitor() = default;

    // Spins for the renewal pause on the performance counter, as the audio service expects
    // the device back within a few periods and a sleep may overshoot it by a scheduler
    // tick. A stop ends the pause.
    void PauseBeforeRenewal()
    {
        LARGE_INTEGER value{};
        platform::QueryPerformanceFrequency(&value);
        counterFrequency_ = value.QuadPart > 0 ? static_cast<int64_t>(value.QuadPart) : 1;
        platform::QueryPerformanceCounter(&value);
        counterStart_ = static_cast<int64_t>(value.QuadPart);
        do {
            platform::QueryPerformanceCounter(&value);
            counterNow_ = static_cast<int64_t>(value.QuadPart);
        } while (!stopping_.load() && static_cast<double>(counterNow_ - counterStart_) /
                                              static_cast<double>(counterFrequency_) <=
                                          kMonitorRenewalPause);
    }

    platform::ScopedHandle stop_;
    platform::ScopedHandle restart_;
    platform::ScopedHandle restarted_;
    platform::ScopedHandle thread_;  // the owner's; the thread never reads it
    std::atomic<bool> stopping_{false};
    std::atomic<bool> inWait_{false};
    std::shared_ptr<SessionMonitor>* startBlock_ = nullptr;
    ComPtr<IMMDevice> device_;
    std::mutex clientLock_;  // the thread renews, the host may renew through ReinitialiseClient
    ComPtr<IAudioClient> client_;
    // The renewal pause, on the monitor thread only.
    int64_t counterFrequency_ = 0;
    int64_t counterStart_ = 0;
    int64_t counterNow_ = 0;
};

std::shared_ptr<SessionMonitor> MonitorOf(const ICallbackInterface* object)
{
    return object ? std::dynamic_pointer_cast<SessionMonitor>(object->CurrentTakeoverHandler()) : nullptr;
}

// The thread's start block is a reference of its own to the monitor: a thread that outlives
// its owner's records (one stopped by force, even before it first ran) reaches no freed
// memory.
DWORD WINAPI MonitorThread(LPVOID start)
{
    auto* block = static_cast<std::shared_ptr<SessionMonitor>*>(start);
    (*block)->Run();
    delete block;
    return 0;
}

}  // namespace

HRESULT StartMonitor(ICallbackInterface* object, void* record)
{
    if (!object || !record) return E_FAIL;
    if (MonitorRunning(object)) return S_OK;  // the object holds one monitor; it goes on
    std::shared_ptr<SessionMonitor> monitor = SessionMonitor::Create(RecordDevice(*object, record));
    if (!monitor) return E_FAIL;
    std::shared_ptr<SessionMonitor>* block = monitor->NewStartBlock(monitor);
    if (!block) return E_FAIL;
    monitor->Thread().Set(platform::CreateThread(nullptr, 0, MonitorThread, block, 0, nullptr));
    if (!monitor->Thread().IsValid()) {
        delete block;
        return E_FAIL;
    }
    object->ExchangeTakeoverHandler(std::move(monitor));
    return S_OK;
}

HRESULT StopMonitor(ICallbackInterface* object)
{
    std::shared_ptr<SessionMonitor> monitor = MonitorOf(object);
    if (!monitor) return E_OUTOFMEMORY;
    object->ExchangeTakeoverHandler(nullptr);
    monitor->RequestStop();
    platform::ScopedHandle thread(std::move(monitor->Thread()));
    // A wait that failed is no timeout: it is made once more before the thread is ended.
    DWORD waited = platform::WaitForSingleObject(thread.Get(), kMonitorStopWaitMs);
    if (waited == WAIT_FAILED) waited = platform::WaitForSingleObject(thread.Get(), kMonitorStopWaitMs);
    // The thread's handle is signalled once its termination is done; only then is it sure
    // not to run on.
    if (waited != WAIT_OBJECT_0 && platform::TerminateThread(thread.Get(), 0) &&
        platform::WaitForSingleObject(thread.Get(), kMonitorStopWaitMs) == WAIT_OBJECT_0)
        monitor->AfterForcedStop();
    // The events close with the last holder: here, or after a takeover still under way.
    return S_OK;
}

bool MonitorRunning(const ICallbackInterface* object) { return MonitorOf(object) != nullptr; }

HRESULT ReinitialiseClient(ICallbackInterface* object)
{
    std::shared_ptr<SessionMonitor> monitor = MonitorOf(object);
    return monitor ? monitor->Renew() : E_OUTOFMEMORY;
}

}  // namespace kovra
