// A simulated property store: keys with PROPVARIANT values, deep-copied in and out.
#pragma once
#include <functional>
#include <mutex>
#include <vector>
#include "sim/windows/com_object.h"

namespace sim {

class PropertyStore : public ComObject<IPropertyStore> {
public:
    // `onChange` runs after every successful SetValue (without the store's lock).
    explicit PropertyStore(const char* className = "PropertyStore",
                           std::function<void(const PROPERTYKEY&)> onChange = {});
    ~PropertyStore() override;

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override;
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
    HRESULT STDMETHODCALLTYPE Commit() override;

    // Direct access for the simulated system and tests (no checkpoints, no notification).
    void Put(const PROPERTYKEY& key, const PROPVARIANT& value);
    void PutString(const PROPERTYKEY& key, const WCHAR* text);
    void PutUInt32(const PROPERTYKEY& key, uint32_t value);
    // Removes every value.
    void Clear();
    bool Has(const PROPERTYKEY& key) const;
    // A deep copy of the value (VT_EMPTY when absent); the caller clears it.
    PROPVARIANT Copy(const PROPERTYKEY& key) const;
    bool ReadString(const PROPERTYKEY& key, platform::WString* text) const;
    bool ReadUInt32(const PROPERTYKEY& key, uint32_t* value) const;

private:
    struct Entry {
        PROPERTYKEY key;
        PROPVARIANT value;
    };
    Entry* FindLocked(const PROPERTYKEY& key);
    const Entry* FindLocked(const PROPERTYKEY& key) const;

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    std::function<void(const PROPERTYKEY&)> onChange_;
};

}  // namespace sim
