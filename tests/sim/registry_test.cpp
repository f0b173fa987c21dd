// The simulated registry, through the platform functions and the handle-less helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim/machine/faults.h"
#include "sim/windows/registry.h"
#include "sim_fixture.h"

namespace {

// Exercises the simulated registry from two sides: the platform:: functions with key handles, and
// the sim:: helpers that take a root and a path. Most tests write through one side and read
// through the other, so both must see the same keys and values. The fixture starts with an empty
// registry, and its Open and Create remember the handles they get so that TearDown can close them.
// A handle closed earlier must go through Close, which takes it off that list. Out-parameters
// often start with a sentinel value, so that a call which fails to overwrite them is noticed.
const HKEY kBadKey = reinterpret_cast<HKEY>(uintptr_t(0x5678));
// What an out-parameter holds before a call that must overwrite it.
const HKEY kSentinelKey = reinterpret_cast<HKEY>(uintptr_t(0xBAD0));

// Copies raw memory into a vector, so values of different types can be compared byte by byte.
std::vector<BYTE> Bytes(const void* data, size_t size)
{
    const auto* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
}

std::vector<BYTE> TextBytes(platform::WStringView text)
{
    // Counts just the characters of the view. A NUL is included only if the caller's length covers
    // it.
    return Bytes(text.data(), text.size() * sizeof(WCHAR));
}

class RegistryTest : public simtest::SimMachineTest {
protected:
    // No machine, and an empty registry.
    void BuildMachine() override
    {
        EmptyMachine();
        sim::ClearRegistry();
    }
    void TearDown() override
    {
        // Comes before the base class's own teardown, while the handles are still in use by this
        // test only.
        for (HKEY key : keys_) platform::RegCloseKey(key);
        SimMachineTest::TearDown();
        // The registry is not part of the fixture, so keys left here would be found by whatever
        // runs next.
        sim::ClearRegistry();
    }
    // Opens or creates a key and keeps the handle for TearDown to close.
    HKEY Open(HKEY parent, LPCWSTR path, REGSAM access = KEY_ALL_ACCESS)
    {
        // The sentinel never reaches the caller: a failed open is reported here and returned as
        // null, which is why the tests check for null before they go on.
        HKEY key = kSentinelKey;
        LSTATUS status = platform::RegOpenKeyExW(parent, path, 0, access, &key);
        EXPECT_EQ(status, ERROR_SUCCESS) << "RegOpenKeyExW";
        if (status != ERROR_SUCCESS) return nullptr;
        keys_.push_back(key);
        return key;
    }
    // Like Open, but it also makes the missing keys of the path. A null disposition is passed on
    // as it is.
    HKEY Create(HKEY parent, LPCWSTR path, DWORD* disposition = nullptr, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = kSentinelKey;
        LSTATUS status =
            platform::RegCreateKeyExW(parent, path, 0, nullptr, 0, access, nullptr, &key, disposition);
        EXPECT_EQ(status, ERROR_SUCCESS) << "RegCreateKeyExW";
        if (status != ERROR_SUCCESS) return nullptr;
        keys_.push_back(key);
        return key;
    }
    void Close(HKEY key)
    {
        // Off the list first, or TearDown would close the same handle a second time.
        std::erase(keys_, key);
        EXPECT_EQ(platform::RegCloseKey(key), ERROR_SUCCESS);
    }

    std::vector<HKEY> keys_;
};

TEST_F(RegistryTest, CreateMakesTheWholePathAndReportsWhatItDid)
{
    DWORD disposition = 0;
    HKEY created = Create(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra\\Devices\\Render"), &disposition);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    // The keys on the way to the last one were made too, and lookups ignore case.
    EXPECT_TRUE(sim::KeyExists(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra")));
    EXPECT_TRUE(sim::KeyExists(HKEY_LOCAL_MACHINE, WIDE("software\\kovra\\devices\\render")));
    // The roots are separate trees: the same path under another root stays absent.
    EXPECT_FALSE(sim::KeyExists(HKEY_CURRENT_USER, WIDE("SOFTWARE\\Kovra")));

    // Creating again, in another case and relative to an open key, opens the same key.
    HKEY software = Open(HKEY_LOCAL_MACHINE, WIDE("Software"));
    // The path is relative to the open key, in another case and with a backslash at its end, and
    // still names the key made above.
    HKEY again = Create(software, WIDE("KOVRA\\devices\\RENDER\\"), &disposition);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    // Each open gives a handle of its own, even for the same key.
    EXPECT_NE(again, created);
    const DWORD value = 42;
    ASSERT_EQ(platform::RegSetValueExW(again, WIDE("Level"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                       sizeof value),
              ERROR_SUCCESS);
    // Written through the second handle and read by path, under a name in another case: both
    // handles lead to one key.
    EXPECT_EQ(sim::GetDword(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra\\Devices\\Render"), WIDE("level")), 42u);

    // The disposition is optional.
    EXPECT_NE(Create(HKEY_CURRENT_USER, WIDE("Software\\Kovra")), nullptr);
    EXPECT_TRUE(sim::KeyExists(HKEY_CURRENT_USER, WIDE("Software\\Kovra")));
}

TEST_F(RegistryTest, OpenFindsExistingKeysOnly)
{
    sim::CreateKey(HKEY_CURRENT_USER, WIDE("Software\\Kovra"));

    HKEY key = kSentinelKey;
    // The parent exists and only the last part is missing, so open must not create it the way
    // RegCreateKeyExW would.
    EXPECT_EQ(platform::RegOpenKeyExW(HKEY_CURRENT_USER, WIDE("Software\\Kovra\\Missing"), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    key = kSentinelKey;
    // A path is relative to its key, so a leading backslash is an error of its own kind and not a
    // missing key.
    EXPECT_EQ(platform::RegOpenKeyExW(HKEY_CURRENT_USER, WIDE("\\Software"), 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(platform::RegOpenKeyExW(HKEY_CURRENT_USER, WIDE("Software"), 0, KEY_READ, nullptr),
              ERROR_INVALID_PARAMETER);
    // None of the three failed opens may leave a handle behind. keysAtStart_ is the count from
    // before the test.
    EXPECT_EQ(sim::OpenKeyCount(), keysAtStart_);

    // Null and "" open new handles to the key itself.
    HKEY kovra = Open(HKEY_CURRENT_USER, WIDE("SOFTWARE\\KOVRA"));
    // The two passes write different values, 1 for null and 2 for "", so the second cannot pass on
    // what the first one left.
    for (LPCWSTR self : {static_cast<LPCWSTR>(nullptr), WIDE("")}) {
        HKEY same = Open(kovra, self);
        ASSERT_NE(same, nullptr);
        EXPECT_NE(same, kovra);
        const DWORD value = self ? 2 : 1;
        ASSERT_EQ(platform::RegSetValueExW(same, WIDE("Via"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                           sizeof value),
                  ERROR_SUCCESS);
        EXPECT_EQ(sim::GetDword(HKEY_CURRENT_USER, WIDE("Software\\Kovra"), WIDE("Via")), value);
    }
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactBytes)
{
    const DWORD dword = 0x01020304;
    const ULONGLONG qword = 0x1122334455667788ull;
    const BYTE binary[] = {0, 0xFF, 0x10, 0};
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    // The view lengths include the NULs that belong to the data: "Speakers" is 8 characters and 9
    // with its NUL, and the list "a", "bc" takes 6 with the empty string that ends it. Text
    // without its NUL must come back without one, and a type the registry does not know keeps its
    // number.
    const Case cases[] = {
        {"REG_DWORD", REG_DWORD, Bytes(&dword, sizeof dword)},
        {"REG_QWORD", REG_QWORD, Bytes(&qword, sizeof qword)},
        {"REG_SZ", REG_SZ, TextBytes(platform::WStringView(WIDE("Speakers"), 9))},
        {"REG_SZ without its NUL", REG_SZ, TextBytes(WIDE("Speakers"))},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, TextBytes(platform::WStringView(WIDE("%SystemRoot%\\x"), 15))},
        {"REG_MULTI_SZ", REG_MULTI_SZ, TextBytes(platform::WStringView(WIDE("a\0bc\0\0"), 6))},
        {"REG_BINARY", REG_BINARY, Bytes(binary, sizeof binary)},
        {"REG_BINARY, empty", REG_BINARY, {}},
        {"type 0x1234", 0x1234, Bytes(binary, 3)},
    };
    HKEY key = Create(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra\\Values"));
    ASSERT_NE(key, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The label is also the value's name, so every case writes a value of its own.
        const platform::WString name = platform::FromUtf8(c.what);
        // The empty case passes a size of 0, which is valid whatever the data pointer is.
        ASSERT_EQ(platform::RegSetValueExW(key, name.c_str(), 0, c.type, c.bytes.data(), DWORD(c.bytes.size())),
                  ERROR_SUCCESS);

        DWORD type = 0xFFFF;
        // Larger than any value here and filled with 0xEE, so bytes the query did not write would
        // show up in the comparison.
        std::vector<BYTE> data(64, 0xEE);
        DWORD size = DWORD(data.size());
        ASSERT_EQ(platform::RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.bytes.size());
        // Cut to the size the query reported; the rest is still filler.
        data.resize(size);
        EXPECT_EQ(data, c.bytes);

        auto stored = sim::GetValue(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra\\Values"), name);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->type, c.type);
        EXPECT_EQ(stored->data, c.bytes);
    }
}

TEST_F(RegistryTest, QueryReportsTheSizeItNeeds)
{
    const platform::WStringView text(WIDE("Line In"), 8);  // with its NUL: 16 bytes
    // The helper stores the text with its NUL, which gives 8 characters of 2 bytes.
    sim::SetString(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), WIDE("Name"), WIDE("Line In"));
    HKEY key = Open(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), KEY_READ);
    ASSERT_NE(key, nullptr);

    // No buffer: the size only.
    DWORD type = 0;
    // Without a buffer the size is only written, so starting at 0 does not lead to
    // ERROR_MORE_DATA.
    DWORD size = 0;
    EXPECT_EQ(platform::RegQueryValueExW(key, WIDE("NAME"), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // Neither buffer nor size: just whether the value exists.
    EXPECT_EQ(platform::RegQueryValueExW(key, WIDE("name"), nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    // One byte short: ERROR_MORE_DATA, the needed size, and the type still reported.
    WCHAR buffer[16] = {};
    size = 15;
    // Cleared so that the check below sees what this call reported and not what the earlier one
    // left.
    type = 0;
    EXPECT_EQ(platform::RegQueryValueExW(key, WIDE("Name"), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(type, DWORD(REG_SZ));

    // Exactly enough.
    size = 16;
    ASSERT_EQ(platform::RegQueryValueExW(key, WIDE("Name"), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    // Compares 8 characters, so the NUL has to be there as well.
    EXPECT_EQ(platform::WStringView(buffer, 8), text);

    struct Case {
        const char* what;
        LPCWSTR name;
        LPDWORD reserved;
        bool withData;
        bool withSize;
        LSTATUS expected;
    };
    // Its value does not matter: passing any pointer for the reserved parameter is the error.
    DWORD reserved = 0;
    const Case cases[] = {
        {"missing value", WIDE("Nope"), nullptr, true, true, ERROR_FILE_NOT_FOUND},
        {"missing default value", nullptr, nullptr, true, true, ERROR_FILE_NOT_FOUND},
        {"data without size", WIDE("Name"), nullptr, true, false, ERROR_INVALID_PARAMETER},
        {"reserved given", WIDE("Name"), &reserved, true, true, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each query overwrites the size with its own result, so it is set back to the full buffer
        // for every case.
        size = sizeof buffer;
        EXPECT_EQ(platform::RegQueryValueExW(key, c.name, c.reserved, nullptr,
                                             c.withData ? reinterpret_cast<BYTE*>(buffer) : nullptr,
                                             c.withSize ? &size : nullptr),
                  c.expected);
    }
}

TEST_F(RegistryTest, NullAndEmptyNameAreTheDefaultValue)
{
    HKEY key = Create(HKEY_CLASSES_ROOT, WIDE("CLSID\\{Kovra}"));
    ASSERT_NE(key, nullptr);
    const DWORD one = 1;
    ASSERT_EQ(platform::RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
              ERROR_SUCCESS);
    DWORD read = 0;
    DWORD size = sizeof read;
    // Written under a null name and read under "": both must reach the same value.
    ASSERT_EQ(platform::RegQueryValueExW(key, WIDE(""), nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(sim::GetDword(HKEY_CLASSES_ROOT, WIDE("CLSID\\{Kovra}"), WIDE("")), 1u);

    ASSERT_EQ(platform::RegDeleteValueW(key, WIDE("")), ERROR_SUCCESS);
    // The reverse direction: removed under "" and missing under null.
    EXPECT_EQ(platform::RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, SetReplacesAndDeleteRemoves)
{
    sim::SetDword(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), WIDE("Mode"), 1);
    HKEY key = Open(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"));
    ASSERT_NE(key, nullptr);
    const BYTE replacement[] = {9, 8, 7};
    // Replaces type and data together, under a name in another case, so no second value appears
    // beside the first.
    ASSERT_EQ(platform::RegSetValueExW(key, WIDE("MODE"), 0, REG_BINARY, replacement, sizeof replacement),
              ERROR_SUCCESS);
    auto stored = sim::GetValue(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), WIDE("Mode"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, DWORD(REG_BINARY));
    EXPECT_EQ(stored->data, Bytes(replacement, sizeof replacement));
    // The value still exists but is binary now, and the typed reader answers nothing instead of
    // converting its bytes.
    EXPECT_FALSE(sim::GetDword(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), WIDE("Mode")).has_value());

    ASSERT_EQ(platform::RegDeleteValueW(key, WIDE("mode")), ERROR_SUCCESS);
    EXPECT_FALSE(sim::GetValue(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), WIDE("Mode")).has_value());
    EXPECT_EQ(platform::RegDeleteValueW(key, WIDE("Mode")), ERROR_FILE_NOT_FOUND);
    // A null pointer with a length of 4 is refused. Null with a length of 0 is a different matter:
    // it describes an empty value.
    EXPECT_EQ(platform::RegSetValueExW(key, WIDE("X"), 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
}

TEST_F(RegistryTest, EnumerationListsSubkeysInCreationOrder)
{
    // Sorted without regard to case, "capture" would come before "Render", so this order can only
    // be that of creation.
    const platform::WString names[] = {WIDE("Render"), WIDE("capture"), WIDE("{0.0.1.00000000}.{a1b2}")};
    for (const auto& name : names) sim::CreateKey(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra\\") + name);
    sim::CreateKey(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra\\Render\\Deeper"));  // not a direct subkey
    HKEY key = Open(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), KEY_READ);
    ASSERT_NE(key, nullptr);

    DWORD index = 0;
    for (;; ++index) {
        WCHAR name[64];
        // In: the room in characters, with the NUL. Out: the length of the name without it. It is
        // set again on every pass because the call overwrites it.
        DWORD length = 64;
        FILETIME written{};
        LSTATUS status = platform::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, &written);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        // Stops the test before names[index] is read past its end, should the enumeration return
        // too much.
        ASSERT_LT(index, 3u);
        EXPECT_EQ(platform::WString(name), names[index]);
        EXPECT_EQ(length, names[index].size());
        EXPECT_NE(written.dwHighDateTime, 0u);
    }
    // The loop ends on ERROR_NO_MORE_ITEMS at index 3: three direct subkeys, without "Deeper".
    EXPECT_EQ(index, 3u);

    // The buffer must hold the NUL too; when it is short, the length stays as given.
    WCHAR shortName[6];
    // Room for the letters but not for the NUL.
    DWORD length = 6;  // "Render" is 6 characters
    EXPECT_EQ(platform::RegEnumKeyExW(key, 0, shortName, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(length, 6u);
    WCHAR exact[7];
    // Six characters and the NUL fit exactly, and the length comes back as 6.
    length = 7;
    EXPECT_EQ(platform::RegEnumKeyExW(key, 0, exact, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(platform::WString(exact), WIDE("Render"));
}

TEST_F(RegistryTest, HandlesGrantOnlyTheRightsAskedFor)
{
    sim::SetDword(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), WIDE("Level"), 3);
    struct Case {
        const char* what;
        REGSAM access;
        bool canQuery, canSet, canEnumerate, canCreate;
    };
    // KEY_READ and KEY_WRITE cover opposite halves of the rights, and KEY_QUERY_VALUE shows that
    // reading values does not include listing subkeys. GENERIC_READ must act like KEY_READ.
    const Case cases[] = {
        {"KEY_READ", KEY_READ, true, false, true, false},
        {"KEY_WRITE", KEY_WRITE, false, true, false, true},
        {"KEY_QUERY_VALUE", KEY_QUERY_VALUE, true, false, false, false},
        {"GENERIC_READ", GENERIC_READ, true, false, true, false},
        {"KEY_ALL_ACCESS", KEY_ALL_ACCESS, true, true, true, true},
    };
    auto expected = [](bool allowed) { return allowed ? LSTATUS(ERROR_SUCCESS) : LSTATUS(ERROR_ACCESS_DENIED); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening succeeds whatever rights are asked for; a missing right shows only when the
        // handle is used.
        HKEY key = Open(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), c.access);
        ASSERT_NE(key, nullptr);
        // With no outputs at all the call only asks whether the value exists, and even that needs
        // the query right.
        EXPECT_EQ(platform::RegQueryValueExW(key, WIDE("Level"), nullptr, nullptr, nullptr, nullptr),
                  expected(c.canQuery));
        const DWORD value = 4;
        EXPECT_EQ(platform::RegSetValueExW(key, WIDE("Level"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                           sizeof value),
                  expected(c.canSet));
        WCHAR name[8];
        DWORD length = 8;
        // No subkeys: an allowed enumeration ends at once.
        EXPECT_EQ(platform::RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  c.canEnumerate ? LSTATUS(ERROR_NO_MORE_ITEMS) : LSTATUS(ERROR_ACCESS_DENIED));
        HKEY sub = kSentinelKey;
        LSTATUS created = platform::RegCreateKeyExW(key, WIDE("Sub"), 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr);
        EXPECT_EQ(created, expected(c.canCreate));
        if (created == ERROR_SUCCESS) {
            platform::RegCloseKey(sub);
            // The subkey has to go again, or a later case that may enumerate would find it instead
            // of ending at once.
            ASSERT_TRUE(sim::DeleteKey(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra\\Sub")));
        } else {
            // A refused call overwrites the sentinel with null.
            EXPECT_EQ(sub, nullptr);
        }
        // Closed inside the loop, so at most one of these handles is open at a time.
        Close(key);
    }
}

TEST_F(RegistryTest, BadHandlesAreRejected)
{
    // A null path gives a new handle to the root key. Unlike the predefined root itself, it stops
    // being valid once closed.
    HKEY closed = Open(HKEY_LOCAL_MACHINE, nullptr);
    ASSERT_NE(closed, nullptr);
    Close(closed);

    // Three kinds of bad handle: one that was valid, one that never was, and null. Nothing in the
    // loop opens a key, so the value of the closed one is not in use again.
    for (HKEY bad : {closed, kBadKey, static_cast<HKEY>(nullptr)}) {
        SCOPED_TRACE(testing::Message() << bad);
        HKEY out = kSentinelKey;
        EXPECT_EQ(platform::RegOpenKeyExW(bad, WIDE("x"), 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
        // Null and not the sentinel: the output is cleared even when the handle itself is bad.
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(platform::RegCreateKeyExW(bad, WIDE("x"), 0, nullptr, 0, KEY_READ, nullptr, &out, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(platform::RegQueryValueExW(bad, WIDE("x"), nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        // A null pointer with size 0 is valid data, so the error can only be about the handle.
        EXPECT_EQ(platform::RegSetValueExW(bad, WIDE("x"), 0, REG_BINARY, nullptr, 0), ERROR_INVALID_HANDLE);
        EXPECT_EQ(platform::RegDeleteValueW(bad, WIDE("x")), ERROR_INVALID_HANDLE);
        WCHAR name[8];
        DWORD length = 8;
        EXPECT_EQ(platform::RegEnumKeyExW(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(platform::RegCloseKey(bad), ERROR_INVALID_HANDLE);
    }
    // The predefined roots can be "closed" and stay usable.
    EXPECT_EQ(platform::RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    // The root was "closed" on the line before and still works as a parent.
    EXPECT_NE(Create(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE")), nullptr);
}

TEST_F(RegistryTest, OpenHandleSeesChangesAndOutlivesItsParent)
{
    HKEY parent = Create(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"));
    HKEY child = Create(parent, WIDE("Device"));
    ASSERT_NE(child, nullptr);
    // The child has to work without the handle it was opened through.
    Close(parent);

    // The simulated system writes behind the library's back; the open handle sees it.
    sim::SetDword(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra\\Device"), WIDE("State"), 1);
    DWORD state = 0;
    DWORD size = sizeof state;
    ASSERT_EQ(platform::RegQueryValueExW(child, WIDE("State"), nullptr, nullptr, reinterpret_cast<BYTE*>(&state), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(state, 1u);

    // A removed key keeps its handle, which now answers ERROR_KEY_DELETED until closed.
    ASSERT_TRUE(sim::DeleteKey(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra")));
    // Deleting a key takes its subkeys along; the parent SOFTWARE stays.
    EXPECT_FALSE(sim::KeyExists(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra\\Device")));
    EXPECT_TRUE(sim::KeyExists(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE")));
    EXPECT_EQ(platform::RegQueryValueExW(child, WIDE("State"), nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // The parent's handle is closed, so the one left over is the child's. A handle to a deleted
    // key still counts as open.
    EXPECT_EQ(sim::OpenKeyCount(), keysAtStart_ + 1);
    // Close expects success, so a deleted key's handle can be given back like any other.
    Close(child);
}

TEST_F(RegistryTest, HelpersReadAndWriteTypedValues)
{
    sim::SetString(HKEY_CURRENT_USER, WIDE("Software\\Kovra"), WIDE("Path"), WIDE("%TEMP%\\k.wav"), REG_EXPAND_SZ);
    sim::SetMultiString(HKEY_CURRENT_USER, WIDE("Software\\Kovra"), WIDE("List"), {WIDE("a"), WIDE("bc")});

    // The text comes back with %TEMP% as written: REG_EXPAND_SZ is a type label here, and nothing
    // is expanded.
    EXPECT_EQ(sim::GetString(HKEY_CURRENT_USER, WIDE("SOFTWARE\\kovra"), WIDE("path")), WIDE("%TEMP%\\k.wav"));
    auto path = sim::GetValue(HKEY_CURRENT_USER, WIDE("Software\\Kovra"), WIDE("Path"));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->type, DWORD(REG_EXPAND_SZ));
    // "%TEMP%" is 6 characters, the backslash 1 and "k.wav" 5, so 12 and the NUL: 26 bytes.
    EXPECT_EQ(path->data.size(), (12 + 1) * sizeof(WCHAR));
    auto list = sim::GetValue(HKEY_CURRENT_USER, WIDE("Software\\Kovra"), WIDE("List"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->type, DWORD(REG_MULTI_SZ));
    // Each string has its NUL, and one more ends the list.
    EXPECT_EQ(list->data, TextBytes(platform::WStringView(WIDE("a\0bc\0\0"), 6)));

    // Readers answer "nothing" for what is missing or of another type.
    EXPECT_FALSE(sim::GetString(HKEY_CURRENT_USER, WIDE("Software\\Kovra"), WIDE("List")).has_value());
    EXPECT_FALSE(sim::GetValue(HKEY_CURRENT_USER, WIDE("Software\\Kovra"), WIDE("None")).has_value());
    EXPECT_FALSE(sim::GetValue(HKEY_CURRENT_USER, WIDE("Software\\None"), WIDE("Path")).has_value());
    // A bad root is also just "nothing" for a reader, while the writers below throw.
    EXPECT_FALSE(sim::GetValue(kBadKey, WIDE("Software\\Kovra"), WIDE("Path")).has_value());
    EXPECT_THROW(sim::SetDword(kBadKey, WIDE("x"), WIDE("y"), 1), std::invalid_argument);
    // The path is a, two backslashes, b: a part with no name between them, which cannot become a
    // key.
    EXPECT_THROW(sim::SetDword(HKEY_CURRENT_USER, WIDE("a\\\\b"), WIDE("y"), 1), std::invalid_argument);

    ASSERT_TRUE(sim::DeleteValue(HKEY_CURRENT_USER, WIDE("Software\\Kovra"), WIDE("PATH")));
    EXPECT_FALSE(sim::DeleteValue(HKEY_CURRENT_USER, WIDE("Software\\Kovra"), WIDE("Path")));
    sim::ClearRegistry();
    EXPECT_FALSE(sim::KeyExists(HKEY_CURRENT_USER, WIDE("Software")));
    // Clearing removes what lies below the roots, not the roots themselves.
    EXPECT_TRUE(sim::KeyExists(HKEY_CURRENT_USER, WIDE("")));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kValues = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // The number is captured by value because the loop variable changes while the threads run.
        // Each writer has its own key, but all of them add to the same parent.
        writers.emplace_back([t] {
            HKEY key = nullptr;
            const platform::WString path = WIDE("SOFTWARE\\Kovra\\Writer") + platform::FromUtf8(std::to_string(t));
            if (platform::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                          nullptr) != ERROR_SUCCESS)
                return;
            for (DWORD i = 0; i < kValues; ++i) {
                const platform::WString name = platform::FromUtf8(std::to_string(i));
                platform::RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
            }
            platform::RegCloseKey(key);
        });
    }
    // All writers must be finished before the values are read.
    for (auto& writer : writers) writer.join();
    for (int t = 0; t < kThreads; ++t) {
        const platform::WString path = WIDE("SOFTWARE\\Kovra\\Writer") + platform::FromUtf8(std::to_string(t));
        // Takes samples at 0, 37, 74, 111, 148 and 185. The last value, 199, is not on that grid
        // and is checked on its own.
        for (DWORD i = 0; i < kValues; i += 37) {
            EXPECT_EQ(sim::GetDword(HKEY_LOCAL_MACHINE, path, platform::FromUtf8(std::to_string(i))), i);
        }
        EXPECT_EQ(sim::GetDword(HKEY_LOCAL_MACHINE, path, platform::FromUtf8(std::to_string(kValues - 1))),
                  DWORD(kValues - 1));
    }
}

TEST_F(RegistryTest, InjectedFaultsReturnTheirCode)
{
    sim::ScopedFaultPlan plan;
    sim::CreateKey(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"));

    // Without further arguments the next call fails, with ERROR_ACCESS_DENIED. The fault is used
    // up by that one call, since opening the same key succeeds further down.
    sim::FaultPlan::FailCall("RegOpenKeyExW");
    HKEY key = kSentinelKey;
    EXPECT_EQ(platform::RegOpenKeyExW(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), 0, KEY_READ, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    // The failed open must not have left a handle.
    EXPECT_EQ(sim::OpenKeyCount(), keysAtStart_);

    // The second query fails with the code given; the first and third do not.
    HKEY opened = Open(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"));
    ASSERT_NE(opened, nullptr);
    sim::SetDword(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), WIDE("Level"), 5);
    // Counted from here: the first query passes, the second gets the code named, and the third
    // works again.
    sim::FaultPlan::FailCall("RegQueryValueExW", 2, ERROR_NOT_READY);
    const LSTATUS expected[] = {ERROR_SUCCESS, ERROR_NOT_READY, ERROR_SUCCESS};
    for (LSTATUS e : expected) {
        DWORD value = 0;
        DWORD size = sizeof value;
        EXPECT_EQ(platform::RegQueryValueExW(opened, WIDE("Level"), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), e);
    }

    sim::FaultPlan::FailCall("RegSetValueExW", 1, ERROR_GEN_FAILURE);
    const DWORD six = 6;
    EXPECT_EQ(platform::RegSetValueExW(opened, WIDE("Level"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&six), sizeof six),
              ERROR_GEN_FAILURE);
    // Still 5 and not 6: the injected failure stopped the write before anything was stored.
    EXPECT_EQ(sim::GetDword(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\Kovra"), WIDE("Level")), 5u);
}

}  // namespace
