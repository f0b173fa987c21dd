// OLE Automation variants and the DirectX diagnostics provider, declared for builds without
// a Windows SDK, with the layouts of Windows x64 (Windows builds include <oleauto.h> and
// <dxdiag.h> instead; interface_id.h's ids for the two interfaces come from
// dxdiag_ids.h on both).
#pragma once
#ifdef _WIN32
#error "sdk_dxdiag.h is for non-Windows builds; Windows builds use the SDK"
#endif
#include "platform/sdk_com.h"

// A VARIANT: the type tag, three reserved words and a 16-byte value (24 bytes on x64).
typedef struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        ULONG ulVal;
        UINT uintVal;
        INT intVal;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } record;
    };
} VARIANT;

#ifndef DISP_E_BADVARTYPE
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#endif

// The header version the DirectX 9 SDK's diagnostics interfaces carry.
#define DXDIAG_DX9_SDK_VERSION 111

// IDxDiagProvider::Initialize's parameters (24 bytes on x64).
typedef struct _DXDIAG_INIT_PARAMS {
    DWORD dwSize;
    DWORD dwDxDiagHeaderVersion;
    BOOL bAllowWHQLChecks;
    void* pReserved;
} DXDIAG_INIT_PARAMS;

// A node of the diagnostics tree: named child containers and named properties.
struct IDxDiagContainer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfChildContainers(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumChildContainerNames(DWORD index, LPWSTR container, DWORD capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChildContainer(LPCWSTR container, IDxDiagContainer** instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfProps(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumPropNames(DWORD index, LPWSTR name, DWORD capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProp(LPCWSTR name, VARIANT* value) = 0;
};

// The provider: initialised once, then hands out the root of the tree.
struct IDxDiagProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Initialize(DXDIAG_INIT_PARAMS* params) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRootContainer(IDxDiagContainer** instance) = 0;
};
