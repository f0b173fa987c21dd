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
    LARGE_INTEGER frequency{};
    if (platform::QueryPerformanceFrequency(&frequency)) counterFrequency = frequency.QuadPart;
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

static bool IsOwnChange(LPCGUID eventContext)
{
    return eventContext && IsEqualGUID(*eventContext, LibraryEventContext);
}

HRESULT ICallbackInterface::OnNotify(DWORD, LPCGUID eventContext)
{
    if (!IsOwnChange(eventContext)) NotifyClient(dataFlow_, deviceId_, controlKind_, kEventChanged);
    return S_OK;
}

HRESULT ICallbackInterface::OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA notify)
{
    if (!notify || !IsOwnChange(&notify->guidEventContext))
        NotifyClient(dataFlow_, deviceId_, controlKind_, kEventChanged);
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
    if (reason != DisconnectReasonExclusiveModeOverride) return S_OK;
    // Let a running listen-to-device monitor reopen its streams before the host hears of
    // the exclusive-mode takeover; do not hold the notifying thread longer than the limit.
    if (monitorRestartEvent) platform::SetEvent(monitorRestartEvent);
    if (monitorRestartedEvent) platform::WaitForSingleObject(monitorRestartedEvent, kMonitorRestartWaitMs);
    NotifyClient(dataFlow_, deviceId_, controlKind_, kEventExclusiveModeOverride);
    return S_OK;
}

HRESULT ICallbackInterface::OnDeviceStateChanged(LPCWSTR, DWORD newState)
{
    NotifyClient(dataFlow_, deviceId_, controlKind_, newState);
    return S_OK;
}

HRESULT ICallbackInterface::OnDeviceAdded(LPCWSTR) { return S_OK; }
HRESULT ICallbackInterface::OnDeviceRemoved(LPCWSTR) { return S_OK; }

HRESULT ICallbackInterface::OnDefaultDeviceChanged(EDataFlow, ERole role, LPCWSTR)
{
    if (role == eMultimedia) NotifyClient(dataFlow_, deviceId_, controlKind_, kEventDefaultMultimedia);
    if (role == eCommunications) NotifyClient(dataFlow_, deviceId_, controlKind_, kEventDefaultCommunications);
    return S_OK;
}

HRESULT ICallbackInterface::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY key)
{
    bool deviceFormat = platform::SameKey(key, platform::ids::PKEY_AudioEngine_DeviceFormat);
    NotifyClient(0, 0, controlKind_, deviceFormat ? kEventDeviceFormatChanged : kEventPropertyChanged);
    return S_OK;
}

}  // namespace kovra

