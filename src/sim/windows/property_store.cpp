/*
 * Keeps a list of key and PROPVARIANT pairs behind one mutex and serves it in two ways: the
 * IPropertyStore methods, which run a checkpoint before they touch the list, and direct accessors,
 * which do not. SetValue stores through Put, and PutString and PutUInt32 wrap their argument in a
 * temporary variant for Put, so replacing and appending happen in one place. The store owns the
 * variants in its list; values leave it as copies, so no caller holds a pointer into an entry.
 */
#include "sim/windows/property_store.h"

#include "sim/windows/com.h"

namespace sim {

PropertyStore::PropertyStore(const char* className, std::function<void(const PROPERTYKEY&)> onChange)
    : ComObject(className), onChange_(std::move(onChange))
{
}

PropertyStore::~PropertyStore()
{
    // A PROPVARIANT frees nothing by itself, so what the entries own has to be released by hand.
    for (Entry& entry : entries_) platform::PropVariantClear(&entry.value);
}

// The caller holds lock_ and keeps it while using the result: a later push_back or swap of
// entries_ would leave the pointer dangling.
PropertyStore::Entry* PropertyStore::FindLocked(const PROPERTYKEY& key)
{
    for (Entry& entry : entries_)
        if (platform::SameKey(entry.key, key)) return &entry;
    return nullptr;
}

const PropertyStore::Entry* PropertyStore::FindLocked(const PROPERTYKEY& key) const
{
    return const_cast<PropertyStore*>(this)->FindLocked(key);
}

HRESULT PropertyStore::GetCount(DWORD* count)
{
    if (!count) return E_POINTER;
    SIM_CHECKPOINT_HR("IPropertyStore::GetCount");
    std::lock_guard<std::mutex> hold(lock_);
    *count = static_cast<DWORD>(entries_.size());
    return S_OK;
}

HRESULT PropertyStore::GetAt(DWORD index, PROPERTYKEY* key)
{
    if (!key) return E_POINTER;
    SIM_CHECKPOINT_HR("IPropertyStore::GetAt");
    std::lock_guard<std::mutex> hold(lock_);
    // Positions follow the order in which keys were first stored; with 2 entries, 0 and 1 are
    // valid.
    if (index >= entries_.size()) return E_INVALIDARG;
    *key = entries_[index].key;
    return S_OK;
}

HRESULT PropertyStore::GetValue(REFPROPERTYKEY key, PROPVARIANT* value)
{
    if (!value) return E_POINTER;
    // Zeroed before the later returns, so the caller finds VT_EMPTY there. Whatever *value held is
    // overwritten, not released.
    std::memset(value, 0, sizeof(PROPVARIANT));
    SIM_CHECKPOINT_HR("IPropertyStore::GetValue");
    std::lock_guard<std::mutex> hold(lock_);
    const Entry* entry = FindLocked(key);
    if (!entry) return S_OK;  // an absent value reads as VT_EMPTY, as on Windows
    return CopyPropVariant(value, entry->value);
}

HRESULT PropertyStore::SetValue(REFPROPERTYKEY key, REFPROPVARIANT value)
{
    SIM_CHECKPOINT_HR("IPropertyStore::SetValue");
    Put(key, value);
    // Put has released the lock by now, so the callback may read or write this store; std::mutex
    // is not recursive.
    if (onChange_) onChange_(key);
    return S_OK;
}

HRESULT PropertyStore::Commit()
{
    SIM_CHECKPOINT_HR("IPropertyStore::Commit");
    return S_OK;
}

void PropertyStore::Put(const PROPERTYKEY& key, const PROPVARIANT& value)
{
    PROPVARIANT copy;
    // Copied before the old value is cleared, so a failed copy leaves the entry as it was.
    if (FAILED(CopyPropVariant(&copy, value))) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (Entry* entry = FindLocked(key)) {
        platform::PropVariantClear(&entry->value);
        // A plain struct assignment hands the copy's memory to the entry; clearing `copy` as well
        // would free it twice.
        entry->value = copy;
    } else {
        entries_.push_back({key, copy});
    }
}

void PropertyStore::PutString(const PROPERTYKEY& key, const WCHAR* text)
{
    PROPVARIANT value{};
    value.vt = VT_LPWSTR;
    // The cast only satisfies the field's type. The text still belongs to the caller, so `value`
    // is not cleared here.
    value.pwszVal = const_cast<WCHAR*>(text);
    Put(key, value);
}

void PropertyStore::PutUInt32(const PROPERTYKEY& key, uint32_t number)
{
    PROPVARIANT value{};
    value.vt = VT_UI4;
    value.ulVal = number;
    Put(key, value);
}

void PropertyStore::Clear()
{
    std::vector<Entry> old;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Swapping under the lock and freeing after it keeps the locked section short.
        old.swap(entries_);
    }
    for (Entry& entry : old) platform::PropVariantClear(&entry.value);
}

bool PropertyStore::Has(const PROPERTYKEY& key) const
{
    std::lock_guard<std::mutex> hold(lock_);
    return FindLocked(key) != nullptr;
}

PROPVARIANT PropertyStore::Copy(const PROPERTYKEY& key) const
{
    PROPVARIANT value{};
    std::lock_guard<std::mutex> hold(lock_);
    if (const Entry* entry = FindLocked(key)) CopyPropVariant(&value, entry->value);
    return value;
}

bool PropertyStore::ReadString(const PROPERTYKEY& key, platform::WString* text) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const Entry* entry = FindLocked(key);
    // A value of another type counts as absent, and *text stays untouched.
    if (!entry || entry->value.vt != VT_LPWSTR || !entry->value.pwszVal) return false;
    *text = entry->value.pwszVal;
    return true;
}

bool PropertyStore::ReadUInt32(const PROPERTYKEY& key, uint32_t* number) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const Entry* entry = FindLocked(key);
    if (!entry || entry->value.vt != VT_UI4) return false;
    *number = entry->value.ulVal;
    return true;
}

}  // namespace sim
