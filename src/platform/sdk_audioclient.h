// The audio client for builds without a Windows SDK, in the slot order of Windows.
#pragma once
#include "platform/sdk_audio.h"
#include "platform/sdk_media.h"

// Counts units of 100 nanoseconds: 10 ms is 100,000 and one second is 10,000,000.
typedef LONGLONG REFERENCE_TIME;

// The top bit is set, so both codes are negative as an HRESULT and count as failures.
#define AUDCLNT_E_NOT_INITIALIZED ((HRESULT)0x88890001L)
#define AUDCLNT_E_UNSUPPORTED_FORMAT ((HRESULT)0x88890008L)

typedef enum _AUDCLNT_SHAREMODE {
    AUDCLNT_SHAREMODE_SHARED = 0,
    AUDCLNT_SHAREMODE_EXCLUSIVE = 1,
} AUDCLNT_SHAREMODE;

// Initialize comes before the buffer, padding, service and start calls. GetMixFormat,
// IsFormatSupported and GetDevicePeriod can come earlier, which lets a caller choose its format
// first.
struct IAudioClient : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE shareMode, DWORD streamFlags,
                                                 REFERENCE_TIME bufferDuration, REFERENCE_TIME periodicity,
                                                 const WAVEFORMATEX* format, LPCGUID audioSessionGuid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferSize(uint32_t* bufferFrames) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME* latency) = 0;
    // Frames still queued; for a shared render stream, the buffer size minus this is the room for
    // writing: 1056 - 480 = 576 frames.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPadding(uint32_t* paddingFrames) = 0;
    // In shared mode S_FALSE means that closestMatch received a near format, so a plain success
    // test is not enough to accept the requested one. The caller frees that format with
    // CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE shareMode, const WAVEFORMATEX* format,
                                                        WAVEFORMATEX** closestMatch) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** deviceFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE eventHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** ppv) = 0;
};
KOVRA_INTERFACE_ID(IAudioClient, 0x1cb9ad4c, 0xdbfa, 0x4c32, 0xb1, 0x78, 0xc2, 0xf5, 0x68, 0xa7, 0x03, 0xb2)
