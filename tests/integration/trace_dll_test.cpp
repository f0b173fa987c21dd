// The call trace of the unmodified kovra.dll, switched on by the per-user registry value in
// Wine's own registry, as a support engineer switches it on under a control panel that
// knows nothing of it: the start record names Windows and the host's image, and the
// refused KovraInit names the platform call that failed with its HRESULT.
#include <regex>

#include "dll_fixture.h"

namespace kovra_dll_test {
namespace {

const wchar_t kProductKey[] = L"Software\\kovra";
const wchar_t kTraceKey[] = L"Software\\kovra\\Trace";

class TraceDll : public KovraDll {
protected:
    void TearDown() override
    {
        RegDeleteKeyW(HKEY_CURRENT_USER, kTraceKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, kProductKey);
        if (init_) init_();  // reads the switch again: off
        KovraDll::TearDown();
        std::filesystem::remove(path_);
        std::filesystem::remove(path_.wstring() + L".1");
    }

    void SwitchOnByRegistry()
    {
        path_ = std::filesystem::temp_directory_path() / "kovra-dll-trace.jsonl";
        std::filesystem::remove(path_);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTraceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::wstring value = path_.wstring();
        const LSTATUS set = RegSetValueExW(key, L"File", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                           DWORD((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        ASSERT_EQ(set, ERROR_SUCCESS);
    }

    std::filesystem::path path_;
};

TEST_F(TraceDll, TheRegistryValueSwitchesTheTraceOnAndAFailedInitNamesItsCall)
{
    ASSERT_NO_FATAL_FAILURE(SwitchOnByRegistry());
    EXPECT_EQ(init_(), KOVRA_INIT_FAILED);  // Wine has no policy-configuration class
    EXPECT_EQ(uninit_(), KOVRA_OK);

    const std::string text = ReadAll(path_);
    std::istringstream lines(text);
    std::string start, init;
    std::getline(lines, start);
    std::getline(lines, init);
    EXPECT_NE(start.find("{\"record\":\"start\",\"library\":\"kovra\""), std::string::npos) << start;
    EXPECT_NE(start.find("\"os\":{\"system\":\"Windows\",\"major\":"), std::string::npos) << start;
    EXPECT_TRUE(std::regex_search(start, std::regex("\"image\":\"[^\"]*kovra_dll_tests\\.exe\""))) << start;
    EXPECT_NE(init.find("\"export\":\"KovraInit\""), std::string::npos) << init;
    EXPECT_NE(init.find("\"codeName\":\"KOVRA_INIT_FAILED\""), std::string::npos) << init;
    EXPECT_NE(init.find("\"failedCall\":{\"call\":\"CoCreateInstance(PolicyConfig)\",\"hr\":\"0x80040154\"}"),
              std::string::npos)
        << init;
    EXPECT_NE(text.find("\"export\":\"KovraUnInit\""), std::string::npos) << text;
}

}  // namespace
}  // namespace kovra_dll_test
