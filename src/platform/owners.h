// Owners of platform resources: COM interface pointers, task-memory blocks, PROPVARIANTs,
// BSTRs, kernel handles and registry keys. Each releases what it holds when it goes away,
// so every resource obtained is released on every path by construction. None of them can
// receive a new resource while it still holds one (that would leak the old one).
#pragma once
#include <cassert>
#include <cstring>
#include <utility>
#include "platform/api.h"
#include "platform/interface_id.h"

namespace platform {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adopts one reference already counted for the caller.
    static ComPtr Adopt(T* p)
    {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Takes a reference of its own.
    static ComPtr Share(T* p)
    {
        if (p) p->AddRef();
        return Adopt(p);
    }
    ComPtr(const ComPtr& o) : p_(o.p_)
    {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    T* Get() const { return p_; }
    T* operator->() const
    {
        assert(p_);
        return p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

    void Reset()
    {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    T* Detach() { return std::exchange(p_, nullptr); }

    // Out-parameter for a call that hands out a reference.
    T** Receive()
    {
        assert(!p_ && "ComPtr::Receive on an owner that still holds an interface");
        return &p_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    // QueryInterface into another owner.
    template <class U>
    HRESULT As(ComPtr<U>* out) const
    {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(IidOf<U>(), out->ReceiveVoid());
    }

private:
    T* p_ = nullptr;
};

// A block of COM task memory (a string from IMMDevice::GetId, a format from
// GetDeviceFormat), freed with CoTaskMemFree.
template <class T>
class CoTaskMem {
public:
    CoTaskMem() = default;
    CoTaskMem(const CoTaskMem&) = delete;
    CoTaskMem& operator=(const CoTaskMem&) = delete;
    CoTaskMem(CoTaskMem&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~CoTaskMem() { Reset(); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset()
    {
        if (T* p = std::exchange(p_, nullptr)) platform::CoTaskMemFree(p);
    }
    T** Receive()
    {
        assert(!p_ && "CoTaskMem::Receive on an owner that still holds memory");
        return &p_;
    }

private:
    T* p_ = nullptr;
};
using CoTaskMemString = CoTaskMem<WCHAR>;

class ScopedPropVariant {
public:
    ScopedPropVariant() { std::memset(&value_, 0, sizeof value_); }
    ScopedPropVariant(const ScopedPropVariant&) = delete;
    ScopedPropVariant& operator=(const ScopedPropVariant&) = delete;
    ~ScopedPropVariant() { Reset(); }

    const PROPVARIANT& Get() const { return value_; }
    PROPVARIANT* Mutable() { return &value_; }
    PROPVARIANT* Receive()
    {
        assert(value_.vt == VT_EMPTY && "ScopedPropVariant::Receive on a value that is not empty");
        return &value_;
    }
    void Reset()
    {
        if (value_.vt != VT_EMPTY) platform::PropVariantClear(&value_);
    }

private:
    PROPVARIANT value_;
};

// A VARIANT that an out-parameter fills in (IDxDiagContainer::GetProp), cleared with
// VariantClear.
class ScopedVariant {
public:
    ScopedVariant() { platform::VariantInit(&value_); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    ~ScopedVariant() { Reset(); }

    const VARIANT& Get() const { return value_; }
    VARIANT* Mutable() { return &value_; }
    VARIANT* Receive()
    {
        assert(value_.vt == VT_EMPTY && "ScopedVariant::Receive on a value that is not empty");
        return &value_;
    }
    void Reset()
    {
        if (value_.vt != VT_EMPTY) platform::VariantClear(&value_);
    }

private:
    VARIANT value_;
};

class ScopedBstr {
public:
    ScopedBstr() = default;
    explicit ScopedBstr(const OLECHAR* text) : b_(platform::SysAllocString(text)) {}
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    ~ScopedBstr() { Reset(); }
    BSTR Get() const { return b_; }
    void Reset()
    {
        if (BSTR b = std::exchange(b_, nullptr)) platform::SysFreeString(b);
    }
    BSTR* Receive()
    {
        assert(!b_);
        return &b_;
    }

private:
    BSTR b_ = nullptr;
};

// A kernel handle; both null and INVALID_HANDLE_VALUE count as no handle.
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE h) { Set(h); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    ScopedHandle& operator=(ScopedHandle&& o) noexcept
    {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    ~ScopedHandle() { Reset(); }

    HANDLE Get() const { return h_; }
    bool IsValid() const { return h_ != nullptr; }
    void Set(HANDLE h)
    {
        Reset();
        h_ = (h == INVALID_HANDLE_VALUE) ? nullptr : h;
    }
    void Reset()
    {
        if (HANDLE h = std::exchange(h_, nullptr)) platform::CloseHandle(h);
    }
    // Gives up ownership and returns the handle, still open: the caller closes it.
    HANDLE Detach() { return std::exchange(h_, nullptr); }

private:
    HANDLE h_ = nullptr;
};

// A SetupAPI device-information set, destroyed with SetupDiDestroyDeviceInfoList; both
// null and INVALID_HANDLE_VALUE count as no set.
class ScopedDeviceInfoSet {
public:
    explicit ScopedDeviceInfoSet(HDEVINFO set) : set_(set == INVALID_HANDLE_VALUE ? nullptr : set) {}
    ScopedDeviceInfoSet(const ScopedDeviceInfoSet&) = delete;
    ScopedDeviceInfoSet& operator=(const ScopedDeviceInfoSet&) = delete;
    ~ScopedDeviceInfoSet()
    {
        if (set_) platform::SetupDiDestroyDeviceInfoList(set_);
    }
    HDEVINFO Get() const { return set_; }
    bool IsValid() const { return set_ != nullptr; }

private:
    HDEVINFO set_ = nullptr;
};

class ScopedRegKey {
public:
    ScopedRegKey() = default;
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;
    ~ScopedRegKey() { Reset(); }
    HKEY Get() const { return k_; }
    explicit operator bool() const { return k_ != nullptr; }
    void Reset()
    {
        if (HKEY k = std::exchange(k_, nullptr)) platform::RegCloseKey(k);
    }
    PHKEY Receive()
    {
        assert(!k_ && "ScopedRegKey::Receive on an owner that still holds a key");
        return &k_;
    }

private:
    HKEY k_ = nullptr;
};

// A file opened with mmioOpenW, closed with mmioClose.
class ScopedMmioFile {
public:
    ScopedMmioFile() = default;
    explicit ScopedMmioFile(HMMIO f) : f_(f) {}
    ScopedMmioFile(const ScopedMmioFile&) = delete;
    ScopedMmioFile& operator=(const ScopedMmioFile&) = delete;
    ~ScopedMmioFile() { Reset(); }
    HMMIO Get() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }
    void Reset()
    {
        if (HMMIO f = std::exchange(f_, nullptr)) platform::mmioClose(f, 0);
    }

private:
    HMMIO f_ = nullptr;
};

}  // namespace platform
