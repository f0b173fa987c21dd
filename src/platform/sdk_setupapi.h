// SetupAPI declarations for builds without a Windows SDK: device-information sets and the
// device interfaces they list, with the layouts of Windows x64 (Windows builds include
// <setupapi.h> instead).
#pragma once
#ifdef _WIN32
#error "sdk_setupapi.h is for non-Windows builds; Windows builds use the SDK"
#endif
#include "platform/sdk_types.h"

typedef void* HDEVINFO;
typedef BYTE* PBYTE;

#ifndef ANYSIZE_ARRAY
#define ANYSIZE_ARRAY 1
#endif

// A device of a device-information set.
typedef struct _SP_DEVINFO_DATA {
    DWORD cbSize;  // sizeof(SP_DEVINFO_DATA): 32 on x64
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

// A device interface of a device-information set.
typedef struct _SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;  // sizeof(SP_DEVICE_INTERFACE_DATA): 32 on x64
    GUID InterfaceClassGuid;
    DWORD Flags;  // SPINT_*
    ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

// The path of a device interface. cbSize is sizeof the structure (8 on x64), whatever the
// length of the path that follows it in the caller's buffer.
typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[ANYSIZE_ARRAY];
} SP_DEVICE_INTERFACE_DETAIL_DATA_W, *PSP_DEVICE_INTERFACE_DETAIL_DATA_W;

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010

#define SPINT_ACTIVE 0x00000001
#define SPINT_DEFAULT 0x00000002
#define SPINT_REMOVED 0x00000004

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_INVALID_USER_BUFFER
#define ERROR_INVALID_USER_BUFFER 1784L
#endif

// Registry properties of a device (SetupDiGetDeviceRegistryPropertyW).
#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_HARDWAREID 0x00000001
#define SPDRP_COMPATIBLEIDS 0x00000002
#define SPDRP_SERVICE 0x00000004
#define SPDRP_CLASS 0x00000007
#define SPDRP_CLASSGUID 0x00000008
#define SPDRP_DRIVER 0x00000009
#define SPDRP_MFG 0x0000000B
#define SPDRP_FRIENDLYNAME 0x0000000C
#define SPDRP_MAXIMUM_PROPERTY 0x00000024

#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif
// SetupAPI's own errors: customer bit and error severity.
#define ERROR_INVALID_REG_PROPERTY 0xE0000209L
#define ERROR_NO_SUCH_DEVINST 0xE000020BL
