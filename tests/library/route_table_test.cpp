// The one-look-up routes agree with the tables they are built from, name by name.
#include <gtest/gtest.h>

#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "dispatch/route_table.h"
#include "platform/wide.h"

namespace kovra::test {
namespace {

// What the five separate look-ups say of a name, in the dispatcher's order.
Route FromTheTables(platform::WStringView name)
{
    Route expected;
    expected.persisted = FindEffectParameter(FxStoreParameterTable, name);
    if (const PROPERTYKEY* k = FindEffectParameter(MfxParameterTable, name)) {
        expected.live = k;
        expected.liveCategory = EffectCategory::Mfx;
    } else if (const PROPERTYKEY* k = FindEffectParameter(SfxParameterTable, name)) {
        expected.live = k;
        expected.liveCategory = EffectCategory::Sfx;
    } else if (const PROPERTYKEY* k = FindEffectParameter(EfxParameterTable, name)) {
        expected.live = k;
        expected.liveCategory = EffectCategory::Efx;
    }
    expected.command = FindCommand(name);
    return expected;
}

void ExpectSameRoute(platform::WStringView name)
{
    const std::string label = platform::ToUtf8(name);
    const Route expected = FromTheTables(name);
    const Route* route = FindRoute(name);
    ASSERT_NE(route, nullptr) << label;
    EXPECT_EQ(route->persisted, expected.persisted) << label;
    EXPECT_EQ(route->live, expected.live) << label;
    if (expected.live) {
        EXPECT_EQ(route->liveCategory, expected.liveCategory) << label;
    }
    EXPECT_EQ(route->command, expected.command) << label;
}

TEST(RouteTable, EveryNameOfEveryTableHasTheRouteOfTheTables)
{
    for (const EffectParameterRow& row : kEffectParameterRows) ExpectSameRoute(row.name);
    for (const CommandRow& row : kCommandRows) ExpectSameRoute(row.name);
    EXPECT_EQ(Routes().size(), std::size(kEffectParameterRows) + std::size(kCommandRows))
        << "a name is known to no table or twice";
}

TEST(RouteTable, UnknownAndNearMissNamesHaveNoRoute)
{
    for (const WCHAR* name : {WIDE(""), WIDE("NoSuchSettingName"), WIDE("eq_slider1"), WIDE("EQ_Slider1 "),
                              WIDE("GetMaxVo"), WIDE("GetMaxVolX")})
        EXPECT_EQ(FindRoute(name), nullptr) << platform::ToUtf8(name);
}

}  // namespace
}  // namespace kovra::test
