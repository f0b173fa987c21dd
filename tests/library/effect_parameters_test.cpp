// The effect-parameter rows as the route table serves them: how many names each live
// category and the persisted store hold, membership, keys, and their relation to each
// other and to the commands.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "dispatch/effect_parameters.h"
#include "dispatch/route_table.h"
#include "dispatch_fixture.h"

namespace kovra::test {
namespace {

// Checks the rows of kEffectParameterRows against what FindRoute returns for the same names. Tests
// that walk the rows tie names to routes, counts, categories and persisted keys; a second table,
// kKeyCases, spells out chosen keys by hand, so a wrong value shared by row and route still shows.
// LiveKeyIn and PersistedKey reduce a route to one nullable key, and Name turns wide names into
// text for messages. The tests share no changing state and can run in any order.
std::string Name(platform::WStringView name) { return platform::ToUtf8(name); }

// The live key of `name` when its route serves it from `category`, else null.
const PROPERTYKEY* LiveKeyIn(EffectCategory category, platform::WStringView name)
{
    // Null has three causes here: no route, a route without a live key (as a command has), or a
    // live key in another category. A test that expects null therefore doesn't show which one
    // applied.
    const Route* route = FindRoute(name);
    return route && route->live && route->liveCategory == category ? route->live : nullptr;
}

// The persisted FxProperties key of `name`, or null.
const PROPERTYKEY* PersistedKey(platform::WStringView name)
{
    const Route* route = FindRoute(name);
    return route ? route->persisted : nullptr;
}

TEST(EffectParameterRoutes, HoldTheDocumentedNumberOfNames)
{
    std::map<EffectCategory, size_t> live;
    size_t persisted = 0;
    std::set<platform::WString> all;
    for (const EffectParameterRow& row : kEffectParameterRows) {
        const Route* route = FindRoute(row.name);
        ASSERT_NE(route, nullptr) << Name(row.name);
        // This must hold before liveCategory is counted, since a route without a live key belongs
        // in none of the three totals. A failed ASSERT ends the whole test, so the totals below
        // are then not compared.
        ASSERT_NE(route->live, nullptr) << Name(row.name);
        ++live[route->liveCategory];
        if (route->persisted) ++persisted;
        all.insert(platform::WString(row.name));
    }
    // The three categories add up to the whole table: 93 + 9 + 46 = 148. Adding a row means
    // changing its category's count, both totals of 148 and, if the row is persisted, the 111 as
    // well.
    EXPECT_EQ(live[EffectCategory::Mfx], 93u);
    EXPECT_EQ(live[EffectCategory::Sfx], 9u);
    EXPECT_EQ(live[EffectCategory::Efx], 46u);
    EXPECT_EQ(persisted, 111u);
    // No two rows share a name, so all 148 names are distinct.
    EXPECT_EQ(all.size(), 148u);
    EXPECT_EQ(std::size(kEffectParameterRows), 148u);
}

TEST(EffectParameterRoutes, EveryPersistedNameHasOneLiveCategoryWithTheSameKey)
{
    std::map<EffectCategory, size_t> persistedPerCategory;
    for (const EffectParameterRow& row : kEffectParameterRows) {
        const Route* route = FindRoute(row.name);
        ASSERT_NE(route, nullptr) << Name(row.name);
        // Compares in both directions: a row marked inFxStore must have a persisted key, and an
        // unmarked one must have none.
        EXPECT_EQ(route->persisted != nullptr, row.inFxStore) << Name(row.name);
        if (!route->persisted) continue;
        ASSERT_NE(route->live, nullptr) << Name(row.name) << " is only persisted";
        // Compares the keys by value, because live and persisted are separate pointers in the
        // route.
        EXPECT_TRUE(platform::SameKey(*route->live, *route->persisted))
            << Name(row.name) << ": " << Describe(*route->live) << " vs " << Describe(*route->persisted);
        ++persistedPerCategory[route->liveCategory];
    }
    // These add up to the 111 persisted names: 9 + 67 + 35. Set against the live counts, all 9 Sfx
    // names are persisted, while 93 - 67 = 26 Mfx and 46 - 35 = 11 Efx names are live only.
    EXPECT_EQ(persistedPerCategory[EffectCategory::Sfx], 9u);
    EXPECT_EQ(persistedPerCategory[EffectCategory::Mfx], 67u);
    EXPECT_EQ(persistedPerCategory[EffectCategory::Efx], 35u);
}

TEST(EffectParameterRoutes, OnlyTheDipoleAndHeadphoneModeNamesShareAKey)
{
    std::map<std::string, std::vector<std::string>> namesByKey;
    for (const EffectParameterRow& row : kEffectParameterRows) {
        const Route* route = FindRoute(row.name);
        ASSERT_TRUE(route && route->live) << Name(row.name);
        namesByKey[Describe(*route->live)].push_back(Name(row.name));
    }
    std::vector<std::vector<std::string>> shared;
    for (auto& [key, names] : namesByKey) {
        // Sorting makes the comparison below independent of the order of the rows.
        std::sort(names.begin(), names.end());
        if (names.size() > 1) shared.push_back(names);
    }
    // Has to stop the test on a mismatch, as shared[0] doesn't exist when no key is shared. One
    // shared pair among 148 names leaves 147 distinct keys.
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0], (std::vector<std::string>{"CONLAB_DIPOLE_SPK", "CONLAB_HPSPK_MODE"}));

    const PROPERTYKEY expected = Key("{C020CDBF-756F-4B6D-9031-BE6E20CF1C9F}", 5);
    const PROPERTYKEY* dipole = LiveKeyIn(EffectCategory::Mfx, WIDE("CONLAB_DIPOLE_SPK"));
    const PROPERTYKEY* mode = LiveKeyIn(EffectCategory::Efx, WIDE("CONLAB_HPSPK_MODE"));
    ASSERT_TRUE(dipole && mode);
    EXPECT_TRUE(platform::SameKey(*dipole, expected));
    EXPECT_TRUE(platform::SameKey(*mode, expected));
    // With equal keys, only the category tells the two names apart, so each name must be absent
    // from the other's category.
    EXPECT_EQ(LiveKeyIn(EffectCategory::Efx, WIDE("CONLAB_DIPOLE_SPK")), nullptr);
    EXPECT_EQ(LiveKeyIn(EffectCategory::Mfx, WIDE("CONLAB_HPSPK_MODE")), nullptr);
    EXPECT_NE(PersistedKey(WIDE("CONLAB_DIPOLE_SPK")), nullptr);
    EXPECT_NE(PersistedKey(WIDE("CONLAB_HPSPK_MODE")), nullptr);
}

TEST(EffectParameterRoutes, NoEffectParameterIsACommand)
{
    for (const EffectParameterRow& row : kEffectParameterRows) EXPECT_EQ(CommandOf(row.name), nullptr) << Name(row.name);
}

// The order matters: ResolveNamesToTheirExactKeys compares these values with indexes into its
// homes array, so Mfx, Sfx and Efx must stay 0, 1 and 2.
enum class Home { Mfx, Sfx, Efx };

struct KeyCase {
    const char* name;
    Home home;
    // When true, the persisted key must equal the same format and pid as the live one; when false,
    // there must be no persisted key.
    bool persisted;
    const char* format;
    DWORD pid;
};

// A format GUID doesn't determine the category: {5E96E4D9-...} serves an Sfx name with pid 8 and
// an Mfx name with pid 9. Pid 0 is a valid property in several formats, so it can't be read as "no
// key".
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

TEST(EffectParameterRoutes, ResolveNamesToTheirExactKeys)
{
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        const platform::WString name = W(c.name);
        const PROPERTYKEY expected = Key(c.format, c.pid);
        const EffectCategory homes[] = {EffectCategory::Mfx, EffectCategory::Sfx, EffectCategory::Efx};
        // Probes all three categories, so a name must be found in its home and missing from the
        // other two. For VIRTUALBASS_CutOffFrequency, only h == 1 may find a key.
        for (int h = 0; h < 3; ++h) {
            const PROPERTYKEY* found = LiveKeyIn(homes[h], name);
            if (h == int(c.home)) {
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(Describe(*found), Describe(expected));
            } else {
                EXPECT_EQ(found, nullptr);
            }
        }
        const PROPERTYKEY* persisted = PersistedKey(name);
        EXPECT_EQ(persisted != nullptr, c.persisted);
        if (persisted) {
            EXPECT_EQ(Describe(*persisted), Describe(expected));
        }
    }
}

TEST(EffectParameterRoutes, TheUltraPcFormatHasNoPropertyZero)
{
    const PROPERTYKEY zero = Key("{F7A79467-4169-406A-9244-46ED00E3F2F6}", 0);
    // Reads the key from the row itself, not through a route. The names of this format in
    // kKeyCases use pids 1 and 2.
    for (const EffectParameterRow& row : kEffectParameterRows)
        EXPECT_FALSE(platform::SameKey(row.key, zero)) << Name(row.name);
}

TEST(EffectParameterRoutes, MatchWholeNamesCaseSensitively)
{
    const char* const kUnknown[] = {"enable_eq_gfx", "ENABLE_EQ_GFX", "Enable_EQ_GFX ", " Enable_EQ_GFX",
                                    "Enable_EQ_GF",  ""};
    // The variants differ from a real name in case, by a blank at either end or by a missing last
    // letter, so a lookup that trims, folds case or matches prefixes would fail here.
    for (const char* text : kUnknown) EXPECT_EQ(FindRoute(W(text)), nullptr) << "'" << text << "'";
    // A command name is no effect parameter.
    const Route* command = FindRoute(WIDE("DTSUPCII_Boost_Enable"));
    ASSERT_NE(command, nullptr);
    // A command does have a route, but with both keys null. Finding a route is thus not enough to
    // treat a name as a parameter; the key pointers have to be tested.
    EXPECT_EQ(command->live, nullptr);
    EXPECT_EQ(command->persisted, nullptr);
    // The exact spelling does resolve, which shows that the misses above come from the altered
    // text.
    EXPECT_NE(LiveKeyIn(EffectCategory::Mfx, WIDE("Enable_EQ_GFX")), nullptr);
}

}  // namespace
}  // namespace kovra::test
