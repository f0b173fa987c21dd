// The simulated system's COM classes: the device enumerator and its collections, the
// policy-configuration object, and the DTS APO4 configuration component.
#include <atomic>
#include <cstring>

#include "platform/wide.h"
#include "sim/machine/machine.h"
#include "sim/windows/com.h"
#include "sim/windows/device_formats.h"
#include "sim/windows/dts_apo4.h"
#include "sim/windows/fx_properties.h"
#include "sim/windows/listen_server.h"

namespace sim {
namespace {

// A fixed list of endpoints for a client. It keeps the pointers it was given, so endpoints that
// appear or change state afterwards do not alter its count or its indices. Its hold on each
// endpoint is marked as internal, so a client that keeps the collection is not counted as holding
// the endpoints in it.
class DeviceCollection : public ComObject<IMMDeviceCollection> {
public:
    explicit DeviceCollection(std::vector<Endpoint*> endpoints) : ComObject("DeviceCollection"), endpoints_(std::move(endpoints))
    {
        // One internal reference per entry, which keeps the raw pointer usable; the destructor
        // gives each one back.
        for (Endpoint* e : endpoints_) e->AddInternalReference();
    }
    ~DeviceCollection() override
    {
        for (Endpoint* e : endpoints_) e->ReleaseInternalReference();
    }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        SIM_CHECKPOINT_HR("IMMDeviceCollection::GetCount");
        *count = static_cast<UINT>(endpoints_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override
    {
        if (!device) return E_POINTER;
        *device = nullptr;
        SIM_CHECKPOINT_HR("IMMDeviceCollection::Item");
        // The index is unsigned, so one bound is enough: with 3 endpoints, 0 to 2 pass and 3 is
        // refused, as is any index into an empty collection.
        if (index >= endpoints_.size()) return E_INVALIDARG;
        return HandOut<IMMDevice>(endpoints_[index], device);
    }

private:
    std::vector<Endpoint*> endpoints_;
};

// Holds no state of its own: its methods ask Machine::Current() at the time of the call, so a
// change of the machine shows at the next call on an enumerator that already exists.
class DeviceEnumerator : public ComObject<IMMDeviceEnumerator> {
public:
    DeviceEnumerator() : ComObject("DeviceEnumerator") {}

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD stateMask, IMMDeviceCollection** devices) override
    {
        if (!devices) return E_POINTER;
        *devices = nullptr;
        SIM_CHECKPOINT_HR("IMMDeviceEnumerator::EnumAudioEndpoints");
        // Flows run from eRender (0) to eAll (2), and the mask may hold just the four state bits,
        // 0xF together: 0x1 passes, 0x10 is E_INVALIDARG. A mask of 0 passes this check and goes
        // to the machine as it is.
        if (flow < eRender || flow > eAll || (stateMask & ~DEVICE_STATEMASK_ALL) != 0) return E_INVALIDARG;
        *devices = new DeviceCollection(Machine::Current().Endpoints(flow, stateMask));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** endpoint) override
    {
        if (!endpoint) return E_POINTER;
        *endpoint = nullptr;
        SIM_CHECKPOINT_HR("IMMDeviceEnumerator::GetDefaultAudioEndpoint");
        Endpoint* found = Machine::Current().DefaultEndpoint(flow, role);
        if (!found) return E_NOTFOUND;
        return HandOut<IMMDevice>(found, endpoint);
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) override
    {
        if (!device || !id) return E_POINTER;
        *device = nullptr;
        SIM_CHECKPOINT_HR("IMMDeviceEnumerator::GetDevice");
        // An endpoint, or the filter of an adapter's topology (not listed as an endpoint).
        return Machine::Current().GetDevice(id, device);
    }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        SIM_CHECKPOINT_HR("IMMDeviceEnumerator::RegisterEndpointNotificationCallback");
        return Machine::Current().RegisterClient(client);
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        SIM_CHECKPOINT_HR("IMMDeviceEnumerator::UnregisterEndpointNotificationCallback");
        return Machine::Current().UnregisterClient(client);
    }
};

// Reads and changes endpoints by id. The object keeps nothing itself: the implemented methods look
// the endpoint up in the current machine for the call and work on it directly, so a format written
// through one PolicyConfig is what another one reads.
class PolicyConfig : public ComObject<IPolicyConfigVista> {
public:
    PolicyConfig() : ComObject("PolicyConfig") {}

    // The mix format and the device format are the same thing here: both methods return a copy of
    // Endpoint::Format().
    HRESULT STDMETHODCALLTYPE GetMixFormat(LPCWSTR deviceId, WAVEFORMATEX** format) override
    {
        SIM_CHECKPOINT_HR("IPolicyConfigVista::GetMixFormat");
        return CopyFormat(deviceId, format);
    }
    HRESULT STDMETHODCALLTYPE GetDeviceFormat(LPCWSTR deviceId, BOOL, WAVEFORMATEX** format) override
    {
        SIM_CHECKPOINT_HR_ON("IPolicyConfigVista::GetDeviceFormat", deviceId ? platform::ToUtf8(deviceId) : std::string());
        return CopyFormat(deviceId, format);
    }
    // A driver with a list of formats takes a well-formed PCM format that the list names
    // (a malformed one is invalid, any other AUDCLNT_E_UNSUPPORTED_FORMAT); one without a
    // list takes whatever it is given (compressed pass-through formats too).
    HRESULT STDMETHODCALLTYPE SetDeviceFormat(LPCWSTR deviceId, WAVEFORMATEX* endpointFormat, WAVEFORMATEX*) override
    {
        if (!endpointFormat) return E_POINTER;
        SIM_CHECKPOINT_HR("IPolicyConfigVista::SetDeviceFormat");
        Endpoint* endpoint = Find(deviceId);
        if (!endpoint) return E_NOTFOUND;
        if (endpoint->HasOwnFormatList()) {
            FormatFacts facts = FactsOf(*endpointFormat);
            if (!IsWellFormedPcm(facts)) return E_INVALIDARG;
            if (!endpoint->Accepts(facts)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        }
        WAVEFORMATEXTENSIBLE format{};
        // The length follows cbSize and is capped at the 40 bytes of the target. A plain format
        // with cbSize 0 copies 18 bytes and leaves the rest zero; an extensible one with cbSize 22
        // copies 18 + 22 = 40; a longer one is cut at 40.
        size_t size = sizeof(WAVEFORMATEX) + endpointFormat->cbSize;
        std::memcpy(&format, endpointFormat, std::min(size, sizeof format));
        endpoint->SetFormat(format);
        // Sent after the format is stored, so that a listener that reads the format on this
        // notification finds the new one.
        Machine::Current().NotifyPropertyChanged(endpoint->Id(), platform::ids::PKEY_AudioEngine_DeviceFormat);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProcessingPeriod(LPCWSTR, BOOL, LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProcessingPeriod(LONGLONG*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetShareMode(LPCWSTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetShareMode(LPCWSTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(LPCWSTR deviceId, BOOL fxStore, const PROPERTYKEY& key,
                                               PROPVARIANT* value) override
    {
        if (!value) return E_POINTER;
        // Zeroed first, so that an unknown endpoint leaves VT_EMPTY behind. What the value held
        // before is overwritten and not freed, so it must own nothing on entry.
        std::memset(value, 0, sizeof(PROPVARIANT));
        SIM_CHECKPOINT_HR("IPolicyConfigVista::GetPropertyValue");
        Endpoint* endpoint = Find(deviceId);
        if (!endpoint) return E_NOTFOUND;
        // The FxProperties store lives in the registry, where the audio service keeps it.
        if (fxStore) return ReadFxProperty(endpoint->Flow(), endpoint->Id(), key, value);
        *value = endpoint->Properties().Copy(key);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPropertyValue(LPCWSTR deviceId, BOOL fxStore, const PROPERTYKEY& key,
                                               PROPVARIANT* value) override
    {
        if (!value) return E_POINTER;
        SIM_CHECKPOINT_HR("IPolicyConfigVista::SetPropertyValue");
        Endpoint* endpoint = Find(deviceId);
        if (!endpoint) return E_NOTFOUND;
        if (fxStore) {
            // A failed write to the registry returns here, before the notification, so listeners
            // are not told of a change that was not stored.
            HRESULT hr = WriteFxProperty(endpoint->Flow(), endpoint->Id(), key, *value);
            if (FAILED(hr)) return hr;
        } else {
            endpoint->Properties().Put(key, *value);
        }
        Machine::Current().NotifyPropertyChanged(endpoint->Id(), key);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(LPCWSTR deviceId, ERole role) override
    {
        SIM_CHECKPOINT_HR("IPolicyConfigVista::SetDefaultEndpoint");
        Endpoint* endpoint = Find(deviceId);
        if (!endpoint) return E_NOTFOUND;
        // The flow is taken from the endpoint itself, so a capture endpoint cannot be asked for as
        // the default of the render flow. A refusal by the machine becomes E_INVALIDARG.
        return Machine::Current().SetDefaultEndpoint(endpoint->Flow(), role, endpoint->Id()) ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE SetEndpointVisibility(LPCWSTR deviceId, BOOL visible) override
    {
        SIM_CHECKPOINT_HR("IPolicyConfigVista::SetEndpointVisibility");
        Endpoint* endpoint = Find(deviceId);
        if (!endpoint) return E_NOTFOUND;
        Machine::Current().SetEndpointVisibility(endpoint->Id(), visible != FALSE);
        return S_OK;
    }

private:
    // A null id skips the lookup; the callers turn the null result into E_NOTFOUND.
    static Endpoint* Find(LPCWSTR deviceId) { return deviceId ? Machine::Current().FindEndpoint(deviceId) : nullptr; }

    // Gives the caller a copy in task memory, which it must free with CoTaskMemFree. On E_NOTFOUND
    // and E_OUTOFMEMORY the caller's pointer is null.
    static HRESULT CopyFormat(LPCWSTR deviceId, WAVEFORMATEX** format)
    {
        if (!format) return E_POINTER;
        *format = nullptr;
        Endpoint* endpoint = Find(deviceId);
        if (!endpoint) return E_NOTFOUND;
        // A plain format comes back as the 18 bytes it has, an extensible one as 40.
        *format = CopyFormatToTaskMemory(endpoint->Format());
        return *format ? S_OK : E_OUTOFMEMORY;
    }
};

// Shared by the DtsApo4Control objects of the process and not reset here, so the count includes
// earlier uses: to measure one step, compare DtsApo4StartCount() before and after it.
std::atomic<uint32_t> g_dtsStarts{0};
std::atomic<DWORD> g_dtsLastStart{0};

// Records starts without starting anything: Start counts the call and keeps its flags, which
// DtsApo4StartCount and DtsApo4LastStartArgument report.
class DtsApo4Control : public ComObject<IDtsApo4Control> {
public:
    DtsApo4Control() : ComObject("DtsApo4Control") {}
    HRESULT STDMETHODCALLTYPE GetManager(IDtsApo4Manager** manager) override
    {
        if (!manager) return E_POINTER;
        *manager = nullptr;
        SIM_CHECKPOINT_HR("IDtsApo4Control::GetManager");
        *manager = NewDtsApo4Manager();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start(DWORD flags) override
    {
        SIM_CHECKPOINT_HR("IDtsApo4Control::Start");
        ++g_dtsStarts;
        g_dtsLastStart = flags;
        return S_OK;
    }
};

// Creates a T and hands out the interface asked for. The new object starts with one reference, the
// creator's. A successful QueryInterface makes it 2 and the Release brings it back to 1, now the
// caller's; after a failed one the Release takes it from 1 to 0, which deletes the object, and the
// error is returned.
template <class T>
HRESULT CreateAndQuery(REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T* object = new T;
    HRESULT hr = object->QueryInterface(iid, ppv);
    object->Release();
    return hr;
}

}  // namespace

HRESULT CreateDeviceEnumerator(REFIID iid, void** ppv) { return CreateAndQuery<DeviceEnumerator>(iid, ppv); }
HRESULT CreatePolicyConfig(REFIID iid, void** ppv) { return CreateAndQuery<PolicyConfig>(iid, ppv); }
HRESULT CreateDtsApo4Control(REFIID iid, void** ppv) { return CreateAndQuery<DtsApo4Control>(iid, ppv); }

uint32_t DtsApo4StartCount() { return g_dtsStarts.load(); }
DWORD DtsApo4LastStartArgument() { return g_dtsLastStart.load(); }

// Fills the class table that CoCreateInstance searches. Registering replaces an entry with the
// same class id, so a second call puts these factories back in place of any that were registered
// over them.
void RegisterDefaultClasses()
{
    RegisterComClass(platform::ids::CLSID_MMDeviceEnumerator, CreateDeviceEnumerator);
    RegisterComClass(platform::ids::CLSID_PolicyConfig, CreatePolicyConfig);
    RegisterComClass(platform::ids::CLSID_DtsApo4Control, CreateDtsApo4Control);
    RegisterComClass(platform::ids::CLSID_DxDiagProvider, CreateDxDiagProvider);
    RegisterComClass(platform::ids::CLSID_ListenServer, CreateListenServer);
}

}  // namespace sim
