// IAudioClient over a simulated endpoint, in shared and exclusive mode, without data: a
// client is initialised once with a format, then started and stopped. Errors are those of
// the audio service: AUDCLNT_E_ALREADY_INITIALIZED, AUDCLNT_E_NOT_INITIALIZED,
// AUDCLNT_E_NOT_STOPPED; Stop of a stopped stream answers S_FALSE.
#include "sim/windows/audio_client.h"

#include <mutex>
#include <unordered_map>

#include "sim/machine/machine.h"
#include "sim/windows/com_object.h"
#include "sim/windows/device_formats.h"

namespace sim {
namespace {

// Keeps one started/stopped state machine per client and, beside it, per-endpoint tallies shared
// by the whole process. Initialize, Start, Stop and the destructor change a client's own flags and
// pass each change on to the tallies, which the free functions at the end read by endpoint id. Ids
// are lower-cased before they become keys, so spellings that differ only in ASCII case meet in the
// same entry. A client must be initialised before it can start, and the client lock is taken
// before the tally lock, never the other way round.
const HRESULT kNotInitialized = static_cast<HRESULT>(0x88890001);
const HRESULT kAlreadyInitialized = static_cast<HRESULT>(0x88890002);
const HRESULT kNotStopped = static_cast<HRESULT>(0x8889000B);
const HRESULT kUnsupportedFormat = static_cast<HRESULT>(0x88890008);

// `lock` guards all four maps. An entry appears the first time an endpoint is counted and stays
// when its count falls back to 0, so readers must test the value and not just whether the key is
// there.
struct Streams {
    std::mutex lock;
    std::unordered_map<platform::WString, uint32_t> running;  // our clients, by endpoint key
    std::unordered_map<platform::WString, bool> external;
    std::unordered_map<platform::WString, uint32_t> initialised;  // live initialised clients
    std::unordered_map<platform::WString, uint64_t> initialisations;
};

// Allocated once and never deleted, so a client released while static objects are being destroyed
// can still update its counts.
Streams& TheStreams()
{
    static Streams* streams = new Streams;
    return *streams;
}

void CountInitialised(const platform::WString& key, bool initialising)
{
    Streams& s = TheStreams();
    std::lock_guard<std::mutex> hold(s.lock);
    uint32_t& n = s.initialised[key];
    // The decrement stops at 0, because an unsigned 0 - 1 would wrap to 4294967295 and make the
    // endpoint look busy.
    n = initialising ? n + 1 : (n ? n - 1 : 0);
    // This total only rises here. Two clients initialised and one of them released leave
    // `initialised` at 1 and `initialisations` at 2.
    if (initialising) ++s.initialisations[key];
}

void CountRunning(const platform::WString& key, bool starting)
{
    Streams& s = TheStreams();
    std::lock_guard<std::mutex> hold(s.lock);
    uint32_t& n = s.running[key];
    n = starting ? n + 1 : (n ? n - 1 : 0);
}

// Checks only that the basic fields are non-zero and the tag is one of three. Consistency between
// fields, such as block alignment, is left to IsWellFormedPcm on the exclusive path of
// IsFormatSupported.
bool ValidFormat(const WAVEFORMATEX* f)
{
    return f && f->nChannels > 0 && f->nSamplesPerSec > 0 && f->wBitsPerSample > 0 &&
           (f->wFormatTag == WAVE_FORMAT_PCM || f->wFormatTag == WAVE_FORMAT_EXTENSIBLE ||
            f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT);
}

// Moves from new to initialised to running and back to initialised; no call returns it to new.
// `running_` implies `initialised_`, and each flag changes together with its tally under `lock_`,
// so one client adds at most 1 to each count.
class AudioClient : public ComObject<IAudioClient> {
public:
    AudioClient(const platform::WString& endpointId, const WAVEFORMATEXTENSIBLE& mix)
        : ComObject("AudioClient"), key_(platform::WideLoweredAscii(endpointId)), mix_(mix)
    {
    }
    ~AudioClient() override
    {
        // A client released without Stop must give back its running count here, otherwise
        // EndpointStreaming would go on reporting a stream for it.
        if (running_) CountRunning(key_, false);
        if (initialised_) CountInitialised(key_, false);
    }

    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE shareMode, DWORD, REFERENCE_TIME bufferDuration,
                                         REFERENCE_TIME periodicity, const WAVEFORMATEX* format, LPCGUID) override
    {
        SIM_CHECKPOINT_HR("IAudioClient::Initialize");
        std::lock_guard<std::mutex> hold(lock_);
        // Tested before the arguments, so a second call gets this error even with a null format. A
        // call that fails further down leaves the flag unset, and the client can be initialised
        // again with other arguments.
        if (initialised_) return kAlreadyInitialized;
        if (!format) return E_POINTER;
        if (!ValidFormat(format)) return kUnsupportedFormat;
        // A shared stream runs at the engine's period, so it must pass 0 as periodicity; an
        // exclusive one may name its own.
        if (bufferDuration < 0 || (shareMode == AUDCLNT_SHAREMODE_SHARED && periodicity != 0)) return E_INVALIDARG;
        initialised_ = true;
        CountInitialised(key_, true);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferSize(uint32_t* frames) override
    {
        // No data moves through the stream, so the size is 0 frames. The output is written even
        // when the answer is kNotInitialized.
        if (!frames) return E_POINTER;
        *frames = 0;
        return initialised_ ? S_OK : kNotInitialized;
    }
    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME* latency) override
    {
        if (!latency) return E_POINTER;
        *latency = 0;
        return initialised_ ? S_OK : kNotInitialized;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(uint32_t* padding) override
    {
        if (!padding) return E_POINTER;
        *padding = 0;
        return initialised_ ? S_OK : kNotInitialized;
    }
    // In exclusive mode the driver decides: an endpoint whose driver lists its formats takes
    // only a well-formed PCM format of the list (device_formats.h).
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format,
                                                WAVEFORMATEX** closest) override
    {
        // No alternative format is ever suggested, so the caller finds null here on success as
        // well as on failure.
        if (closest) *closest = nullptr;
        SIM_CHECKPOINT_HR("IAudioClient::IsFormatSupported");
        if (!format) return E_POINTER;
        if (!ValidFormat(format)) return kUnsupportedFormat;
        if (mode == AUDCLNT_SHAREMODE_EXCLUSIVE) {
            Endpoint* endpoint = Machine::Current().FindEndpoint(key_);
            const FormatFacts facts = FactsOf(*format);
            // An endpoint that is not found, or that has no list of its own, accepts whatever
            // passed ValidFormat, including float and compressed extensible formats.
            if (endpoint && endpoint->HasOwnFormatList() && !(IsWellFormedPcm(facts) && endpoint->Accepts(facts)))
                return kUnsupportedFormat;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override
    {
        if (!format) return E_POINTER;
        *format = nullptr;
        SIM_CHECKPOINT_HR("IAudioClient::GetMixFormat");
        // The full extensible structure is allocated whatever the mix format is. `Format` is its
        // first member, so the pointer handed out is the start of the block and the caller can
        // pass it to CoTaskMemFree.
        auto* copy = static_cast<WAVEFORMATEXTENSIBLE*>(platform::CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
        if (!copy) return E_OUTOFMEMORY;
        *copy = mix_;
        *format = &copy->Format;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) override
    {
        // REFERENCE_TIME counts units of 100 ns: 100000 is 10 ms and 30000 is 3 ms. Either pointer
        // may be null.
        if (defaultPeriod) *defaultPeriod = 100000;
        if (minimumPeriod) *minimumPeriod = 30000;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start() override
    {
        SIM_CHECKPOINT_HR("IAudioClient::Start");
        std::lock_guard<std::mutex> hold(lock_);
        if (!initialised_) return kNotInitialized;
        // Refusing a second Start keeps the running tally at one per client, which the single
        // decrement in Stop or the destructor relies on.
        if (running_) return kNotStopped;
        running_ = true;
        CountRunning(key_, true);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        SIM_CHECKPOINT_HR("IAudioClient::Stop");
        std::lock_guard<std::mutex> hold(lock_);
        if (!initialised_) return kNotInitialized;
        if (!running_) return S_FALSE;
        running_ = false;
        CountRunning(key_, false);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!initialised_) return kNotInitialized;
        // There is no buffered data to discard, so only the state is checked: the stream must be
        // stopped first.
        return running_ ? kNotStopped : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override { return initialised_ ? S_OK : kNotInitialized; }
    HRESULT STDMETHODCALLTYPE GetService(REFIID, void** ppv) override
    {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    platform::WString key_;
    WAVEFORMATEXTENSIBLE mix_;
    std::mutex lock_;
    bool initialised_ = false;
    bool running_ = false;
};

}  // namespace

HRESULT NewAudioClient(Endpoint& endpoint, void** ppv)
{
    // The client keeps its own copies of the id and the format, so a later format change on the
    // endpoint does not alter what GetMixFormat of this client returns. `ppv` must not be null.
    auto* client = new AudioClient(endpoint.Id(), endpoint.Format());
    *ppv = static_cast<IAudioClient*>(client);  // the creator's reference
    return S_OK;
}

bool EndpointStreaming(platform::WStringView endpointId)
{
    platform::WString key = platform::WideLoweredAscii(endpointId);
    Streams& s = TheStreams();
    std::lock_guard<std::mutex> hold(s.lock);
    // Looked up with find rather than operator[], so that asking about an endpoint does not add an
    // entry for it.
    auto running = s.running.find(key);
    auto external = s.external.find(key);
    return (running != s.running.end() && running->second > 0) || (external != s.external.end() && external->second);
}

uint32_t RunningClientCount(platform::WStringView endpointId)
{
    Streams& s = TheStreams();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.running.find(platform::WideLoweredAscii(endpointId));
    return it == s.running.end() ? 0 : it->second;
}

void SetExternalStream(platform::WStringView endpointId, bool playing)
{
    Streams& s = TheStreams();
    std::lock_guard<std::mutex> hold(s.lock);
    s.external[platform::WideLoweredAscii(endpointId)] = playing;
}

void ClearExternalStreams()
{
    Streams& s = TheStreams();
    std::lock_guard<std::mutex> hold(s.lock);
    // `running` and `initialised` are left alone because they mirror live clients, which will
    // still decrement them when they stop or are released.
    s.external.clear();
    s.initialisations.clear();
}

uint32_t InitialisedClientCount(platform::WStringView endpointId)
{
    Streams& s = TheStreams();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.initialised.find(platform::WideLoweredAscii(endpointId));
    return it == s.initialised.end() ? 0 : it->second;
}

uint64_t ClientInitialisationCount(platform::WStringView endpointId)
{
    Streams& s = TheStreams();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.initialisations.find(platform::WideLoweredAscii(endpointId));
    return it == s.initialisations.end() ? 0 : it->second;
}

}  // namespace sim
