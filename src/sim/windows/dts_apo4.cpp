// The DTS APO4 component's object chain over the simulated machine: the manager finds an
// endpoint's effect by endpoint id (E_NOTFOUND when the endpoint has none), the effect
// hands out its enable control and its operating modes. The enable control takes 0 or 1
// and refuses anything else with E_INVALIDARG, as does the effect for a mode it does not
// have. Every method passes a checkpoint named after it.
#include "sim/windows/dts_apo4.h"

#include <mutex>
#include <unordered_map>

#include "sim/windows/com_object.h"

namespace sim {
namespace {

const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// The one store of effect state. Managers, effects and enable controls keep no state of their own
// beyond a key, and look the endpoint up here under the lock on each call that needs it.
struct Effects {
    std::mutex lock;
    std::unordered_map<platform::WString, DtsApo4Description> byEndpoint;  // by lower-cased id
};

Effects& TheEffects()
{
    // Never deleted, so the map and its mutex stay usable while other static objects are destroyed
    // at exit.
    static Effects* effects = new Effects;
    return *effects;
}

// Runs `change` on the endpoint's effect state under the lock; kNotFound when it is gone.
template <class F>
HRESULT WithEffect(const platform::WString& key, F change)
{
    // The description passed to `change` may be used only during the call. `change` must not call
    // anything that takes this lock again, because std::mutex is not recursive.
    Effects& e = TheEffects();
    std::lock_guard<std::mutex> hold(e.lock);
    auto it = e.byEndpoint.find(key);
    if (it == e.byEndpoint.end()) return kNotFound;
    return change(it->second);
}

// Refers to its endpoint by key, so it can outlive it: once the endpoint is removed its calls
// answer kNotFound, and if the same id is added again the same object works on the new state.
class EnableControl : public ComObject<IDtsApo4EnableControl> {
public:
    explicit EnableControl(platform::WString key) : ComObject("DtsApo4EnableControl"), key_(std::move(key)) {}
    HRESULT STDMETHODCALLTYPE Unused3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(DWORD* value) override
    {
        if (!value) return E_POINTER;
        *value = 0;
        SIM_CHECKPOINT_HR("IDtsApo4EnableControl::GetValue");
        return WithEffect(key_, [&](DtsApo4Description& d) {
            *value = d.enabled;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE SetValue(DWORD value) override
    {
        SIM_CHECKPOINT_HR("IDtsApo4EnableControl::SetValue");
        // Tested before the lookup, so a value of 2 gives E_INVALIDARG even when the endpoint is
        // already gone.
        if (value > 1) return E_INVALIDARG;
        return WithEffect(key_, [&](DtsApo4Description& d) {
            d.enabled = value;
            return S_OK;
        });
    }

private:
    platform::WString key_;
};

class Effect : public ComObject<IDtsApo4Effect> {
public:
    explicit Effect(platform::WString key) : ComObject("DtsApo4Effect"), key_(std::move(key)) {}
    HRESULT STDMETHODCALLTYPE Unused3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEnableControl(IDtsApo4EnableControl** control) override
    {
        if (!control) return E_POINTER;
        *control = nullptr;
        SIM_CHECKPOINT_HR("IDtsApo4Effect::GetEnableControl");
        // The new control gets a copy of the key and no check that the effect still exists; a
        // removed endpoint shows up at the control's first GetValue or SetValue.
        auto* object = new EnableControl(key_);
        *control = object;  // the creator's reference
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOpModeCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        SIM_CHECKPOINT_HR("IDtsApo4Effect::GetOpModeCount");
        return WithEffect(key_, [&](DtsApo4Description& d) {
            *count = static_cast<UINT>(d.modes.size());
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetOpModeName(UINT index, BSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = nullptr;
        SIM_CHECKPOINT_HR("IDtsApo4Effect::GetOpModeName");
        // The name is copied into a BSTR while the lock is held, so the mode list cannot change
        // under it. The caller owns the string and frees it with SysFreeString.
        return WithEffect(key_, [&](DtsApo4Description& d) {
            // With three modes the indexes 0 to 2 are valid. The lock is not held between
            // GetOpModeCount and this call, so the index is checked against the list as it is now.
            if (index >= d.modes.size()) return E_INVALIDARG;
            *name = platform::SysAllocString(d.modes[index].c_str());
            return *name ? S_OK : E_OUTOFMEMORY;
        });
    }
    HRESULT STDMETHODCALLTYPE GetOpMode(BSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = nullptr;
        SIM_CHECKPOINT_HR("IDtsApo4Effect::GetOpMode");
        return WithEffect(key_, [&](DtsApo4Description& d) {
            *name = platform::SysAllocString(d.mode.c_str());
            return *name ? S_OK : E_OUTOFMEMORY;
        });
    }
    HRESULT STDMETHODCALLTYPE SetOpMode(BSTR name) override
    {
        if (!name) return E_POINTER;
        SIM_CHECKPOINT_HR("IDtsApo4Effect::SetOpMode");
        // The length comes from the BSTR's own prefix, so `name` must be a real BSTR and not a
        // plain wide string; embedded nulls count as part of the name.
        platform::WString wanted(name, platform::SysStringLen(name));
        return WithEffect(key_, [&](DtsApo4Description& d) {
            // The comparison is exact, case included, and a name that is not listed leaves the
            // current mode as it was.
            for (const platform::WString& mode : d.modes)
                if (mode == wanted) {
                    d.mode = mode;
                    return S_OK;
                }
            return E_INVALIDARG;
        });
    }

private:
    platform::WString key_;
};

class Manager : public ComObject<IDtsApo4Manager> {
public:
    Manager() : ComObject("DtsApo4Manager") {}
    HRESULT STDMETHODCALLTYPE Unused3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEndpointEffect(LPCWSTR endpointId, IDtsApo4Effect** effect) override
    {
        if (!endpointId || !effect) return E_POINTER;
        *effect = nullptr;
        SIM_CHECKPOINT_HR("IDtsApo4Manager::GetEndpointEffect");
        // Keys are lowered on every way into the map, so ids that differ only in the case of ASCII
        // letters reach the same effect.
        platform::WString key = platform::WideLoweredAscii(endpointId);
        {
            // The lock covers the lookup alone. An endpoint removed right afterwards still yields
            // an Effect, whose state methods then answer kNotFound.
            Effects& e = TheEffects();
            std::lock_guard<std::mutex> hold(e.lock);
            if (!e.byEndpoint.count(key)) return kNotFound;
        }
        *effect = new Effect(key);
        return S_OK;
    }
};

}  // namespace

void AddDtsApo4Endpoint(const EndpointDescription& endpoint)
{
    if (!endpoint.dtsApo4.present) return;
    Effects& e = TheEffects();
    std::lock_guard<std::mutex> hold(e.lock);
    // emplace does not overwrite: adding an id that is already present keeps the existing state,
    // with any mode or enable value set since.
    e.byEndpoint.emplace(platform::WideLoweredAscii(endpoint.id), endpoint.dtsApo4);
}

void RemoveDtsApo4Endpoint(platform::WStringView endpointId)
{
    Effects& e = TheEffects();
    std::lock_guard<std::mutex> hold(e.lock);
    // An unknown id is no error. Objects already handed out stay alive and find nothing under
    // their key from now on.
    e.byEndpoint.erase(platform::WideLoweredAscii(endpointId));
}

void ClearDtsApo4Endpoints()
{
    Effects& e = TheEffects();
    std::lock_guard<std::mutex> hold(e.lock);
    e.byEndpoint.clear();
}

std::optional<DtsApo4Description> CurrentDtsApo4(platform::WStringView endpointId)
{
    Effects& e = TheEffects();
    std::lock_guard<std::mutex> hold(e.lock);
    auto it = e.byEndpoint.find(platform::WideLoweredAscii(endpointId));
    if (it == e.byEndpoint.end()) return std::nullopt;
    // Returned as a copy made under the lock, so the caller can read it freely, but changes to it
    // do not reach the effect.
    return it->second;
}

IDtsApo4Manager* NewDtsApo4Manager() { return new Manager; }

}  // namespace sim
