// The installed ASIO drivers, as ASIO hosts find them: the subkeys of HKLM "software\asio",
// each with a "clsid" naming a class whose InprocServer32 file exists, and a
// "description". A list that holds at least one driver initialises COM on the calling
// thread and uninitialises it when it is destroyed.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace kovra {

struct AsioDriverEntry {
    uint32_t number = 0;  // from 0, in the registry's order
    CLSID classId{};
    platform::WString keyName;
    platform::WString description;  // the key's name when the driver gives none
    platform::WString serverPath;   // the InprocServer32 file
    platform::ComPtr<IASIO> driver;  // the driver object, once created
};

class AsioDriverList {
public:
    // Reads the registry; a missing key gives an empty list.
    AsioDriverList();
    ~AsioDriverList();
    AsioDriverList(const AsioDriverList&) = delete;
    AsioDriverList& operator=(const AsioDriverList&) = delete;

    size_t Count() const { return entries_.size(); }
    AsioDriverEntry* Entry(size_t number) { return number < entries_.size() ? &entries_[number] : nullptr; }
    const std::vector<AsioDriverEntry>& Entries() const { return entries_; }

private:
    std::vector<AsioDriverEntry> entries_;
    bool comInitialised_ = false;
};


}  // namespace kovra
