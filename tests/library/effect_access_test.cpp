// Effect-parameter access: the live effect stores, the persisted FxProperties store in the
// registry (and the simulated policy-configuration object that writes it), the
// system-effects guard and the failure codes.
#include "features/effect_parameter_access.h"
#include "dispatch/property_control.h"
#include "dispatch_fixture.h"

namespace kovra::test {
namespace {

// The two sliders share a GUID and differ only in the property number, so code that ignored the
// number would mix them up and fail the tests that use both.
const PROPERTYKEY kSlider2 = Key("{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}", 2);
const PROPERTYKEY kSlider3 = Key("{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}", 3);
// A set of this parameter goes to the live store alone.
const PROPERTYKEY kMicDrcEnable = Key("{540CEEEB-FC13-4001-87DA-4E9FE93B4990}", 0);
// Belongs to a category whose effect object some tests leave out, which sends its reads and writes
// to the registry.
const PROPERTYKEY kVrmsLevel = Key("{9287D038-9DDE-4472-9509-D1EE9371C1D6}", 1);
const tDeviceIdentifier kRender0{0, 0, 0, 0};
const tDeviceIdentifier kCapture0{0, 0, 1, 0};

// Lets expected data be written as plain integers without a cast for each byte. Only the low eight
// bits are kept, so the values should stay within 0 to 255.
std::vector<BYTE> Bytes(std::initializer_list<int> bytes)
{
    std::vector<BYTE> v;
    for (int b : bytes) v.push_back(static_cast<BYTE>(b));
    return v;
}

TEST(FormatFxValueName, WritesTheKeyInLowerCaseHexAndThePropertyInDecimal)
{
    struct Case {
        PROPERTYKEY key;
        const char* name;
    };
    // Leading zeros of the GUID are kept, and the property number is decimal without padding: 25
    // is written as "25", not as hexadecimal "19".
    const Case cases[] = {
        {Key("{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}", 5), "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},5"},
        {Key("{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}", 3), "{bd341ffb-9fd1-4ed4-8159-7999d546ea8a},3"},
        {Key("{A9334B7E-12FD-4918-B565-461073332B91}", 25), "{a9334b7e-12fd-4918-b565-461073332b91},25"},
        {Key("{058BD363-ADE9-4E85-A738-A1D3D073D884}", 2), "{058bd363-ade9-4e85-a738-a1d3d073d884},2"},
        {Key("{00000001-0002-0003-0405-060708090A0B}", 0), "{00000001-0002-0003-0405-060708090a0b},0"},
    };
    for (const Case& c : cases) {
        WCHAR name[kFxValueNameCapacity];
        FormatFxValueName(c.key, name);
        EXPECT_EQ(platform::ToUtf8(name), c.name);
        // The simulated audio service names its values the same way.
        EXPECT_EQ(platform::ToUtf8(sim::FxPropertyValueName(c.key)), c.name);
    }
}

class EffectAccess : public DispatchTest {};

TEST_F(EffectAccess, ReadsFourBytesFromTheEndpointsFxPropertiesKey)
{
    // The key and value written out in full, independent of any path builder.
    sim::SetDword(HKEY_LOCAL_MACHINE,
                  W("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\"
                    "{00000000-0000-0000-0000-000000000001}\\FxProperties"),
                  W("{bd341ffb-9fd1-4ed4-8159-7999d546ea8a},3"), 11);
    uint32_t value = 0;
    EXPECT_EQ(ReadFxPropertyFromRegistry(kSpeakers, 0, kSlider3, &value), 0u);
    EXPECT_EQ(value, 11u);

    struct Case {
        const char* what;
        const WCHAR* seedEndpoint;  // null: nothing seeded
        uint32_t seedFlow;
        DWORD type;
        std::vector<BYTE> data;
        const WCHAR* readEndpoint;
        uint32_t readFlow;
        uint32_t result;
        uint32_t value;  // when the result is 0
    };
    // Result 1 means the endpoint's key could not be reached, 2 that the key is there but holds no
    // usable value. The length decides, not the type: the four bytes 1, 2, 0, 0 read as 0x201 even
    // from REG_BINARY, while two or twelve bytes are refused.
    const Case cases[] = {
        {"no key", nullptr, 0, 0, {}, kHeadphones, 0, 1, 0},
        {"REG_DWORD", kHeadphones, 0, REG_DWORD, Bytes({7, 0, 0, 0}), kHeadphones, 0, 0, 7},
        {"four bytes of another type", kHeadphones, 0, REG_BINARY, Bytes({1, 2, 0, 0}), kHeadphones, 0, 0, 0x201},
        {"longer than four bytes", kHeadphones, 0, REG_BINARY, Bytes({19, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}),
         kHeadphones, 0, 2, 0},
        {"shorter than four bytes", kHeadphones, 0, REG_BINARY, Bytes({7, 0}), kHeadphones, 0, 2, 0},
        {"capture endpoint under Capture", kMicrophone, 1, REG_DWORD, Bytes({4, 0, 0, 0}), kMicrophone, 1, 0, 4},
        {"capture endpoint is not under Render", kMicrophone, 1, REG_DWORD, Bytes({4, 0, 0, 0}), kMicrophone, 0, 1, 0},
        {"id too short for a key name", nullptr, 0, 0, {}, WIDE("{0.0.0.00000000}."), 0, 1, 0},
        {"no id", nullptr, 0, 0, {}, nullptr, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ClearRegistry();
        if (c.seedEndpoint) Seed(c.seedFlow, c.seedEndpoint, kSlider3, c.type, c.data);
        // A value no row stores, so a failed read that still wrote to its output would be seen.
        uint32_t read = 0xDEADBEEF;
        EXPECT_EQ(ReadFxPropertyFromRegistry(c.readEndpoint, c.readFlow, kSlider3, &read), c.result);
        EXPECT_EQ(read, c.result == 0 ? c.value : 0xDEADBEEF);
    }

    // A key name so long that the path would not fit in 512 units is not cut short (a cut
    // path would name this other key).
    const platform::WString longId = W("{0.0.0.00000000}.") + platform::WString(500, WCHAR('a'));
    // Seeds the key that a path cut to 511 units plus terminator would name. Code that cut the
    // path would find the 1 there and report success instead of 1 for an unreachable key.
    const platform::WString cut = (FxPath(0, longId.c_str())).substr(0, 511);
    sim::SetDword(HKEY_LOCAL_MACHINE, cut, sim::FxPropertyValueName(kSlider3), 1);
    uint32_t untouched = 0xDEADBEEF;
    EXPECT_EQ(ReadFxPropertyFromRegistry(longId.c_str(), 0, kSlider3, &untouched), 1u);
    EXPECT_EQ(untouched, 0xDEADBEEF);

    // A value that is missing beside others, and failures of the two registry calls.
    SeedDword(0, kSpeakers, kSlider2, 1);
    // The key exists because of the other slider, so this is the missing value (2) and not the
    // missing key (1).
    uint32_t read = 0xDEADBEEF;
    EXPECT_EQ(ReadFxPropertyFromRegistry(kSpeakers, 0, kSlider3, &read), 2u);
    // A failed open gives 1 and a failed query 2, even though the value itself is stored and
    // readable.
    sim::FaultPlan::FailCall("RegOpenKeyExW");
    EXPECT_EQ(ReadFxPropertyFromRegistry(kSpeakers, 0, kSlider2, &read), 1u);
    sim::FaultPlan::FailCall("RegQueryValueExW");
    EXPECT_EQ(ReadFxPropertyFromRegistry(kSpeakers, 0, kSlider2, &read), 2u);
    EXPECT_EQ(read, 0xDEADBEEF);
}

TEST_F(EffectAccess, SetOfAPersistedNameWritesFxPropertiesThenTheLiveStore)
{
    LiveStores live = AddDevice(0, 0, kSpeakers);
    HostBuffer buffer;
    sim::FaultPlan::StartRecording();
    EXPECT_EQ(Set(kRender0, "EQ_Slider3", 7, buffer), KOVRA_OK);
    // The whole list is compared, so the order counts as well as the calls: the persisted store is
    // written before the live one, and nothing else is touched.
    EXPECT_EQ(Recorded(kStoreCalls),
              (std::vector<std::string>{"IPolicyConfigVista::SetPropertyValue", "IPropertyStore::SetValue"}));
    // VT_UI4 7 reached both stores under the same key.
    std::optional<sim::RegistryValue> stored = Stored(0, kSpeakers, kSlider3);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, DWORD(REG_DWORD));
    EXPECT_EQ(stored->data, Bytes({7, 0, 0, 0}));
    EXPECT_EQ(LiveValue(live.mfx, kSlider3), 7u);
    // The parameter belongs to one category, so the other two live stores must not receive it.
    EXPECT_FALSE(live.sfx->Has(kSlider3));
    EXPECT_FALSE(live.efx->Has(kSlider3));
    EXPECT_TRUE(buffer.GuardIntact());
}

TEST_F(EffectAccess, SetOfALiveOnlyNameMakesOneCallOnItsStore)
{
    LiveStores live = AddDevice(0, 0, kSpeakers);
    HostBuffer buffer;
    sim::FaultPlan::StartRecording();
    EXPECT_EQ(Set(kRender0, "MicDRC_Enable", 1, buffer), KOVRA_OK);
    // One recorded call means that neither the registry nor the policy object was involved.
    EXPECT_EQ(Recorded(kStoreCalls), std::vector<std::string>{"IPropertyStore::SetValue"});
    EXPECT_EQ(LiveValue(live.mfx, kMicDrcEnable), 1u);
    EXPECT_FALSE(Stored(0, kSpeakers, kMicDrcEnable).has_value());
}

TEST_F(EffectAccess, ACategoryWithoutItsEffectObjectUsesFxProperties)
{
    // The device has two of its three effect objects, and the one this parameter belongs to is
    // missing.
    AddDevice(0, 0, kSpeakers, kMfx | kSfx);
    // With no live store to ask, the get has to find this value in the registry. It is printed as
    // signed, so 0xFFFFFFFF gives "-1".
    SeedDword(0, kSpeakers, kVrmsLevel, 0xFFFFFFFF);
    HostBuffer buffer;
    EXPECT_EQ(Get(kRender0, "VrmsLimiter_Level", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "-1");
    EXPECT_EQ(Set(kRender0, "VrmsLimiter_Level", 12, buffer), KOVRA_OK);
    // The set succeeds although there is no live store, with the registry as the one place that
    // holds the new value.
    EXPECT_EQ(StoredDword(0, kSpeakers, kVrmsLevel), 12u);
}

TEST_F(EffectAccess, EveryGetSwitchesSystemEffectsOnWhenTheyAreOff)
{
    AddDevice(0, 0, kSpeakers);
    struct Case {
        const char* what;
        std::optional<sim::RegistryValue> seed;  // Disable_SysFx before; none: no key at all
        DWORD after;
        bool written;
    };
    // The guard writes 0 when the value is missing, is 1 or cannot be read as four bytes. A 0
    // needs no write, and a 2 is left alone. `written` is needed because an untouched 0 and a
    // freshly written 0 look the same afterwards.
    const Case cases[] = {
        {"no FxProperties key", std::nullopt, 0, true},
        {"disabled", sim::RegistryValue{REG_DWORD, Bytes({1, 0, 0, 0})}, 0, true},
        {"enabled", sim::RegistryValue{REG_DWORD, Bytes({0, 0, 0, 0})}, 0, false},
        {"some other state", sim::RegistryValue{REG_DWORD, Bytes({2, 0, 0, 0})}, 2, false},
        {"unreadable", sim::RegistryValue{REG_BINARY, Bytes({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0})}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ClearRegistry();
        if (c.seed) Seed(0, kSpeakers, kDisableSysFx, c.seed->type, c.seed->data);
        HostBuffer buffer;
        // Starts after the seeding, so the counted calls are those of the get.
        sim::FaultPlan::StartRecording();
        EXPECT_EQ(Get(kRender0, "MicDRC_Enable", buffer), KOVRA_OK);
        // The parameter itself lives in the live store, so a policy write during this get can only
        // come from the guard.
        EXPECT_EQ(CountOf(Recorded(kStoreCalls), "IPolicyConfigVista::SetPropertyValue"), c.written ? 1u : 0u);
        EXPECT_EQ(StoredDword(0, kSpeakers, kDisableSysFx), c.after);
        sim::FaultPlan::Reset();
    }
}

TEST_F(EffectAccess, ASetNeverRunsTheGuard)
{
    AddDevice(0, 0, kSpeakers);
    // Effects are switched off beforehand, so a guard that ran during either set would change this
    // to 0.
    SeedDword(0, kSpeakers, kDisableSysFx, 1);
    HostBuffer buffer;
    sim::FaultPlan::StartRecording();
    EXPECT_EQ(Set(kRender0, "MicDRC_Enable", 1, buffer), KOVRA_OK);
    EXPECT_EQ(Set(kRender0, "EQ_Slider3", 1, buffer), KOVRA_OK);
    // The guard has to open the key to read its value, so no open at all means that it did not
    // run.
    EXPECT_EQ(CountOf(Recorded(kStoreCalls), "RegOpenKeyExW"), 0u);
    EXPECT_EQ(StoredDword(0, kSpeakers, kDisableSysFx), 1u);
}

TEST_F(EffectAccess, ACaptureDeviceUsesItsOwnStoresAndTheCaptureKey)
{
    AddDevice(0, 0, kSpeakers);
    LiveStores capture = AddDevice(1, 0, kMicrophone);
    HostBuffer buffer;
    EXPECT_EQ(Set(kCapture0, "EQ_Slider2", 6, buffer), KOVRA_OK);
    EXPECT_EQ(LiveValue(capture.mfx, kSlider2), 6u);
    EXPECT_EQ(StoredDword(1, kMicrophone, kSlider2), 6u);
    // Neither the capture endpoint's id under Render nor the render device with the same id number
    // may receive the value, so the data flow has to pick both the device and the key.
    EXPECT_FALSE(Stored(0, kMicrophone, kSlider2).has_value());
    EXPECT_FALSE(Stored(0, kSpeakers, kSlider2).has_value());

    // The persisted read goes to the Capture key too.
    uint32_t value = 0;
    EXPECT_EQ(ReadFxPropertyFromRegistry(kMicrophone, 1, kSlider2, &value), 0u);
    EXPECT_EQ(value, 6u);
    EXPECT_EQ(Get(kCapture0, "EQ_Slider2", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "6");
    EXPECT_EQ(StoredDword(1, kMicrophone, kDisableSysFx), 0u);  // the guard ran for the capture key
}

TEST_F(EffectAccess, PrintsTheThirtyTwoBitFieldOfWhatTheLiveStoreHolds)
{
    LiveStores live = AddDevice(0, 0, kSpeakers);
    PROPVARIANT negative{};
    // A signed type that the library's own sets do not write, put straight into the store, to show
    // that the get prints the 32-bit field without asking for VT_UI4.
    negative.vt = VT_I4;
    negative.lVal = -5;
    live.mfx->Put(kMicDrcEnable, negative);
    HostBuffer buffer;
    EXPECT_EQ(Get(kRender0, "MicDRC_Enable", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "-5");
    // A key the store does not hold reads as VT_EMPTY.
    EXPECT_EQ(Get(kRender0, "MicDRC_MaxGain", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "0");
}

TEST_F(EffectAccess, FailuresAnswerTheirCodes)
{
    // Device 0 has only its Mfx object, which makes VrmsLimiter_Level a registry parameter here.
    // Device 1 is listed but has no interface record, so it is found and still cannot be used.
    AddDevice(0, 0, kSpeakers, kMfx);
    AddDevice(0, 1, kHeadphones, kAllStores, false);
    struct Case {
        const char* what;
        tDeviceIdentifier device;
        const char* name;
        uint8_t flag;
        const char* failingCall;  // null: none
        uint32_t result;
    };
    const Case cases[] = {
        {"data flow 2", {0, 0, 2, 0}, "MicDRC_Enable", 0, nullptr, KOVRA_NOT_FOUND},
        {"data flow 2, set", {0, 0, 2, 0}, "EQ_Slider1", 1, nullptr, KOVRA_NOT_FOUND},
        {"no such id", {9, 0, 0, 0}, "MicDRC_Enable", 0, nullptr, KOVRA_NOT_FOUND},
        {"empty capture list", {0, 0, 1, 0}, "MicDRC_Enable", 0, nullptr, KOVRA_NOT_FOUND},
        {"no interface record", {1, 0, 0, 0}, "MicDRC_Enable", 0, nullptr, KOVRA_NO_DEVICE},
        {"no interface record, set", {1, 0, 0, 0}, "EQ_Slider1", 1, nullptr, KOVRA_NO_DEVICE},
        {"live read fails", {0, 0, 0, 0}, "MicDRC_Enable", 0, "IPropertyStore::GetValue", KOVRA_READ_FAILED},
        {"live write fails", {0, 0, 0, 0}, "MicDRC_Enable", 1, "IPropertyStore::SetValue", KOVRA_WRITE_FAILED},
        {"persisted write fails", {0, 0, 0, 0}, "VrmsLimiter_Level", 1, "IPolicyConfigVista::SetPropertyValue",
         KOVRA_WRITE_FAILED},
        {"persisted value missing", {0, 0, 0, 0}, "VrmsLimiter_Level", 0, nullptr, KOVRA_READ_FAILED},
        {"persisted key unreadable", {0, 0, 0, 0}, "VrmsLimiter_Level", 0, "RegQueryValueExW", KOVRA_READ_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The guard of an earlier get may have written to the registry, and a leftover value would
        // change the rows that expect nothing stored.
        sim::ClearRegistry();
        // Armed for every call and not just one, because a get also makes registry calls for the
        // guard, and those could use up a single failure before the parameter is read.
        if (c.failingCall) sim::FaultPlan::FailAlways(c.failingCall);
        sim::FaultPlan::StartRecording();
        HostBuffer buffer;
        EXPECT_EQ(c.flag ? Set(c.device, c.name, 3, buffer) : Get(c.device, c.name, buffer), c.result);
        // Device errors have to be found before any store is used, the guard's registry access
        // included.
        if (c.result == KOVRA_NOT_FOUND || c.result == KOVRA_NO_DEVICE) {
            EXPECT_EQ(Recorded(kStoreCalls), std::vector<std::string>{}) << "a store was touched";
        }
        if (c.flag == 0) {
            EXPECT_TRUE(buffer.Cleared());
        }
        // Ends both the lasting fault and the recording, so the next row starts without either.
        sim::FaultPlan::Reset();
    }
}

TEST_F(EffectAccess, WithoutAPolicyObjectPersistedWritesFail)
{
    AddDevice(0, 0, kSpeakers, kNoStores);
    // Holds its own reference, so the object survives the Reset() below and can be put back.
    platform::ComPtr<IPolicyConfigVista> saved = Library().PolicyConfig;
    Library().PolicyConfig.Reset();
    HostBuffer buffer;
    EXPECT_EQ(Set(kRender0, "VrmsLimiter_Level", 1, buffer), KOVRA_WRITE_FAILED);
    // The failed set stored nothing, so the get finds no value. The guard cannot write without the
    // policy object either, and that must not crash the get.
    EXPECT_EQ(Get(kRender0, "VrmsLimiter_Level", buffer), KOVRA_READ_FAILED);
    // The library object is shared, so the policy object has to return. The checks above are
    // EXPECTs, which do not leave the test early, so this line is reached even if one fails.
    Library().PolicyConfig = saved;
}

TEST_F(EffectAccess, AccessEffectParameterRefusesAMissingBuffer)
{
    AddDevice(0, 0, kSpeakers);
    KovraChar* none = nullptr;
    // Two ways to have no buffer, a pointer to a null pointer and no pointer at all, are refused
    // alike. One is tried with a set and the other with a get.
    EXPECT_EQ(AccessEffectParameter(kRender0, EffectCategory::Mfx, kMicDrcEnable, &none, 1), KOVRA_NULL_ARGUMENT);
    EXPECT_EQ(AccessEffectParameter(kRender0, EffectCategory::Mfx, kMicDrcEnable, nullptr, 0), KOVRA_NULL_ARGUMENT);
}

// The simulated policy-configuration object keeps store 1 in the registry, where the
// library reads it back.
class SimulatedFxProperties : public DispatchTest {
protected:
    // A borrowed pointer: the library keeps the reference, so callers must not release it.
    IPolicyConfigVista* Policy() { return Library().PolicyConfig.Get(); }
};

TEST_F(SimulatedFxProperties, StoresValuesInTheRegistryFormsAndReadsThemBack)
{
    struct Case {
        const char* what;
        PROPVARIANT value;
        DWORD type;
        std::vector<BYTE> data;
    };
    PROPVARIANT ui4{}, on{}, off{}, half{}, i4{};
    // The braces above zero the whole variants, so only the type and the matching union member
    // need to be set.
    ui4.vt = VT_UI4, ui4.ulVal = 0x01020304;
    on.vt = VT_BOOL, on.boolVal = VARIANT_TRUE;
    off.vt = VT_BOOL, off.boolVal = VARIANT_FALSE;
    half.vt = VT_R4, half.fltVal = 0.5f;
    i4.vt = VT_I4, i4.lVal = -2;
    // VT_UI4 becomes a plain REG_DWORD. The other types listed take 12 bytes: the type code first
    // (11, 4 or 3), then the value from byte 8 on, lowest byte first. So 0.5f, 0x3F000000, ends in
    // 3f, and -2 is fe ff ff ff.
    const Case cases[] = {
        {"VT_UI4", ui4, REG_DWORD, Bytes({4, 3, 2, 1})},
        {"VT_BOOL true", on, REG_BINARY, Bytes({11, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0})},
        {"VT_BOOL false", off, REG_BINARY, Bytes({11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"VT_R4", half, REG_BINARY, Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3f})},
        {"VT_I4", i4, REG_BINARY, Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call takes a pointer that is not const, so it gets a copy and the row stays as the
        // expected value.
        PROPVARIANT in = c.value;
        ASSERT_EQ(Policy()->SetPropertyValue(kMicrophone, TRUE, kSlider3, &in), S_OK);
        // The call names no data flow, yet the value has to land under Capture, so the object
        // works that out from the endpoint id.
        std::optional<sim::RegistryValue> stored = Stored(1, kMicrophone, kSlider3);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->type, c.type);
        EXPECT_EQ(stored->data, c.data);
        platform::ScopedPropVariant out;
        ASSERT_EQ(Policy()->GetPropertyValue(kMicrophone, TRUE, kSlider3, out.Receive()), S_OK);
        EXPECT_EQ(out.Get().vt, c.value.vt);
        // The value members of the union start at the same address, so comparing four bytes from
        // there serves all the types in the table, and floats are compared bit for bit.
        EXPECT_EQ(std::memcmp(&out.Get().ulVal, &c.value.ulVal, 4), 0);
    }
    // What the service wrote as VT_UI4 is what the library's registry read sees.
    uint32_t value = 0;
    // Only the VT_UI4 form is four bytes long, which is the length the library's registry read
    // accepts.
    PROPVARIANT seven{};
    seven.vt = VT_UI4, seven.ulVal = 7;
    ASSERT_EQ(Policy()->SetPropertyValue(kSpeakers, TRUE, kSlider2, &seven), S_OK);
    EXPECT_EQ(ReadFxPropertyFromRegistry(kSpeakers, 0, kSlider2, &value), 0u);
    EXPECT_EQ(value, 7u);
}

TEST_F(SimulatedFxProperties, AnswersMissingAndMalformedValues)
{
    platform::ScopedPropVariant missing;
    // A missing value is not an error for this object: it answers S_OK with VT_EMPTY, so a caller
    // has to check the type before using the value.
    EXPECT_EQ(Policy()->GetPropertyValue(kSpeakers, TRUE, kSlider3, missing.Receive()), S_OK);
    EXPECT_EQ(missing.Get().vt, VT_EMPTY);

    SeedDword(0, kSpeakers, kSlider2, 9);
    platform::ScopedPropVariant seeded;
    EXPECT_EQ(Policy()->GetPropertyValue(kSpeakers, TRUE, kSlider2, seeded.Receive()), S_OK);
    // A REG_DWORD carries no type code of its own and is always given back as VT_UI4.
    EXPECT_EQ(seeded.Get().vt, VT_UI4);
    EXPECT_EQ(seeded.Get().ulVal, 9u);

    Seed(0, kSpeakers, kSlider3, REG_BINARY, Bytes({11, 0, 0, 0}));  // a header without its value
    platform::ScopedPropVariant malformed;
    EXPECT_TRUE(FAILED(Policy()->GetPropertyValue(kSpeakers, TRUE, kSlider3, malformed.Receive())));
    // The type code in the four stored bytes was readable, but without a value behind it the
    // result must stay empty instead of claiming to be a boolean.
    EXPECT_EQ(malformed.Get().vt, VT_EMPTY);

    PROPVARIANT blob{};
    blob.vt = VT_BLOB;
    // A type without a registry form is refused before anything is written, so the 9 seeded
    // earlier is still there.
    EXPECT_EQ(Policy()->SetPropertyValue(kSpeakers, TRUE, kSlider2, &blob), E_INVALIDARG);
    EXPECT_EQ(StoredDword(0, kSpeakers, kSlider2), 9u);
    // A zeroed variant is VT_EMPTY. Storing it removes the value from the key, so a later read
    // finds nothing, not a 0.
    PROPVARIANT empty{};
    EXPECT_EQ(Policy()->SetPropertyValue(kSpeakers, TRUE, kSlider2, &empty), S_OK);
    EXPECT_FALSE(Stored(0, kSpeakers, kSlider2).has_value());
}

}  // namespace
}  // namespace kovra::test
