// The `win32` backend: every platform function forwards to Windows.
#include "platform/api.h"

#include <oleauto.h>

#include "platform/failed_call.h"

namespace platform {
namespace {

// Each failure is noted as the thread's last failed platform call (platform/failed_call.h)
// before it goes back to the caller. The answers that end a loop or ask for a larger
// buffer are not failures.
bool Benign(DWORD error) { return error == ERROR_NO_MORE_ITEMS || error == ERROR_INSUFFICIENT_BUFFER; }

// FAILED looks at the sign bit, so successes other than S_OK, such as S_FALSE, are not noted. The
// result goes back unchanged.
HRESULT Noted(const char* call, HRESULT hr)
{
    if (FAILED(hr)) NoteFailedCall(call, hr);
    return hr;
}
// Registry functions return their error instead of setting the last error, so the status itself is
// converted. ERROR_MORE_DATA is exempt here as the registry's way to ask for a larger buffer; a
// missing key or value is noted.
LSTATUS NotedStatus(const char* call, LSTATUS status)
{
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA && !Benign(DWORD(status)))
        NoteFailedCall(call, HResultOfWin32(DWORD(status)));
    return status;
}
// The wrapped call is evaluated as the argument, so the last error read here is still the one it
// left.
BOOL NotedBool(const char* call, BOOL ok)
{
    if (!ok && !Benign(::GetLastError())) NoteFailedCall(call, HResultOfWin32(::GetLastError()));
    return ok;
}
// A template because the handle types differ. Windows signals failure in two ways, and both are
// tested: CreateEventW and CreateThread give null, CreateFileW and SetupDiGetClassDevsW give
// INVALID_HANDLE_VALUE.
template <class Handle>
Handle NotedHandle(const char* call, Handle handle)
{
    if (!handle || reinterpret_cast<HANDLE>(handle) == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A failure can leave the last error at 0; E_FAIL then keeps the note a failing code.
        NoteFailedCall(call, error ? HResultOfWin32(error) : E_FAIL);
    }
    return handle;
}
// Multimedia results are small positive numbers and are noted as they are, not as HRESULTs, so the
// noted code has to be read together with the call's name.
MMRESULT NotedMm(const char* call, MMRESULT result)
{
    if (result != MMSYSERR_NOERROR) NoteFailedCall(call, int32_t(result));
    return result;
}

}  // namespace

// The leading `::` matters: without it the name would find this function itself and recurse
// without end. Each success, S_FALSE included, needs its own CoUninitialize on the same thread.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) { return ::CoInitializeEx(reserved, coInit); }
HRESULT CoInitialize(LPVOID reserved) { return ::CoInitialize(reserved); }
void CoUninitialize() { ::CoUninitialize(); }
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID iid, LPVOID* ppv)
{
    return Noted("CoCreateInstance", ::CoCreateInstance(clsid, outer, clsContext, iid, ppv));
}
LPVOID CoTaskMemAlloc(SIZE_T size) { return ::CoTaskMemAlloc(size); }
void CoTaskMemFree(LPVOID pv) { ::CoTaskMemFree(pv); }
HRESULT PropVariantClear(PROPVARIANT* value) { return ::PropVariantClear(value); }
BSTR SysAllocString(const OLECHAR* text) { return ::SysAllocString(text); }
void SysFreeString(BSTR text) { ::SysFreeString(text); }
// Reads the length stored in front of the text, so the argument must be a real BSTR and not a
// plain wide string; null gives 0.
UINT SysStringLen(BSTR text) { return ::SysStringLen(text); }
// The result is an ordering, not a plain success code: equal is VARCMP_EQ (1) and less is
// VARCMP_LT (0), so SUCCEEDED cannot test for equality.
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID lcid, ULONG flags) { return ::VarBstrCmp(left, right, lcid, flags); }

// When the named event already exists the handle is valid and nothing is noted; the caller can
// tell from ERROR_ALREADY_EXISTS in the last error.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    return NotedHandle("CreateEventW", ::CreateEventW(attributes, manualReset, initialState, name));
}
// Not noted, unlike CreateEventW: a name that does not exist shows only as null and in the last
// error.
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name)
{
    return ::OpenEventW(desiredAccess, inheritHandle, name);
}
BOOL SetEvent(HANDLE event) { return ::SetEvent(event); }
BOOL ResetEvent(HANDLE event) { return ::ResetEvent(event); }
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return ::WaitForSingleObject(handle, milliseconds); }
// With `waitAll` false, the result less WAIT_OBJECT_0 is the lowest signalled index, so the order
// of `handles` sets priority. At most MAXIMUM_WAIT_OBJECTS (64) handles are accepted.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return ::WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}
BOOL CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }
// The new thread may run before this returns, so whatever `parameter` points to must be ready
// beforehand and stay alive while the thread uses it.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId)
{
    return NotedHandle("CreateThread", ::CreateThread(attributes, stackSize, start, parameter, creationFlags, threadId));
}
// A running thread reports STILL_ACTIVE (259), so a thread that ends with 259 cannot be told from
// one still running.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) { return ::GetExitCodeThread(thread, exitCode); }
// The thread stops without unwinding: its destructors do not run and locks it holds stay held.
BOOL TerminateThread(HANDLE thread, DWORD exitCode) { return ::TerminateThread(thread, exitCode); }
DWORD GetCurrentThreadId() { return ::GetCurrentThreadId(); }
void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }
DWORD GetLastError() { return ::GetLastError(); }
void SetLastError(DWORD error) { ::SetLastError(error); }
// Counts are ticks: divide a difference by QueryPerformanceFrequency for seconds. At 10,000,000
// ticks a second, 30,000 ticks are 3 ms.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) { return ::QueryPerformanceCounter(count); }
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) { return ::QueryPerformanceFrequency(frequency); }
void GetLocalTime(LPSYSTEMTIME time) { ::GetLocalTime(time); }
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module)
{
    return ::GetModuleHandleExW(flags, moduleName, module);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result)
{
    return NotedStatus("RegOpenKeyExW", ::RegOpenKeyExW(key, subKey, options, desired, result));
}
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                        LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition)
{
    return NotedStatus("RegCreateKeyExW", ::RegCreateKeyExW(key, subKey, reserved, keyClass, options, desired, attributes, result, disposition));
}
// `size` is in bytes, capacity on entry and value size on return. A null `data` asks for the size
// alone and succeeds. Stored text need not end in a NUL.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    return NotedStatus("RegQueryValueExW", ::RegQueryValueExW(key, valueName, reserved, type, data, size));
}
// `size` counts bytes, terminator included for text: "ab" as REG_SZ is 6.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    return NotedStatus("RegSetValueExW", ::RegSetValueExW(key, valueName, reserved, type, data, size));
}
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) { return NotedStatus("RegDeleteValueW", ::RegDeleteValueW(key, valueName)); }
// `nameLength` is in characters, with room for the NUL on entry and without it on return, so a
// loop must reset it for each index. ERROR_NO_MORE_ITEMS ends the loop and is not noted.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD classLength, FILETIME* lastWriteTime)
{
    return NotedStatus("RegEnumKeyExW", ::RegEnumKeyExW(key, index, name, nameLength, reserved, keyClass, classLength, lastWriteTime));
}
LSTATUS RegCloseKey(HKEY key) { return ::RegCloseKey(key); }

// Failure is INVALID_HANDLE_VALUE, not null, so a null test by the caller would miss it.
HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    return NotedHandle("CreateFileW", ::CreateFileW(path, desiredAccess, shareMode, attributes, creationDisposition,
                                                    flagsAndAttributes, templateFile));
}
// An output buffer reported as too small with ERROR_INSUFFICIENT_BUFFER is not noted;
// ERROR_MORE_DATA is, since NotedBool does not exempt it.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                     DWORD outSize, LPDWORD bytesReturned, LPVOID overlapped)
{
    return NotedBool("DeviceIoControl", ::DeviceIoControl(device, ioControlCode, inBuffer, inSize, outBuffer, outSize, bytesReturned,
                             static_cast<LPOVERLAPPED>(overlapped)));
}
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID overlapped)
{
    return NotedBool("ReadFile", ::ReadFile(file, buffer, toRead, read, static_cast<LPOVERLAPPED>(overlapped)));
}
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID overlapped)
{
    return NotedBool("WriteFile", ::WriteFile(file, buffer, toWrite, written, static_cast<LPOVERLAPPED>(overlapped)));
}

// The set is released with SetupDiDestroyDeviceInfoList, not CloseHandle.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags)
{
    return NotedHandle("SetupDiGetClassDevsW", ::SetupDiGetClassDevsW(classGuid, enumerator, parent, flags));
}
// Callers count `memberIndex` up from 0 until FALSE with ERROR_NO_MORE_ITEMS, which is not noted.
// `cbSize` in `interfaceData` must be set before the call.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA deviceInfo, const GUID* interfaceClass,
                                 DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    return NotedBool("SetupDiEnumDeviceInterfaces", ::SetupDiEnumDeviceInterfaces(set, deviceInfo, interfaceClass, memberIndex, interfaceData));
}
// Usually called twice: with a null `detail` and size 0 it fails with ERROR_INSUFFICIENT_BUFFER,
// unnoted, and gives `requiredSize`. On the second call `cbSize` is the size of the fixed
// structure, not of the whole buffer.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                      PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfo)
{
    return NotedBool("SetupDiGetDeviceInterfaceDetailW", ::SetupDiGetDeviceInterfaceDetailW(set, interfaceData, detail, detailSize, requiredSize, deviceInfo));
}
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) { return ::SetupDiDestroyDeviceInfoList(set); }

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfo)
{
    return NotedBool("SetupDiEnumDeviceInfo", ::SetupDiEnumDeviceInfo(set, memberIndex, deviceInfo));
}
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA deviceInfo, DWORD property,
                                       PDWORD propertyRegDataType, PBYTE propertyBuffer, DWORD propertyBufferSize,
                                       PDWORD requiredSize)
{
    return NotedBool("SetupDiGetDeviceRegistryPropertyW", ::SetupDiGetDeviceRegistryPropertyW(set, deviceInfo, property, propertyRegDataType, propertyBuffer,
                                               propertyBufferSize, requiredSize));
}

// Sets the type to empty without freeing anything, so it is for fresh storage; VariantClear frees
// the content and needs an initialised value.
void VariantInit(VARIANT* value) { ::VariantInit(value); }
HRESULT VariantClear(VARIANT* value) { return ::VariantClear(value); }

}  // namespace platform

namespace platform {

// INVALID_SET_FILE_POINTER can also be a valid low half when `distanceHigh` is given; only the
// last error then tells failure from success.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod)
{
    return ::SetFilePointer(file, distance, distanceHigh, moveMethod);
}
HMMIO mmioOpenW(LPWSTR path, LPMMIOINFO info, DWORD flags) { return NotedHandle("mmioOpenW", ::mmioOpenW(path, info, flags)); }
MMRESULT mmioClose(HMMIO file, UINT flags) { return ::mmioClose(file, flags); }
// Gives a byte count, 0 at the end of the file and -1 on failure, so it does not go through
// NotedMm.
LONG mmioRead(HMMIO file, HPSTR buffer, LONG count) { return ::mmioRead(file, buffer, count); }
LONG mmioSeek(HMMIO file, LONG offset, int origin) { return ::mmioSeek(file, offset, origin); }
// A search that finds no such chunk is noted too, even if the caller treats the chunk as optional.
MMRESULT mmioDescend(HMMIO file, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags)
{
    return NotedMm("mmioDescend", ::mmioDescend(file, chunk, parent, flags));
}
MMRESULT mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT flags) { return ::mmioAscend(file, chunk, flags); }
UINT waveOutGetNumDevs() { return ::waveOutGetNumDevs(); }
MMRESULT waveOutMessage(HWAVEOUT device, UINT message, DWORD_PTR param1, DWORD_PTR param2)
{
    return ::waveOutMessage(device, message, param1, param2);
}
MMRESULT waveOutOpen(LPHWAVEOUT output, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags)
{
    return NotedMm("waveOutOpen", ::waveOutOpen(output, device, format, callback, instance, flags));
}
// Must succeed before waveOutWrite takes the header; header and data must then stay in place until
// the device has finished with them.
MMRESULT waveOutPrepareHeader(HWAVEOUT output, LPWAVEHDR header, UINT headerSize)
{
    return NotedMm("waveOutPrepareHeader", ::waveOutPrepareHeader(output, header, headerSize));
}
// Gives WAVERR_STILLPLAYING while the buffer is still queued; that answer goes back unnoted.
MMRESULT waveOutUnprepareHeader(HWAVEOUT output, LPWAVEHDR header, UINT headerSize)
{
    return ::waveOutUnprepareHeader(output, header, headerSize);
}
MMRESULT waveOutWrite(HWAVEOUT output, LPWAVEHDR header, UINT headerSize)
{
    return NotedMm("waveOutWrite", ::waveOutWrite(output, header, headerSize));
}
// Stops playback and hands queued buffers back as done, so it comes before unpreparing them and
// before waveOutClose, which fails while buffers are still queued.
MMRESULT waveOutReset(HWAVEOUT output) { return ::waveOutReset(output); }
MMRESULT waveOutClose(HWAVEOUT output) { return NotedMm("waveOutClose", ::waveOutClose(output)); }
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) { return ::MessageBoxA(owner, text, caption, type); }
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) { return ::MessageBoxW(owner, text, caption, type); }

}  // namespace platform
