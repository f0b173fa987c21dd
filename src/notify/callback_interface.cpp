#include "notify/callback_interface.h"

#include "notify/client_callback.h"

#include <new>

namespace kovra {

CallbackRef NewCallback(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind)
{
    return CallbackRef(new (std::nothrow) ICallbackInterface(dataFlow, deviceId, controlKind));
}

ICallbackInterface::ICallbackInterface(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind)
    : dataFlow_(dataFlow), deviceId_(deviceId), controlKind_(controlKind)
{
}

std::shared_ptr<TakeoverHandler> ICallbackInterface::ExchangeTakeoverHandler(std::shared_ptr<TakeoverHandler> handler)
{
    std::lock_guard<std::mutex> hold(handlerLock_);
    handler_.swap(handler);
    return handler;
}

std::shared_ptr<TakeoverHandler> ICallbackInterface::CurrentTakeoverHandler() const
{
    std::lock_guard<std::mutex> hold(handlerLock_);
    return handler_;
}

HRESULT ICallbackInterface::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(iid, platform::IidOf<IUnknown>()) || IsEqualIID(iid, platform::IidOf<IControlChangeNotify>())) {
        *ppv = static_cast<IControlChangeNotify*>(this);
    } else if (IsEqualIID(iid, platform::IidOf<IAudioSessionEvents>())) {
        *ppv = static_cast<IAudioSessionEvents*>(this);
    } else if (IsEqualIID(iid, platform::IidOf<IMMNotificationClient>())) {
        *ppv = static_cast<IMMNotificationClient*>(this);
    } else if (IsEqualIID(iid, platform::IidOf<IAudioEndpointVolumeCallback>())) {
        *ppv = static_cast<IAudioEndpointVolumeCallback*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG ICallbackInterface::AddRef() { return ++refs_; }

ULONG ICallbackInterface::Release()
{
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

namespace {
// Notifications of this thread inside the host's callback, so that a Detach made from the
// callback itself does not wait for its own caller.
thread_local uint32_t t_delivering = 0;
}  // namespace

void ICallbackInterface::Notify(uint32_t dataFlow, uint32_t deviceId, uint32_t event)
{
    // Counting first and looking at the flag second (both sequentially consistent) means a
    // Detach either sees this delivery and waits for it, or this delivery sees the flag.
    ++delivering_;
    ++t_delivering;
    if (!detached_.load()) NotifyClient(dataFlow, deviceId, controlKind_, event);
    --t_delivering;
    --delivering_;
}

void ICallbackInterface::Detach()
{
    detached_.store(true);
    if (t_delivering != 0) return;
    while (delivering_.load() != 0) platform::Sleep(0);
}

static bool IsOwnChange(LPCGUID eventContext)
{
    return eventContext && IsEqualGUID(*eventContext, LibraryEventContext);
}

HRESULT ICallbackInterface::OnNotify(DWORD, LPCGUID eventContext)
{
    if (!IsOwnChange(eventContext)) Notify(dataFlow_, deviceId_, kEventChanged);
    return S_OK;
}

HRESULT ICallbackInterface::OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA notify)
{
    if (!notify || !IsOwnChange(&notify->guidEventContext))
        Notify(dataFlow_, deviceId_, kEventChanged);
    return S_OK;
}

HRESULT ICallbackInterface::OnDisplayNameChanged(LPCWSTR, LPCGUID) { return S_OK; }
HRESULT ICallbackInterface::OnIconPathChanged(LPCWSTR, LPCGUID) { return S_OK; }
HRESULT ICallbackInterface::OnSimpleVolumeChanged(float, BOOL, LPCGUID) { return S_OK; }
HRESULT ICallbackInterface::OnChannelVolumeChanged(DWORD, float[], DWORD, LPCGUID) { return S_OK; }
HRESULT ICallbackInterface::OnGroupingParamChanged(LPCGUID, LPCGUID) { return S_OK; }
HRESULT ICallbackInterface::OnStateChanged(AudioSessionState) { return S_OK; }

HRESULT ICallbackInterface::OnSessionDisconnected(AudioSessionDisconnectReason reason)
{
    if (reason != DisconnectReasonExclusiveModeOverride || detached_.load()) return S_OK;
    // Let a running listen-to-device monitor reopen its streams before the host hears of
    // the exclusive-mode takeover. The reference taken here keeps the monitor's events open
    // for the whole handshake even when its owner stops it meanwhile (which releases the
    // wait at once).
    if (std::shared_ptr<TakeoverHandler> handler = CurrentTakeoverHandler()) handler->BeforeTakeoverReport();
    Notify(dataFlow_, deviceId_, kEventExclusiveModeOverride);
    return S_OK;
}

HRESULT ICallbackInterface::OnDeviceStateChanged(LPCWSTR, DWORD newState)
{
    Notify(dataFlow_, deviceId_, newState);
    return S_OK;
}

HRESULT ICallbackInterface::OnDeviceAdded(LPCWSTR) { return S_OK; }
HRESULT ICallbackInterface::OnDeviceRemoved(LPCWSTR) { return S_OK; }

HRESULT ICallbackInterface::OnDefaultDeviceChanged(EDataFlow, ERole role, LPCWSTR)
{
    if (role == eMultimedia) Notify(dataFlow_, deviceId_, kEventDefaultMultimedia);
    if (role == eCommunications) Notify(dataFlow_, deviceId_, kEventDefaultCommunications);
    return S_OK;
}

HRESULT ICallbackInterface::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY key)
{
    bool deviceFormat = platform::SameKey(key, platform::ids::PKEY_AudioEngine_DeviceFormat);
    Notify(0, 0, deviceFormat ? kEventDeviceFormatChanged : kEventPropertyChanged);
    return S_OK;
}

}  // namespace kovra

