// CreateFileW, ReadFile and WriteFile of the simulated system over the host's files, and
// device paths claimed by the simulated system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sim/machine/faults.h"
#include "sim/windows/kernel.h"
#include "sim_fixture.h"

namespace {

namespace fs = std::filesystem;

// The tests call the simulated CreateFileW, ReadFile, WriteFile and DeviceIoControl and compare
// the result and last error with a fixed expectation; where a file is involved, its existence,
// size or content is often checked again through the host's own file functions. The fixture gives
// each test an empty directory and a starting handle count, and afterwards takes the device
// handler away and compares the count, so a test must close what it opens. WideOf and PathOf spell
// a path for the simulated call, and HostPathOf spells the same file for the host. Last error is
// read straight after the call it belongs to, before another call can replace it.
platform::WString WideOf(const fs::path& path)
{
#ifdef _WIN32
    // A path on a Windows host is already stored in wide characters, so nothing is converted here.
    return path.wstring();
#else
    // Other hosts store a path as plain bytes, which are taken as UTF-8 here; HostPathOf puts
    // UTF-8 in, so both spellings name the same file.
    return platform::FromUtf8(path.string());
#endif
}

class FilesTest : public simtest::SimMachineTest {
protected:
    void BuildMachine() override { EmptyMachine(); }
    void SetUp() override
    {
        SimMachineTest::SetUp();
        // A name of its own, so that runs side by side do not share files.
        dir_ = fs::temp_directory_path() / ("kovra-files-test-" + std::to_string(std::random_device{}()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        sim::SetDevicePathHandler(nullptr);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        SimMachineTest::TearDown();
    }
    // A path in the test's directory, joined with a backslash as Windows callers join them.
    platform::WString PathOf(const char* name) const { return WideOf(dir_) + WIDE("\\") + platform::FromUtf8(name); }
    fs::path HostPathOf(const char* name) const { return dir_ / fs::path(reinterpret_cast<const char8_t*>(name)); }
    void WriteHostFile(const char* name, const std::string& content) const
    {
        std::ofstream(HostPathOf(name), std::ios::binary) << content;
    }

    fs::path dir_;
};

TEST_F(FilesTest, WrittenBytesReadBack)
{
    // A name outside ASCII proves the path is converted, not truncated.
    const char* name = "round-trip-\xC3\xA9t\xC3\xA9-\xE9\x9F\xB3.bin";
    std::string content;
    // 7 and 256 share no factor, so every byte value occurs, including zero and both line-end
    // characters. Text translation or stopping at a zero byte would show up in the comparison.
    for (int i = 0; i < 3000; ++i) content.push_back(char(i * 7));

    HANDLE out = platform::CreateFileW(PathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE) << "CreateFileW: error " << platform::GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(platform::WriteFile(out, content.data(), DWORD(content.size()), &written, nullptr));
    EXPECT_EQ(written, content.size());
    ASSERT_TRUE(platform::CloseHandle(out));
    // Checked only after the handle is closed, so the size does not depend on buffered data.
    EXPECT_EQ(fs::file_size(HostPathOf(name)), content.size());

    HANDLE in = platform::CreateFileW(PathOf(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE) << "CreateFileW: error " << platform::GetLastError();
    std::string back;
    for (;;) {
        char chunk[1024];
        // A nonzero start value shows that the call sets the count itself, also at the end of the
        // file, where the loop relies on zero to stop. With full chunks the counts are 1024, 1024,
        // 952 and 0.
        DWORD read = 12345;
        ASSERT_TRUE(platform::ReadFile(in, chunk, sizeof chunk, &read, nullptr));
        if (read == 0) break;  // the end of the file: success with nothing read
        back.append(chunk, read);
    }
    EXPECT_EQ(back, content);
    ASSERT_TRUE(platform::CloseHandle(in));

    // A closed handle is gone.
    DWORD read = 0;
    char byte;
    // Nothing was opened since the close, so the old value cannot have been given to a new handle.
    EXPECT_FALSE(platform::ReadFile(in, &byte, 1, &read, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, DispositionsCreateOpenAndTruncateAsWindowsDoes)
{
    struct Case {
        const char* what;
        DWORD disposition;
        bool exists;
        DWORD lastError;      // after the call, success or not
        bool opens;
        // Rows that leave no file put 0 here, and it is not compared.
        uintmax_t sizeAfter;  // of the 5-byte file, when it is there afterwards
    };
    // Success can still set a last error: CREATE_ALWAYS and OPEN_ALWAYS both report
    // ERROR_ALREADY_EXISTS for an existing file, yet the first leaves 0 bytes and the second keeps
    // all 5.
    const Case cases[] = {
        {"CREATE_NEW, new", CREATE_NEW, false, ERROR_SUCCESS, true, 0},
        {"CREATE_NEW, existing", CREATE_NEW, true, ERROR_FILE_EXISTS, false, 5},
        {"CREATE_ALWAYS, new", CREATE_ALWAYS, false, ERROR_SUCCESS, true, 0},
        {"CREATE_ALWAYS, existing", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, true, 0},
        {"OPEN_EXISTING, new", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, false, 0},
        {"OPEN_EXISTING, existing", OPEN_EXISTING, true, ERROR_SUCCESS, true, 5},
        {"OPEN_ALWAYS, new", OPEN_ALWAYS, false, ERROR_SUCCESS, true, 0},
        {"OPEN_ALWAYS, existing", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, true, 5},
        {"TRUNCATE_EXISTING, new", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, false, 0},
        {"TRUNCATE_EXISTING, existing", TRUNCATE_EXISTING, true, ERROR_SUCCESS, true, 0},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh name for each row keeps the file left by one row from counting as existing in
        // the next.
        const std::string name = "disposition-" + std::to_string(serial++);
        if (c.exists) WriteHostFile(name.c_str(), "12345");
        platform::SetLastError(ERROR_GEN_FAILURE);  // stale error that the call must replace
        HANDLE h = platform::CreateFileW(PathOf(name.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(platform::GetLastError(), c.lastError);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(platform::CloseHandle(h));
        }
        // A refused open must neither delete nor create. CREATE_NEW on an existing file gives
        // true, and its 5 bytes must remain; OPEN_EXISTING on a new name gives false, so no file
        // may appear.
        const bool thereAfter = c.exists || c.opens;
        // ASSERT stops here on a mismatch, because file_size throws for a missing file.
        ASSERT_EQ(fs::exists(HostPathOf(name.c_str())), thereAfter);
        if (thereAfter) {
            EXPECT_EQ(fs::file_size(HostPathOf(name.c_str())), c.sizeAfter);
        }
    }
}

TEST_F(FilesTest, FailuresGiveWindowsErrors)
{
    WriteHostFile("present", "x");
    // The table below stores bare pointers from c_str(), so these strings need names of their own;
    // temporaries would be destroyed before the loop runs.
    const platform::WString missingDir = PathOf("no-such-dir") + WIDE("\\file");
    const platform::WString dir = WideOf(dir_);
    const platform::WString present = PathOf("present");
    struct Case {
        const char* what;
        const WCHAR* path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    // The dispositions 0 and 6 lie just outside the valid range, CREATE_NEW being 1 and
    // TRUNCATE_EXISTING 5. A missing directory gives ERROR_PATH_NOT_FOUND, unlike a missing file
    // in a directory that exists, which gives ERROR_FILE_NOT_FOUND.
    const Case cases[] = {
        {"missing directory", missingDir.c_str(), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"missing directory, creating", missingDir.c_str(), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"a directory", dir.c_str(), GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"no disposition", present.c_str(), GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
        {"unknown disposition", present.c_str(), GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
        {"truncating without write access", present.c_str(), GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {"null path", nullptr, GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
        {"empty path", WIDE(""), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::CreateFileW(c.path, c.access, 0, nullptr, c.disposition, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(platform::GetLastError(), c.error);
    }
    // The one byte is still there, so the refused truncation did not touch the file.
    EXPECT_EQ(fs::file_size(HostPathOf("present")), 1u);
}

TEST_F(FilesTest, TransfersNeedTheAccessAskedFor)
{
    WriteHostFile("data", "abc");
    HANDLE readOnly = platform::CreateFileW(PathOf("data").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE writeOnly =
        platform::CreateFileW(PathOf("data").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
    char buffer[4] = {};
    // Starts away from zero so that the check below shows a refused transfer clearing the count.
    DWORD done = 99;
    EXPECT_FALSE(platform::WriteFile(readOnly, "z", 1, &done, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(platform::ReadFile(writeOnly, buffer, 3, &done, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Without a count there is no transfer (overlapped I/O is not simulated).
    EXPECT_FALSE(platform::ReadFile(readOnly, buffer, 3, nullptr, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // Neither is an event a file, nor a file something to wait for.
    HANDLE event = platform::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_FALSE(platform::ReadFile(event, buffer, 3, &done, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The wait must fail outright; WAIT_TIMEOUT would mean the file was accepted as an object to
    // wait for.
    EXPECT_EQ(platform::WaitForSingleObject(readOnly, 0), WAIT_FAILED);

    for (HANDLE h : {readOnly, writeOnly, event}) EXPECT_TRUE(platform::CloseHandle(h));
    std::ifstream check(HostPathOf("data"), std::ios::binary);
    // The refused write of "z" left no trace.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(check), {}), "abc");
}

TEST_F(FilesTest, DevicePathsGoToTheHandler)
{
    // The two paths differ in device but share the leading prefix, so the handler's answer alone
    // decides which one opens.
    const platform::WString device = WIDE("\\\\?\\hdaudio#func_01&ven_1234#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave");
    const platform::WString other = WIDE("\\\\?\\usb#vid_0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global");

    // No handler: no device path exists.
    EXPECT_EQ(platform::CreateFileW(device.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    std::vector<platform::WString> asked;
    // Returning true claims the path and the open succeeds; returning false makes it fail as if no
    // such device existed.
    sim::SetDevicePathHandler([&](const platform::WString& path) {
        asked.push_back(path);
        return path == device;
    });
    HANDLE h = platform::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << platform::GetLastError();
    // DevicePathOf returns an optional, so this holds only if there is a path and it equals the
    // one opened.
    EXPECT_EQ(sim::DevicePathOf(h), device);
    EXPECT_EQ(platform::CreateFileW(other.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // The handler was asked once for each open, in order and with the path unchanged. The open
    // made before it was set is not in the list.
    EXPECT_EQ(asked, (std::vector<platform::WString>{device, other}));

    // Device handles carry no file data.
    char buffer[4];
    DWORD done = 0;
    // The handle is open and valid, so the error names the operation and not the handle.
    EXPECT_FALSE(platform::ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
    EXPECT_FALSE(platform::WriteFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
    // Just the claimed device adds a handle; the two failed opens added none.
    EXPECT_EQ(sim::OpenHandleCount(), handlesAtStart_ + 1);
    EXPECT_TRUE(platform::CloseHandle(h));
    EXPECT_FALSE(sim::DevicePathOf(h).has_value());

    // A file handle has no device path.
    HANDLE file = platform::CreateFileW(PathOf("plain").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(sim::DevicePathOf(file).has_value());
    EXPECT_TRUE(platform::CloseHandle(file));
}

TEST_F(FilesTest, DeviceIoControlRefusesWhatWindowsRefuses)
{
    const platform::WString device = WIDE("\\\\?\\hdaudio#func_01&ven_1234#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave");
    // The handler refers to the local string, which therefore has to outlive the opens below.
    sim::SetDevicePathHandler([&](const platform::WString& path) { return path == device; });
    HANDLE h = platform::CreateFileW(device.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    HANDLE file = platform::CreateFileW(PathOf("plain").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    char in[8] = {}, out[8] = {};
    DWORD done = 99;
    struct Case {
        const char* what;
        HANDLE handle;
        DWORD code;
        LPVOID inBuffer;
        DWORD inSize;
        DWORD* returned;
        DWORD error;
    };
    // The first row is a well-formed call with an unknown code; the later rows change the handle,
    // the count pointer or the input buffer, so each error can be traced to that change.
    const Case cases[] = {
        {"a control the device does not know", h, 0x12345678, in, sizeof in, &done, ERROR_INVALID_FUNCTION},
        {"a file of the file system", file, 0x12345678, in, sizeof in, &done, ERROR_INVALID_FUNCTION},
        {"a handle that is not open", reinterpret_cast<HANDLE>(0x4321), 0x12345678, in, sizeof in, &done,
         ERROR_INVALID_HANDLE},
        {"no byte count", h, 0x12345678, in, sizeof in, nullptr, ERROR_INVALID_PARAMETER},
        {"a null buffer with a length", h, 0x12345678, nullptr, 4, &done, ERROR_NOACCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(platform::DeviceIoControl(c.handle, c.code, c.inBuffer, c.inSize, out, sizeof out, c.returned,
                                               nullptr));
        EXPECT_EQ(platform::GetLastError(), c.error);
        // The row without a byte count has a null pointer here.
        if (c.returned) {
            EXPECT_EQ(*c.returned, 0u);
        }
    }

    sim::ScopedFaultPlan plan;
    // Armed after the loop, so the table's calls do not use it up. The same arguments gave
    // ERROR_INVALID_FUNCTION in the first row, so ERROR_NOT_READY can come only from the plan.
    sim::FaultPlan::FailCall("DeviceIoControl", 1, ERROR_NOT_READY);
    EXPECT_FALSE(platform::DeviceIoControl(h, 0x12345678, in, sizeof in, out, sizeof out, &done, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_NOT_READY));
    EXPECT_TRUE(platform::CloseHandle(file));
    EXPECT_TRUE(platform::CloseHandle(h));
}

TEST_F(FilesTest, InjectedFaultsFailTheCall)
{
    sim::ScopedFaultPlan plan;
    // Without further arguments the fault hits the next call, with ERROR_ACCESS_DENIED.
    sim::FaultPlan::FailCall("CreateFileW");
    EXPECT_EQ(platform::CreateFileW(PathOf("fault").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The injected failure has to come before any effect on the disk.
    EXPECT_FALSE(fs::exists(HostPathOf("fault")));

    // CREATE_NEW with the same name now succeeds, which shows that the fault was spent on one call
    // and left no file behind.
    HANDLE h = platform::CreateFileW(PathOf("fault").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                                     nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    sim::FaultPlan::FailCall("WriteFile", 1, ERROR_DISK_FULL);
    DWORD done = 7;
    EXPECT_FALSE(platform::WriteFile(h, "abc", 3, &done, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(done, 0u);
    // None of the three bytes were written, though the handle is still open and has write access.
    EXPECT_EQ(fs::file_size(HostPathOf("fault")), 0u);
    sim::FaultPlan::FailCall("ReadFile", 1, ERROR_NOT_READY);
    char buffer[4];
    // The handle may read, and an empty file would give success with nothing read, so this failure
    // comes from the plan.
    EXPECT_FALSE(platform::ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_NOT_READY));
    EXPECT_TRUE(platform::CloseHandle(h));
}

}  // namespace
