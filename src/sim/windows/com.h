// The simulated COM run time: apartments per thread, a class table for CoCreateInstance,
// task memory, BSTRs and PROPVARIANTs.
#pragma once
#include <cstring>
#include <functional>
#include "platform/platform.h"

namespace sim {

// An order of GUIDs (by their bytes) for the maps keyed by class id.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Creates an instance for CoCreateInstance: the object is asked for `iid` into `ppv`.
using ClassFactoryFunction = std::function<HRESULT(REFIID iid, void** ppv)>;

// Makes CoCreateInstance of `clsid` call `factory`, replacing any earlier registration.
void RegisterComClass(REFCLSID clsid, ClassFactoryFunction factory);
void UnregisterComClass(REFCLSID clsid);
bool IsComClassRegistered(REFCLSID clsid);

// A real COM class factory around `factory` (for CoRegisterClassObject on Windows, so that
// the simulated classes can stand in for ones the system lacks). The caller owns the
// returned reference.
IClassFactory* NewClassFactory(ClassFactoryFunction factory);

// How often the calling thread has initialised COM and not yet uninitialised it.
int ComInitCount();

// Task-memory blocks allocated and not yet freed, and BSTRs likewise.
long OutstandingTaskMemory();
long OutstandingBstrs();

// A task-memory copy of `text` (what IMMDevice::GetId hands out).
WCHAR* TaskMemString(const WCHAR* text);
// Gives `text` out as a task-memory string the caller frees: E_OUTOFMEMORY when none
// could be had.
inline HRESULT HandOutString(const platform::WString& text, LPWSTR* out)
{
    *out = TaskMemString(text.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Deep copy of a PROPVARIANT (strings, blobs and GUIDs get task memory of their own).
HRESULT CopyPropVariant(PROPVARIANT* dest, const PROPVARIANT& source);

}  // namespace sim
