// ICallbackInterface: the library's notification object. One instance implements the four
// notification interfaces of the audio stack with one reference count, and turns every
// notification that is not filtered out into one call of the host's callback with the
// data flow, device id and control kind it was created with.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include "platform/platform.h"

namespace kovra {

// Work that must be done before the host hears that another application took a session's
// device in exclusive mode. Called on the notifying thread; it returns once the work is
// done, a bounded wait has passed or its owner has stopped it, never later.
class TakeoverHandler {
public:
    virtual ~TakeoverHandler() = default;
    virtual void BeforeTakeoverReport() = 0;
};

class ICallbackInterface : public IControlChangeNotify,
                           public IAudioSessionEvents,
                           public IMMNotificationClient,
                           public IAudioEndpointVolumeCallback {
public:
    ICallbackInterface(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind);

    // IUnknown (shared by all four interfaces)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IControlChangeNotify
    HRESULT STDMETHODCALLTYPE OnNotify(DWORD senderProcessId, LPCGUID eventContext) override;

    // IAudioSessionEvents
    HRESULT STDMETHODCALLTYPE OnDisplayNameChanged(LPCWSTR, LPCGUID) override;
    HRESULT STDMETHODCALLTYPE OnIconPathChanged(LPCWSTR, LPCGUID) override;
    HRESULT STDMETHODCALLTYPE OnSimpleVolumeChanged(float, BOOL, LPCGUID) override;
    HRESULT STDMETHODCALLTYPE OnChannelVolumeChanged(DWORD, float[], DWORD, LPCGUID) override;
    HRESULT STDMETHODCALLTYPE OnGroupingParamChanged(LPCGUID, LPCGUID) override;
    HRESULT STDMETHODCALLTYPE OnStateChanged(AudioSessionState) override;
    HRESULT STDMETHODCALLTYPE OnSessionDisconnected(AudioSessionDisconnectReason reason) override;

    // IMMNotificationClient
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR deviceId, const PROPERTYKEY key) override;

    // IAudioEndpointVolumeCallback
    HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA notify) override;

    // The interface pointers, as registration calls take them.
    IControlChangeNotify* AsControlChangeNotify() { return this; }
    IAudioSessionEvents* AsSessionEvents() { return this; }
    IMMNotificationClient* AsNotificationClient() { return this; }
    IAudioEndpointVolumeCallback* AsVolumeCallback() { return this; }

    uint32_t DataFlow() const { return dataFlow_; }
    uint32_t DeviceId() const { return deviceId_; }
    uint32_t Kind() const { return controlKind_; }
    uint32_t ReferenceCount() const { return refs_.load(); }

    // Detach stops the object from reaching the host: its owner calls it before unregistering
    // the object, so that an object the audio service keeps (because unregistering failed)
    // stays silent. It returns once notifications already under way on other threads have
    // left the host's callback. Attach undoes it, for an object that is used again.
    void Detach();
    void Attach() { detached_.store(false); }
    bool Detached() const { return detached_.load(); }

    // What a takeover of the object's session runs before the host hears of it: the
    // listen-to-device monitor's renewal of its client, while one runs; none at
    // construction. The object shares the handler with its owner, so a handler taken for a
    // takeover lives (with everything it waits on) until that takeover is done, whatever
    // the owner does meanwhile. ExchangeTakeoverHandler puts one in place and answers the
    // one it replaces.
    std::shared_ptr<TakeoverHandler> ExchangeTakeoverHandler(std::shared_ptr<TakeoverHandler> handler);
    std::shared_ptr<TakeoverHandler> CurrentTakeoverHandler() const;

private:
    virtual ~ICallbackInterface() = default;

    // Calls the host's callback unless the object is detached.
    void Notify(uint32_t dataFlow, uint32_t deviceId, uint32_t event);

    const uint32_t dataFlow_;
    const uint32_t deviceId_;
    const uint32_t controlKind_;
    std::atomic<uint32_t> refs_{1};
    std::atomic<bool> detached_{false};
    std::atomic<uint32_t> delivering_{0};  // notifications inside the host's callback now
    mutable std::mutex handlerLock_;
    std::shared_ptr<TakeoverHandler> handler_;
};

// Owns one reference of a notification object.
struct CallbackRelease {
    void operator()(ICallbackInterface* callback) const { callback->AsControlChangeNotify()->Release(); }
};
using CallbackRef = std::unique_ptr<ICallbackInterface, CallbackRelease>;

// A new notification object, or none when it cannot be allocated.
CallbackRef NewCallback(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind);

}  // namespace kovra
