// The DTS Ultra PC II settings in the endpoint's FxProperties, and the profile defaults.
#include "features/dts_ultra_pc2_settings.h"
#include "dispatch_fixture.h"

namespace kovra::test {
namespace {

// The first number is the device id and the third the data flow, where 0 is render and 1 capture.
const tDeviceIdentifier kRender0{0, 0, 0, 0};
// One boolean, one float and one integer setting, for the tests that seed or inspect the stores
// directly.
const PROPERTYKEY kBassEnable = Key("{13AF693F-211E-4B36-B7DB-B281EC2A3C7C}", 2);
const PROPERTYKEY kBassLevel = Key("{B2E969B5-2656-4554-AF2C-65F295519992}", 2);
const PROPERTYKEY kS2Mode = Key("{7AEC099A-E58F-45BA-A423-71FB49D9A382}", 2);

// Builds the binary form of a stored setting: the type in bytes 0 and 1, zeros up to byte 7, and
// the 32-bit value in bytes 8 to 11. Stored12(VT_BOOL, 0xFFFF) gives 0B 00, six zeros, then FF FF
// 00 00.
std::vector<BYTE> Stored12(uint16_t type, uint32_t field)
{
    std::vector<BYTE> data(12, 0);
    std::memcpy(data.data(), &type, 2);
    std::memcpy(data.data() + 8, &field, 4);
    return data;
}

// Floats travel through the commands as their raw 32 bits, so a test needs the pattern and not a
// converted number: 0.5f becomes 0x3F000000, where a cast would give 0.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

class UltraPcSettings : public DispatchTest {};

TEST_F(UltraPcSettings, EachCommandWritesItsKeyWithItsTypeAndReadsItBack)
{
    AddDevice(0, 0, kSpeakers);
    struct Case {
        const char* command;
        const char* format;
        VARTYPE type;
    };
    // The type decides how the number from the host is converted, stored and printed, so a command
    // listed here with the wrong type would fail in the steps below.
    const Case cases[] = {
        {"DTSUPCII_Bass_Enable", "{13AF693F-211E-4B36-B7DB-B281EC2A3C7C}", VT_BOOL},
        {"DTSUPCII_Bass_Level", "{B2E969B5-2656-4554-AF2C-65F295519992}", VT_R4},
        {"DTSUPCII_S2_Enable", "{6B846AAD-E4BB-4A09-8CDD-3552821397A6}", VT_BOOL},
        {"DTSUPCII_S2_Mode", "{7AEC099A-E58F-45BA-A423-71FB49D9A382}", VT_UI4},
        {"DTSUPCII_S2_VoiceGain", "{52B73D28-2E61-4626-9CED-259140589921}", VT_R4},
        {"DTSUPCII_S2_StageExpansion", "{E53100D3-ED8C-4AB0-9361-507112C8608F}", VT_R4},
        {"DTSUPCII_LEQ_Enable", "{CFA3CCB2-BD47-4225-B288-26B18B50F111}", VT_BOOL},
        {"DTSUPCII_LEQ_LF_Level", "{220CBE0F-421B-4CEF-A7CA-30174AAEC2A9}", VT_R4},
        {"DTSUPCII_LEQ_HF_Level", "{EAD56AB0-7756-4BC2-B621-08B5E2BAE1CE}", VT_R4},
        {"DTSUPCII_Boost_Enable", "{DBC455BA-145A-47B5-8330-83E84652B91B}", VT_BOOL},
        {"DTSUPCII_Symmetry_Enable", "{058BD363-ADE9-4E85-A738-A1D3D073D884}", VT_BOOL},
        {"DTSUPCII_ADE_Enable", "{B8000E45-BA15-483A-B078-073F2361A20B}", VT_BOOL},
        {"DTSUPCII_HWVol_Control", "{4C01D26C-257A-4225-B13B-43F2F9C90584}", VT_BOOL},
    };
    // Ties the table to the library's own count, so a setting added there without a row here fails
    // the test.
    ASSERT_EQ(std::size(cases), kUpcIISettingCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const PROPERTYKEY key = Key(c.format, 2);
        // What the host sends, what the registry then holds, what a get answers.
        struct Step {
            uint32_t sent;
            DWORD registryType;
            std::vector<BYTE> stored;
            const char* text;
        };
        std::vector<Step> steps;
        switch (c.type) {
        case VT_BOOL:
            // Any nonzero number becomes the 16-bit true value 0xFFFF, so 5 is stored as FF FF 00
            // 00 and reads back as 1, not as 5.
            steps = {{5, REG_BINARY, Stored12(VT_BOOL, 0xFFFF), "1"}, {0, REG_BINARY, Stored12(VT_BOOL, 0), "0"}};
            break;
        case VT_R4:
            // The host's bits are stored unchanged and printed with six decimals. The negative
            // value shows that the sign survives.
            steps = {{0x3F000000, REG_BINARY, Stored12(VT_R4, 0x3F000000), "0.500000"},
                     {FloatBits(-2.25f), REG_BINARY, Stored12(VT_R4, FloatBits(-2.25f)), "-2.250000"}};
            break;
        default:
            // Integers are stored as a plain four-byte REG_DWORD without the 12-byte form, and are
            // printed as signed: 0xFFFFFFFF reads back as -1.
            steps = {{3, REG_DWORD, {3, 0, 0, 0}, "3"}, {0xFFFFFFFF, REG_DWORD, {0xff, 0xff, 0xff, 0xff}, "-1"}};
            break;
        }
        for (const Step& s : steps) {
            HostBuffer buffer;
            ASSERT_EQ(Set(kRender0, c.command, s.sent, buffer), KOVRA_OK);
            // The registry is checked between the set and the get, because two matching mistakes
            // in writing and reading would otherwise cancel out.
            std::optional<sim::RegistryValue> stored = Stored(0, kSpeakers, key);
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->type, s.registryType);
            EXPECT_EQ(stored->data, s.stored);
            ASSERT_EQ(Get(kRender0, c.command, buffer), KOVRA_OK);
            EXPECT_EQ(buffer.Text(), s.text);
        }
    }
}

TEST_F(UltraPcSettings, ReadsBothStoredFormsAndRefusesOthers)
{
    AddDevice(0, 0, kSpeakers);
    struct Case {
        const char* what;
        const char* command;
        PROPERTYKEY key;
        DWORD type;
        std::vector<BYTE> data;
        uint32_t result;
        const char* text;
    };
    // A REG_DWORD is printed as an integer whatever the setting's type, so 3 under a float setting
    // gives "3", not "3.000000". Binary data is read by the command's type, not the stored one,
    // and a boolean is true for 0xFFFF alone, so a stored 1 reads as "0". Data of any other listed
    // length gives 2 and no text.
    const Case cases[] = {
        {"a DWORD for a float setting", "DTSUPCII_Bass_Level", kBassLevel, REG_DWORD, {3, 0, 0, 0}, 0, "3"},
        {"a DWORD for a boolean", "DTSUPCII_Bass_Enable", kBassEnable, REG_DWORD, {0xff, 0xff, 0, 0}, 0, "65535"},
        {"a DWORD for an integer", "DTSUPCII_S2_Mode", kS2Mode, REG_DWORD, {3, 0, 0, 0}, 0, "3"},
        {"a boolean that is not 0xFFFF", "DTSUPCII_Bass_Enable", kBassEnable, REG_BINARY, Stored12(VT_BOOL, 1), 0, "0"},
        {"the stored type is not consulted", "DTSUPCII_Bass_Enable", kBassEnable, REG_BINARY, Stored12(VT_UI4, 0xFFFF),
         0, "1"},
        {"a float", "DTSUPCII_Bass_Level", kBassLevel, REG_BINARY, Stored12(VT_R4, FloatBits(1.5f)), 0, "1.500000"},
        {"an integer", "DTSUPCII_S2_Mode", kS2Mode, REG_BINARY, Stored12(VT_UI4, 0xFFFFFFFE), 0, "-2"},
        {"longer than 12 bytes", "DTSUPCII_S2_Mode", kS2Mode, REG_BINARY, std::vector<BYTE>(16, 1), 2, ""},
        {"no value field", "DTSUPCII_S2_Mode", kS2Mode, REG_BINARY, std::vector<BYTE>(8, 1), 2, ""},
        {"a partial value field", "DTSUPCII_Bass_Level", kBassLevel, REG_BINARY, std::vector<BYTE>(10, 1), 2, ""},
        {"a short DWORD", "DTSUPCII_S2_Mode", kS2Mode, REG_DWORD, {3, 0}, 2, ""},
        {"a long DWORD", "DTSUPCII_S2_Mode", kS2Mode, REG_DWORD, std::vector<BYTE>(8, 0), 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows reuse the same keys, and a get can itself write to the registry, so each row starts
        // from an empty one.
        sim::ClearRegistry();
        Seed(0, kSpeakers, c.key, c.type, c.data);
        HostBuffer buffer;
        EXPECT_EQ(Get(kRender0, c.command, buffer), c.result);
        EXPECT_EQ(buffer.Text(), c.text);
        if (c.result != 0) {
            EXPECT_TRUE(buffer.Cleared());
        }
    }
}

TEST_F(UltraPcSettings, AnEndpointWithoutFxPropertiesAnswersTwoAfterTheGuard)
{
    AddDevice(0, 0, kSpeakers);
    HostBuffer buffer;
    // With nothing stored the read fails with 2, but the system-effects guard has already run by
    // then and its write stays.
    EXPECT_EQ(Get(kRender0, "DTSUPCII_S2_Enable", buffer), 2u);
    EXPECT_TRUE(buffer.Cleared());
    EXPECT_EQ(StoredDword(0, kSpeakers, kDisableSysFx), 0u);  // effects switched on all the same
}

TEST_F(UltraPcSettings, NeedOnlyTheEndpointIdAndNeverTheLiveStores)
{
    // The last argument leaves out the interface record. Commands on the live effect stores answer
    // KOVRA_NO_DEVICE for such a device, while these settings still work on it.
    AddDevice(0, 0, kSpeakers, kAllStores, false);
    LiveStores live = AddDevice(0, 1, kHeadphones);
    HostBuffer buffer;
    EXPECT_EQ(Set(kRender0, "DTSUPCII_S2_Mode", 4, buffer), KOVRA_OK);
    EXPECT_EQ(Get(kRender0, "DTSUPCII_S2_Mode", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "4");

    // Recording starts only now, for the device that does have live stores, where a stray access
    // would be possible.
    sim::FaultPlan::StartRecording();
    EXPECT_EQ(Set({1, 0, 0, 0}, "DTSUPCII_Bass_Level", FloatBits(0.25f), buffer), KOVRA_OK);
    EXPECT_EQ(Get({1, 0, 0, 0}, "DTSUPCII_Bass_Level", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "0.250000");
    const std::vector<std::string> calls = Recorded(kStoreCalls);
    EXPECT_EQ(CountOf(calls, "IPropertyStore::GetValue") + CountOf(calls, "IPropertyStore::SetValue"), 0u);
    // The live store never received the key, so the value read back can only have come from the
    // registry.
    EXPECT_FALSE(live.mfx->Has(kBassLevel));
}

TEST_F(UltraPcSettings, FailuresAnswerTheirCodes)
{
    AddDevice(0, 0, kSpeakers);
    struct Case {
        const char* what;
        tDeviceIdentifier device;
        uint8_t flag;
        const char* failingCall;
        uint32_t result;
    };
    // Only one render device exists, so the capture list is empty and id 4 is unknown. The last
    // two rows give the plain numbers these settings use: 1 for a failed write and 2 for a failed
    // read, even when the key itself cannot be opened.
    const Case cases[] = {
        {"data flow 2", {0, 0, 2, 0}, 0, nullptr, KOVRA_NOT_FOUND},
        {"data flow 2, set", {0, 0, 2, 0}, 1, nullptr, KOVRA_NOT_FOUND},
        {"no such id", {4, 0, 0, 0}, 1, nullptr, KOVRA_NOT_FOUND},
        {"empty list", {0, 0, 1, 0}, 0, nullptr, KOVRA_NOT_FOUND},
        {"the write fails", {0, 0, 0, 0}, 1, "IPolicyConfigVista::SetPropertyValue", 1},
        {"the key cannot be opened", {0, 0, 0, 0}, 0, "RegOpenKeyExW", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.failingCall) sim::FaultPlan::FailAlways(c.failingCall);
        HostBuffer buffer;
        const char* name = "DTSUPCII_Boost_Enable";
        EXPECT_EQ(c.flag ? Set(c.device, name, 1, buffer) : Get(c.device, name, buffer), c.result);
        // The fault lasts until it is reset, so without this the later rows and the check after
        // the loop would fail too.
        sim::FaultPlan::Reset();
    }
    // None of the failed sets left a value behind.
    EXPECT_FALSE(Stored(0, kSpeakers, Key("{DBC455BA-145A-47B5-8330-83E84652B91B}", 2)).has_value());
}

// No device is added for these tests: the defaults depend on the profile number alone, which Ask()
// shows by naming a device that does not exist.
class UltraPcProfiles : public DispatchTest {
protected:
    // Asks for the defaults of `profile` with the identifier of no device at all.
    uint32_t Ask(uint32_t profile, HostBuffer& buffer, uint8_t flag = 0)
    {
        uint32_t number = profile;
        uint32_t* pointer = &number;
        // The command expects the address of a pointer to the number, hence the extra step through
        // `pointer`. Both locals live until the call returns.
        return Call({99, 0, 7, 0}, "DTSUPCII_GetDefaultPropertiesForProfile", buffer, flag,
                    reinterpret_cast<uintptr_t>(&pointer));
    }
    // Reads the record as consecutive 32-bit fields, so field 2 is bytes 8 to 11. Copying the
    // bytes avoids any demand on the buffer's alignment.
    static uint32_t Field(const HostBuffer& buffer, size_t field)
    {
        uint32_t value;
        std::memcpy(&value, buffer.Bytes() + 4 * field, 4);
        return value;
    }
};

TEST_F(UltraPcProfiles, WriteThe628ByteRecordOfTheProfile)
{
    struct Expected {
        uint32_t profile;
        size_t field;
        uint32_t bits;
    };
    // The record mixes integers and floats, so fields are compared as bits: field 3 of profile 0
    // is the integer 10, while its field 5 is the float 2.0. Tenths have no exact float, so their
    // rounded patterns are written out. The last row expects profile 10 to match profile 4.
    const Expected expected[] = {
        {0, 0, 1},
        {0, 2, 0x3DCCCCCD},  // 0.1
        {0, 3, 10},
        {0, 5, FloatBits(2.0f)},
        {0, 6, 1},
        {0, 7, FloatBits(3.0f)},
        {0, 11, 4},
        {0, 12, FloatBits(1.0f)},
        {0, 15, 0xFFFFFFF5},  // -11
        {0, 17, FloatBits(0.5f)},
        {0, 18, 1},
        {0, 19, 70},
        {0, 20, 85},
        {0, 21, 0x3E99999A},  // 0.3
        {0, 22, 0x3E99999A},
        {1, 6, 0},
        {1, 7, FloatBits(1.0f)},
        {2, 2, 0},
        {2, 21, FloatBits(0.5f)},
        {3, 2, 0x3E99999A},
        {3, 16, 1},
        {3, 21, 0x3ECCCCCD},  // 0.4
        {4, 2, FloatBits(1.0f)},
        {4, 5, 0},
        {4, 11, 7},
        {4, 21, 0x3F19999A},  // 0.6
        {5, 5, FloatBits(1.0f)},
        {5, 16, 1},
        {5, 22, 0x3F333333},  // 0.7
        {10, 11, 7},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE("profile " + std::to_string(e.profile) + " field " + std::to_string(e.field));
        HostBuffer buffer;
        ASSERT_EQ(Ask(e.profile, buffer), KOVRA_OK);
        EXPECT_EQ(Field(buffer, e.field), e.bits);
    }

    // Parity fields, fields common to all profiles, the empty text and the cleared rest.
    for (uint32_t profile = 0; profile <= 11; ++profile) {
        SCOPED_TRACE("profile " + std::to_string(profile));
        HostBuffer buffer;
        ASSERT_EQ(Ask(profile, buffer), KOVRA_OK);
        // These fields depend only on whether the number is odd: field 8 is 50 for profile 3 and
        // 300 for profile 4.
        const bool odd = profile % 2 == 1;
        EXPECT_EQ(Field(buffer, 1), odd ? 1u : 0u);
        EXPECT_EQ(Field(buffer, 4), odd ? 1u : 0u);
        EXPECT_EQ(Field(buffer, 8), odd ? 50u : 300u);
        EXPECT_EQ(Field(buffer, 9), odd ? 0u : 1u);
        EXPECT_EQ(Field(buffer, 24), odd ? 0u : 1u);
        for (size_t field : {10, 14, 25, 26}) EXPECT_EQ(Field(buffer, field), 0u) << field;
        EXPECT_EQ(Field(buffer, 13), 10u);
        EXPECT_EQ(Field(buffer, 23), 1u);
        // Fields 0 to 26 take 27 * 4 = 108 bytes. From there on, both the tail of the 628-byte
        // record and the buffer behind it have to be zero.
        EXPECT_TRUE(std::all_of(buffer.Bytes() + 108, buffer.Bytes() + 1024, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(buffer.GuardIntact());
    }
}

TEST_F(UltraPcProfiles, RepeatEveryTwelveAndFallBackBeyondEleven)
{
    // Profiles 6 to 11 give the same bytes as 0 to 5, so 9 equals 3. The step is even, which keeps
    // the odd and even fields in agreement.
    for (uint32_t profile = 6; profile <= 11; ++profile) {
        HostBuffer repeated, original;
        ASSERT_EQ(Ask(profile, repeated), KOVRA_OK);
        ASSERT_EQ(Ask(profile - 6, original), KOVRA_OK);
        EXPECT_EQ(std::memcmp(repeated.Bytes(), original.Bytes(), 1024), 0) << profile;
    }
    HostBuffer other;
    // A number above 11 is answered with 1, yet the buffer is still filled, with a separate set of
    // defaults. A caller must not take this result to mean an empty buffer.
    EXPECT_EQ(Ask(12, other), 1u);
    EXPECT_EQ(Field(other, 3), 15u);
    EXPECT_EQ(Field(other, 8), 100u);
    EXPECT_EQ(Field(other, 18), 0u);
    EXPECT_EQ(Field(other, 2), 0u);
    EXPECT_EQ(Field(other, 21), FloatBits(0.5f));
    HostBuffer last;
    EXPECT_EQ(Ask(0xFFFFFFFF, last), 1u);
    // The largest number gets the same fallback as 12, so the range check treats the number as
    // unsigned and does not wrap.
    EXPECT_EQ(std::memcmp(last.Bytes(), other.Bytes(), 1024), 0);
    // The record's size is part of what the host relies on, so a field added or padded differently
    // fails here.
    EXPECT_EQ(sizeof(UpcIIProfileDefaults), 628u);
}

TEST_F(UltraPcProfiles, OfferNoSetAndNeedTheProfileNumber)
{
    HostBuffer buffer;
    buffer.Put(1);
    EXPECT_EQ(Ask(1, buffer, 1), KOVRA_UNSUPPORTED);
    // The refused set leaves both the number the host put in and the fill behind it as they were.
    EXPECT_EQ(Field(buffer, 0), 1u);
    EXPECT_EQ(uint32_t(buffer.units[2]), uint32_t(HostBuffer::kFill));

    const tDeviceIdentifier device{0, 0, 0, 0};
    EXPECT_EQ(Call(device, "DTSUPCII_GetDefaultPropertiesForProfile", buffer, 0, 0), KOVRA_NULL_ARGUMENT);
    // A pointer that is itself null is refused like a missing argument, so both levels are checked
    // before the number is read.
    uint32_t* none = nullptr;
    EXPECT_EQ(Call(device, "DTSUPCII_GetDefaultPropertiesForProfile", buffer, 0, reinterpret_cast<uintptr_t>(&none)),
              KOVRA_NULL_ARGUMENT);
    // The buffer still held the 1 from above, so this shows that a refused get clears it.
    EXPECT_TRUE(buffer.Cleared());
}

}  // namespace
}  // namespace kovra::test
