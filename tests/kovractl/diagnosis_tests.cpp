// The host model's decoder of why the library did not start: the log line of each step of
// KovraInit, HRESULTs and the component a failed call names.
#include <gtest/gtest.h>

#include "host/diagnosis.h"

namespace {

// Feeds log lines to DecodeInitLogLine and DecodeInitLog and compares the words they return, then
// checks that DiagnoseInitComponents reports the same component for the same line. The step, call
// and code must match exactly, while the message and hint are searched for a fragment, so their
// wording can grow around it. A line that is no failure is told apart by the found flag, not by
// empty fields.
TEST(HostDiagnosis, EachStepOfKovraInitIsReadFromItsLogLine)
{
    // A row whose line gives no hr= expects an empty call and a code of 0, as the notification
    // object's row does. The first row also carries a time before the tab, so the decoder must
    // find its text wherever it stands in the line.
    const struct {
        const char* line;
        const char* step;
        const char* call;
        uint32_t hr;
        const char* message;  // a part of the message
        const char* hint;     // a part of what to do
    } kCases[] = {
        {"12:00:01\tVantor=>KovraInit:: CoCreateInstance(PolicyConfig) failed, hr=0x80040154, return.", "policy configuration",
         "CoCreateInstance(PolicyConfig)", 0x80040154, "class not registered: the policy-configuration component is missing",
         "Windows 10 or 11"},
        {"\tVantor=>KovraInit:: CoCreateInstance(MMDeviceEnumerator) failed, hr=0x80080005, return.", "device enumerator",
         "CoCreateInstance(MMDeviceEnumerator)", 0x80080005, "the component's server could not be started",
         "net start audiosrv"},
        {"\tVantor=>KovraInit:: CoCreateInstance(MMDeviceEnumerator) failed, hr=0x80010106, return.", "device enumerator",
         "CoCreateInstance(MMDeviceEnumerator)", 0x80010106, "another mode", "a thread of its own"},
        {"\tVantor=>KovraInit:: CoCreateInstance(PolicyConfig) failed, hr=0x8000ffff, return.", "policy configuration",
         "CoCreateInstance(PolicyConfig)", 0x8000FFFF, "failed (0x8000ffff)", "--log FILE"},
        {"\tVantor=>KovraInit:: creating the system notification object failed, return.", "system notification object", "", 0,
         "could not create its system notification object", "memory"},
    };
    for (const auto& c : kCases) {
        const kovra::host::FailureWords f = kovra::host::DecodeInitLogLine(c.line);
        // Stops the test at the first unread line, as the fields compared below mean nothing
        // without a failure found.
        ASSERT_TRUE(f.found) << c.line;
        EXPECT_EQ(f.step, c.step) << c.line;
        EXPECT_EQ(f.call, c.call) << c.line;
        EXPECT_EQ(f.hr, c.hr) << c.line;
        EXPECT_NE(f.message.find(c.message), std::string::npos) << f.message;
        EXPECT_NE(f.hint.find(c.hint), std::string::npos) << f.hint;
    }
    // Lines of other steps name no failure; of several failures the last is KovraInit's.
    EXPECT_FALSE(kovra::host::DecodeInitLogLine("Vantor=>KovraInit()").found);
    EXPECT_FALSE(kovra::host::DecodeInitLog({"Vantor=>KovraInit()", "Vantor=>KovraUnInit"}).found);
    // Two failures in one log: the enumerator's comes first and the policy configuration's second,
    // and the second must win.
    const kovra::host::FailureWords last = kovra::host::DecodeInitLog(
        {"Vantor=>KovraInit:: CoCreateInstance(MMDeviceEnumerator) failed, hr=0x80080005, return.",
         "Vantor=>KovraInit:: CoCreateInstance(PolicyConfig) failed, hr=0x80040154, return."});
    EXPECT_EQ(last.call, "CoCreateInstance(PolicyConfig)");
}

#ifndef _WIN32  // on Windows the components are asked of COM itself
TEST(HostDiagnosis, TheSimulatedMachinesRefusalNamesTheComponentTheLogNames)
{
    // Without log lines the simulated machine has nothing to report, so the list of checks is
    // empty.
    const kovra::host::Json none = kovra::host::DiagnoseInitComponents(true);
    EXPECT_TRUE(none["checks"].empty());
    const kovra::host::Json named = kovra::host::DiagnoseInitComponents(
        true, {"Vantor=>KovraInit:: CoCreateInstance(PolicyConfig) failed, hr=0x80040154, return."});
    // Asserted before the element is read, since indexing an empty array of a const Json is
    // undefined.
    ASSERT_EQ(named["checks"].size(), 1u);
    EXPECT_EQ(named["checks"][0]["component"], "policy configuration");
    EXPECT_EQ(named["checks"][0]["hresult"], "0x80040154");
    EXPECT_EQ(named["checks"][0]["ok"], false);
    EXPECT_NE(named["summary"].get<std::string>().find("policy-configuration component is missing"), std::string::npos);
}
#endif

}  // namespace
