// The base fixture's end-of-test check: it names each kind of thing a test leaves behind,
// and an allowance covers exactly what it names.
#include <algorithm>
#include <string>
#include <vector>

#include "library_fixture.h"

namespace kovra::test {
namespace {

using LibraryBase = LibraryTest;

// True when some line begins with `what`; rfind with position 0 tries only the start of the line.
// A reason or description appended after that prefix therefore does not matter.
bool Names(const std::vector<std::string>& kept, const std::string& what)
{
    return std::any_of(kept.begin(), kept.end(), [&](const std::string& line) { return line.rfind(what, 0) == 0; });
}

TEST_F(LibraryBase, NamesEveryKindLeftBehindUntilItIsGivenBack)
{
    // front() runs only when the assertion fails, and then the list has at least one line.
    ASSERT_TRUE(LeftBehind().empty()) << LeftBehind().front();
    HANDLE event = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExW(HKEY_CURRENT_USER, WIDE("Software\\kovra-test"), 0, nullptr, 0, KEY_READ,
                                        nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // COM initialisations are held against zero rather than a count from SetUp, so this single one
    // already reads as 1 more.
    ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));

    const std::vector<std::string> kept = LeftBehind();
    // Exactly three lines, so none of the calls above may disturb another kind.
    EXPECT_EQ(kept.size(), 3u);
    EXPECT_TRUE(Names(kept, "open handles: 1 more than allowed")) << ::testing::PrintToString(kept);
    EXPECT_TRUE(Names(kept, "open registry keys: 1 more than allowed")) << ::testing::PrintToString(kept);
    EXPECT_TRUE(Names(kept, "COM initialisations: 1 more than allowed")) << ::testing::PrintToString(kept);

    platform::CoUninitialize();
    EXPECT_EQ(platform::RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_TRUE(platform::CloseHandle(event));
    EXPECT_TRUE(LeftBehind().empty()) << ::testing::PrintToString(LeftBehind());
}

TEST_F(LibraryBase, AnAllowanceIsExactAndNamesItsReason)
{
    // The allowance comes before the handle exists: the count is the start value, the expected
    // count is start + 1, and the difference of -1 reads as "1 fewer".
    AllowLeftBehind(Kept::Handles, 1, "the event this test keeps open");
    const std::vector<std::string> fewer = LeftBehind();
    ASSERT_EQ(fewer.size(), 1u);
    EXPECT_EQ(fewer.front(), "open handles: 1 fewer than allowed (allowed: the event this test keeps open)");

    // Left open on purpose: the allowance covers it to the end of the test.
    HANDLE kept = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(LeftBehind().empty()) << ::testing::PrintToString(LeftBehind());

    HANDLE another = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(another, nullptr);
    // Now start + 2 handles stand against start + 1 expected. The line also carries the reason, so
    // only its beginning is compared.
    EXPECT_TRUE(Names(LeftBehind(), "open handles: 1 more than allowed")) << ::testing::PrintToString(LeftBehind());
    // Back to exactly the allowed count, which TearDown checks again.
    EXPECT_TRUE(platform::CloseHandle(another));
}

}  // namespace
}  // namespace kovra::test
