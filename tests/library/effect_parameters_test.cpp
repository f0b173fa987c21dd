// The four effect-parameter tables: sizes, membership, keys, and their relation to each
// other and to the command table.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "dispatch_fixture.h"

namespace kovra::test {
namespace {

const EffectParameterTable* LiveTables[] = {&MfxParameterTable, &SfxParameterTable, &EfxParameterTable};

std::string Name(platform::WStringView name) { return platform::ToUtf8(name); }

TEST(EffectParameterTables, HoldTheDocumentedNumberOfNames)
{
    EXPECT_EQ(MfxParameterTable.size(), 93u);
    EXPECT_EQ(SfxParameterTable.size(), 9u);
    EXPECT_EQ(EfxParameterTable.size(), 46u);
    EXPECT_EQ(FxStoreParameterTable.size(), 111u);
    // The three live tables share no name, so all 148 names are distinct.
    std::set<platform::WString> all;
    for (const EffectParameterTable* table : LiveTables)
        for (const auto& [name, key] : *table) all.insert(platform::WString(name));
    EXPECT_EQ(all.size(), 148u);
    EXPECT_EQ(std::size(kEffectParameterRows), 148u);
}

TEST(EffectParameterTables, EveryPersistedNameHasOneLiveTableWithTheSameKey)
{
    std::map<const EffectParameterTable*, size_t> persistedPerTable;
    for (const auto& [name, key] : FxStoreParameterTable) {
        const EffectParameterTable* home = nullptr;
        for (const EffectParameterTable* table : LiveTables) {
            const PROPERTYKEY* live = FindEffectParameter(*table, name);
            if (!live) continue;
            EXPECT_EQ(home, nullptr) << Name(name) << " is in two live tables";
            home = table;
            EXPECT_TRUE(platform::SameKey(*live, key))
                << Name(name) << ": " << Describe(*live) << " vs " << Describe(key);
        }
        ASSERT_NE(home, nullptr) << Name(name) << " is only in FxStoreParameterTable";
        ++persistedPerTable[home];
    }
    EXPECT_EQ(persistedPerTable[&SfxParameterTable], 9u);
    EXPECT_EQ(persistedPerTable[&MfxParameterTable], 67u);
    EXPECT_EQ(persistedPerTable[&EfxParameterTable], 35u);
}

TEST(EffectParameterTables, OnlyTheDipoleAndHeadphoneModeNamesShareAKey)
{
    std::map<std::string, std::vector<std::string>> namesByKey;
    for (const EffectParameterTable* table : LiveTables)
        for (const auto& [name, key] : *table) namesByKey[Describe(key)].push_back(Name(name));
    std::vector<std::vector<std::string>> shared;
    for (auto& [key, names] : namesByKey) {
        std::sort(names.begin(), names.end());
        if (names.size() > 1) shared.push_back(names);
    }
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0], (std::vector<std::string>{"CONLAB_DIPOLE_SPK", "CONLAB_HPSPK_MODE"}));

    const PROPERTYKEY expected = Key("{C020CDBF-756F-4B6D-9031-BE6E20CF1C9F}", 5);
    const PROPERTYKEY* dipole = FindEffectParameter(MfxParameterTable, WIDE("CONLAB_DIPOLE_SPK"));
    const PROPERTYKEY* mode = FindEffectParameter(EfxParameterTable, WIDE("CONLAB_HPSPK_MODE"));
    ASSERT_TRUE(dipole && mode);
    EXPECT_TRUE(platform::SameKey(*dipole, expected));
    EXPECT_TRUE(platform::SameKey(*mode, expected));
    EXPECT_EQ(FindEffectParameter(EfxParameterTable, WIDE("CONLAB_DIPOLE_SPK")), nullptr);
    EXPECT_EQ(FindEffectParameter(MfxParameterTable, WIDE("CONLAB_HPSPK_MODE")), nullptr);
    EXPECT_NE(FindEffectParameter(FxStoreParameterTable, WIDE("CONLAB_DIPOLE_SPK")), nullptr);
    EXPECT_NE(FindEffectParameter(FxStoreParameterTable, WIDE("CONLAB_HPSPK_MODE")), nullptr);
}

TEST(EffectParameterTables, NoEffectParameterIsACommand)
{
    for (const EffectParameterTable* table : {&MfxParameterTable, &SfxParameterTable, &EfxParameterTable,
                                              &FxStoreParameterTable})
        for (const auto& [name, key] : *table) EXPECT_EQ(FindCommand(name), nullptr) << Name(name);
}

enum class Home { Mfx, Sfx, Efx };

struct KeyCase {
    const char* name;
    Home home;
    bool persisted;
    const char* format;
    DWORD pid;
};

const KeyCase kKeyCases[] = {
    {"EQ_Slider1", Home::Mfx, true, "{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}", 1},
    {"EQ_Slider10", Home::Mfx, true, "{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}", 10},
    {"VIRTUALBASS_CutOffFrequency", Home::Sfx, true, "{5E96E4D9-FF2C-4D84-9BD6-FE10CF815009}", 8},
    {"Enable_ADAPTIVEVOLUME_GFX", Home::Mfx, true, "{5E96E4D9-FF2C-4D84-9BD6-FE10CF815009}", 9},
    {"MicDRC_Enable", Home::Mfx, false, "{540CEEEB-FC13-4001-87DA-4E9FE93B4990}", 0},
    {"AI_Main_Switch", Home::Mfx, false, "{D9D2C54D-289D-4BF2-8BEF-3270C977AE33}", 0},
    {"AI_Playback_DUMP_Enable", Home::Mfx, false, "{8B7C7133-B9D4-4ADA-BC89-E23220EAE4B3}", 3},
    {"VrmsLimiter_Enable", Home::Efx, false, "{9287D038-9DDE-4472-9509-D1EE9371C1D6}", 0},
    {"MicEQ_PreGain", Home::Efx, false, "{9306F425-13AE-4078-8147-1EA5CB55CBF1}", 5},
    {"NoiseReduction_Level", Home::Mfx, true, "{A9334B7E-12FD-4918-B565-461073332B91}", 25},
    {"SS_LFE_DIST", Home::Efx, true, "{F9736E6B-5342-4690-82B7-95E78DF992A0}", 15},
    {"SS_LFE_ANGLE", Home::Efx, true, "{F9736E6B-5342-4690-82B7-95E78DF992A0}", 16},
    {"Enable_UltraPCIIPlus", Home::Mfx, true, "{F7A79467-4169-406A-9244-46ED00E3F2F6}", 1},
    {"Enable_SonicMapper", Home::Mfx, true, "{F7A79467-4169-406A-9244-46ED00E3F2F6}", 2},
    {"DTSUPCII_Boost_Level", Home::Mfx, true, "{19BDC9B1-3CD1-4BAC-B4CD-580E6D89063A}", 2},
    {"Enable_SURRMAX_FOR_HPSPK", Home::Mfx, true, "{C020CDBF-756F-4B6D-9031-BE6E20CF1C9F}", 8},
    {"Enable_CONLAB_HPSPK_LFX", Home::Efx, true, "{C020CDBF-756F-4B6D-9031-BE6E20CF1C9F}", 0},
    {"HeadTracking_ReverbConfig", Home::Efx, true, "{85546CD9-8513-4FCD-BFBF-289AE49FBBBB}", 10},
    {"Enable_Channel_COPY_LFX", Home::Efx, true, "{31AF2432-4E37-47C5-9785-9D9529E07129}", 0},
    {"VOCALEFFECT_LEVEL", Home::Mfx, true, "{5870CD4B-2F03-4DFB-9D08-4CD844B4BF61}", 1},
};

TEST(EffectParameterTables, ResolveNamesToTheirExactKeys)
{
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        const platform::WString name = W(c.name);
        const PROPERTYKEY expected = Key(c.format, c.pid);
        const EffectParameterTable* homes[] = {&MfxParameterTable, &SfxParameterTable, &EfxParameterTable};
        for (int h = 0; h < 3; ++h) {
            const PROPERTYKEY* found = FindEffectParameter(*homes[h], name);
            if (h == int(c.home)) {
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(Describe(*found), Describe(expected));
            } else {
                EXPECT_EQ(found, nullptr);
            }
        }
        const PROPERTYKEY* persisted = FindEffectParameter(FxStoreParameterTable, name);
        EXPECT_EQ(persisted != nullptr, c.persisted);
        if (persisted) {
            EXPECT_EQ(Describe(*persisted), Describe(expected));
        }
    }
}

TEST(EffectParameterTables, TheUltraPcFormatHasNoPropertyZero)
{
    const PROPERTYKEY zero = Key("{F7A79467-4169-406A-9244-46ED00E3F2F6}", 0);
    for (const EffectParameterRow& row : kEffectParameterRows)
        EXPECT_FALSE(platform::SameKey(row.key, zero)) << Name(row.name);
}

TEST(EffectParameterTables, MatchWholeNamesCaseSensitively)
{
    const char* const kUnknown[] = {"enable_eq_gfx", "ENABLE_EQ_GFX", "Enable_EQ_GFX ", " Enable_EQ_GFX",
                                    "Enable_EQ_GF",  "",              "DTSUPCII_Boost_Enable"};
    for (const char* text : kUnknown) {
        const platform::WString name = W(text);
        for (const EffectParameterTable* table : {&MfxParameterTable, &SfxParameterTable, &EfxParameterTable,
                                                  &FxStoreParameterTable})
            EXPECT_EQ(FindEffectParameter(*table, name), nullptr) << "'" << text << "'";
    }
    EXPECT_NE(FindEffectParameter(MfxParameterTable, WIDE("Enable_EQ_GFX")), nullptr);
}

}  // namespace
}  // namespace kovra::test
