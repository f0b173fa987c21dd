// Endpoint volume, meter, sessions and effect property stores of a simulated endpoint.
#include "sim/windows/endpoint_services.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "sim/machine/machine.h"
#include "sim/windows/com.h"

namespace sim {
namespace {

// Implements the COM objects behind an endpoint's volume, peak meter, audio session and effect
// settings. The methods that fill an output check the pointer first, then pass a named checkpoint,
// then work on state held in the object. Volume, meter and session state sits behind each object's
// lock_. A volume or session change is made under that lock, and the notice is posted to the
// Machine after the lock is released, so callbacks run later and not inside the setter. Objects
// that depend on one another, or that have a notice pending, are kept alive by internal
// references, which must be released in pairs.
constexpr float kTolerance = 1e-4f;

// Lets the session manager treat an all-zero GUID in the same way as a null GUID pointer.
bool IsNullGuid(const GUID& g) { return IsEqualGUID(g, GUID{}); }

}  // namespace

// ---------------------------------------------------------------------------------------
// EndpointVolume

EndpointVolume::EndpointVolume(Machine& machine, const EndpointVolumeDescription& d, std::string endpointId)
    : ComObject("EndpointVolume"), machine_(machine), endpointId_(std::move(endpointId)), state_(d)
{
    // std::clamp needs its low bound to be no greater than its high bound, so a reversed range is
    // put in order first: minimum 0 and maximum -60 become -60 to 0. The rest of the class relies
    // on this order.
    if (state_.maxDb < state_.minDb) std::swap(state_.minDb, state_.maxDb);
    // Levels from the description may lie outside the range. From here on each stored level is
    // within it, and the setters below keep it so.
    for (float& level : state_.levelsDb) level = std::clamp(level, state_.minDb, state_.maxDb);
}

// Maps a level to 0..1 linearly in decibels, not by an audio taper. With a range of -60 to 0, a
// level of -15 gives 45 / 60 = 0.75. It reads state_ without locking, so it can be called with
// lock_ held.
float EndpointVolume::ToScalar(float levelDb) const
{
    float span = state_.maxDb - state_.minDb;
    // A range of zero width would divide by zero; its single level counts as full volume.
    if (span <= 0) return 1.0f;
    return std::clamp((levelDb - state_.minDb) / span, 0.0f, 1.0f);
}

// The inverse of ToScalar: with a range of -60 to 0, 0.75 gives -60 + 0.75 * 60 = -15. It does not
// clamp, so callers check that the scalar is within 0..1 first. It takes no lock and reads just
// the range, which the code here sets in the constructor.
float EndpointVolume::ToDb(float scalar) const { return state_.minDb + scalar * (state_.maxDb - state_.minDb); }

// The master level is not stored: it is the level of the loudest channel, so changing one channel
// can move the master too. The caller holds lock_.
float EndpointVolume::MasterLocked() const
{
    // max_element on an empty vector returns end(), which must not be dereferenced; without
    // channels the master is the bottom of the range.
    if (state_.levelsDb.empty()) return state_.minDb;
    return *std::max_element(state_.levelsDb.begin(), state_.levelsDb.end());
}

// Moves all channels by the same number of decibels so that the loudest lands on levelDb. The
// caller holds lock_ and sets *changed to false beforehand, as it is only ever turned on here.
// Without channels nothing changes and the result is still S_OK.
HRESULT EndpointVolume::SetMasterLocked(float levelDb, bool* changed)
{
    // The tolerance lets through a level that rounding has pushed just past an end, such as
    // -60.00005 for a minimum of -60, and the clamp below brings it back. Written as a negated "in
    // range" test so that NaN, for which both comparisons are false, is refused as well.
    if (!(levelDb >= state_.minDb - kTolerance && levelDb <= state_.maxDb + kTolerance)) return E_INVALIDARG;
    levelDb = std::clamp(levelDb, state_.minDb, state_.maxDb);
    // Taken once before the loop, since the loop changes the levels the master is computed from.
    // Example with a range of -60 to 0: channels at -10 and -20 set to a master of -5 give a delta
    // of +5, hence -5 and -15.
    float delta = levelDb - MasterLocked();
    for (float& level : state_.levelsDb) {
        // Each channel is clamped by itself, so the distance between channels can shrink at the
        // ends. Channels at -10 and -20 set to a master of -55 become -55 and -60 (from -65), and
        // raising the master again keeps the 5 dB distance, not the former 10.
        float next = std::clamp(level + delta, state_.minDb, state_.maxDb);
        *changed |= next != level;
        level = next;
    }
    return S_OK;
}

// Builds one notice from the current state and posts it for delivery to the registered callbacks.
// Call it without holding lock_: it takes the lock itself, and std::mutex is not recursive.
void EndpointVolume::Notify(const GUID* eventContext)
{
    if (callbacks_.Count() == 0) return;
    // AUDIO_VOLUME_NOTIFICATION_DATA ends in an array of one float per channel.
    std::shared_ptr<std::vector<uint8_t>> data;
    {
        std::lock_guard<std::mutex> hold(lock_);
        size_t channels = state_.levelsDb.size();
        // The structure already contains the first channel's float, so only the others add to the
        // size: two channels need one extra float, while zero or one need none. The guard keeps
        // channels - 1 from wrapping around for zero channels.
        size_t size = sizeof(AUDIO_VOLUME_NOTIFICATION_DATA) + (channels > 1 ? channels - 1 : 0) * sizeof(float);
        data = std::make_shared<std::vector<uint8_t>>(size, 0);
        auto* n = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(data->data());
        // The GUID is copied because the caller's pointer need not outlive the call. A null
        // context is reported as an all-zero GUID.
        n->guidEventContext = eventContext ? *eventContext : GUID{};
        n->bMuted = state_.muted ? TRUE : FALSE;
        // Callbacks receive 0..1 scalars, both here and per channel, although the state is kept in
        // decibels.
        n->fMasterVolume = ToScalar(MasterLocked());
        n->nChannels = static_cast<UINT>(channels);
        for (size_t i = 0; i < channels; ++i) n->afChannelVolumes[i] = ToScalar(state_.levelsDb[i]);
    }
    AddInternalReference();  // alive until delivered
    // The task shares ownership of the buffer, so it stays valid after Notify returns; the
    // callbacks are all passed the same data.
    machine_.Post([this, data] {
        auto* n = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(data->data());
        callbacks_.Deliver(nullptr, [&](IAudioEndpointVolumeCallback* callback) { callback->OnNotify(n); });
        // Matches the AddInternalReference above and comes last, because the object may go away
        // with it.
        ReleaseInternalReference();
    });
}

HRESULT EndpointVolume::RegisterControlChangeNotify(IAudioEndpointVolumeCallback* notify)
{
    if (!notify) return E_POINTER;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::RegisterControlChangeNotify", endpointId_);
    return callbacks_.Add(notify);
}

HRESULT EndpointVolume::UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* notify)
{
    if (!notify) return E_POINTER;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::UnregisterControlChangeNotify", endpointId_);
    return callbacks_.Remove(notify);
}

HRESULT EndpointVolume::GetChannelCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::GetChannelCount", endpointId_);
    std::lock_guard<std::mutex> hold(lock_);
    *count = static_cast<UINT>(state_.levelsDb.size());
    return S_OK;
}

// Shared by the level, scalar and step setters. A level out of range returns the error without a
// notice. A level that changes no channel returns S_OK, also without a notice.
HRESULT EndpointVolume::ChangeMaster(float levelDb, const GUID* eventContext)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (HRESULT hr = SetMasterLocked(levelDb, &changed); FAILED(hr)) return hr;
    }
    // Outside the block above on purpose, since Notify locks lock_ again.
    if (changed) Notify(eventContext);
    return S_OK;
}

HRESULT EndpointVolume::SetMasterVolumeLevel(float levelDB, LPCGUID eventContext)
{
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::SetMasterVolumeLevel", endpointId_);
    return ChangeMaster(levelDB, eventContext);
}

HRESULT EndpointVolume::SetMasterVolumeLevelScalar(float level, LPCGUID eventContext)
{
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::SetMasterVolumeLevelScalar", endpointId_);
    // The negated form also refuses NaN. No tolerance applies here, unlike for decibel levels.
    if (!(level >= 0.0f && level <= 1.0f)) return E_INVALIDARG;
    return ChangeMaster(ToDb(level), eventContext);
}

HRESULT EndpointVolume::GetMasterVolumeLevel(float* levelDB)
{
    if (!levelDB) return E_POINTER;
    *levelDB = 0;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::GetMasterVolumeLevel", endpointId_);
    std::lock_guard<std::mutex> hold(lock_);
    *levelDB = MasterLocked();
    return S_OK;
}

HRESULT EndpointVolume::GetMasterVolumeLevelScalar(float* level)
{
    if (!level) return E_POINTER;
    *level = 0;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::GetMasterVolumeLevelScalar", endpointId_);
    std::lock_guard<std::mutex> hold(lock_);
    *level = ToScalar(MasterLocked());
    return S_OK;
}

// Sets one channel and leaves the others alone. As the master is the loudest channel, it may
// follow: with channels at -10 and -20, setting the second to -5 makes the master -5. An empty
// channel is refused like an index past the end.
HRESULT EndpointVolume::SetChannel(std::optional<UINT> channel, float levelDb, const GUID* eventContext)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!channel || *channel >= state_.levelsDb.size()) return E_INVALIDARG;
        if (!(levelDb >= state_.minDb - kTolerance && levelDb <= state_.maxDb + kTolerance)) return E_INVALIDARG;
        float next = std::clamp(levelDb, state_.minDb, state_.maxDb);
        // Compares the clamped value, so a request that ends up at the stored level raises no
        // notice.
        changed = state_.levelsDb[*channel] != next;
        state_.levelsDb[*channel] = next;
    }
    if (changed) Notify(eventContext);
    return S_OK;
}

HRESULT EndpointVolume::SetChannelVolumeLevel(UINT channel, float levelDB, LPCGUID eventContext)
{
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::SetChannelVolumeLevel", endpointId_);
    return SetChannel(channel, levelDB, eventContext);
}

HRESULT EndpointVolume::SetChannelVolumeLevelScalar(UINT channel, float level, LPCGUID eventContext)
{
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::SetChannelVolumeLevelScalar", endpointId_);
    if (!(level >= 0.0f && level <= 1.0f)) return E_INVALIDARG;
    return SetChannel(channel, ToDb(level), eventContext);
}

HRESULT EndpointVolume::GetChannelVolumeLevel(UINT channel, float* levelDB)
{
    if (!levelDB) return E_POINTER;
    *levelDB = 0;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::GetChannelVolumeLevel", endpointId_);
    std::lock_guard<std::mutex> hold(lock_);
    // The channel count is read under the lock. On a bad index the output keeps the 0 written
    // above.
    if (channel >= state_.levelsDb.size()) return E_INVALIDARG;
    *levelDB = state_.levelsDb[channel];
    return S_OK;
}

HRESULT EndpointVolume::GetChannelVolumeLevelScalar(UINT channel, float* level)
{
    if (!level) return E_POINTER;
    *level = 0;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::GetChannelVolumeLevelScalar", endpointId_);
    std::lock_guard<std::mutex> hold(lock_);
    if (channel >= state_.levelsDb.size()) return E_INVALIDARG;
    *level = ToScalar(state_.levelsDb[channel]);
    return S_OK;
}

// Unlike the level setters, which return S_OK when nothing changes, this tells the caller so with
// S_FALSE. A caller testing with SUCCEEDED sees both as success.
HRESULT EndpointVolume::ChangeMute(bool mute, const GUID* eventContext)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (state_.muted == mute) return S_FALSE;  // as Windows: nothing changed, nothing raised
        state_.muted = mute;
    }
    Notify(eventContext);
    return S_OK;
}

HRESULT EndpointVolume::SetMute(BOOL mute, LPCGUID eventContext)
{
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::SetMute", endpointId_);
    // BOOL is an integer, so any non-zero value counts as muted; reducing it to bool makes the
    // comparison with the stored flag reliable.
    return ChangeMute(mute != FALSE, eventContext);
}

HRESULT EndpointVolume::GetMute(BOOL* mute)
{
    if (!mute) return E_POINTER;
    *mute = FALSE;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::GetMute", endpointId_);
    std::lock_guard<std::mutex> hold(lock_);
    *mute = state_.muted ? TRUE : FALSE;
    return S_OK;
}

// Reports the master's position as a step index from 0 to stepCount - 1. With a range of -60 to 0
// and a step of 1.5, there are 60 / 1.5 + 1 = 41 steps, and a master of -15 is at step 45 / 1.5 =
// 30.
HRESULT EndpointVolume::GetVolumeStepInfo(UINT* step, UINT* stepCount)
{
    if (!step || !stepCount) return E_POINTER;
    *step = *stepCount = 0;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::GetVolumeStepInfo", endpointId_);
    std::lock_guard<std::mutex> hold(lock_);
    float span = state_.maxDb - state_.minDb;
    // Avoids dividing by a zero step. Such an endpoint has a single step, with index 0 as already
    // set above.
    if (state_.stepDb <= 0 || span <= 0) {
        *stepCount = 1;
        return S_OK;
    }
    *stepCount = static_cast<UINT>(std::lround(span / state_.stepDb)) + 1;
    *step = static_cast<UINT>(std::lround((MasterLocked() - state_.minDb) / state_.stepDb));
    *step = std::min(*step, *stepCount - 1);
    return S_OK;
}

// Raises the master by one step, stopping at the top of the range. With a maximum of 0 and a step
// of 1.5, a master of -1 goes to 0, not 0.5. At the top already, ChangeMaster finds no change and
// raises no notice, but the result is S_OK.
HRESULT EndpointVolume::VolumeStepUp(LPCGUID eventContext)
{
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::VolumeStepUp", endpointId_);
    float next;
    {
        std::lock_guard<std::mutex> hold(lock_);
        next = std::min(MasterLocked() + state_.stepDb, state_.maxDb);
    }
    // Called after the lock is released, as ChangeMaster takes it itself.
    return ChangeMaster(next, eventContext);
}

HRESULT EndpointVolume::VolumeStepDown(LPCGUID eventContext)
{
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::VolumeStepDown", endpointId_);
    float next;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Stops at the bottom of the range, so that ChangeMaster does not refuse the last, partial
        // step as out of range.
        next = std::max(MasterLocked() - state_.stepDb, state_.minDb);
    }
    return ChangeMaster(next, eventContext);
}

// The simulated endpoints have their volume in software (no ENDPOINT_HARDWARE_SUPPORT_*).
HRESULT EndpointVolume::QueryHardwareSupport(DWORD* hardwareSupportMask)
{
    if (!hardwareSupportMask) return E_POINTER;
    *hardwareSupportMask = 0;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::QueryHardwareSupport", endpointId_);
    return S_OK;
}

HRESULT EndpointVolume::GetVolumeRange(float* minDB, float* maxDB, float* incrementDB)
{
    if (!minDB || !maxDB || !incrementDB) return E_POINTER;
    *minDB = *maxDB = *incrementDB = 0;
    SIM_CHECKPOINT_HR_ON("IAudioEndpointVolume::GetVolumeRange", endpointId_);
    std::lock_guard<std::mutex> hold(lock_);
    *minDB = state_.minDb;
    *maxDB = state_.maxDb;
    *incrementDB = state_.stepDb;
    return S_OK;
}

// A copy taken under the lock, so levels, range and mute belong to the same moment and later
// changes do not show in it.
EndpointVolumeDescription EndpointVolume::Current() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

// ---------------------------------------------------------------------------------------
// Meter

Meter::Meter(UINT channels) : ComObject("Meter"), peaks_(channels, 0.0f) {}

HRESULT Meter::GetPeakValue(float* peak)
{
    if (!peak) return E_POINTER;
    *peak = 0;
    SIM_CHECKPOINT_HR("IAudioMeterInformation::GetPeakValue");
    std::lock_guard<std::mutex> hold(lock_);
    // The meter's overall peak is that of the loudest channel. The search starts from the 0
    // written above, which is also the answer without channels.
    for (float p : peaks_) *peak = std::max(*peak, p);
    return S_OK;
}

HRESULT Meter::GetMeteringChannelCount(UINT* channelCount)
{
    if (!channelCount) return E_POINTER;
    *channelCount = 0;
    SIM_CHECKPOINT_HR("IAudioMeterInformation::GetMeteringChannelCount");
    std::lock_guard<std::mutex> hold(lock_);
    *channelCount = static_cast<UINT>(peaks_.size());
    return S_OK;
}

UINT Meter::Channels() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<UINT>(peaks_.size());
}

HRESULT Meter::GetChannelsPeakValues(UINT32 channelCount, float* peakValues)
{
    if (!peakValues) return E_POINTER;
    SIM_CHECKPOINT_HR("IAudioMeterInformation::GetChannelsPeakValues");
    std::lock_guard<std::mutex> hold(lock_);
    // The count must match exactly; a larger buffer is refused too. Nothing is written to
    // peakValues in that case, so the caller must not read it after a failure.
    if (channelCount != peaks_.size()) return E_INVALIDARG;
    std::copy(peaks_.begin(), peaks_.end(), peakValues);
    return S_OK;
}

HRESULT Meter::QueryHardwareSupport(DWORD* hardwareSupportMask)
{
    if (!hardwareSupportMask) return E_POINTER;
    *hardwareSupportMask = 0;
    SIM_CHECKPOINT_HR("IAudioMeterInformation::QueryHardwareSupport");
    return S_OK;
}

// Sets the values that the getters report. The channel count stays as constructed: missing values
// become 0 and surplus ones are ignored. For three channels, {0.5, 1.7} is stored as 0.5, 1 and 0.
void Meter::SetPeaks(const std::vector<float>& peaks)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < peaks_.size(); ++i) peaks_[i] = i < peaks.size() ? std::clamp(peaks[i], 0.0f, 1.0f) : 0.0f;
}

// ---------------------------------------------------------------------------------------
// Sessions

SessionControl::SessionControl(Machine& machine, const platform::WString&) : ComObject("SessionControl"), machine_(machine)
{
}

// Posts an event for the registered callbacks. The callable is stored in the task and runs after
// the caller has returned, so it must own what it uses; the callers below capture copies, not
// pointers to arguments. They also release lock_ before coming here.
template <class F>
void SessionControl::Raise(F&& call)
{
    if (callbacks_.Count() == 0) return;
    AddInternalReference();  // alive until delivered
    machine_.Post([this, call = std::forward<F>(call)] {
        callbacks_.Deliver(nullptr, call);
        ReleaseInternalReference();
    });
}

HRESULT SessionControl::GetState(AudioSessionState* state)
{
    if (!state) return E_POINTER;
    *state = AudioSessionStateInactive;
    SIM_CHECKPOINT_HR("IAudioSessionControl::GetState");
    return S_OK;  // nothing streams in the simulated machine
}

HRESULT SessionControl::GetDisplayName(LPWSTR* name)
{
    if (!name) return E_POINTER;
    *name = nullptr;
    SIM_CHECKPOINT_HR("IAudioSessionControl::GetDisplayName");
    std::lock_guard<std::mutex> hold(lock_);
    // The caller gets a task-memory copy and frees it, so a later SetDisplayName does not affect
    // it. On a failed allocation the output is null and the result E_OUTOFMEMORY.
    return HandOutString(displayName_, name);
}

HRESULT SessionControl::SetDisplayName(LPCWSTR value, LPCGUID eventContext)
{
    if (!value) return E_POINTER;
    SIM_CHECKPOINT_HR("IAudioSessionControl::SetDisplayName");
    // An own copy, needed both for the stored name and for the event, which is delivered when the
    // caller's buffer may be gone.
    platform::WString name = value;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Setting the same name again succeeds without raising an event.
        if (displayName_ == name) return S_OK;
        displayName_ = name;
    }
    // The flag remembers whether a context was given, so that callbacks receive null for null.
    // This differs from the endpoint volume notice, where a missing context becomes an all-zero
    // GUID.
    bool has = eventContext != nullptr;
    GUID context = has ? *eventContext : GUID{};
    Raise([name, has, context](IAudioSessionEvents* e) { e->OnDisplayNameChanged(name.c_str(), has ? &context : nullptr); });
    return S_OK;
}

HRESULT SessionControl::GetIconPath(LPWSTR* path)
{
    if (!path) return E_POINTER;
    *path = nullptr;
    SIM_CHECKPOINT_HR("IAudioSessionControl::GetIconPath");
    std::lock_guard<std::mutex> hold(lock_);
    return HandOutString(iconPath_, path);
}

HRESULT SessionControl::SetIconPath(LPCWSTR value, LPCGUID eventContext)
{
    if (!value) return E_POINTER;
    SIM_CHECKPOINT_HR("IAudioSessionControl::SetIconPath");
    platform::WString path = value;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (iconPath_ == path) return S_OK;
        iconPath_ = path;
    }
    bool has = eventContext != nullptr;
    GUID context = has ? *eventContext : GUID{};
    // The path and context live in the stored callable, so the pointers passed here hold only
    // while the callback runs.
    Raise([path, has, context](IAudioSessionEvents* e) { e->OnIconPathChanged(path.c_str(), has ? &context : nullptr); });
    return S_OK;
}

HRESULT SessionControl::GetGroupingParam(GUID* groupingParam)
{
    if (!groupingParam) return E_POINTER;
    *groupingParam = GUID{};
    SIM_CHECKPOINT_HR("IAudioSessionControl::GetGroupingParam");
    std::lock_guard<std::mutex> hold(lock_);
    *groupingParam = grouping_;
    return S_OK;
}

HRESULT SessionControl::SetGroupingParam(LPCGUID overrideValue, LPCGUID eventContext)
{
    if (!overrideValue) return E_POINTER;
    SIM_CHECKPOINT_HR("IAudioSessionControl::SetGroupingParam");
    // Copied so that the comparison, the stored value and the later event use one value, whatever
    // the caller does with its GUID.
    GUID next = *overrideValue;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (IsEqualGUID(grouping_, next)) return S_OK;
        grouping_ = next;
    }
    bool has = eventContext != nullptr;
    GUID context = has ? *eventContext : GUID{};
    Raise([next, has, context](IAudioSessionEvents* e) { e->OnGroupingParamChanged(&next, has ? &context : nullptr); });
    return S_OK;
}

HRESULT SessionControl::RegisterAudioSessionNotification(IAudioSessionEvents* notifications)
{
    if (!notifications) return E_POINTER;
    SIM_CHECKPOINT_HR("IAudioSessionControl::RegisterAudioSessionNotification");
    return callbacks_.Add(notifications);
}

HRESULT SessionControl::UnregisterAudioSessionNotification(IAudioSessionEvents* notifications)
{
    if (!notifications) return E_POINTER;
    SIM_CHECKPOINT_HR("IAudioSessionControl::UnregisterAudioSessionNotification");
    return callbacks_.Remove(notifications);
}

// Called by SimpleVolume, which passes the checkpoint first. Values outside 0..1 and NaN are
// refused, and an unchanged level raises no event.
HRESULT SessionControl::SetVolume(float level, const GUID* eventContext)
{
    if (!(level >= 0.0f && level <= 1.0f)) return E_INVALIDARG;
    bool muted;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (volume_ == level) return S_OK;
        volume_ = level;
        // The event carries volume and mute together, so the mute state is read under the same
        // lock that stores the volume; SetMute does the same with the level.
        muted = muted_;
    }
    bool has = eventContext != nullptr;
    GUID context = has ? *eventContext : GUID{};
    Raise([level, muted, has, context](IAudioSessionEvents* e) {
        e->OnSimpleVolumeChanged(level, muted ? TRUE : FALSE, has ? &context : nullptr);
    });
    return S_OK;
}

HRESULT SessionControl::SetMute(bool mute, const GUID* eventContext)
{
    float level;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // An unchanged mute state gives S_OK here, not the S_FALSE of EndpointVolume::ChangeMute.
        if (muted_ == mute) return S_OK;
        muted_ = mute;
        level = volume_;
    }
    bool has = eventContext != nullptr;
    GUID context = has ? *eventContext : GUID{};
    Raise([level, mute, has, context](IAudioSessionEvents* e) {
        e->OnSimpleVolumeChanged(level, mute ? TRUE : FALSE, has ? &context : nullptr);
    });
    return S_OK;
}

float SessionControl::Volume() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return volume_;
}

bool SessionControl::Muted() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return muted_;
}

// Only tells the registered callbacks, through the same queue as the other events. The session's
// name, volume and registrations are left as they are.
void SessionControl::Disconnect(AudioSessionDisconnectReason reason)
{
    Raise([reason](IAudioSessionEvents* e) { e->OnSessionDisconnected(reason); });
}

namespace {

// The volume interface of a session. It keeps no volume of its own: values are stored in the
// SessionControl, which also raises the events, so they reach callbacks registered there. Its
// internal reference on the session, taken in the constructor and dropped in the destructor, keeps
// session_ valid even when a client holds this object longer than the manager.
class SimpleVolume : public ComObject<ISimpleAudioVolume> {
public:
    explicit SimpleVolume(SessionControl* session) : ComObject("SimpleAudioVolume"), session_(session)
    {
        session_->AddInternalReference();
    }
    ~SimpleVolume() override { session_->ReleaseInternalReference(); }

    HRESULT STDMETHODCALLTYPE SetMasterVolume(float level, LPCGUID eventContext) override
    {
        SIM_CHECKPOINT_HR("ISimpleAudioVolume::SetMasterVolume");
        return session_->SetVolume(level, eventContext);
    }
    HRESULT STDMETHODCALLTYPE GetMasterVolume(float* level) override
    {
        if (!level) return E_POINTER;
        *level = 0;
        SIM_CHECKPOINT_HR("ISimpleAudioVolume::GetMasterVolume");
        *level = session_->Volume();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID eventContext) override
    {
        SIM_CHECKPOINT_HR("ISimpleAudioVolume::SetMute");
        return session_->SetMute(mute != FALSE, eventContext);
    }
    HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) override
    {
        if (!mute) return E_POINTER;
        *mute = FALSE;
        SIM_CHECKPOINT_HR("ISimpleAudioVolume::GetMute");
        *mute = session_->Muted() ? TRUE : FALSE;
        return S_OK;
    }

private:
    SessionControl* session_;
};

}  // namespace

SessionManager::SessionManager(SessionControl* session)
    : ComObject("SessionManager"), session_(session), volume_(new SimpleVolume(session))
{
    session_->AddInternalReference();
    // The reference that came with creating the object becomes an internal one, owned by the
    // manager and released in its destructor. The session existed before, so an extra reference is
    // added to it instead.
    volume_->AdoptCreatorReferenceAsInternal();
}

// Gives up just the manager's own references. A volume object still held by a client lives on and
// keeps the session through its own reference.
SessionManager::~SessionManager()
{
    volume_->ReleaseInternalReference();
    session_->ReleaseInternalReference();
}

// Only the endpoint's default session is simulated (no session GUID, or GUID_NULL).
HRESULT SessionManager::GetAudioSessionControl(LPCGUID sessionGuid, DWORD, IAudioSessionControl** sessionControl)
{
    if (!sessionControl) return E_POINTER;
    *sessionControl = nullptr;
    SIM_CHECKPOINT_HR("IAudioSessionManager::GetAudioSessionControl");
    if (sessionGuid && !IsNullGuid(*sessionGuid)) return E_NOTIMPL;
    // Each call hands out the same session object with a new reference, so callers share its name,
    // volume and callbacks. The DWORD argument is not read.
    return HandOut<IAudioSessionControl>(session_, sessionControl);
}

HRESULT SessionManager::GetSimpleAudioVolume(LPCGUID sessionGuid, DWORD, ISimpleAudioVolume** audioVolume)
{
    if (!audioVolume) return E_POINTER;
    *audioVolume = nullptr;
    SIM_CHECKPOINT_HR("IAudioSessionManager::GetSimpleAudioVolume");
    if (sessionGuid && !IsNullGuid(*sessionGuid)) return E_NOTIMPL;
    // The one volume object made in the constructor serves all callers; it is not created per
    // call.
    return HandOut<ISimpleAudioVolume>(volume_, audioVolume);
}

// ---------------------------------------------------------------------------------------
// Effect objects

EffectsObject::EffectsObject(const EffectStoreDescription& d) : ComObject("EffectsObject"), values_(d.values)
{
    default_ = new PropertyStore("EffectDefaultStore");
    user_ = new PropertyStore("EffectUserStore");
    volatile_ = new PropertyStore("EffectVolatileStore");
    // Turns the creation references into internal ones, which the destructor releases. A store a
    // client has opened is held by that client's reference as well.
    for (PropertyStore* store : {default_, user_, volatile_}) store->AdoptCreatorReferenceAsInternal();
    Fill(*default_);
    Fill(*user_);
}

EffectsObject::~EffectsObject()
{
    for (PropertyStore* store : {default_, user_, volatile_}) store->ReleaseInternalReference();
}

// Writes the described values without removing anything, so a store that may hold other keys has
// to be cleared first.
void EffectsObject::Fill(PropertyStore& store) const
{
    for (const auto& [key, value] : values_) store.PutUInt32(key, value);
}

HRESULT EffectsObject::OpenDefaultPropertyStore(DWORD, IPropertyStore** store)
{
    if (!store) return E_POINTER;
    *store = nullptr;
    SIM_CHECKPOINT_HR("IAudioSystemEffectsPropertyStore::OpenDefaultPropertyStore");
    // Hands out the store itself, not a copy, so writes are seen by others who opened it. The
    // DWORD argument is not read; the other two Open methods work alike.
    return HandOut<IPropertyStore>(default_, store);
}

HRESULT EffectsObject::OpenUserPropertyStore(DWORD, IPropertyStore** store)
{
    if (!store) return E_POINTER;
    *store = nullptr;
    SIM_CHECKPOINT_HR("IAudioSystemEffectsPropertyStore::OpenUserPropertyStore");
    return HandOut<IPropertyStore>(user_, store);
}

HRESULT EffectsObject::OpenVolatilePropertyStore(DWORD, IPropertyStore** store)
{
    if (!store) return E_POINTER;
    *store = nullptr;
    SIM_CHECKPOINT_HR("IAudioSystemEffectsPropertyStore::OpenVolatilePropertyStore");
    return HandOut<IPropertyStore>(volatile_, store);
}

HRESULT EffectsObject::ResetUserPropertyStore()
{
    SIM_CHECKPOINT_HR("IAudioSystemEffectsPropertyStore::ResetUserPropertyStore");
    // Clearing first removes keys that the description does not have; in the reverse order the
    // store would end up empty. Clients that have the store open see the reset, as the object
    // stays the same.
    user_->Clear();
    Fill(*user_);
    return S_OK;
}

HRESULT EffectsObject::ResetVolatilePropertyStore()
{
    SIM_CHECKPOINT_HR("IAudioSystemEffectsPropertyStore::ResetVolatilePropertyStore");
    // Not refilled, unlike the user store: empty is how this store starts out.
    volatile_->Clear();
    return S_OK;
}

// Property-change notifications of effect stores are not simulated.
HRESULT EffectsObject::RegisterPropertyChangeNotification(IUnknown*)
{
    SIM_CHECKPOINT_HR("IAudioSystemEffectsPropertyStore::RegisterPropertyChangeNotification");
    return E_NOTIMPL;
}

HRESULT EffectsObject::UnregisterPropertyChangeNotification(IUnknown*)
{
    SIM_CHECKPOINT_HR("IAudioSystemEffectsPropertyStore::UnregisterPropertyChangeNotification");
    return E_NOTIMPL;
}

}  // namespace sim
