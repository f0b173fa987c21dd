// GetModuleHandleExW of the simulated process: the library's module by an address, pins,
// and the failures Windows gives.
#include <gtest/gtest.h>

#include "sim/machine/faults.h"
#include "sim/windows/modules.h"
#include "sim_fixture.h"

namespace {

// Checks GetModuleHandleExW in the simulated process, where the address of this constant stands
// for code of the library's module. One table runs through the flag and argument combinations,
// each from a reset module table, and compares result, last error, handle and pin count. A second
// test injects a failure and expects no pin.
const char kSomewhere = 0;

// One call and its outcome. The two bools choose between a real pointer and null for the address
// and for the handle's place.
struct ModuleCase {
    const char* what;
    DWORD flags;
    bool withAddress;
    bool withOutput;
    DWORD error;  // 0: succeeds
    unsigned pins;
};

const ModuleCase kModuleCases[] = {
    {"by address", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, true, true, 0, 0},
    {"pinned by address", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN, true, true, 0, 1},
    {"pin that leaves the count unchanged",
     GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, true,
     true, ERROR_INVALID_PARAMETER, 0},
    {"no place for the handle", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN, true, false,
     ERROR_INVALID_PARAMETER, 0},
    {"null address", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN, false, true, ERROR_MOD_NOT_FOUND, 0},
};

// On no machine: the module table is the process's own.
class Modules : public simtest::SimMachineTest {
protected:
    void BuildMachine() override { EmptyMachine(); }
    void TearDown() override
    {
        // Pins belong to the process and would be counted by the next test.
        sim::ResetModules();
        SimMachineTest::TearDown();
    }
};

TEST_F(Modules, AnswerTheLibrarysModuleByAddressAndCountPins)
{
    for (const ModuleCase& c : kModuleCases) {
        SCOPED_TRACE(c.what);
        sim::ResetModules();
        // Starts as a non-null value, so a failing call passes only if it really writes null.
        HMODULE module = reinterpret_cast<HMODULE>(1);
        BOOL ok = platform::GetModuleHandleExW(c.flags, c.withAddress ? reinterpret_cast<LPCWSTR>(&kSomewhere) : nullptr,
                                               c.withOutput ? &module : nullptr);
        EXPECT_EQ(ok, c.error == 0 ? TRUE : FALSE);
        if (c.error) {
            EXPECT_EQ(platform::GetLastError(), c.error);
        }
        if (c.withOutput) {
            // With no place for the handle there is nothing to compare.
            EXPECT_EQ(module, c.error == 0 ? sim::LibraryModule() : nullptr);
        }
        EXPECT_EQ(sim::ModulePinCount(), c.pins);
    }
}

TEST_F(Modules, AnInjectedFailurePinsNothing)
{
    sim::ScopedFaultPlan plan;
    sim::ResetModules();
    // The same flags pin the module in the table above, so the count of 0 is due to the failure.
    sim::FaultPlan::FailCall("GetModuleHandleExW", 1);
    HMODULE module = nullptr;
    EXPECT_FALSE(platform::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                              reinterpret_cast<LPCWSTR>(&kSomewhere), &module));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(sim::ModulePinCount(), 0u);
}

}  // namespace
