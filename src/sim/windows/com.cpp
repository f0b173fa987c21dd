// The simulated COM run time.
#include "sim/windows/com.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "sim/machine/machine.h"
#include "sim/windows/com_object.h"
#include "platform/wide.h"

namespace sim {
namespace {

struct ClassTable {
    std::mutex lock;
    std::map<CLSID, ClassFactoryFunction, GuidLess> classes;
};

// Made on first use and never destroyed, so classes can still be looked up while static objects
// are torn down at exit.
ClassTable& Classes()
{
    static ClassTable* table = new ClassTable;
    return *table;
}

// COM state of one thread: the number of initialisations outstanding and their mode. The mode has
// a meaning just while count is above 0; at 0 the thread may choose again.
struct Apartment {
    int count = 0;
    DWORD mode = 0;
};
thread_local Apartment t_apartment;

// Outstanding blocks, not bytes: CoTaskMemAlloc adds one and CoTaskMemFree takes one off. g_bstrs
// does the same for SysAllocString and SysFreeString.
std::atomic<long> g_taskMemory{0};
std::atomic<long> g_bstrs{0};

// Task memory carries its size in front so that the simulated system can account it.
struct TaskHeader {
    size_t size;
    size_t magic;
};
constexpr size_t kTaskMagic = 0x6b6f7672614d656dULL;

class ClassFactory : public ComObject<IClassFactory> {
public:
    explicit ClassFactory(ClassFactoryFunction factory) : ComObject("ClassFactory"), factory_(std::move(factory)) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return factory_(iid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    ClassFactoryFunction factory_;
};

}  // namespace

void RegisterComClass(REFCLSID clsid, ClassFactoryFunction factory)
{
    std::lock_guard<std::mutex> hold(Classes().lock);
    Classes().classes[clsid] = std::move(factory);
}

void UnregisterComClass(REFCLSID clsid)
{
    std::lock_guard<std::mutex> hold(Classes().lock);
    Classes().classes.erase(clsid);
}

bool IsComClassRegistered(REFCLSID clsid)
{
    std::lock_guard<std::mutex> hold(Classes().lock);
    return Classes().classes.count(clsid) != 0;
}

IClassFactory* NewClassFactory(ClassFactoryFunction factory) { return new ClassFactory(std::move(factory)); }

int ComInitCount() { return t_apartment.count; }
long OutstandingTaskMemory() { return g_taskMemory.load(); }
long OutstandingBstrs() { return g_bstrs.load(); }

WCHAR* TaskMemString(const WCHAR* text)
{
    size_t length = platform::WideLength(text);
    auto* copy = static_cast<WCHAR*>(platform::CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
    if (!copy) return nullptr;
    if (length) std::memcpy(copy, text, length * sizeof(WCHAR));
    copy[length] = 0;
    return copy;
}

// The bitwise copy brings over the type and the plain values; the cases below then give dest its
// own string, blob or class id, or its own reference, so that both values can be cleared
// independently. dest is overwritten without being cleared, so it must own nothing on entry.
HRESULT CopyPropVariant(PROPVARIANT* dest, const PROPVARIANT& source)
{
    if (!dest) return E_POINTER;
    std::memcpy(dest, &source, sizeof(PROPVARIANT));
    switch (source.vt) {
    case VT_LPWSTR:
        // The assignment is part of the condition, so after a failed allocation dest holds null
        // and not source's pointer; clearing dest then does not free the text of source.
        if (source.pwszVal && !(dest->pwszVal = TaskMemString(source.pwszVal))) return E_OUTOFMEMORY;
        break;
    case VT_BSTR:
        if (source.bstrVal && !(dest->bstrVal = platform::SysAllocString(source.bstrVal))) return E_OUTOFMEMORY;
        break;
    case VT_BLOB:
        if (source.blob.cbSize) {
            dest->blob.pBlobData = static_cast<BYTE*>(platform::CoTaskMemAlloc(source.blob.cbSize));
            if (!dest->blob.pBlobData) return E_OUTOFMEMORY;
            std::memcpy(dest->blob.pBlobData, source.blob.pBlobData, source.blob.cbSize);
        } else {
            // An empty blob may still carry a pointer in source; dropping it keeps the two values
            // from sharing a block.
            dest->blob.pBlobData = nullptr;
        }
        break;
    case VT_CLSID:
        if (source.puuid) {
            dest->puuid = static_cast<CLSID*>(platform::CoTaskMemAlloc(sizeof(CLSID)));
            if (!dest->puuid) return E_OUTOFMEMORY;
            *dest->puuid = *source.puuid;
        }
        break;
    case VT_UNKNOWN:
        // The interface is shared, not copied: the extra reference pays for the Release that
        // PropVariantClear makes on dest.
        if (source.punkVal) source.punkVal->AddRef();
        break;
    default:
        break;
    }
    return S_OK;
}

}  // namespace sim

namespace platform {

HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    SIM_CHECKPOINT_HR("CoInitializeEx");
    sim::Apartment& apartment = sim::t_apartment;
    // The apartment bit alone decides the mode; other flags are ignored. The first call on a
    // thread gives S_OK and a repeat in the same mode S_FALSE, which still counts and needs its
    // own CoUninitialize. A repeat in the other mode fails and is not counted.
    DWORD mode = coInit & COINIT_APARTMENTTHREADED;
    if (apartment.count > 0 && apartment.mode != mode) return RPC_E_CHANGED_MODE;
    apartment.mode = mode;
    return apartment.count++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID)
{
    SIM_CHECKPOINT_HR("CoInitialize");
    sim::Apartment& apartment = sim::t_apartment;
    if (apartment.count > 0 && apartment.mode != COINIT_APARTMENTTHREADED) return RPC_E_CHANGED_MODE;
    apartment.mode = COINIT_APARTMENTTHREADED;
    return apartment.count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (sim::t_apartment.count > 0) --sim::t_apartment.count;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID iid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    SIM_CHECKPOINT_HR("CoCreateInstance");
    // A class the machine describes as missing, or as failing to start.
    if (sim::HasMachineFailures())
        if (auto failure = sim::MachineFailureOn("CoCreateInstance", platform::GuidText(clsid))) return *failure;
    // The count belongs to the calling thread: COM initialised on another thread does not help
    // here.
    if (sim::t_apartment.count == 0) return CO_E_NOTINITIALIZED;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Without a machine there is no audio service behind the device enumerator. (Asked
    // before the class table is locked: the machine registers its classes when first used.)
    if (IsEqualGUID(clsid, platform::ids::CLSID_MMDeviceEnumerator)) {
        HRESULT unavailable = sim::Machine::Current().Unavailable();
        if (FAILED(unavailable)) return unavailable;
    }
    sim::ClassFactoryFunction factory;
    {
        std::lock_guard<std::mutex> hold(sim::Classes().lock);
        auto it = sim::Classes().classes.find(clsid);
        if (it == sim::Classes().classes.end()) return REGDB_E_CLASSNOTREG;
        // Copied out so that the factory runs with the table unlocked: std::mutex is not
        // recursive, so a factory that registered or created another class would deadlock on it.
        // The copy also stays usable if the class is unregistered meanwhile.
        factory = it->second;
    }
    return factory(iid, ppv);
}

LPVOID CoTaskMemAlloc(SIZE_T size)
{
    if (sim::Checkpoint("CoTaskMemAlloc", 0)) return nullptr;
    // A request for 0 bytes still reserves one byte after the header, so it gets a block of its
    // own, which is counted and must be freed like a larger one.
    auto* header = static_cast<sim::TaskHeader*>(std::malloc(sizeof(sim::TaskHeader) + (size ? size : 1)));
    if (!header) return nullptr;
    header->size = size;
    header->magic = sim::kTaskMagic;
    ++sim::g_taskMemory;
    return header + 1;
}

void CoTaskMemFree(LPVOID pv)
{
    if (!pv) return;
    auto* header = static_cast<sim::TaskHeader*>(pv) - 1;
    if (header->magic != sim::kTaskMagic) std::abort();  // not task memory, or freed twice
    header->magic = 0;
    --sim::g_taskMemory;
    std::free(header);
}

HRESULT PropVariantClear(PROPVARIANT* value)
{
    if (!value) return S_OK;
    switch (value->vt) {
    case VT_LPWSTR:
    case VT_LPSTR:
        // The two string types keep their pointer in the same slot of the union, so freeing
        // through pwszVal serves VT_LPSTR too.
        platform::CoTaskMemFree(value->pwszVal);
        break;
    case VT_BSTR:
        platform::SysFreeString(value->bstrVal);
        break;
    case VT_BLOB:
        platform::CoTaskMemFree(value->blob.pBlobData);
        break;
    case VT_CLSID:
        platform::CoTaskMemFree(value->puuid);
        break;
    case VT_UNKNOWN:
        if (value->punkVal) value->punkVal->Release();
        break;
    default:
        break;
    }
    // All zero means VT_EMPTY, so clearing the same value again frees nothing.
    std::memset(value, 0, sizeof(PROPVARIANT));
    return S_OK;
}

// A BSTR is preceded by its length in bytes; the text is NUL-terminated.
BSTR SysAllocString(const OLECHAR* text)
{
    if (!text) return nullptr;
    if (sim::Checkpoint("SysAllocString", 0)) return nullptr;
    size_t length = platform::WideLength(text);
    // Eight bytes precede the text although the length needs four: it goes into the second word,
    // directly before the text. With two-byte characters "abc" takes 8 + 4 * 2 = 16 bytes,
    // block[1] holds 6, and SysStringLen gives 6 / 2 = 3.
    auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint64_t) + (length + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    block[1] = static_cast<uint32_t>(length * sizeof(OLECHAR));
    auto* bstr = reinterpret_cast<OLECHAR*>(block + 2);
    std::memcpy(bstr, text, (length + 1) * sizeof(OLECHAR));
    ++sim::g_bstrs;
    return bstr;
}

void SysFreeString(BSTR text)
{
    if (!text) return;
    --sim::g_bstrs;
    std::free(reinterpret_cast<uint32_t*>(text) - 2);
}

void VariantInit(VARIANT* value)
{
    if (!value) return;
    std::memset(value, 0, sizeof(VARIANT));
    value->vt = VT_EMPTY;
}

// As oleaut32 does: frees a BSTR, releases an interface, and refuses the types a VARIANT
// cannot hold by value (vectors, and the PROPVARIANT-only ones) with DISP_E_BADVARTYPE,
// leaving the value as it was.
HRESULT VariantClear(VARIANT* value)
{
    if (!value) return E_INVALIDARG;
    switch (value->vt) {
    case VT_BSTR:
        platform::SysFreeString(value->bstrVal);
        break;
    case VT_UNKNOWN:
        if (value->punkVal) value->punkVal->Release();
        break;
    case VT_LPSTR:
    case VT_LPWSTR:
    case VT_FILETIME:
    case VT_BLOB:
    case VT_CLSID:
        return DISP_E_BADVARTYPE;
    default:
        // VT_VECTOR is a flag combined with an element type, so it is tested as a bit; the case
        // labels above match unflagged types.
        if (value->vt & VT_VECTOR) return DISP_E_BADVARTYPE;
        break;
    }
    std::memset(value, 0, sizeof(VARIANT));
    return S_OK;
}

UINT SysStringLen(BSTR text)
{
    if (!text) return 0;
    return (reinterpret_cast<uint32_t*>(text) - 2)[1] / sizeof(OLECHAR);
}

// A null BSTR is the empty string, as everywhere in COM; NORM_IGNORECASE folds ASCII
// letters.
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID, ULONG flags)
{
    // Compares up to the shorter length, then takes the longer string as the greater: "ab" against
    // "abc" is VARCMP_LT. With NORM_IGNORECASE 'B' folds to 'b', so "aB" equals "ab". The results
    // are success codes, so a caller must compare with VARCMP_EQ; SUCCEEDED says nothing about
    // equality.
    const UINT leftLength = SysStringLen(left), rightLength = SysStringLen(right);
    auto fold = [flags](OLECHAR c) -> OLECHAR {
        return (flags & NORM_IGNORECASE) && c >= 'A' && c <= 'Z' ? OLECHAR(c - 'A' + 'a') : c;
    };
    for (UINT i = 0; i < leftLength && i < rightLength; ++i) {
        OLECHAR a = fold(left[i]), b = fold(right[i]);
        if (a != b) return a < b ? VARCMP_LT : VARCMP_GT;
    }
    if (leftLength == rightLength) return VARCMP_EQ;
    return leftLength < rightLength ? VARCMP_LT : VARCMP_GT;
}

}  // namespace platform
