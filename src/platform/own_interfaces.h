// Interfaces that no SDK declares, written from their known slot orders. Both builds use
// these declarations; a test pins every id and slot.
#pragma once
#include "platform/interface_id.h"

#ifndef _WIN32
#include "platform/sdk_audio.h"
#include "platform/sdk_media.h"
#endif

// The audio service's policy-configuration object. After IUnknown the slots are, in order:
// GetMixFormat (3) to SetEndpointVisibility (13). The BOOL `fxStore` of the property-value
// methods selects the endpoint's FxProperties store (1) or its own property store (0).
struct IPolicyConfigVista : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetMixFormat(LPCWSTR deviceId, WAVEFORMATEX** format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceFormat(LPCWSTR deviceId, BOOL defaultFormat, WAVEFORMATEX** format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDeviceFormat(LPCWSTR deviceId, WAVEFORMATEX* endpointFormat,
                                                      WAVEFORMATEX* mixFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProcessingPeriod(LPCWSTR deviceId, BOOL defaultPeriod,
                                                          LONGLONG* defaultPeriodOut, LONGLONG* minimumPeriod) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProcessingPeriod(LONGLONG* period, LPCWSTR deviceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetShareMode(LPCWSTR deviceId, void* shareMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetShareMode(LPCWSTR deviceId, void* shareMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyValue(LPCWSTR deviceId, BOOL fxStore, const PROPERTYKEY& key,
                                                       PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPropertyValue(LPCWSTR deviceId, BOOL fxStore, const PROPERTYKEY& key,
                                                       PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(LPCWSTR deviceId, ERole role) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEndpointVisibility(LPCWSTR deviceId, BOOL visible) = 0;
};
KOVRA_INTERFACE_ID(IPolicyConfigVista, 0x568b9108, 0x44bf, 0x40b4, 0x90, 0x06, 0x86, 0xaf, 0xe5, 0xb5, 0xa6, 0x20)

// The DTS APO4 configuration component and the chain of objects reached from it. The
// component is outside this library and its objects are known only by the slots the
// library calls; the slots it never calls are declared as Unused. The library never asks
// these objects for an interface: each is typed by the slot that hands it out. The ids of
// the manager, effect and enable control are this library's own, for the objects of the
// simulated system.
struct IDtsApo4EnableControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValue(DWORD* value) = 0;  // slot 6
    virtual HRESULT STDMETHODCALLTYPE SetValue(DWORD value) = 0;   // slot 7
};
KOVRA_INTERFACE_ID(IDtsApo4EnableControl, 0x7d179abf, 0xecb7, 0x49c7, 0x81, 0x9f, 0x55, 0x90, 0xbb, 0xa8, 0xab, 0x15)

// An endpoint's DTS APO4 effect: its enable control (slot 9) and its operating modes,
// exchanged as BSTR names (slots 10 to 13).
struct IDtsApo4Effect : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused8() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEnableControl(IDtsApo4EnableControl** control) = 0;  // slot 9
    virtual HRESULT STDMETHODCALLTYPE GetOpModeCount(UINT* count) = 0;                         // slot 10
    virtual HRESULT STDMETHODCALLTYPE GetOpModeName(UINT index, BSTR* name) = 0;               // slot 11
    virtual HRESULT STDMETHODCALLTYPE GetOpMode(BSTR* name) = 0;                               // slot 12
    virtual HRESULT STDMETHODCALLTYPE SetOpMode(BSTR name) = 0;                                // slot 13
};
KOVRA_INTERFACE_ID(IDtsApo4Effect, 0xe9daf402, 0x4731, 0x414b, 0x8f, 0x50, 0x2a, 0x19, 0x51, 0x79, 0xa3, 0x1f)

// The component's manager: the effect of an endpoint by its id string (slot 5).
struct IDtsApo4Manager : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEndpointEffect(LPCWSTR endpointId, IDtsApo4Effect** effect) = 0;  // slot 5
};
KOVRA_INTERFACE_ID(IDtsApo4Manager, 0xbaa5fd8d, 0x1999, 0x44f8, 0xb7, 0x57, 0x5d, 0x97, 0xa7, 0xce, 0x1e, 0xb6)

// The component itself. Slot 3 hands out its manager object; slot 4 starts the component
// and is called once with 0 at initialisation.
struct IDtsApo4Control : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetManager(IDtsApo4Manager** manager) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start(DWORD flags) = 0;
};
KOVRA_INTERFACE_ID(IDtsApo4Control, 0x7a00e0ca, 0x5b10, 0x4f6d, 0x8c, 0x20, 0xed, 0x4a, 0x1a, 0x28, 0x8f, 0x32)

// Property stores of an endpoint's audio effect objects (newer SDKs declare it; the one
// shipped with the cross compiler does not).
struct IAudioSystemEffectsPropertyStore : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OpenDefaultPropertyStore(DWORD stgmAccess, IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenUserPropertyStore(DWORD stgmAccess, IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenVolatilePropertyStore(DWORD stgmAccess, IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetUserPropertyStore() = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetVolatilePropertyStore() = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterPropertyChangeNotification(IUnknown* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterPropertyChangeNotification(IUnknown* callback) = 0;
};
KOVRA_INTERFACE_ID(IAudioSystemEffectsPropertyStore, 0x302ae7f9, 0xd7e0, 0x43e4, 0x97, 0x1b, 0x1f, 0x82, 0x93, 0x61,
                   0x3d, 0x2a)

// The endpoint's peak meter. The Windows SDK declares it in endpointvolume.h; mingw-w64's
// endpointvolume.h only forward-declares it, so both builds use this declaration (slots
// after IUnknown: GetPeakValue (3), GetMeteringChannelCount (4), GetChannelsPeakValues (5),
// QueryHardwareSupport (6)).
#ifndef __IAudioMeterInformation_INTERFACE_DEFINED__
#define __IAudioMeterInformation_INTERFACE_DEFINED__
struct IAudioMeterInformation : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPeakValue(float* peak) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMeteringChannelCount(UINT* channelCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChannelsPeakValues(UINT32 channelCount, float* peakValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* hardwareSupportMask) = 0;
};
KOVRA_INTERFACE_ID(IAudioMeterInformation, 0xc02216f6, 0x8c67, 0x4b5b, 0x9d, 0x00, 0xd0, 0x08, 0xe7, 0x3e, 0x00, 0x64)
#endif

// An ASIO driver object (an in-process COM server). It has no interface id of its own:
// the driver is created and asked for the interface id equal to its class id. After
// IUnknown the slots are init (3), getDriverName (4), getDriverVersion (5),
// getErrorMessage (6), start (7), stop (8), getChannels (9), getLatencies (10),
// getBufferSize (11), canSampleRate (12), getSampleRate (13), setSampleRate (14),
// getClockSources (15), setClockSource (16), getSamplePosition (17), getChannelInfo (18),
// createBuffers (19), disposeBuffers (20), controlPanel (21), future (22), outputReady (23).
// Texts are ANSI: a driver name fits 32 bytes, an error message 124.
typedef LONG ASIOBool;
typedef LONG ASIOError;
typedef double ASIOSampleRate;
struct ASIOSamples {
    ULONG hi, lo;
};
struct ASIOTimeStamp {
    ULONG hi, lo;
};
struct ASIOClockSource;
struct ASIOChannelInfo;
struct ASIOBufferInfo;
struct ASIOCallbacks;
inline constexpr ASIOError ASE_OK = 0;
inline constexpr ASIOError ASE_NotPresent = -1000;
inline constexpr ASIOError ASE_HWMalfunction = -999;
inline constexpr ASIOError ASE_InvalidParameter = -998;
inline constexpr ASIOError ASE_InvalidMode = -997;
inline constexpr ASIOError ASE_SPNotAdvancing = -996;
inline constexpr ASIOError ASE_NoClock = -995;
inline constexpr ASIOError ASE_NoMemory = -994;
inline constexpr ASIOError ASE_SUCCESS = 0x3f4847a0;
inline constexpr size_t kAsioDriverNameSize = 32;
inline constexpr size_t kAsioErrorMessageSize = 124;

struct IASIO : IUnknown {
    virtual ASIOBool init(void* systemHandle) = 0;
    virtual void getDriverName(char* name) = 0;
    virtual LONG getDriverVersion() = 0;
    virtual void getErrorMessage(char* text) = 0;
    virtual ASIOError start() = 0;
    virtual ASIOError stop() = 0;
    virtual ASIOError getChannels(LONG* inputChannels, LONG* outputChannels) = 0;
    virtual ASIOError getLatencies(LONG* inputLatency, LONG* outputLatency) = 0;
    virtual ASIOError getBufferSize(LONG* minimum, LONG* maximum, LONG* preferred, LONG* granularity) = 0;
    virtual ASIOError canSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getSampleRate(ASIOSampleRate* rate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getClockSources(ASIOClockSource* clocks, LONG* count) = 0;
    virtual ASIOError setClockSource(LONG reference) = 0;
    virtual ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp) = 0;
    virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
    virtual ASIOError createBuffers(ASIOBufferInfo* buffers, LONG channels, LONG bufferSize,
                                    ASIOCallbacks* callbacks) = 0;
    virtual ASIOError disposeBuffers() = 0;
    virtual ASIOError controlPanel() = 0;
    virtual ASIOError future(LONG selector, void* option) = 0;
    virtual ASIOError outputReady() = 0;
};

// The listen server: a local COM server that routes a capture input to a render device.
// The library calls four of its slots, Open (7), Start (8), Stop (9) and Close (12); the
// slots it never calls are declared as Unused. Open takes two buffers of 512 wide
// characters (1024 bytes): the first all zeros, the second the capture device's interface
// path; it hands out the cookie that names the session (0: no session).
struct IListenServer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Open(WCHAR* renderPath, WCHAR* capturePath, ULONGLONG* cookie) = 0;  // slot 7
    virtual HRESULT STDMETHODCALLTYPE Start(ULONGLONG cookie) = 0;                                      // slot 8
    virtual HRESULT STDMETHODCALLTYPE Stop(ULONGLONG cookie) = 0;                                       // slot 9
    virtual HRESULT STDMETHODCALLTYPE Unused10() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused11() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close(ULONGLONG cookie) = 0;  // slot 12
};
KOVRA_INTERFACE_ID(IListenServer, 0x68bd294a, 0x1fc3, 0x4f8f, 0x95, 0x7b, 0xad, 0x0a, 0x6d, 0xe7, 0x02, 0x8c)

// Characters of each buffer that IListenServer::Open takes.
inline constexpr size_t kListenPathChars = 512;
