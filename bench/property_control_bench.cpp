// PropertyControl for unknown names and for effect parameters, each beside the bare cost of
// the store and registry calls the same request makes, so that the dispatcher's own share
// (look-ups, clearing the buffer, the device walk, formatting) is the difference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>

#include "devices/device_list.h"
#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "dispatch/route_table.h"
#include "features/effect_parameter_access.h"
#include "frame/library_state.h"
#include "kovra.h"
#include "sim/machine/faults.h"
#include "sim/machine/machine.h"
#include "sim/windows/com.h"
#include "sim/windows/fx_properties.h"
#include "sim/windows/property_store.h"
#include "sim/windows/registry.h"

namespace {

using kovra::Library;

// Times PropertyControl for a name that is in no table and for effect parameters kept in different
// places, next to loops that make the underlying calls by hand. A Session gives the library one
// render device, with seeded values in a live store and in the registry. The Bare helpers reach
// that same state through the same keys, which is what makes a dispatched loop and its bare twin
// comparable. The two look-up benchmarks only probe tables and need no Session. Loops that write
// through the policy object also drain the notifications this queues, with the clock paused.
const WCHAR* const kEndpoint = WIDE("{0.0.0.00000000}.{00000000-0000-0000-0000-0000000000b1}");
constexpr PROPERTYKEY kDisableSysFx{{0x1da5d803, 0xd492, 0x4edd, {0x8c, 0x23, 0xe0, 0xc0, 0xff, 0xee, 0x7f, 0x0e}}, 5};
// This key and the two below must stay those of EQ_Slider1, MicDRC_Enable and VrmsLimiter_Level in
// the effect table. Otherwise the bare loops would touch other values than the dispatched ones.
constexpr PROPERTYKEY kSlider1{{0xbd341ffb, 0x9fd1, 0x4ed4, {0x81, 0x59, 0x79, 0x99, 0xd5, 0x46, 0xea, 0x8a}}, 1};
constexpr PROPERTYKEY kMicDrcEnable{{0x540ceeeb, 0xfc13, 0x4001, {0x87, 0xda, 0x4e, 0x9f, 0xe9, 0x3b, 0x49, 0x90}}, 0};
constexpr PROPERTYKEY kVrmsLevel{{0x9287d038, 0x9dde, 0x4472, {0x95, 0x09, 0xd1, 0xee, 0x93, 0x71, 0xc1, 0xd6}}, 1};

// An initialised library with one render device whose MFX and SFX stores exist and whose
// EFX store does not (its names reach FxProperties); system effects are on.
class Session {
public:
    Session()
    {
        sim::FaultPlan::Reset();
        sim::Machine::Current().Reset();
        sim::RegisterDefaultClasses();
        sim::ClearRegistry();
        sim::EndpointDescription d;
        d.id = kEndpoint;
        d.flow = eRender;
        sim::Machine::Current().AddEndpoint(d);
        KovraInit();
        auto owned = std::make_unique<kovra::tDeviceRecord>();
        kovra::tDeviceRecord* record = owned.get();
        record->EndpointId = kEndpoint;
        record->RenderInterface = std::make_unique<kovra::tRenderDeviceInterface>();
        mfx_ = new sim::PropertyStore("MfxStore");
        record->RenderInterface->MfxStore = platform::ComPtr<IPropertyStore>::Adopt(mfx_);
        record->RenderInterface->SfxStore = platform::ComPtr<IPropertyStore>::Adopt(new sim::PropertyStore("SfxStore"));
        kovra::AppendDeviceRecord(0, std::move(owned));
        mfx_->PutUInt32(kSlider1, 4);
        mfx_->PutUInt32(kMicDrcEnable, 1);
        const platform::WString path = *sim::FxPropertiesKeyPath(eRender, kEndpoint);
        sim::SetDword(HKEY_LOCAL_MACHINE, path, sim::FxPropertyValueName(kDisableSysFx), 0);
        sim::SetDword(HKEY_LOCAL_MACHINE, path, sim::FxPropertyValueName(kSlider1), 4);
        sim::SetDword(HKEY_LOCAL_MACHINE, path, sim::FxPropertyValueName(kVrmsLevel), 9);
    }
    ~Session()
    {
        KovraUnInit();
        sim::Machine::Current().Flush();
    }

    IPropertyStore* Mfx() const { return mfx_; }
    IPolicyConfigVista* Policy() const { return Library().PolicyConfig.Get(); }

    uint32_t Call(const WCHAR* name, uint8_t flag, uint32_t value = 0)
    {
        // A set passes its number as 4 raw bytes at the start of the buffer. On a get the value
        // argument is ignored and the buffer keeps what the last call left there.
        if (flag) std::memcpy(buffer_, &value, sizeof value);
        return PropertyControl(&device_, name, &pointer_, 0, flag);
    }

    // Drains the property-change notifications that writes queue, outside the timing.
    template <class State>
    void DrainNotifications(State& state, int64_t every = 4096)
    {
        if (state.iterations() % every != 0) return;
        state.PauseTiming();
        sim::Machine::Current().Flush();
        state.ResumeTiming();
    }

private:
    // Borrowed: the smart pointer in the device record holds the store, so this may be used only
    // while that record lives.
    sim::PropertyStore* mfx_ = nullptr;
    tDeviceIdentifier device_{0, 0, 0, 1};
    KovraChar buffer_[512] = {};
    KovraChar* pointer_ = buffer_;
};

// The registry read of one FxProperties value, as the library makes it.
uint32_t BareRegistryRead(const PROPERTYKEY& key)
{
    // Built on the first call only, so later reads do not pay for it. This works because all
    // Sessions here use the same endpoint.
    static const platform::WString path = *sim::FxPropertiesKeyPath(eRender, kEndpoint);
    platform::ScopedRegKey fx;
    // The key is opened afresh for each read and closed on return, so the measured cost covers
    // open, query and close. KEY_WOW64_64KEY selects the 64-bit registry view.
    platform::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, fx.Receive());
    WCHAR name[kovra::kFxValueNameCapacity];
    kovra::FormatFxValueName(key, name);
    // Neither call's status is checked, so a key or value that does not exist reads as 0.
    uint32_t value = 0;
    DWORD size = sizeof value;
    platform::RegQueryValueExW(fx.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    return value;
}

uint32_t BareStoreGet(IPropertyStore* store, const PROPERTYKEY& key)
{
    platform::ScopedPropVariant value;
    store->GetValue(key, value.Receive());
    // The type tag is not looked at, so this is right only for VT_UI4 values, such as those the
    // Session seeds.
    return value.Get().ulVal;
}

void BareStoreSet(IPropertyStore* store, const PROPERTYKEY& key, uint32_t number)
{
    // A VT_UI4 number lies inside the PROPVARIANT itself, so nothing has to be cleared after the
    // call.
    PROPVARIANT value{};
    value.vt = VT_UI4;
    value.ulVal = number;
    store->SetValue(key, value);
}

void BarePersist(IPolicyConfigVista* policy, const PROPERTYKEY& key, uint32_t number)
{
    PROPVARIANT value{};
    value.vt = VT_UI4;
    value.ulVal = number;
    // TRUE aims the write at the endpoint's effect properties, the values BareRegistryRead reads
    // back, not at its ordinary ones.
    policy->SetPropertyValue(kEndpoint, TRUE, key, &value);
}

void BareFormat(uint32_t number)
{
    WCHAR text[512];
    // The text is thrown away; DoNotOptimize keeps the call from being removed. The cast fits the
    // number to "%d", so 0xFFFFFFFF comes out as -1.
    benchmark::DoNotOptimize(platform::FormatWide(text, 512, WIDE("%d"), static_cast<int32_t>(number)));
}

// ---- unknown name: five look-ups and the cleared buffer
// The get of an unknown name is held to two yardsticks, both below: the five bare look-ups
// it once made (BM_Bare_FiveLookups, at most 1.0x), and, since every get starts from a
// cleared buffer whatever its name, clearing the host's 1024 bytes plus the one route
// probe (BM_Bare_ClearAndRouteProbe, at most that plus 10 ns).
void BM_Dispatch_UnknownName_Get(benchmark::State& state)
{
    Session s;
    for (auto _ : state) benchmark::DoNotOptimize(s.Call(WIDE("NoSuchSettingName"), 0));
}
BENCHMARK(BM_Dispatch_UnknownName_Get);

void BM_Dispatch_UnknownName_Set(benchmark::State& state)
{
    Session s;
    for (auto _ : state) benchmark::DoNotOptimize(s.Call(WIDE("NoSuchSettingName"), 1, 1));
}
BENCHMARK(BM_Dispatch_UnknownName_Set);

// The yardstick: the five hash-map look-ups a request of an unknown name used to make (the
// persisted store, the three live categories, the commands), over maps built here from the
// same rows the route table is built from.
struct FiveMaps {
    using Map = std::unordered_map<platform::WStringView, const void*>;
    // The keys are views, so the maps copy no names and rely on the row tables outliving them. The
    // mapped pointers serve only to tell a hit from a miss.
    Map fxStore, mfx, sfx, efx, commands;
    FiveMaps()
    {
        for (const kovra::EffectParameterRow& row : kovra::kEffectParameterRows) {
            // A persisted parameter goes into two maps: EQ_Slider1 lands in fxStore and again in
            // the map of its live category. A row without inFxStore lands in the latter alone.
            if (row.inFxStore) fxStore.emplace(row.name, &row.key);
            // Whatever is neither Mfx nor Sfx falls to efx, so a new category would be counted
            // there unless it gets a branch of its own.
            Map& live = row.category == kovra::EffectCategory::Mfx   ? mfx
                        : row.category == kovra::EffectCategory::Sfx ? sfx
                                                                     : efx;
            // With emplace, the first row of a repeated name wins and later ones are dropped.
            live.emplace(row.name, &row.key);
        }
        for (const kovra::CommandRow& row : kovra::kCommandRows)
            commands.emplace(row.name, reinterpret_cast<const void*>(row.handler));
    }
    static const void* Find(const Map& map, platform::WStringView name)
    {
        auto it = map.find(name);
        return it == map.end() ? nullptr : it->second;
    }
};

void BM_Bare_FiveLookups(benchmark::State& state)
{
    // Static, because the benchmark library may call this function several times while it settles
    // the iteration count; the maps are built once, ahead of the timed loop.
    static const FiveMaps maps;
    const platform::WStringView name = WIDE("NoSuchSettingName");
    for (auto _ : state) {
        // The name is in none of the maps, so all five probes run and miss, with no early end on a
        // hit.
        benchmark::DoNotOptimize(FiveMaps::Find(maps.fxStore, name));
        benchmark::DoNotOptimize(FiveMaps::Find(maps.mfx, name));
        benchmark::DoNotOptimize(FiveMaps::Find(maps.sfx, name));
        benchmark::DoNotOptimize(FiveMaps::Find(maps.efx, name));
        benchmark::DoNotOptimize(FiveMaps::Find(maps.commands, name));
    }
}
BENCHMARK(BM_Bare_FiveLookups);

// The one route-table probe that replaced them.
void BM_Bare_RouteLookup(benchmark::State& state)
{
    const WCHAR* name = WIDE("NoSuchSettingName");
    for (auto _ : state) benchmark::DoNotOptimize(kovra::FindRoute(name));
}
BENCHMARK(BM_Bare_RouteLookup);

// Clearing the host's 1024 bytes, as every get does first.
void BM_Bare_ClearHostBuffer(benchmark::State& state)
{
    KovraChar buffer[KOVRA_BUFFER_UNITS];
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffer);
        std::memset(buffer, 0, sizeof buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Bare_ClearHostBuffer);

// The clearing and the probe together: what a get of an unknown name cannot do without.
void BM_Bare_ClearAndRouteProbe(benchmark::State& state)
{
    KovraChar buffer[KOVRA_BUFFER_UNITS];
    const WCHAR* name = WIDE("NoSuchSettingName");
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffer);
        std::memset(buffer, 0, sizeof buffer);
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(kovra::FindRoute(name));
    }
}
BENCHMARK(BM_Bare_ClearAndRouteProbe);

// ---- the bare platform calls
void BM_Bare_RegistryRead(benchmark::State& state)
{
    Session s;
    for (auto _ : state) benchmark::DoNotOptimize(BareRegistryRead(kDisableSysFx));
}
BENCHMARK(BM_Bare_RegistryRead);

void BM_Bare_StoreGetValue(benchmark::State& state)
{
    Session s;
    for (auto _ : state) benchmark::DoNotOptimize(BareStoreGet(s.Mfx(), kMicDrcEnable));
}
BENCHMARK(BM_Bare_StoreGetValue);

void BM_Bare_StoreSetValue(benchmark::State& state)
{
    Session s;
    for (auto _ : state) BareStoreSet(s.Mfx(), kMicDrcEnable, 1);
}
BENCHMARK(BM_Bare_StoreSetValue);

void BM_Bare_PolicySetPropertyValue(benchmark::State& state)
{
    Session s;
    for (auto _ : state) {
        BarePersist(s.Policy(), kVrmsLevel, 9);
        s.DrainNotifications(state);
    }
}
BENCHMARK(BM_Bare_PolicySetPropertyValue);

// ---- live store only (MicDRC_Enable): get = guard read + live read; set = live write
void BM_Dispatch_LiveGet(benchmark::State& state)
{
    Session s;
    for (auto _ : state) benchmark::DoNotOptimize(s.Call(WIDE("MicDRC_Enable"), 0));
}
BENCHMARK(BM_Dispatch_LiveGet);

void BM_Bare_LiveGet(benchmark::State& state)
{
    Session s;
    for (auto _ : state) {
        // The guard's answer is dropped, since the Session has set it to 0. The read is made for
        // its cost alone.
        benchmark::DoNotOptimize(BareRegistryRead(kDisableSysFx));
        BareFormat(BareStoreGet(s.Mfx(), kMicDrcEnable));
    }
}
BENCHMARK(BM_Bare_LiveGet);

void BM_Dispatch_LiveSet(benchmark::State& state)
{
    Session s;
    // No draining here, unlike the loops that go through the policy object: this write reaches the
    // live store only.
    for (auto _ : state) benchmark::DoNotOptimize(s.Call(WIDE("MicDRC_Enable"), 1, 1));
}
BENCHMARK(BM_Dispatch_LiveSet);

// ---- persisted and live (EQ_Slider1): get = 2 x (guard read) + FxProperties read + live
// read; set = SetPropertyValue + live write
void BM_Dispatch_PersistedGet(benchmark::State& state)
{
    Session s;
    for (auto _ : state) benchmark::DoNotOptimize(s.Call(WIDE("EQ_Slider1"), 0));
}
BENCHMARK(BM_Dispatch_PersistedGet);

void BM_Bare_PersistedGet(benchmark::State& state)
{
    Session s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BareRegistryRead(kDisableSysFx));
        BareFormat(BareRegistryRead(kSlider1));
        // The guard is read a second time on purpose, once for the persisted value and once for
        // the live one. Leaving it out would charge a whole registry read to the dispatcher's
        // share.
        benchmark::DoNotOptimize(BareRegistryRead(kDisableSysFx));
        BareFormat(BareStoreGet(s.Mfx(), kSlider1));
    }
}
BENCHMARK(BM_Bare_PersistedGet);

void BM_Dispatch_PersistedSet(benchmark::State& state)
{
    Session s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.Call(WIDE("EQ_Slider1"), 1, 4));
        s.DrainNotifications(state);
    }
}
BENCHMARK(BM_Dispatch_PersistedSet);

void BM_Bare_PersistedSet(benchmark::State& state)
{
    Session s;
    for (auto _ : state) {
        // Both copies get the same 4, so the registry and the live store still agree after each
        // iteration.
        BarePersist(s.Policy(), kSlider1, 4);
        BareStoreSet(s.Mfx(), kSlider1, 4);
        s.DrainNotifications(state);
    }
}
BENCHMARK(BM_Bare_PersistedSet);

// ---- FxProperties only (VrmsLimiter_Level, no EFX store): get = guard read + value read;
// set = SetPropertyValue
void BM_Dispatch_FxPropertiesGet(benchmark::State& state)
{
    Session s;
    // The Session leaves the EFX store empty, so this get has no live value to read and answers
    // from the registry, where the seed is 9.
    for (auto _ : state) benchmark::DoNotOptimize(s.Call(WIDE("VrmsLimiter_Level"), 0));
}
BENCHMARK(BM_Dispatch_FxPropertiesGet);

void BM_Bare_FxPropertiesGet(benchmark::State& state)
{
    Session s;
    for (auto _ : state) {
        // Two registry reads and one formatting make up the whole request; there is no store read
        // to add, as BM_Bare_PersistedGet has.
        benchmark::DoNotOptimize(BareRegistryRead(kDisableSysFx));
        BareFormat(BareRegistryRead(kVrmsLevel));
    }
}
BENCHMARK(BM_Bare_FxPropertiesGet);

void BM_Dispatch_FxPropertiesSet(benchmark::State& state)
{
    Session s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.Call(WIDE("VrmsLimiter_Level"), 1, 9));
        s.DrainNotifications(state);
    }
}
BENCHMARK(BM_Dispatch_FxPropertiesSet);

}  // namespace
