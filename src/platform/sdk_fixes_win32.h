// Windows builds only: the SDK declarations that mingw-w64's devicetopology.h gets wrong,
// as the Windows SDK declares them. platform.h keeps mingw-w64's own declarations of these
// interfaces out (through their interface guards) before it includes the SDK:
// - IAudioAutoGainControl: mingw-w64 gives slot 3 the signature of SetEnabled and names
//   slot 4 GetMute; the interface is GetEnabled(BOOL*) (3), SetEnabled(BOOL, LPCGUID) (4).
// - IDeviceSpecificProperty: mingw-w64 types GetValue's data pointer VARTYPE*; it is void*.
// - IAudioLoudness: mingw-w64 gives it the id {7D8B1437-DD53-4350-9C1B-1EE2890BF938}; the
//   Windows SDK's is {7D8B1437-DD53-4350-9C1B-1EE2890BD938}.
// (mingw-w64 also names IPart::GetTopologyObject "GetTopologyObjects", and the subunit
// interface "ISubUnit"; platform.h renames those.)
#pragma once
#ifndef _WIN32
#error "sdk_fixes_win32.h is for Windows builds"
#endif
#include "platform/interface_id.h"

struct IAudioAutoGainControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEnabled(BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEnabled(BOOL enable, LPCGUID eventContext) = 0;
};
KOVRA_INTERFACE_ID(IAudioAutoGainControl, 0x85401fd4, 0x6de4, 0x4b9d, 0x98, 0x69, 0x2d, 0x67, 0x53, 0xa8, 0x2f, 0x3c)

struct IDeviceSpecificProperty : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetType(VARTYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValue(void* value, DWORD* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(void* value, DWORD size, LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE Get4BRange(LONG* minimum, LONG* maximum, LONG* stepping) = 0;
};
KOVRA_INTERFACE_ID(IDeviceSpecificProperty, 0x3b22bcbf, 0x2586, 0x4af0, 0x85, 0x83, 0x20, 0x5d, 0x39, 0x1b, 0x80, 0x7c)

struct IAudioLoudness : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEnabled(BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEnabled(BOOL enable, LPCGUID eventContext) = 0;
};
KOVRA_INTERFACE_ID(IAudioLoudness, 0x7d8b1437, 0xdd53, 0x4350, 0x9c, 0x1b, 0x1e, 0xe2, 0x89, 0x0b, 0xd9, 0x38)
