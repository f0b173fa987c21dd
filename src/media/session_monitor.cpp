#include "media/session_monitor.h"

#include "devices/device_list.h"

namespace kovra {
namespace {

// The members a monitor works on, found by the object's data flow.
struct MonitorTarget {
    ComPtr<IAudioClient>* client = nullptr;
    ComPtr<IMMDevice>* device = nullptr;
};

bool FindTarget(ICallbackInterface* object, MonitorTarget* target)
{
    if (!object->monitorState) return false;
    if (object->DataFlow() == 0) {
        auto* record = static_cast<tRenderDeviceInterface*>(object->monitorState);
        *target = {&record->AudioClient, &record->Device};
        return true;
    }
    if (object->DataFlow() == 1) {
        auto* record = static_cast<tCaptureDeviceInterface*>(object->monitorState);
        *target = {&record->AudioClient, &record->Device};
        return true;
    }
    return false;
}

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

// Spins for the renewal pause on the performance counter, as the audio service expects
// the device back within a few periods and a sleep may overshoot it by a scheduler tick.
void PauseBeforeRenewal(ICallbackInterface* object)
{
    LARGE_INTEGER value{};
    platform::QueryPerformanceFrequency(&value);
    object->counterFrequency = value.QuadPart > 0 ? static_cast<int64_t>(value.QuadPart) : 1;
    platform::QueryPerformanceCounter(&value);
    object->counterStart = static_cast<int64_t>(value.QuadPart);
    do {
        platform::QueryPerformanceCounter(&value);
        object->counterNow = static_cast<int64_t>(value.QuadPart);
    } while (static_cast<double>(object->counterNow - object->counterStart) /
                 static_cast<double>(object->counterFrequency) <=
             kMonitorRenewalPause);
}

DWORD WINAPI MonitorThread(LPVOID parameter)
{
    auto* object = static_cast<ICallbackInterface*>(parameter);
    HRESULT com = platform::CoInitialize(nullptr);

    MonitorTarget target;
    if (FindTarget(object, &target) && *target.device) OpenSharedClient(target.device->Get(), target.client);

    const HANDLE events[] = {object->monitorStopEvent, object->monitorRestartEvent};
    for (;;) {
        DWORD which = platform::WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // A wait that fails (the events are gone) would fail again at once: the monitor
        // ends instead of spinning.
        if (which == WAIT_OBJECT_0 || which == WAIT_FAILED) break;
        if (which != WAIT_OBJECT_0 + 1) continue;
        for (int attempt = 0; attempt < kMonitorRenewalAttempts; ++attempt) {
            PauseBeforeRenewal(object);
            if (ReinitialiseClient(object) == S_OK) break;
        }
        platform::SetEvent(object->monitorRestartedEvent);
    }

    if (FindTarget(object, &target)) target.client->Reset();
    if (SUCCEEDED(com)) platform::CoUninitialize();
    return 0;
}

}  // namespace

HRESULT StartMonitor(ICallbackInterface* object, void* record)
{
    if (!object || !record) return E_FAIL;
    if (object->monitorThread) return S_OK;  // the fields hold one monitor; it goes on
    platform::ScopedHandle stop(platform::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    platform::ScopedHandle restart(platform::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    platform::ScopedHandle restarted(platform::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!stop.IsValid() || !restart.IsValid() || !restarted.IsValid()) return E_FAIL;
    object->monitorState = record;
    object->monitorStopEvent = stop.Get();
    object->monitorRestartEvent = restart.Get();
    object->monitorRestartedEvent = restarted.Get();
    HANDLE thread = platform::CreateThread(nullptr, 0, MonitorThread, object, 0, nullptr);
    if (!thread) {
        object->monitorState = nullptr;
        object->monitorStopEvent = object->monitorRestartEvent = object->monitorRestartedEvent = nullptr;
        return E_FAIL;
    }
    stop.Detach();
    restart.Detach();
    restarted.Detach();
    object->monitorThread = thread;
    return S_OK;
}

HRESULT StopMonitor(ICallbackInterface* object)
{
    if (!object || !object->monitorThread || !object->monitorStopEvent) return E_OUTOFMEMORY;
    platform::ScopedHandle thread(object->monitorThread);
    platform::ScopedHandle stop(object->monitorStopEvent);
    platform::ScopedHandle restart(object->monitorRestartEvent);
    platform::ScopedHandle restarted(object->monitorRestartedEvent);
    platform::SetEvent(stop.Get());
    // A wait that failed is no timeout: it is made once more before the thread is ended.
    DWORD waited = platform::WaitForSingleObject(thread.Get(), kMonitorStopWaitMs);
    if (waited == WAIT_FAILED) waited = platform::WaitForSingleObject(thread.Get(), kMonitorStopWaitMs);
    if (waited != WAIT_OBJECT_0) platform::TerminateThread(thread.Get(), 0);
    object->monitorThread = nullptr;
    object->monitorStopEvent = object->monitorRestartEvent = object->monitorRestartedEvent = nullptr;
    object->monitorState = nullptr;
    return S_OK;
}

HRESULT ReinitialiseClient(ICallbackInterface* object)
{
    MonitorTarget target;
    if (!object || !FindTarget(object, &target) || !*target.client || !*target.device) return E_OUTOFMEMORY;
    target.client->Reset();
    return OpenSharedClient(target.device->Get(), target.client);
}

}  // namespace kovra
