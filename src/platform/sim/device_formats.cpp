/*
 * Describes the PCM formats of simulated endpoints and answers format queries through an
 * IAudioClient. FactsOf flattens a plain or extensible header into one record, so that the checks
 * after it compare the same fields for both. Exclusive-mode queries are then put to the endpoint's
 * accepted formats, shared-mode ones to its current format. Formats handed back to a caller are
 * copies in task memory. No stream gets set up: calls that would need one answer that the client
 * is not initialized.
 */
#include "platform/sim/device_formats.h"

#include <algorithm>
#include <cstring>

#include "platform/sim/machine.h"
#include "platform/sim/topology.h"

namespace sim {

// Two channel counts, three rates and four depths give 24 formats, mono ones first.
std::vector<WAVEFORMATEXTENSIBLE> DefaultAcceptedFormats()
{
    // Container is the space a sample takes, valid the bits that carry signal. {32, 24} and {24,
    // 24} have the same precision but take four and three bytes a sample, so they count as
    // different formats.
    struct Depth {
        WORD container, valid;
    };
    const WORD channelCounts[] = {1, 2};
    const DWORD rates[] = {44100, 48000, 96000};
    const Depth depths[] = {{16, 16}, {24, 24}, {32, 24}, {32, 32}};
    std::vector<WAVEFORMATEXTENSIBLE> formats;
    for (WORD channels : channelCounts)
        for (DWORD rate : rates)
            for (Depth depth : depths) {
                WAVEFORMATEXTENSIBLE f{};
                f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
                f.Format.nChannels = channels;
                f.Format.nSamplesPerSec = rate;
                f.Format.wBitsPerSample = depth.container;
                // Set before nAvgBytesPerSec, which is computed from it. Stereo in 24-bit
                // containers gives 2 * 24 / 8 = 6 bytes a frame, and at 48000 Hz 288000 bytes a
                // second.
                f.Format.nBlockAlign = static_cast<WORD>(channels * depth.container / 8);
                f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
                // Counts only the bytes that follow WAVEFORMATEX. FactsOf needs at least this many
                // before it reads the extensible fields.
                f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
                f.Samples.wValidBitsPerSample = depth.valid;
                // Mono is front centre (0x4), stereo is front left plus front right (0x1 | 0x2).
                f.dwChannelMask = channels == 1 ? 0x4 : 0x3;
                f.SubFormat = platform::ids::KsDataFormat_SubtypePcm;
                formats.push_back(f);
            }
    return formats;
}

FormatFacts FactsOf(const WAVEFORMATEX& format)
{
    FormatFacts facts;
    facts.tag = format.wFormatTag;
    facts.channels = format.nChannels;
    facts.rate = format.nSamplesPerSec;
    facts.avgBytes = format.nAvgBytesPerSec;
    facts.blockAlign = format.nBlockAlign;
    facts.bits = format.wBitsPerSample;
    // The tag alone is not enough. With too small a cbSize the extra fields are not read, and
    // IsWellFormedPcm later refuses the format because its tag is not plain PCM either.
    facts.extensible = format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                       format.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    if (facts.extensible) {
        WAVEFORMATEXTENSIBLE whole;
        // Reads beyond the WAVEFORMATEX the reference names, so a caller that passes the
        // extensible tag and size must own the whole larger structure.
        std::memcpy(&whole, &format, sizeof whole);
        facts.validBits = whole.Samples.wValidBitsPerSample;
        facts.mask = whole.dwChannelMask;
        facts.subFormat = whole.SubFormat;
    } else {
        // A plain header has no field for valid bits, so the full sample width counts. The PCM
        // subformat is filled in whatever the tag says; the tag test in IsWellFormedPcm is what
        // turns other encodings away.
        facts.validBits = format.wBitsPerSample;
        facts.subFormat = platform::ids::KsDataFormat_SubtypePcm;
    }
    return facts;
}

bool IsWellFormedPcm(const FormatFacts& f)
{
    if (!f.extensible && f.tag != WAVE_FORMAT_PCM) return false;
    if (!IsEqualGUID(f.subFormat, platform::ids::KsDataFormat_SubtypePcm)) return false;
    // Containers are whole bytes: 20 bits is refused here, while 20 valid bits in a 24-bit
    // container pass.
    if (f.channels == 0 || f.rate == 0 || f.bits == 0 || f.bits % 8 != 0) return false;
    if (f.validBits == 0 || f.validBits > f.bits) return false;
    if (f.blockAlign != f.channels * f.bits / 8) return false;
    // Multiplied in 64 bits so that it cannot wrap: 8 bytes a frame at 536870912 Hz would be 0 in
    // 32 bits and match an avgBytes of 0.
    return f.avgBytes == static_cast<uint64_t>(f.blockAlign) * f.rate;
}

bool IsListed(const std::vector<WAVEFORMATEXTENSIBLE>& accepted, const FormatFacts& f)
{
    for (const WAVEFORMATEXTENSIBLE& a : accepted) {
        if (a.Format.nChannels != f.channels || a.Format.nSamplesPerSec != f.rate || a.Format.wBitsPerSample != f.bits ||
            a.Samples.wValidBitsPerSample != f.validBits || !IsEqualGUID(a.SubFormat, f.subFormat))
            continue;
        // Compared for extensible requests only, since a plain header cannot state a channel mask.
        if (f.extensible && a.dwChannelMask != f.mask) continue;
        return true;
    }
    return false;
}

namespace {

// Holds an internal reference on its endpoint from construction to destruction, so the raw pointer
// stays usable for as long as the client lives.
class AudioClient : public ComObject<IAudioClient> {
public:
    explicit AudioClient(Endpoint* endpoint) : ComObject("AudioClient"), endpoint_(endpoint)
    {
        endpoint_->AddInternalReference();
    }
    ~AudioClient() override { endpoint_->ReleaseInternalReference(); }

    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE, DWORD, REFERENCE_TIME, REFERENCE_TIME, const WAVEFORMATEX*,
                                         LPCGUID) override
    {
        SIM_CHECKPOINT_HR("IAudioClient::Initialize");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetBufferSize(uint32_t* frames) override
    {
        if (!frames) return E_POINTER;
        return AUDCLNT_E_NOT_INITIALIZED;
    }
    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME* latency) override
    {
        if (!latency) return E_POINTER;
        return AUDCLNT_E_NOT_INITIALIZED;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(uint32_t* frames) override
    {
        if (!frames) return E_POINTER;
        return AUDCLNT_E_NOT_INITIALIZED;
    }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format,
                                                WAVEFORMATEX** closest) override
    {
        // Cleared before the checks, so every failing return leaves the caller a null pointer
        // instead of a stale one.
        if (closest) *closest = nullptr;
        if (!format) return E_POINTER;
        if (mode != AUDCLNT_SHAREMODE_SHARED && mode != AUDCLNT_SHAREMODE_EXCLUSIVE) return E_INVALIDARG;
        // Shared mode may have to suggest another format and needs somewhere to put it; exclusive
        // mode answers only yes or no.
        if (mode == AUDCLNT_SHAREMODE_SHARED && !closest) return E_POINTER;
        SIM_CHECKPOINT_HR("IAudioClient::IsFormatSupported");
        if (endpoint_->State() != DEVICE_STATE_ACTIVE) return kDeviceInvalidated;
        FormatFacts facts = FactsOf(*format);
        if (mode == AUDCLNT_SHAREMODE_EXCLUSIVE)
            return IsWellFormedPcm(facts) && endpoint_->Accepts(facts) ? S_OK : AUDCLNT_E_UNSUPPORTED_FORMAT;
        WAVEFORMATEXTENSIBLE current = endpoint_->Format();
        FormatFacts mix = FactsOf(current.Format);
        // Channel masks are left out of this comparison, so a plain header can match the
        // extensible mix format.
        if (IsWellFormedPcm(facts) && facts.channels == mix.channels && facts.rate == mix.rate &&
            facts.bits == mix.bits && facts.validBits == mix.validBits)
            return S_OK;
        *closest = CopyFormatToTaskMemory(current);
        // S_FALSE passes SUCCEEDED, so callers must compare with S_OK to learn that their own
        // format was refused. The suggestion is theirs to free with CoTaskMemFree.
        return *closest ? S_FALSE : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override
    {
        if (!format) return E_POINTER;
        *format = nullptr;
        SIM_CHECKPOINT_HR("IAudioClient::GetMixFormat");
        *format = CopyFormatToTaskMemory(endpoint_->Format());
        return *format ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) override
    {
        // Either pointer may be null when only the other period is wanted.
        if (!defaultPeriod && !minimumPeriod) return E_POINTER;
        if (defaultPeriod) *defaultPeriod = 100000;  // 10 ms, in 100-ns units
        if (minimumPeriod) *minimumPeriod = 30000;   // 3 ms
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start() override { return AUDCLNT_E_NOT_INITIALIZED; }
    HRESULT STDMETHODCALLTYPE Stop() override { return AUDCLNT_E_NOT_INITIALIZED; }
    HRESULT STDMETHODCALLTYPE Reset() override { return AUDCLNT_E_NOT_INITIALIZED; }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override { return AUDCLNT_E_NOT_INITIALIZED; }
    HRESULT STDMETHODCALLTYPE GetService(REFIID, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return AUDCLNT_E_NOT_INITIALIZED;
    }

private:
    Endpoint* endpoint_;
};

}  // namespace

WAVEFORMATEX* CopyFormatToTaskMemory(const WAVEFORMATEXTENSIBLE& format)
{
    // Copies the header plus the extra bytes it declares, capped so the read stays inside
    // `format`. With a cbSize of 0 only the WAVEFORMATEX part is copied.
    size_t size = sizeof(WAVEFORMATEX) + std::min<size_t>(format.Format.cbSize, sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX));
    auto* copy = static_cast<WAVEFORMATEX*>(platform::CoTaskMemAlloc(size));
    if (!copy) return nullptr;
    std::memcpy(copy, &format, size);
    return copy;
}

// `endpoint` must not be null: the constructor takes a reference on it at once.
ComObject<IAudioClient>* NewAudioClient(Endpoint* endpoint) { return new AudioClient(endpoint); }

}  // namespace sim
