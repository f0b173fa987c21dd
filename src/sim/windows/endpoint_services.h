// The services an endpoint activates (IMMDevice::Activate): endpoint volume, peak meter,
// audio sessions and the property stores of its effect objects. Each endpoint owns one of
// each (those its description has), so their state lives as long as the endpoint and is
// the same whichever client activates them.
#pragma once
#include <mutex>
#include <optional>
#include <vector>

#include "machine_format/machine_description.h"
#include "sim/windows/callbacks.h"
#include "sim/windows/com_object.h"
#include "sim/windows/property_store.h"

namespace sim {

class Machine;

// IAudioEndpointVolume: per-channel levels in dB within a range, a master level (the
// loudest channel; setting it moves every channel by the same number of dB, keeping the
// balance), mute, steps. Scalars map linearly onto the dB range: scalar 0 is the minimum,
// 1 the maximum. Every change calls IAudioEndpointVolumeCallback::OnNotify on the
// notification thread with the caller's event context (GUID_NULL for none); SetMute
// answers S_FALSE and notifies nothing when the state does not change.
class EndpointVolume : public ComObject<IAudioEndpointVolume> {
public:
    // `endpointId` (UTF-8) names the endpoint to the machine's failures of its calls.
    EndpointVolume(Machine& machine, const EndpointVolumeDescription& description, std::string endpointId = {});

    HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback* notify) override;
    HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* notify) override;
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float levelDB, LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float level, LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float* levelDB) override;
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* level) override;
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT channel, float levelDB, LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT channel, float level, LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT channel, float* levelDB) override;
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT channel, float* level) override;
    HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) override;
    HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT* step, UINT* stepCount) override;
    HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* hardwareSupportMask) override;
    HRESULT STDMETHODCALLTYPE GetVolumeRange(float* minDB, float* maxDB, float* incrementDB) override;

    // For the machine and tests: the same changes without checkpoints.
    HRESULT ChangeMaster(float levelDb, const GUID* eventContext);
    HRESULT ChangeMute(bool mute, const GUID* eventContext);
    EndpointVolumeDescription Current() const;
    size_t RegistrationCount() const { return callbacks_.Count(); }

    float ToScalar(float levelDb) const;
    float ToDb(float scalar) const;

private:
    HRESULT SetChannel(std::optional<UINT> channel, float levelDb, const GUID* eventContext);
    HRESULT SetMasterLocked(float levelDb, bool* changed);
    float MasterLocked() const;
    void Notify(const GUID* eventContext);

    Machine& machine_;
    const std::string endpointId_;
    mutable std::mutex lock_;
    EndpointVolumeDescription state_;
    Registrations<IAudioEndpointVolumeCallback> callbacks_;
};

// IAudioMeterInformation: peak values per channel (0 to 1) that tests set.
class Meter : public ComObject<IAudioMeterInformation> {
public:
    explicit Meter(UINT channels);

    HRESULT STDMETHODCALLTYPE GetPeakValue(float* peak) override;
    HRESULT STDMETHODCALLTYPE GetMeteringChannelCount(UINT* channelCount) override;
    HRESULT STDMETHODCALLTYPE GetChannelsPeakValues(UINT32 channelCount, float* peakValues) override;
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* hardwareSupportMask) override;

    // Values beyond the channel count are dropped, missing ones are 0; each is clamped to
    // 0..1.
    void SetPeaks(const std::vector<float>& peaks);
    // The number of metered channels (what GetMeteringChannelCount answers).
    UINT Channels() const;

private:
    mutable std::mutex lock_;
    std::vector<float> peaks_;
};

// The endpoint's default audio session (IAudioSessionControl) with its simple volume.
class SessionControl : public ComObject<IAudioSessionControl> {
public:
    SessionControl(Machine& machine, const platform::WString& endpointId);

    HRESULT STDMETHODCALLTYPE GetState(AudioSessionState* state) override;
    HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR* name) override;
    HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR value, LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE GetIconPath(LPWSTR* path) override;
    HRESULT STDMETHODCALLTYPE SetIconPath(LPCWSTR value, LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE GetGroupingParam(GUID* groupingParam) override;
    HRESULT STDMETHODCALLTYPE SetGroupingParam(LPCGUID overrideValue, LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE RegisterAudioSessionNotification(IAudioSessionEvents* notifications) override;
    HRESULT STDMETHODCALLTYPE UnregisterAudioSessionNotification(IAudioSessionEvents* notifications) override;

    // ISimpleAudioVolume of the session.
    HRESULT SetVolume(float level, const GUID* eventContext);
    HRESULT SetMute(bool mute, const GUID* eventContext);
    float Volume() const;
    bool Muted() const;

    // Raises OnSessionDisconnected(reason) on every registered IAudioSessionEvents.
    void Disconnect(AudioSessionDisconnectReason reason);
    size_t RegistrationCount() const { return callbacks_.Count(); }

private:
    template <class F>
    void Raise(F&& call);

    Machine& machine_;
    mutable std::mutex lock_;
    platform::WString displayName_, iconPath_;
    GUID grouping_{};
    float volume_ = 1.0f;
    bool muted_ = false;
    Registrations<IAudioSessionEvents> callbacks_;
};

// IAudioSessionManager of an endpoint: the default session and its simple volume.
class SessionManager : public ComObject<IAudioSessionManager> {
public:
    explicit SessionManager(SessionControl* session);
    ~SessionManager() override;

    HRESULT STDMETHODCALLTYPE GetAudioSessionControl(LPCGUID sessionGuid, DWORD streamFlags,
                                                     IAudioSessionControl** sessionControl) override;
    HRESULT STDMETHODCALLTYPE GetSimpleAudioVolume(LPCGUID sessionGuid, DWORD streamFlags,
                                                   ISimpleAudioVolume** audioVolume) override;

private:
    SessionControl* session_;
    ComObject<ISimpleAudioVolume>* volume_;
};

// IAudioSystemEffectsPropertyStore of one effect object: its default, user and volatile
// property stores. The user store starts with the description's values; resetting it
// brings them back.
class EffectsObject : public ComObject<IAudioSystemEffectsPropertyStore> {
public:
    explicit EffectsObject(const EffectStoreDescription& description);
    ~EffectsObject() override;

    HRESULT STDMETHODCALLTYPE OpenDefaultPropertyStore(DWORD stgmAccess, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE OpenUserPropertyStore(DWORD stgmAccess, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE OpenVolatilePropertyStore(DWORD stgmAccess, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE ResetUserPropertyStore() override;
    HRESULT STDMETHODCALLTYPE ResetVolatilePropertyStore() override;
    HRESULT STDMETHODCALLTYPE RegisterPropertyChangeNotification(IUnknown* callback) override;
    HRESULT STDMETHODCALLTYPE UnregisterPropertyChangeNotification(IUnknown* callback) override;

    PropertyStore& User() { return *user_; }

private:
    void Fill(PropertyStore& store) const;

    std::vector<std::pair<PROPERTYKEY, uint32_t>> values_;
    PropertyStore* default_;
    PropertyStore* user_;
    PropertyStore* volatile_;
};

}  // namespace sim
