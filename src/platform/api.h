// The Win32 and COM run-time functions the library calls, under their Windows names and
// signatures. Two backends implement them: win32/ forwards to the system (Windows only),
// sim/ runs them against the simulated Windows audio system (every platform).
#pragma once
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <propidl.h>
#include <setupapi.h>
#include <oleauto.h>
#include <dxdiag.h>
#include <mmsystem.h>
#else
#include "platform/sdk_com.h"
#include "platform/sdk_setupapi.h"
#include "platform/sdk_dxdiag.h"
#include "platform/sdk_mmsystem.h"
#endif

namespace platform {

// COM run time
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// CoInitializeEx with COINIT_APARTMENTTHREADED.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID iid, LPVOID* ppv);
LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID pv);
HRESULT PropVariantClear(PROPVARIANT* value);
BSTR SysAllocString(const OLECHAR* text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
// VARCMP_LT (0), VARCMP_EQ (1) or VARCMP_GT (2); a null string is the empty one. `flags`
// NORM_IGNORECASE (1) compares without case.
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID lcid, ULONG flags);

// Kernel objects, threads and time
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Ends a thread at once with `exitCode`, wherever it is: a last resort, since the thread
// runs no clean-up and may leave a lock it holds taken.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
DWORD GetCurrentThreadId();
void Sleep(DWORD milliseconds);
DWORD GetLastError();
void SetLastError(DWORD error);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// The current local date and time.
void GetLocalTime(LPSYSTEMTIME time);

// Modules: the handle of a loaded module, by the address of something inside it with
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS; GET_MODULE_HANDLE_EX_FLAG_PIN keeps the module
// loaded until the process ends, whatever FreeLibrary calls follow.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);

// Registry
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                        LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD classLength, FILETIME* lastWriteTime);
LSTATUS RegCloseKey(HKEY key);

// Files
HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID overlapped);
// A device I/O control (IOCTL_KS_PROPERTY, a driver's own codes) on a handle that CreateFileW
// opened on a device interface path. FALSE with the reason in GetLastError on failure.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                     DWORD outSize, LPDWORD bytesReturned, LPVOID overlapped);

// SetupAPI: device-information sets and their device interfaces. Failures answer
// INVALID_HANDLE_VALUE or FALSE with the reason in GetLastError.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA deviceInfo, const GUID* interfaceClass,
                                 DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData);
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                      PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfo);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// SetupAPI: the devices of a device-information set and their registry properties
// (SPDRP_HARDWAREID, SPDRP_DRIVER, ...). SetupDiEnumDeviceInfo answers FALSE with
// ERROR_NO_MORE_ITEMS past the last device; a property the device lacks answers FALSE with
// ERROR_INVALID_DATA and leaves *requiredSize as it was.
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfo);
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA deviceInfo, DWORD property,
                                       PDWORD propertyRegDataType, PBYTE propertyBuffer, DWORD propertyBufferSize,
                                       PDWORD requiredSize);

// OLE Automation variants (what IDxDiagContainer::GetProp fills in).
void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);
// ---- Test sound and ASIO panel: RIFF file I/O, the waveOut service, message boxes ----
// Moves a file's position; INVALID_SET_FILE_POINTER with the reason in GetLastError.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
// Multimedia file I/O over RIFF files. mmioOpenW answers null on failure; mmioRead and
// mmioSeek answer -1.
HMMIO mmioOpenW(LPWSTR path, LPMMIOINFO info, DWORD flags);
MMRESULT mmioClose(HMMIO file, UINT flags);
LONG mmioRead(HMMIO file, HPSTR buffer, LONG count);
LONG mmioSeek(HMMIO file, LONG offset, int origin);
MMRESULT mmioDescend(HMMIO file, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags);
MMRESULT mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT flags);
// The waveOut service. A device is a number below waveOutGetNumDevs or WAVE_MAPPER;
// waveOutMessage takes the device number cast to HWAVEOUT for driver queries such as
// the function-instance id.
UINT waveOutGetNumDevs();
MMRESULT waveOutMessage(HWAVEOUT device, UINT message, DWORD_PTR param1, DWORD_PTR param2);
MMRESULT waveOutOpen(LPHWAVEOUT output, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT output, LPWAVEHDR header, UINT headerSize);
MMRESULT waveOutUnprepareHeader(HWAVEOUT output, LPWAVEHDR header, UINT headerSize);
MMRESULT waveOutWrite(HWAVEOUT output, LPWAVEHDR header, UINT headerSize);
MMRESULT waveOutReset(HWAVEOUT output);
MMRESULT waveOutClose(HWAVEOUT output);
// Message boxes; the answer is the button pressed (IDOK), 0 on failure.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

}  // namespace platform
