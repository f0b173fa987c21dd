// A small in-process ASIO driver for the DLL test: a COM server whose object answers the
// interface id equal to its class id, initialises successfully and returns
// ASE_InvalidMode from controlPanel, so that the test can tell its answer from any other.
// It counts its objects and panel calls for the test (exported by name).
#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform/platform.h"

namespace {

// {4B6F7672-4153-494F-8000-0000000000A5}
constexpr CLSID kTestDriver{0x4b6f7672, 0x4153, 0x494f, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa5}};

// Atomic because COM may call in from several threads. Objects and locks together decide whether
// the DLL may unload; panel calls only go up.
std::atomic<long> g_objects{0}, g_panelCalls{0}, g_locks{0};

// The count starts at one, which belongs to whoever called new. Streaming and format methods
// answer ASE_NotPresent and leave their output arguments untouched, so a caller must not read
// those.
class Driver final : public IASIO {
public:
    Driver() { ++g_objects; }
    ~Driver() { --g_objects; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // ASIO hosts pass the driver's class id as the interface id as well, so that id is
        // accepted next to IUnknown.
        if (!IsEqualGUID(iid, kTestDriver) && !IsEqualGUID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *ppv = static_cast<IASIO*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local, because the member is gone once the object has deleted
        // itself.
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    ASIOBool init(void*) override { return 1; }
    // Writes 16 bytes with the terminator; the caller's buffer must hold them, as no length is
    // passed.
    void getDriverName(char* name) override { std::strcpy(name, "kovra test ASIO"); }
    LONG getDriverVersion() override { return 1; }
    void getErrorMessage(char* text) override { std::strcpy(text, "no error"); }
    ASIOError start() override { return ASE_NotPresent; }
    ASIOError stop() override { return ASE_NotPresent; }
    ASIOError getChannels(LONG*, LONG*) override { return ASE_NotPresent; }
    ASIOError getLatencies(LONG*, LONG*) override { return ASE_NotPresent; }
    ASIOError getBufferSize(LONG*, LONG*, LONG*, LONG*) override { return ASE_NotPresent; }
    ASIOError canSampleRate(ASIOSampleRate) override { return ASE_NotPresent; }
    ASIOError getSampleRate(ASIOSampleRate*) override { return ASE_NotPresent; }
    ASIOError setSampleRate(ASIOSampleRate) override { return ASE_NotPresent; }
    ASIOError getClockSources(ASIOClockSource*, LONG*) override { return ASE_NotPresent; }
    ASIOError setClockSource(LONG) override { return ASE_NotPresent; }
    ASIOError getSamplePosition(ASIOSamples*, ASIOTimeStamp*) override { return ASE_NotPresent; }
    ASIOError getChannelInfo(ASIOChannelInfo*) override { return ASE_NotPresent; }
    ASIOError createBuffers(ASIOBufferInfo*, LONG, LONG, ASIOCallbacks*) override { return ASE_NotPresent; }
    ASIOError disposeBuffers() override { return ASE_NotPresent; }
    ASIOError controlPanel() override
    {
        ++g_panelCalls;
        return ASE_InvalidMode;
    }
    ASIOError future(LONG, void*) override { return ASE_InvalidParameter; }
    ASIOError outputReady() override { return ASE_NotPresent; }

private:
    std::atomic<ULONG> refs_{1};
};

// Has static storage, so its reference counts are constants, QueryInterface takes no reference,
// and a surplus Release cannot destroy it.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualGUID(iid, IID_IClassFactory) && !IsEqualGUID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }   // a static object
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The new driver holds one reference. A successful QueryInterface makes it two and the
        // Release leaves the caller's one; a refused interface leaves zero, so the driver is
        // deleted and the object count drops back.
        auto* driver = new Driver;
        HRESULT hr = driver->QueryInterface(iid, ppv);
        driver->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        // Locks and unlocks must balance, since any value but zero keeps DllCanUnloadNow at
        // S_FALSE.
        g_locks += lock ? 1 : -1;
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

// COM's way in: it asks here for the factory and then has the factory create the driver. Other
// class ids are refused with a null result.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGUID(clsid, kTestDriver)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, ppv);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return g_objects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}

// These two have C linkage, so the test finds them with GetProcAddress under their plain names.
extern "C" __declspec(dllexport) long TestAsioObjects() { return g_objects.load(); }
extern "C" __declspec(dllexport) long TestAsioPanelCalls() { return g_panelCalls.load(); }
