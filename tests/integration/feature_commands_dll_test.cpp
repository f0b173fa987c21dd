// The unmodified kovra.dll runs the driver's feature switch commands under Wine.
//
// Stood in: the endpoint enumerator (the default machine: Wine's endpoints have no topology,
// so the library would list none of them, and the vendor driver's nodes live behind that
// topology), the policy-configuration class and the DTS APO4 component, which Wine lacks.
// Wine's own: the registry that holds the driver hook's switches under HKEY_CURRENT_USER,
// and the threads and COM that carry the host's callback.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dll_fixture.h"

namespace {

using kovra_dll_test::KovraDll;

const wchar_t kHookKey[] = L"SOFTWARE\\Norvane\\Hook";

struct Event {
    uint32_t flow, id, kind, event;
    bool operator==(const Event& o) const { return flow == o.flow && id == o.id && kind == o.kind && event == o.event; }
};
std::mutex g_lock;
std::vector<Event> g_events;

void KOVRA_CALL Record(uint32_t flow, uint32_t id, uint32_t kind, uint32_t event)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.push_back({flow, id, kind, event});
}

class FeatureCommandsDll : public KovraDll {
protected:
    void SetUp() override
    {
        KovraDll::SetUp();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Norvane");
        {
            std::lock_guard<std::mutex> hold(g_lock);
            g_events.clear();
        }
        ASSERT_NO_FATAL_FAILURE(UseDefaultMachine());
        factoryReferences_ = sim::ExternalReferenceCount();
        property_ = Resolve<decltype(&PropertyControl)>("PropertyControl");
        describe_ = Resolve<decltype(&GetDeviceById)>("GetDeviceById");
        ASSERT_EQ(init_(), KOVRA_OK);
        ASSERT_EQ(Resolve<decltype(&RegisterCallbackFunction)>("RegisterCallbackFunction")(Record, nullptr), KOVRA_OK);
        ASSERT_EQ(Resolve<decltype(&CreateDeviceList)>("CreateDeviceList")(), KOVRA_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(uninit_(), KOVRA_OK);
        EXPECT_EQ(sim::ExternalReferenceCount(), factoryReferences_) << sim::DescribeExternalReferences();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Norvane");
        KovraDll::TearDown();
    }

    tDeviceIdentifier Device(uint32_t flow, uint32_t id)
    {
        tDeviceIdentifier device{};
        EXPECT_EQ(describe_(flow, id, &device), KOVRA_OK);
        return device;
    }

    // One call with a fresh zeroed buffer; `value` (when given) is the set's raw value; the
    // argument points to a pointer to `selector`.
    std::pair<uint32_t, std::wstring> Call(const tDeviceIdentifier& device, const wchar_t* name, uint8_t flag,
                                           const void* selector = nullptr, uint32_t value = 0)
    {
        wchar_t text[512] = {};
        std::memcpy(text, &value, sizeof value);
        wchar_t* buffer = text;
        const void* inner = selector;
        const uint64_t argument = selector ? reinterpret_cast<uintptr_t>(&inner) : 0;
        const uint32_t rc = property_(&device, name, &buffer, argument, flag);
        return {rc, flag == 1 ? std::wstring() : std::wstring(text)};
    }

    decltype(&PropertyControl) property_ = nullptr;
    decltype(&GetDeviceById) describe_ = nullptr;
    uint64_t factoryReferences_ = 0;
};

TEST_F(FeatureCommandsDll, HookSwitchesLiveInTheSystemsUserRegistryAndTellTheHost)
{
    const tDeviceIdentifier speakers = Device(0, 0);
    // The key is created on first use; a value not written yet cannot be read.
    EXPECT_EQ(Call(speakers, L"EXControl", 0).first, KOVRA_READ_FAILED);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kHookKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    RegCloseKey(key);

    EXPECT_EQ(Call(speakers, L"EXControl", 1, nullptr, 1).first, KOVRA_OK);
    DWORD value = 0, size = sizeof value, type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kHookKey, L"EnableEX", RRF_RT_ANY, &type, &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(Call(speakers, L"EXControl", 0), std::make_pair(KOVRA_OK, std::wstring(L"1")));
    EXPECT_EQ(Call(speakers, L"GFSControl", 1, nullptr, 0).first, KOVRA_OK);
    EXPECT_EQ(Call(speakers, L"GFSControl", 0), std::make_pair(KOVRA_OK, std::wstring(L"0")));

    // Each write of a switch, and nothing else of kind 10 (the hook's switches).
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<Event> switches;
    for (const Event& e : g_events)
        if (e.kind == 10) switches.push_back(e);
    const std::vector<Event> expected{{0, 0, 10, 64}, {0, 0, 10, 64}};
    EXPECT_EQ(switches, expected);
}

TEST_F(FeatureCommandsDll, DriverNodeCommandsReachTheStoodInDriverAcrossTheModuleBoundary)
{
    const tDeviceIdentifier speakers = Device(0, 0), mic = Device(1, 0);
    const uint32_t terminalMask = 2;
    EXPECT_EQ(Call(speakers, L"OutputTerminalTypeControl", 0, &terminalMask), std::make_pair(KOVRA_OK, std::wstring(L"7")));
    const uint32_t identity[3] = {1, 0, 0};
    const auto third = Call(speakers, L"ThirdPartyFeatureControl", 0, identity);
    EXPECT_EQ(third.first, KOVRA_OK);
    EXPECT_EQ(third.second, L"{A10E540A-4BC1-40E1-9446-6C254FA53CBB}");
    const uint32_t setWithGet[3] = {2, 0, 0};
    EXPECT_EQ(Call(speakers, L"ThirdPartyFeatureControl", 1, setWithGet, 5).first, KOVRA_NULL_ARGUMENT);

    EXPECT_EQ(Call(mic, L"ADCSelectorControl", 0), std::make_pair(KOVRA_OK, std::wstring(L"1")));
    EXPECT_EQ(Call(mic, L"MixWithWaveControl", 1, nullptr, 1).first, KOVRA_OK);
    EXPECT_EQ(Call(mic, L"MixWithWaveControl", 0), std::make_pair(KOVRA_OK, std::wstring(L"1")));
    EXPECT_EQ(Call(speakers, L"MixWithWaveControl", 0).first, KOVRA_UNSUPPORTED) << "capture only";

    // Arithmetic only: 20 * log10(min(2.37, (1/1)^2)) - 3 = -3.
    const uint64_t shift = (uint64_t{1} << 32) | 1u;
    EXPECT_EQ(Call(speakers, L"GetSpeakerShiftVolumeLevel", 0, &shift), std::make_pair(KOVRA_OK, std::wstring(L"-3")));
}

}  // namespace
