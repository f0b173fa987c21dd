// The simulated registry: trees of keys under HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT (a tree of its own here, not the merged view Windows gives), with key
// and value names compared case-insensitively and values stored as typed bytes, exactly as
// given. The platform functions (platform::RegOpenKeyExW, ...) reach it through key handles
// of a table of opaque numbers; the functions below reach it without handles, for the
// simulated system, machine descriptions and tests to seed and inspect it.
//
// Paths are relative to a root and backslash-separated, e.g.
// "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render"; "" is the
// root itself. A value name "" is the key's default value.
#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/api.h"
#include "platform/wide.h"

#ifndef _WIN32
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif
#ifndef KEY_EXECUTE
#define KEY_EXECUTE 0x20019
#endif
#endif  // !_WIN32

namespace sim {

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Writers create the keys on the way. An unknown root or a malformed path (an empty part,
// a leading backslash) throws std::invalid_argument: that is a mistake of the caller.
void SetValue(HKEY root, platform::WStringView path, platform::WStringView name, DWORD type,
              std::vector<BYTE> data);
void SetDword(HKEY root, platform::WStringView path, platform::WStringView name, DWORD value);
// Stores the text with its terminating NUL, as RegSetValueExW callers do; `type` is REG_SZ
// or REG_EXPAND_SZ.
void SetString(HKEY root, platform::WStringView path, platform::WStringView name, platform::WStringView value,
               DWORD type = REG_SZ);
// REG_MULTI_SZ: each text NUL-terminated, then one more NUL.
void SetMultiString(HKEY root, platform::WStringView path, platform::WStringView name,
                    const std::vector<platform::WString>& values);
void CreateKey(HKEY root, platform::WStringView path);

// Readers answer nullopt (or false) for a missing key or value, and also for an unknown
// root or a malformed path.
std::optional<RegistryValue> GetValue(HKEY root, platform::WStringView path, platform::WStringView name);
// The value if it is a REG_DWORD of 4 bytes.
std::optional<DWORD> GetDword(HKEY root, platform::WStringView path, platform::WStringView name);
// The text of a REG_SZ or REG_EXPAND_SZ value, without the terminating NULs.
std::optional<platform::WString> GetString(HKEY root, platform::WStringView path, platform::WStringView name);
bool KeyExists(HKEY root, platform::WStringView path);

// Remove a key with everything below it, or one value. Open handles to a removed key stay
// open, and the functions answer ERROR_KEY_DELETED through them, as on Windows.
bool DeleteKey(HKEY root, platform::WStringView path);
bool DeleteValue(HKEY root, platform::WStringView path, platform::WStringView name);

// Empties every root. Handles open to keys below a root behave as after DeleteKey; handles
// stay counted until closed.
void ClearRegistry();

// Key handles opened or created and not yet closed. A test compares it with the count it
// saw at its start to prove that the code under test closed every key.
size_t OpenKeyCount();

}  // namespace sim
