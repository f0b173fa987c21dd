// Fixture of the PropertyControl tests: an initialised library whose device lists hold
// records built by hand (no enumeration), with simulated effect stores, an empty simulated
// registry, and helpers for property keys, the FxProperties registry values and the calls
// the library makes.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devices/device_list.h"
#include "dispatch/route_table.h"
#include "frame/library_state.h"
#include "library_fixture.h"
#include "sim/windows/fx_properties.h"
#include "sim/windows/property_store.h"
#include "sim/windows/registry.h"

namespace kovra::test {

// "{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}" and a property id, parsed at run time.
inline PROPERTYKEY Key(const char* guid, DWORD pid)
{
    unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    int n = std::sscanf(guid, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                        &b[4], &b[5], &b[6], &b[7]);
    EXPECT_EQ(n, 11) << "malformed GUID in a test: " << guid;
    PROPERTYKEY key{};
    key.fmtid.Data1 = d1;
    key.fmtid.Data2 = static_cast<uint16_t>(d2);
    key.fmtid.Data3 = static_cast<uint16_t>(d3);
    for (int i = 0; i < 8; ++i) key.fmtid.Data4[i] = static_cast<uint8_t>(b[i]);
    key.pid = pid;
    return key;
}

inline std::string Describe(const PROPERTYKEY& k)
{
    char text[64];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X},%u", unsigned(k.fmtid.Data1),
                  k.fmtid.Data2, k.fmtid.Data3, k.fmtid.Data4[0], k.fmtid.Data4[1], k.fmtid.Data4[2], k.fmtid.Data4[3],
                  k.fmtid.Data4[4], k.fmtid.Data4[5], k.fmtid.Data4[6], k.fmtid.Data4[7], unsigned(k.pid));
    return text;
}

// The command handler that the route of `name` reaches, or null when the name is no command.
inline CommandHandler CommandOf(platform::WStringView name)
{
    const Route* route = FindRoute(name);
    return route ? route->command : nullptr;
}

inline const PROPERTYKEY kDisableSysFx = Key("{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}", 5);

// The live effect stores of a record built by a test (borrowed: the record owns them).
struct LiveStores {
    sim::PropertyStore* mfx = nullptr;
    sim::PropertyStore* sfx = nullptr;
    sim::PropertyStore* efx = nullptr;
};

enum StoreMask : unsigned { kNoStores = 0, kMfx = 1, kSfx = 2, kEfx = 4, kAllStores = 7 };

class DispatchTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        sim::ClearRegistry();
        ASSERT_EQ(KovraInit(), KOVRA_OK);
    }

    // Appends a record for an endpoint of the fixture's machine to list `flow` (0 render,
    // 1 capture), with an interface record holding the stores of `stores`, or with no
    // interface record at all.
    static LiveStores AddDevice(uint32_t flow, uint32_t id, const WCHAR* endpointId, unsigned stores = kAllStores,
                                bool withInterface = true)
    {
        auto owned = std::make_unique<tDeviceRecord>();
        tDeviceRecord* record = owned.get();
        record->Id = id;
        record->State = DEVICE_STATE_ACTIVE;
        record->EndpointId = endpointId;
        if (!withInterface) stores = kNoStores;
        LiveStores live;
        auto make = [](bool wanted, const char* name) { return wanted ? new sim::PropertyStore(name) : nullptr; };
        live.mfx = make(stores & kMfx, "MfxStore");
        live.sfx = make(stores & kSfx, "SfxStore");
        live.efx = make(stores & kEfx, "EfxStore");
        auto fill = [&](auto& i) {
            i.MfxStore = platform::ComPtr<IPropertyStore>::Adopt(live.mfx);
            i.SfxStore = platform::ComPtr<IPropertyStore>::Adopt(live.sfx);
            i.EfxStore = platform::ComPtr<IPropertyStore>::Adopt(live.efx);
        };
        if (withInterface && flow == 0) {
            record->RenderInterface = std::make_unique<tRenderDeviceInterface>();
            fill(*record->RenderInterface);
        } else if (withInterface) {
            record->CaptureInterface = std::make_unique<tCaptureDeviceInterface>();
            fill(*record->CaptureInterface);
        }
        AppendDeviceRecord(flow, std::move(owned));
        return live;
    }

    // The FxProperties registry values, reached without the library's code.
    static EDataFlow Flow(uint32_t flow) { return flow == 0 ? eRender : eCapture; }
    static platform::WString FxPath(uint32_t flow, const WCHAR* endpointId)
    {
        return sim::FxPropertiesKeyPath(Flow(flow), endpointId).value();
    }
    static void Seed(uint32_t flow, const WCHAR* endpointId, const PROPERTYKEY& key, DWORD type,
                     std::vector<BYTE> data)
    {
        sim::SetValue(HKEY_LOCAL_MACHINE, FxPath(flow, endpointId), sim::FxPropertyValueName(key), type,
                      std::move(data));
    }
    static void SeedDword(uint32_t flow, const WCHAR* endpointId, const PROPERTYKEY& key, DWORD value)
    {
        sim::SetDword(HKEY_LOCAL_MACHINE, FxPath(flow, endpointId), sim::FxPropertyValueName(key), value);
    }
    static std::optional<sim::RegistryValue> Stored(uint32_t flow, const WCHAR* endpointId, const PROPERTYKEY& key)
    {
        return sim::GetValue(HKEY_LOCAL_MACHINE, FxPath(flow, endpointId), sim::FxPropertyValueName(key));
    }
    static std::optional<DWORD> StoredDword(uint32_t flow, const WCHAR* endpointId, const PROPERTYKEY& key)
    {
        return sim::GetDword(HKEY_LOCAL_MACHINE, FxPath(flow, endpointId), sim::FxPropertyValueName(key));
    }

    static std::optional<uint32_t> LiveValue(const sim::PropertyStore* store, const PROPERTYKEY& key)
    {
        uint32_t value = 0;
        if (!store || !store->ReadUInt32(key, &value)) return std::nullopt;
        return value;
    }

    // The checkpoints passed since StartRecording that name one of `interesting`, in order.
    static std::vector<std::string> Recorded(const std::vector<std::string>& interesting)
    {
        std::vector<std::string> calls;
        for (const std::string& name : sim::FaultPlan::Recorded())
            if (std::find(interesting.begin(), interesting.end(), name) != interesting.end()) calls.push_back(name);
        return calls;
    }
    static size_t CountOf(const std::vector<std::string>& calls, const std::string& name)
    {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), name));
    }
};

inline const std::vector<std::string> kStoreCalls = {"IPropertyStore::GetValue", "IPropertyStore::SetValue",
                                                     "IPolicyConfigVista::SetPropertyValue", "RegOpenKeyExW",
                                                     "RegQueryValueExW"};

}  // namespace kovra::test
