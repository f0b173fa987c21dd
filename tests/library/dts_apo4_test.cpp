// The DTS APO4 effect of the default machine's speakers: enable switch, operating modes,
// every link of the object chain failing, and the component missing at start-up.
#include "driver_machine_fixture.h"
#include "sim/windows/dts_apo4.h"

namespace kovra::test {
namespace {

// Tests reach the default speakers through the library's commands and then look at the simulated
// effect itself, so a command that reports success without changing the effect is noticed.
class DtsApo4 : public DriverMachineTest {
protected:
    // Returns a copy, so a call made after a command shows the state at that moment. The result is
    // dereferenced unchecked, so the default speakers must still have their effect.
    sim::DtsApo4Description Current() const { return *sim::CurrentDtsApo4(W(kDefaultSpeakers)); }
    // Sends a mode name as a set (flag 1), because the numeric Set helper cannot carry text. The
    // length is not checked, so the name and its terminator must fit in the host buffer.
    static uint32_t SetText(tDeviceIdentifier device, const char* name, const char* text)
    {
        HostBuffer buffer;
        platform::WString wide = W(text);
        std::copy(wide.begin(), wide.end(), buffer.units);
        // The copy leaves out the terminator. Without this zero the command would see the buffer's
        // fill behind the name and refuse it as not being text.
        buffer.units[wide.size()] = 0;
        return Call(device, name, buffer, 1);
    }
};

TEST_F(DtsApo4, EnableReadsAndWritesTheEndpointsEffect)
{
    Start();
    HostBuffer buffer;
    EXPECT_EQ(Get(Render(0), "DTSAPO4_Enable", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "1");
    EXPECT_EQ(Set(Render(0), "DTSAPO4_Enable", 0), KOVRA_OK);
    EXPECT_EQ(Current().enabled, 0u);
    EXPECT_EQ(Get(Render(0), "DTSAPO4_Enable", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "0");
    EXPECT_EQ(Set(Render(0), "DTSAPO4_Enable", 7), KOVRA_WRITE_FAILED);  // the effect takes 0 or 1
    // The set before this one left 0, so a 0 here shows that 7 was neither stored nor turned into
    // 1.
    EXPECT_EQ(Current().enabled, 0u);
}

TEST_F(DtsApo4, ListsTheOperatingModesAndSwitchesToAListedOne)
{
    Start();
    HostBuffer buffer;
    EXPECT_EQ(Get(Render(0), "DTSAPO4_GetOpModeList", buffer), KOVRA_OK);
    // The names come as one text, joined by commas without spaces, in the order the effect lists
    // them.
    EXPECT_EQ(buffer.Text(), "Music,Movie,Game,Voice");
    EXPECT_EQ(Get(Render(0), "DTSAPO4_OpModeControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "Music");
    EXPECT_EQ(SetText(Render(0), "DTSAPO4_OpModeControl", "Game"), KOVRA_OK);
    // Looks at the simulated effect directly, so the check does not depend on the get that
    // follows.
    EXPECT_EQ(platform::ToUtf8(Current().mode), "Game");
    EXPECT_EQ(Get(Render(0), "DTSAPO4_OpModeControl", buffer), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "Game");
}

TEST_F(DtsApo4, AModeNameThatIsNotListedOrNotTextIsABadArgument)
{
    Start();
    // An unknown name is refused as an argument error, not as a failed write, because it is turned
    // down before the effect is asked to change.
    EXPECT_EQ(SetText(Render(0), "DTSAPO4_OpModeControl", "Jazz"), KOVRA_NULL_ARGUMENT);
    EXPECT_EQ(SetText(Render(0), "DTSAPO4_OpModeControl", "game"), KOVRA_NULL_ARGUMENT);  // names compare exactly
    EXPECT_EQ(SetText(Render(0), "DTSAPO4_OpModeControl", ""), KOVRA_NULL_ARGUMENT);
    HostBuffer unterminated;
    // With the letter in the whole buffer there is no terminator to find, so the command has to
    // stop at the buffer's end and refuse the name.
    unterminated.Fill('A');
    EXPECT_EQ(Call(Render(0), "DTSAPO4_OpModeControl", unterminated, 1), KOVRA_NULL_ARGUMENT);
    // Four refused sets leave the mode the machine started with.
    EXPECT_EQ(platform::ToUtf8(Current().mode), "Music");
    HostBuffer buffer;
    EXPECT_EQ(Call(Render(0), "DTSAPO4_GetOpModeList", buffer, 1), KOVRA_UNSUPPORTED);  // get only
}

TEST_F(DtsApo4, AListLongerThanTheHostBufferIsRefusedWithoutText)
{
    sim::DtsApo4Description& dts = Endpoint(kDefaultSpeakers).dtsApo4;
    // The list is replaced before Start(), so the library meets the long list from the beginning.
    dts.modes.clear();
    // Ten names of 16 characters and fifty of 17 with 59 commas make 160 + 850 + 59 = 1069
    // characters, more than the host buffer takes.
    for (int i = 0; i < 60; ++i) dts.modes.push_back(W(("Operating mode " + std::to_string(i)).c_str()));
    Start();
    HostBuffer buffer;
    EXPECT_EQ(Get(Render(0), "DTSAPO4_GetOpModeList", buffer), KOVRA_READ_FAILED);
    // A list that does not fit is not cut short: the host gets an empty buffer, and the guard
    // behind it shows that nothing was written past the end.
    EXPECT_TRUE(buffer.Cleared());
    EXPECT_TRUE(buffer.GuardIntact());
}

TEST_F(DtsApo4, AnEndpointWithoutTheEffectAndAMissingDeviceHaveTheirCodes)
{
    Start();
    HostBuffer buffer;
    for (const char* command : {"DTSAPO4_Enable", "DTSAPO4_GetOpModeList", "DTSAPO4_OpModeControl"}) {
        SCOPED_TRACE(command);
        // A get on an endpoint without the effect succeeds with an empty buffer, so a host has to
        // look at the text, not only at the code, to know whether the effect is there.
        EXPECT_EQ(Get(Render(1), command, buffer), KOVRA_OK);  // the headphones have no DTS APO4 effect
        EXPECT_TRUE(buffer.Cleared());
        EXPECT_EQ(Get(Render(99), command, buffer), KOVRA_NOT_FOUND);
        EXPECT_EQ(Get(Device(2, 0), command, buffer), KOVRA_NOT_FOUND);
    }
    // A set there has nothing to write to.
    const platform::WString movie = W("Movie");
    std::copy(movie.begin(), movie.end(), buffer.units);
    buffer.units[movie.size()] = 0;
    // Unlike the get, a set cannot succeed quietly here, since the host would believe its value
    // was stored.
    EXPECT_EQ(Call(Render(1), "DTSAPO4_Enable", buffer, 1), KOVRA_WRITE_FAILED);
    EXPECT_EQ(Call(Render(1), "DTSAPO4_OpModeControl", buffer, 1), KOVRA_WRITE_FAILED);
}

TEST_F(DtsApo4, EveryLinkOfTheChainThatFailsHasItsResult)
{
    Start();
    const tDeviceIdentifier speakers = Render(0);
    // The results follow how far the command came. Failing to find the device is KOVRA_NOT_FOUND
    // for a get. A get that breaks on the way to the effect looks like an endpoint without one,
    // KOVRA_OK and no text, while one that fails at the effect is KOVRA_READ_FAILED. The sets
    // listed here answer KOVRA_WRITE_FAILED wherever they break.
    const struct {
        const char* command;
        uint8_t flag;
        const char* checkpoint;
        uint32_t result;
    } cases[] = {
        {"DTSAPO4_Enable", 0, "CoCreateInstance", KOVRA_NOT_FOUND},
        {"DTSAPO4_Enable", 0, "IMMDeviceEnumerator::GetDevice", KOVRA_NOT_FOUND},
        {"DTSAPO4_Enable", 0, "IMMDevice::GetId", KOVRA_NOT_FOUND},
        {"DTSAPO4_Enable", 0, "IDtsApo4Control::GetManager", KOVRA_OK},
        {"DTSAPO4_Enable", 0, "IDtsApo4Manager::GetEndpointEffect", KOVRA_OK},
        {"DTSAPO4_Enable", 0, "IDtsApo4Effect::GetEnableControl", KOVRA_OK},
        {"DTSAPO4_Enable", 0, "IDtsApo4EnableControl::GetValue", KOVRA_READ_FAILED},
        {"DTSAPO4_Enable", 1, "IDtsApo4EnableControl::SetValue", KOVRA_WRITE_FAILED},
        // a set that never reached the effect wrote nothing
        {"DTSAPO4_Enable", 1, "IDtsApo4Control::GetManager", KOVRA_WRITE_FAILED},
        {"DTSAPO4_Enable", 1, "IDtsApo4Manager::GetEndpointEffect", KOVRA_WRITE_FAILED},
        {"DTSAPO4_Enable", 1, "IDtsApo4Effect::GetEnableControl", KOVRA_WRITE_FAILED},
        {"DTSAPO4_OpModeControl", 0, "IDtsApo4Manager::GetEndpointEffect", KOVRA_OK},
        {"DTSAPO4_OpModeControl", 1, "IDtsApo4Control::GetManager", KOVRA_WRITE_FAILED},
        {"DTSAPO4_OpModeControl", 1, "IDtsApo4Manager::GetEndpointEffect", KOVRA_WRITE_FAILED},
        {"DTSAPO4_GetOpModeList", 0, "IDtsApo4Effect::GetOpModeCount", KOVRA_READ_FAILED},
        {"DTSAPO4_GetOpModeList", 0, "IDtsApo4Effect::GetOpModeName", KOVRA_READ_FAILED},
        {"DTSAPO4_GetOpModeList", 0, "SysAllocString", KOVRA_READ_FAILED},
        {"DTSAPO4_OpModeControl", 0, "IDtsApo4Effect::GetOpMode", KOVRA_READ_FAILED},
        {"DTSAPO4_OpModeControl", 1, "IDtsApo4Effect::GetOpModeName", KOVRA_WRITE_FAILED},
        {"DTSAPO4_OpModeControl", 1, "IDtsApo4Effect::SetOpMode", KOVRA_WRITE_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.checkpoint);
        HostBuffer buffer;
        // The text differs from the starting mode, Music, so a set that got through despite the
        // fault would show in the mode check below.
        const platform::WString movie = W("Movie");
        std::copy(movie.begin(), movie.end(), buffer.units);
        buffer.units[movie.size()] = 0;
        sim::FaultPlan::FailCall(c.checkpoint);
        EXPECT_EQ(Call(speakers, c.command, buffer, c.flag), c.result);
        // Cleared before the checks, so the fault cannot reach them or the next row.
        sim::FaultPlan::Reset();
        if (c.flag == 0) {
            EXPECT_TRUE(buffer.Cleared());
        } else {
            EXPECT_EQ(buffer.Text(), "Movie");  // a set writes nothing back
        }
        // No row may change the effect, which also lets the rows share one started machine.
        EXPECT_EQ(Current().enabled, 1u);
        EXPECT_EQ(platform::ToUtf8(Current().mode), "Music");
    }
}

TEST_F(DtsApo4, WithoutTheComponentFromStartUpNoCommandApplies)
{
    // The fault has to be armed before Start(), because the component is started there. The
    // commands then answer KOVRA_UNSUPPORTED, not the codes of a chain that breaks later.
    sim::FaultPlan::FailCall("IDtsApo4Control::Start");
    Start();
    for (const char* command : {"DTSAPO4_Enable", "DTSAPO4_GetOpModeList", "DTSAPO4_OpModeControl"}) {
        HostBuffer buffer;
        EXPECT_EQ(Get(Render(0), command, buffer), KOVRA_UNSUPPORTED) << command;
    }
}

TEST(BstrCompare, OrdersByCodeUnitsAndFoldsCaseOnRequest)
{
    // 'G' (0x47) sorts before 'g' (0x67), so "Game" is less than "game" until case is folded, and
    // a text that is the start of a longer one is the lesser.
    const struct {
        const char* left;
        const char* right;
        ULONG flags;
        HRESULT result;
    } cases[] = {
        {"Game", "Game", 0, VARCMP_EQ},
        {"Game", "game", 0, VARCMP_LT},
        {"Game", "game", NORM_IGNORECASE, VARCMP_EQ},
        {"Gam", "Game", 0, VARCMP_LT},
        {"Movie", "Game", 0, VARCMP_GT},
        {"", "", 0, VARCMP_EQ},
    };
    for (const auto& c : cases) {
        platform::ScopedBstr left(W(c.left).c_str()), right(W(c.right).c_str());
        EXPECT_EQ(platform::VarBstrCmp(left.Get(), right.Get(), 0, c.flags), c.result) << c.left << " / " << c.right;
    }
    // A null BSTR counts as an empty string: equal to "" and less than any text with characters.
    platform::ScopedBstr empty(WIDE("")), text(WIDE("Game"));
    EXPECT_EQ(platform::VarBstrCmp(nullptr, empty.Get(), 0, 0), VARCMP_EQ);
    EXPECT_EQ(platform::VarBstrCmp(nullptr, text.Get(), 0, 0), VARCMP_LT);
}

}  // namespace
}  // namespace kovra::test
