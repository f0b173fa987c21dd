// The one-look-up routes agree with the rows they are built from, name by name.
#include <gtest/gtest.h>

#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "dispatch/route_table.h"
#include "platform/wide.h"

namespace kovra::test {
namespace {

// Walks the two row arrays that the route table is built from, looks up each name and compares the
// route with its row. An effect row must yield key pointers and no handler, a command row a
// handler and no keys. The remaining tests cover how names are matched: by exact spelling, whether
// given as a terminated string or as a view.
TEST(RouteTable, EveryRowHasTheRouteOfItsRow)
{
    for (const EffectParameterRow& row : kEffectParameterRows) {
        const std::string label = platform::ToUtf8(row.name);
        const Route* route = FindRoute(row.name);
        ASSERT_NE(route, nullptr) << label;
        // The keys are the row's own, not copies.
        EXPECT_EQ(route->live, &row.key) << label;
        EXPECT_EQ(route->liveCategory, row.category) << label;
        EXPECT_EQ(route->persisted, row.inFxStore ? &row.key : nullptr) << label;
        EXPECT_EQ(route->command, nullptr) << label;
    }
    for (const CommandRow& row : kCommandRows) {
        const std::string label = platform::ToUtf8(row.name);
        const Route* route = FindRoute(row.name);
        ASSERT_NE(route, nullptr) << label;
        EXPECT_EQ(route->command, row.handler) << label;
        EXPECT_EQ(route->live, nullptr) << label;
        EXPECT_EQ(route->persisted, nullptr) << label;
    }
    // The loops show that every row has a route; the equal count adds that there is no route
    // beyond those rows.
    EXPECT_EQ(Routes().size(), std::size(kEffectParameterRows) + std::size(kCommandRows))
        << "a name is known to no row or twice";
}

TEST(RouteTable, ANulTerminatedNameAndAViewFindTheSameRoute)
{
    for (const CommandRow& row : kCommandRows)
        EXPECT_EQ(Routes().Find(row.name), Routes().Find(platform::WStringView(row.name))) << platform::ToUtf8(row.name);
    // A view that stops short of the terminator is its own (unknown) name.
    EXPECT_EQ(Routes().Find(platform::WStringView(WIDE("GetMaxVolume"), 9)), Routes().Find(WIDE("GetMaxVol")));
    // Guards the comparison above, which would also hold if both look-ups returned null.
    EXPECT_NE(Routes().Find(WIDE("GetMaxVol")), nullptr);
}

TEST(RouteTable, UnknownAndNearMissNamesHaveNoRoute)
{
    // The near misses differ by letter case, a trailing space, one character too few and one too
    // many, so neither prefixes nor folded case may match.
    for (const WCHAR* name : {WIDE(""), WIDE("NoSuchSettingName"), WIDE("eq_slider1"), WIDE("EQ_Slider1 "),
                              WIDE("GetMaxVo"), WIDE("GetMaxVolX")})
        EXPECT_EQ(FindRoute(name), nullptr) << platform::ToUtf8(name);
}

}  // namespace
}  // namespace kovra::test
