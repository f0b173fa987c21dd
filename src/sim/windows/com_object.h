// The base of every simulated COM object: one reference count for all its interfaces
// (accounted in tracking.h), QueryInterface over the interfaces it lists, and a
// checkpoint on QueryInterface so that a refused interface can be injected.
#pragma once
#include <string>
#include "platform/platform.h"
#include "sim/machine/faults.h"
#include "sim/machine/tracking.h"

namespace sim {

template <class First, class... Rest>
class ComObject : public TrackedObject, public First, public Rest... {
public:
    explicit ComObject(const char* className) : TrackedObject(className), qiCheckpoint_(std::string(className) + "::QueryInterface") {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (auto fault = Checkpoint(qiCheckpoint_.c_str(), (int32_t)E_NOINTERFACE)) return (HRESULT)*fault;
        if (IsEqualIID(iid, platform::IidOf<IUnknown>())) {
            *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
        } else if (!Find<First, Rest...>(iid, ppv)) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    // The object as its primary interface, with a new reference.
    First* NewReference()
    {
        AddRef();
        return this;
    }

private:
    template <class I, class... More>
    bool Find(REFIID iid, void** ppv)
    {
        if (IsEqualIID(iid, platform::IidOf<I>())) {
            *ppv = static_cast<I*>(this);
            return true;
        }
        if constexpr (sizeof...(More) > 0) return Find<More...>(iid, ppv);
        return false;
    }

    std::string qiCheckpoint_;
};

// Hands out a new reference of `object` as interface I through `out` (null-checked).
template <class I, class T>
HRESULT HandOut(T* object, I** out)
{
    if (!out) return E_POINTER;
    object->AddRef();
    *out = static_cast<I*>(object);
    return S_OK;
}

}  // namespace sim
