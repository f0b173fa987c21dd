// PropertyControl: the command table, the buffer convention, the order of the look-ups and
// what the dispatcher does with names and pointers it cannot serve.
#include <set>

#include "commands/device_format.h"
#include "commands/supported_format.h"
#include "dispatch/command_table.h"
#include "features/dts_ultra_pc2_settings.h"
#include "dispatch/property_control.h"
#include "dispatch_fixture.h"
#include "handler/command_handlers.h"

namespace kovra::test {
namespace {

// To the host these names answer like unknown ones. The table tests tell the two apart, since
// these have a row bound to UnsupportedCommand.
const char* const kUnsupported[] = {"OemChannelNumControl", "OemSampleRateControl", "OemBitDepthControl",
                                    "OemChanMaskControl", "GetChannelPeakMeter"};

std::string Name(const WCHAR* name) { return platform::ToUtf8(name); }

TEST(CommandTable, HoldsNinetySixDistinctNamesInTheirOrder)
{
    // Stops the test at a wrong size, because the checks at the end index rows up to 95.
    ASSERT_EQ(std::size(kCommandRows), 96u);
    std::set<platform::WString> names;
    for (const CommandRow& row : kCommandRows) {
        // insert reports false in second for a name that is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(row.name).second) << Name(row.name) << " twice";
        EXPECT_EQ(CommandOf(row.name), row.handler) << Name(row.name);
        EXPECT_NE(row.handler, nullptr) << Name(row.name);
    }
    // These rows pin the order. A row added in one place and dropped in another keeps the total at
    // 96 but shifts the rows between them.
    EXPECT_EQ(Name(kCommandRows[0].name), "GetMaxVol");
    EXPECT_EQ(Name(kCommandRows[44].name), "GetSupportFeature");
    EXPECT_EQ(Name(kCommandRows[64].name), "DTSUPCII_GetDefaultPropertiesForProfile");
    EXPECT_EQ(Name(kCommandRows[95].name), "StereoMixControl");
}

TEST(CommandTable, BindsTheLiveHandlers)
{
    for (const char* name : kUnsupported) EXPECT_EQ(CommandOf(W(name)), &UnsupportedCommand) << name;
    EXPECT_EQ(CommandOf(WIDE("GetSupportFeature")), &GetSupportFeature);
    EXPECT_EQ(CommandOf(WIDE("EnableDriverEventCallback")), &EnableDriverEventCallback);
    EXPECT_EQ(CommandOf(WIDE("DTSUPCII_GetDefaultPropertiesForProfile")), &DTSUPCII_GetDefaultPropertiesForProfile);
    // Paired by index with kUpcIISettings, so the order must be the same. The loop below runs to
    // kUpcIISettingCount, and this array of 13 handlers has to grow along with that count.
    const CommandHandler settings[] = {DTSUPCII_Bass_Enable,     DTSUPCII_Bass_Level,      DTSUPCII_S2_Enable,
                                       DTSUPCII_S2_Mode,         DTSUPCII_S2_VoiceGain,    DTSUPCII_S2_StageExpansion,
                                       DTSUPCII_LEQ_Enable,      DTSUPCII_LEQ_LF_Level,    DTSUPCII_LEQ_HF_Level,
                                       DTSUPCII_Boost_Enable,    DTSUPCII_Symmetry_Enable, DTSUPCII_ADE_Enable,
                                       DTSUPCII_HWVol_Control};
    for (size_t i = 0; i < kUpcIISettingCount; ++i)
        EXPECT_EQ(CommandOf(kUpcIISettings[i].command), settings[i]) << Name(kUpcIISettings[i].command);
    const std::pair<const char*, CommandHandler> endpoint[] = {
        {"DefaultDeviceControl", DefaultDeviceControl}, {"DevFormatControl", DevFormatControl},
        {"DevChannelNumControl", DevChannelNumControl}, {"DevSampleRateControl", DevSampleRateControl},
        {"DevBitDepthControl", DevBitDepthControl},     {"DevChanMaskControl", DevChanMaskControl},
        {"IsSupportFormat", IsSupportFormat},           {"EndpointEnableControl", EndpointEnableControl},
    };
    for (const auto& [name, handler] : endpoint) EXPECT_EQ(CommandOf(W(name)), handler) << name;
}

class PropertyControlTest : public DispatchTest {};

TEST_F(PropertyControlTest, NamesAreMatchedWholeAndCaseSensitively)
{
    // A command that needs no device tells a match from a miss by its result.
    uint32_t profile = 1;
    uint32_t* profilePointer = &profile;
    // The argument carries the address of a pointer to the profile, not the profile itself, so
    // both variables must stay alive during the calls. Going through uintptr_t makes the widening
    // to 64 bits well defined for 32-bit pointers too.
    const uint64_t argument = reinterpret_cast<uintptr_t>(&profilePointer);
    const tDeviceIdentifier device{0, 0, 0, 0};
    HostBuffer buffer;
    ASSERT_EQ(Call(device, "DTSUPCII_GetDefaultPropertiesForProfile", buffer, 0, argument), KOVRA_OK);
    // A get clears the buffer before the look-up, so anything in it now was written by the
    // handler.
    EXPECT_FALSE(buffer.Cleared());

    // Near misses of the name that worked above: other case, a blank after or before it, and the
    // last letter cut off. A comparison that trimmed, ignored case or accepted a prefix would let
    // one of them through.
    const char* const kMisses[] = {"dtsupcii_getdefaultpropertiesforprofile",
                                   "DTSUPCII_GetDefaultPropertiesForProfile ",
                                   " DTSUPCII_GetDefaultPropertiesForProfile",
                                   "DTSUPCII_GetDefaultPropertiesForProfil",
                                   "",
                                   "NoSuchName",
                                   "getmaxvol",
                                   "enable_eq_gfx"};
    for (const char* name : kMisses) {
        SCOPED_TRACE(std::string("'") + name + "'");
        HostBuffer get;
        EXPECT_EQ(Call(device, name, get, 0, argument), KOVRA_UNSUPPORTED);
        // A get clears the buffer even when the name is unknown, whereas the set below leaves it
        // as it was.
        EXPECT_TRUE(get.Cleared());
        EXPECT_TRUE(get.GuardIntact());
        HostBuffer set;
        EXPECT_EQ(Call(device, name, set, 1, argument), KOVRA_UNSUPPORTED);
        EXPECT_TRUE(set.Untouched());
    }
}

TEST_F(PropertyControlTest, RecognisedButUnavailableCommandsAnswerUnsupportedBothWays)
{
    // The device exists, so the answer is due to the command and not to a failed device look-up.
    AddDevice(0, 0, kSpeakers);
    const tDeviceIdentifier device{0, 0, 0, 0};
    std::vector<std::string> names(std::begin(kUnsupported), std::end(kUnsupported));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        HostBuffer get;
        EXPECT_EQ(Get(device, name.c_str(), get), KOVRA_UNSUPPORTED);
        EXPECT_TRUE(get.Cleared());
        HostBuffer set;
        EXPECT_EQ(Set(device, name.c_str(), 1, set), KOVRA_UNSUPPORTED);
        // A set passes its value as a number at the start of the buffer, not as text. units[2]
        // lies behind it and must still hold the fill.
        EXPECT_EQ(uint32_t(set.units[0]), 1u);
        EXPECT_EQ(uint32_t(set.units[2]), uint32_t(HostBuffer::kFill));
    }
}

TEST_F(PropertyControlTest, GetClearsExactlyTheWholeBufferBeforeTheLookUp)
{
    // A known name whose access fails (no such device) still finds the buffer cleared.
    HostBuffer buffer;
    EXPECT_EQ(Get({7, 0, 0, 0}, "EQ_Slider1", buffer), KOVRA_NOT_FOUND);
    EXPECT_TRUE(buffer.Cleared());
    // The guard lies outside the buffer proper and shows that the clearing did not run past the
    // end.
    EXPECT_TRUE(buffer.GuardIntact());
}

TEST_F(PropertyControlTest, MissingPointersAreMissingInput)
{
    AddDevice(0, 0, kSpeakers);
    const tDeviceIdentifier device{0, 0, 0, 0};
    // A buffer can be missing in two ways: no parameter at all, or a parameter that points to this
    // null pointer. Both have to be caught.
    KovraChar* none = nullptr;
    HostBuffer buffer;
    struct Case {
        const char* what;
        const tDeviceIdentifier* device;
        const WCHAR* name;
        KovraChar** buffer;
        uint8_t flag;
    };
    const Case cases[] = {
        {"get, no buffer parameter, unknown name", &device, WIDE("NoSuchName"), nullptr, 0},
        {"get, null buffer pointer, unknown name", &device, WIDE("NoSuchName"), &none, 0},
        {"get, null buffer pointer, effect parameter", &device, WIDE("EQ_Slider1"), &none, 0},
        {"set, no buffer parameter", &device, WIDE("EQ_Slider1"), nullptr, 1},
        {"set, null buffer pointer", &device, WIDE("MicDRC_Enable"), &none, 1},
        {"no device", nullptr, WIDE("EQ_Slider1"), &buffer.pointer, 0},
        {"no name", &device, nullptr, &buffer.pointer, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::FaultPlan::StartRecording();
        // The buffer is checked before the name is looked up: an unknown name without a buffer
        // gives KOVRA_NULL_ARGUMENT, not KOVRA_UNSUPPORTED.
        EXPECT_EQ(PropertyControl(c.device, c.name, c.buffer, 0, c.flag), KOVRA_NULL_ARGUMENT);
        // An empty record shows that the pointers are checked before any of the recorded stores is
        // touched.
        EXPECT_EQ(Recorded(kStoreCalls), std::vector<std::string>{});
        sim::FaultPlan::Reset();
    }
    // Two cases pass this buffer. One of them is a get, so even the clearing has to wait until the
    // device and the name are known to be there.
    EXPECT_TRUE(buffer.Untouched());
}

TEST_F(PropertyControlTest, PersistedNamesAreServedTwiceOthersOnce)
{
    AddDevice(0, 0, kSpeakers);
    SeedDword(0, kSpeakers, kDisableSysFx, 0);  // effects on: the guard only reads
    const std::string open = "RegOpenKeyExW", query = "RegQueryValueExW", get = "IPropertyStore::GetValue",
                      set = "IPropertyStore::SetValue", persist = "IPolicyConfigVista::SetPropertyValue";
    struct Case {
        const char* name;
        uint8_t flag;
        std::vector<std::string> calls;
    };
    // The guard costs one open and one query. A persisted get therefore makes three such pairs,
    // two for the guard and one for the stored value, before the live GetValue; a live-only get
    // makes one pair.
    const Case cases[] = {
        // guard, persisted value, guard, live value
        {"EQ_Slider1", 0, {open, query, open, query, open, query, get}},
        {"VIRTUALBASS_Level", 0, {open, query, open, query, open, query, get}},
        {"HeadTracking_Enable", 0, {open, query, open, query, open, query, get}},
        // guard, live value
        {"MicDRC_Enable", 0, {open, query, get}},
        {"VrmsLimiter_Level", 0, {open, query, get}},
        // persisted first, live second
        {"EQ_Slider1", 1, {persist, set}},
        {"SS_LFE_ANGLE", 1, {persist, set}},
        {"MicDRC_Enable", 1, {set}},
        {"MicEQ_Enable", 1, {set}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.flag ? " set" : " get"));
        HostBuffer buffer;
        // Gives the sets a value to write. For the gets it does not matter, since the buffer is
        // cleared first.
        buffer.Put(3);
        // Recording starts after the device and the guard's value are set up, so that their own
        // store calls do not count.
        sim::FaultPlan::StartRecording();
        EXPECT_EQ(Call({0, 0, 0, 0}, c.name, buffer, c.flag), KOVRA_OK);
        // Compared as a sequence, so the persisted store coming before the live one is checked
        // along with the number of calls.
        EXPECT_EQ(Recorded(kStoreCalls), c.calls);
        sim::FaultPlan::Reset();
    }
}

TEST_F(PropertyControlTest, OnlyTheLiveAccessOfAPersistedNameCounts)
{
    LiveStores live = AddDevice(0, 0, kSpeakers);
    const PROPERTYKEY slider1 = Key("{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}", 1);
    HostBuffer buffer;

    // The persisted write fails, the live one succeeds: success, and only the live store has it.
    sim::FaultPlan::FailCall("IPolicyConfigVista::SetPropertyValue");
    // The failed persisted write leaves no trace in the result, which follows the live write
    // alone.
    EXPECT_EQ(Set({0, 0, 0, 0}, "EQ_Slider1", 9, buffer), KOVRA_OK);
    EXPECT_EQ(LiveValue(live.mfx, slider1), 9u);
    EXPECT_FALSE(Stored(0, kSpeakers, slider1).has_value());
    sim::FaultPlan::Reset();

    // The live read fails after the persisted one succeeded: the live failure is returned
    // and the buffer keeps the persisted value's text.
    SeedDword(0, kSpeakers, slider1, 5);
    sim::FaultPlan::FailAlways("IPropertyStore::GetValue");
    // The value seeded as 5 differs from the live 9 on purpose, so the text shows which store it
    // came from. The failing live read must not wipe what the persisted read left.
    EXPECT_EQ(Get({0, 0, 0, 0}, "EQ_Slider1", buffer), KOVRA_READ_FAILED);
    EXPECT_EQ(buffer.Text(), "5");
    sim::FaultPlan::Reset();

    // Both succeed: the live text overwrites the persisted one.
    EXPECT_EQ(Get({0, 0, 0, 0}, "EQ_Slider1", buffer), KOVRA_OK);
    // 9 is what the first set left in the live store.
    EXPECT_EQ(buffer.Text(), "9");
}

TEST_F(PropertyControlTest, FlagsOtherThanGetAreSetsForEffectParameters)
{
    LiveStores live = AddDevice(0, 0, kSpeakers);
    HostBuffer buffer;
    buffer.Put(42);
    // Flag 2 is neither the 0 of a get nor the usual 1, yet it writes. This name has no persisted
    // copy, so the live store is the one to look at.
    EXPECT_EQ(Call({0, 0, 0, 0}, "MicDRC_Enable", buffer, 2), KOVRA_OK);
    EXPECT_EQ(LiveValue(live.mfx, Key("{540CEEEB-FC13-4001-87DA-4E9FE93B4990}", 0)), 42u);
    EXPECT_EQ(uint32_t(buffer.units[0]), 42u);  // not cleared
}

TEST_F(PropertyControlTest, TheFeatureCommandIsReachedAndTheIdentifierIsOnlyCopied)
{
    HostBuffer buffer;
    const tDeviceIdentifier device{3, 5, 0, 1};
    // The call gets this copy, and comparing its bytes with the constant shows whether the
    // dispatcher wrote to the caller's identifier.
    tDeviceIdentifier host = device;
    platform::WString name = W("GetSupportFeature");
    // No device 3: the feature handler's own answer, not the one of an unbound name.
    EXPECT_EQ(PropertyControl(&host, name.c_str(), &buffer.pointer, 0, 0), KOVRA_NOT_FOUND);
    EXPECT_EQ(std::memcmp(&host, &device, sizeof device), 0);
}

}  // namespace
}  // namespace kovra::test
