// ShowAsioPanel over drivers installed in the simulated registry and COM run time.
#include "library_fixture.h"

#include "sim/windows/media.h"

namespace kovra::test {
namespace {

// The ids differ in their first field and last byte. No test installs kUnknown, so a driver list
// never holds it, while the other three are installed where needed.
constexpr CLSID kStudio{0x5a1c0001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
constexpr CLSID kBroken{0x5a1c0002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};
constexpr CLSID kNoFile{0x5a1c0003, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03}};
constexpr CLSID kUnknown{0x5a1c00ff, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0xff}};
// As a signed 32-bit value this is -1000 (0x100000000 - 0x3E8), which a panel can return itself;
// the result alone then can't tell the two apart.
constexpr uint32_t kNotPresent = 0xFFFFFC18u;

// Fields not set here keep the description's defaults; a test that needs a missing server file or
// class changes them on the returned copy.
sim::AsioDriverDescription Driver(const WCHAR* name, const CLSID& id, bool initSucceeds = true, int32_t panel = 0)
{
    sim::AsioDriverDescription d;
    d.name = name;
    d.classId = id;
    d.initSucceeds = initSucceeds;
    d.controlPanelResult = panel;
    return d;
}

class AsioPanelTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_EQ(KovraInit(), KOVRA_OK);
        // Read after KovraInit, so that later comparisons show only what ShowAsioPanel itself
        // leaves behind.
        comAtStart_ = sim::ComInitCount();
    }
    void TearDown() override
    {
        // Comes before the counts are read, so that a list kept by a failed call is gone by then.
        // One test has already called it, so a second call must be harmless.
        KovraUnInit();
        for (const CLSID* id : {&kStudio, &kBroken, &kNoFile})
            EXPECT_EQ(sim::AsioStats(*id).alive, 0u) << "a driver object was not released";
        // Follows the checks because installing drivers starts the counts afresh.
        sim::InstallAsioDrivers({});
        LibraryTest::TearDown();
    }
    int comAtStart_ = 0;
};

TEST_F(AsioPanelTest, NoDriverInstalledIsNotPresentAndLeavesNoList)
{
    sim::InstallAsioDrivers({});
    EXPECT_EQ(ShowAsioPanel(&kStudio), kNotPresent);
    EXPECT_EQ(sim::ComInitCount(), comAtStart_);
    // Drivers whose class has no existing server file are not installed drivers.
    sim::AsioDriverDescription noFile = Driver(WIDE("Gone"), kNoFile);
    noFile.serverFile = "/nonexistent/kovra/gone.dll";
    // Keeps its default server file, so only the missing class registration can exclude it.
    sim::AsioDriverDescription unregistered = Driver(WIDE("Unregistered"), kBroken);
    unregistered.registerClass = false;
    sim::InstallAsioDrivers({noFile, unregistered});
    EXPECT_EQ(ShowAsioPanel(&kNoFile), kNotPresent);
    EXPECT_EQ(ShowAsioPanel(&kBroken), kNotPresent);
    EXPECT_EQ(sim::AsioStats(kNoFile).created, 0u);
}

TEST_F(AsioPanelTest, ThePanelsResultIsReturned)
{
    // The signed result comes back with its bits unchanged: -999 becomes 0xFFFFFC19. For -1000,
    // which equals kNotPresent, the call counts below prove that the panel ran.
    const struct {
        int32_t panel;
        uint32_t expected;
    } cases[] = {{0, 0}, {-999, 0xFFFFFC19u}, {-1000, kNotPresent}, {0x3f4847a0, 0x3f4847a0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        // The other driver stands first, so choosing by position instead of class id would show in
        // its created count.
        sim::InstallAsioDrivers({Driver(WIDE("Other"), kBroken), Driver(WIDE("Studio"), kStudio, true, c.panel)});
        EXPECT_EQ(ShowAsioPanel(&kStudio), c.expected);
        sim::AsioDriverStats stats = sim::AsioStats(kStudio);
        EXPECT_EQ(stats.created, 1u);
        EXPECT_EQ(stats.initCalls, 1u);
        EXPECT_EQ(stats.controlPanelCalls, 1u);
        EXPECT_EQ(stats.alive, 0u);
        EXPECT_EQ(sim::AsioStats(kBroken).created, 0u);
        EXPECT_EQ(sim::ComInitCount(), comAtStart_);
    }
}

TEST_F(AsioPanelTest, TwoCallsEachCreateUseAndReleaseAFreshDriver)
{
    sim::InstallAsioDrivers({Driver(WIDE("Studio"), kStudio)});
    EXPECT_EQ(ShowAsioPanel(&kStudio), 0u);
    EXPECT_EQ(ShowAsioPanel(&kStudio), 0u);
    sim::AsioDriverStats stats = sim::AsioStats(kStudio);
    // Both calls share one installation, so the counts add up.
    EXPECT_EQ(stats.created, 2u);
    EXPECT_EQ(stats.controlPanelCalls, 2u);
    EXPECT_EQ(stats.alive, 0u);
}

TEST_F(AsioPanelTest, ADriverWhoseInitFailsIsNotPresentWithoutItsPanel)
{
    sim::InstallAsioDrivers({Driver(WIDE("Broken"), kBroken, false)});
    EXPECT_EQ(ShowAsioPanel(&kBroken), kNotPresent);
    sim::AsioDriverStats stats = sim::AsioStats(kBroken);
    EXPECT_EQ(stats.initCalls, 1u);
    EXPECT_EQ(stats.controlPanelCalls, 0u);
    EXPECT_EQ(stats.alive, 0u);
    EXPECT_EQ(sim::ComInitCount(), comAtStart_);
}

TEST_F(AsioPanelTest, AnUnknownClassFailsAndKeepsTheListForTheNextCall)
{
    sim::InstallAsioDrivers({Driver(WIDE("Studio"), kStudio)});
    // A list with no matching class gives a different code from having no usable driver.
    EXPECT_EQ(ShowAsioPanel(&kUnknown), 0xFFFFFFFFu);
    // The list survives, with the COM initialisation it made.
    EXPECT_EQ(sim::ComInitCount(), comAtStart_ + 1);
    // A call that finds its driver uses up the kept list, which takes the count from one above the
    // start back to it.
    EXPECT_EQ(ShowAsioPanel(&kStudio), 0u);
    EXPECT_EQ(sim::ComInitCount(), comAtStart_);
    EXPECT_EQ(ShowAsioPanel(nullptr), 0xFFFFFFFFu);

    // KovraUnInit destroys a list a failed call left.
    EXPECT_EQ(ShowAsioPanel(&kUnknown), 0xFFFFFFFFu);
    KovraUnInit();
    // Zero, not comAtStart_, because the library is now shut down too.
    EXPECT_EQ(sim::ComInitCount(), 0);
}

TEST_F(AsioPanelTest, FailuresOfTheDriversCreationAndPanel)
{
    sim::InstallAsioDrivers({Driver(WIDE("Studio"), kStudio)});
    sim::FaultPlan::FailCall("CoCreateInstance");
    EXPECT_EQ(ShowAsioPanel(&kStudio), 0xFFFFFFFFu);
    sim::FaultPlan::Reset();
    EXPECT_EQ(ShowAsioPanel(&kStudio), 0u);  // the list the failure kept is used and destroyed
    EXPECT_EQ(sim::ComInitCount(), comAtStart_);

    // This fault hits one call only: the next step gets past init to the panel without a reset.
    sim::FaultPlan::FailCall("IASIO::init");
    EXPECT_EQ(ShowAsioPanel(&kStudio), kNotPresent);
    sim::FaultPlan::FailCall("IASIO::controlPanel", 1, -994);
    EXPECT_EQ(ShowAsioPanel(&kStudio), uint32_t(-994));
    // With no registry key to open, no driver can be listed, so the answer matches an empty
    // installation.
    sim::FaultPlan::FailAlways("RegOpenKeyExW");
    EXPECT_EQ(ShowAsioPanel(&kStudio), kNotPresent);
    sim::FaultPlan::Reset();
    EXPECT_EQ(sim::AsioStats(kStudio).alive, 0u);
}

}  // namespace
}  // namespace kovra::test
