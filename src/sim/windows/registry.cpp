// The simulated registry: a tree of keys per root under one lock, and the registry
// functions of the platform over it, with the behaviour Windows documents: optional
// out-parameters, ERROR_MORE_DATA with the needed size, ERROR_FILE_NOT_FOUND for what is
// missing, access rights checked against those the handle was opened with, and handles that
// keep a removed key alive (answering ERROR_KEY_DELETED).
#include "sim/windows/registry.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "sim/machine/faults.h"
#include "sim/windows/kernel.h"  // the access and error constants the portable header lacks

namespace sim {
namespace {

using platform::WString;
using platform::WStringView;

// Key handle values: apart from kernel handles and the predefined roots, never reused.
constexpr uintptr_t kKeyHandleBase = uintptr_t(0x20000000) << 16;

// The time as one 64-bit number; RegEnumKeyExW splits it into the two halves of a FILETIME.
uint64_t FileTimeNow()
{
    // 100 ns units since 1601-01-01, the epoch of FILETIME.
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    auto sinceUnix = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    // Moves the epoch from 1970 back to 1601: 11,644,473,600 seconds lie between them, at
    // 10,000,000 ticks a second.
    return uint64_t(sinceUnix.count()) + 116444736000000000ull;
}

// One node of a tree, owned jointly by its parent and by the handles open on it, so a node taken
// out of the tree lives until the last of them lets go. It has no pointer to its parent: that
// avoids ownership cycles, but means that removing a key has to start from the parent.
struct Key {
    explicit Key(WString name) : name(std::move(name)) {}
    WString name;
    // In order of creation, which is the order RegEnumKeyExW gives; found by name through
    // the index (names compared without case, as the registry compares them), so that a
    // key with thousands of subkeys (the endpoints' keys) is as quick to walk as a small one.
    std::vector<std::shared_ptr<Key>> children;
    // Holds the same nodes as `children`. AddChild and RemoveChild change both together; a node in
    // just one of them could be opened by path but not enumerated, or the reverse.
    std::unordered_map<WString, std::shared_ptr<Key>> childIndex;  // by FoldedName
    std::vector<std::pair<WString, RegistryValue>> values;
    // Set at creation and renewed when a value is stored or removed, or a direct subkey is added
    // or removed. Changes further down do not reach it.
    uint64_t lastWrite = FileTimeNow();
    // Set by MarkDeleted and not taken back: creating the same path again makes a new node, so old
    // handles stay stale.
    bool deleted = false;

    // The form used as index key: "Audio" and "AUDIO" both give "audio". Key::name keeps the
    // spelling the key was created with.
    static WString FoldedName(WStringView name)
    {
        WString folded(name);
        platform::WideToLowerAscii(folded);
        return folded;
    }
    std::shared_ptr<Key> Child(WStringView childName) const
    {
        auto it = childIndex.find(FoldedName(childName));
        return it == childIndex.end() ? nullptr : it->second;
    }
    // The caller has made sure that no child has this name yet; a second one would take over the
    // index entry while the first stayed in `children`.
    void AddChild(std::shared_ptr<Key> child)
    {
        // Comes first because the move on the next line leaves `child` empty.
        childIndex[FoldedName(child->name)] = child;
        children.push_back(std::move(child));
    }
    void RemoveChild(const std::shared_ptr<Key>& child)
    {
        childIndex.erase(FoldedName(child->name));
        // `child` must be a current child of this key, since the result of the find is erased as
        // it stands. Later subkeys move down one index.
        children.erase(std::find(children.begin(), children.end(), child));
    }
    // The result points into `values`: use it under the lock and before values are added or
    // erased.
    RegistryValue* Value(WStringView valueName)
    {
        for (auto& value : values) {
            if (platform::WideEqualsNoCase(value.first, valueName)) return &value.second;
        }
        return nullptr;
    }
};

// Rights belong to the handle, not to the key, so two handles to one key can allow different
// things.
struct OpenKey {
    std::shared_ptr<Key> key;
    DWORD access;
};

// The state shared by both namespaces below. `lock` guards the trees, the handle table and the
// counter. Functions ending in Locked expect the caller to hold it, and must not call the public
// functions that take it, because the mutex is not recursive.
struct Registry {
    std::mutex lock;
    std::shared_ptr<Key> localMachine = std::make_shared<Key>(WIDE("HKEY_LOCAL_MACHINE"));
    std::shared_ptr<Key> currentUser = std::make_shared<Key>(WIDE("HKEY_CURRENT_USER"));
    std::shared_ptr<Key> classesRoot = std::make_shared<Key>(WIDE("HKEY_CLASSES_ROOT"));
    std::unordered_map<uintptr_t, OpenKey> handles;
    uint64_t lastHandle = 0;
};

Registry& TheRegistry()
{
    // Created on first use and not destroyed, so code running during static destruction can still
    // reach the registry.
    static Registry* registry = new Registry;
    return *registry;
}

// Null for a value that is not one of the three roots, which is also how callers tell roots from
// table handles.
std::shared_ptr<Key> RootLocked(Registry& r, HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE) return r.localMachine;
    if (root == HKEY_CURRENT_USER) return r.currentUser;
    if (root == HKEY_CLASSES_ROOT) return r.classesRoot;
    return nullptr;
}

// The key behind a handle (a root or an open key) if it grants `needed`; otherwise null
// with the error in *error.
std::shared_ptr<Key> ResolveLocked(Registry& r, HKEY handle, DWORD needed, DWORD* error)
{
    // A root has no entry in the table and no recorded rights, so it grants whatever is needed.
    if (auto root = RootLocked(r, handle)) return root;
    auto it = r.handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == r.handles.end()) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    // Tested before the rights, so a stale handle answers ERROR_KEY_DELETED whatever it was opened
    // with.
    if (it->second.key->deleted) {
        *error = ERROR_KEY_DELETED;
        return nullptr;
    }
    // Each needed bit must be present. With `needed` 0 the test passes for a handle of any rights.
    if ((it->second.access & needed) != needed) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return it->second.key;
}

// Splits "A\\B\\C" into its parts. One trailing backslash is allowed, as Windows allows it;
// a leading one or an empty part is ERROR_BAD_PATHNAME. Null and "" give no parts.
bool SplitPath(const WCHAR* path, std::vector<WStringView>* parts)
{
    parts->clear();
    if (!path || !*path) return true;
    // The parts are views into `path`, so its text must outlive them.
    WStringView rest(path);
    // Takes off just one: "A\\" gives the part A, while "A\\\\" leaves an empty last part that the
    // loop rejects. A lone "\\" becomes empty here and fails on the next line.
    if (rest.back() == '\\') rest.remove_suffix(1);
    if (rest.empty() || rest.front() == '\\') return false;
    for (;;) {
        size_t slash = rest.find(WCHAR('\\'));
        // When no backslash is left, `slash` is npos and substr takes the whole rest as the last
        // part.
        WStringView part = rest.substr(0, slash);
        if (part.empty()) return false;
        parts->push_back(part);
        if (slash == WStringView::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

// Gives null as soon as a part is missing; with no parts, the starting key itself.
std::shared_ptr<Key> WalkLocked(std::shared_ptr<Key> key, const std::vector<WStringView>& parts)
{
    for (WStringView part : parts) {
        if (!key) break;
        key = key->Child(part);
    }
    return key;
}

// Walks down from `key`, creating what is missing; *created tells whether the last part
// was new.
std::shared_ptr<Key> CreateLocked(std::shared_ptr<Key> key, const std::vector<WStringView>& parts, bool* created)
{
    *created = false;
    // Once one part had to be created, those after it are new as well, since a fresh key has no
    // children. With no parts the starting key comes back and *created stays false.
    for (WStringView part : parts) {
        auto child = key->Child(part);
        if (!child) {
            child = std::make_shared<Key>(WString(part));
            key->AddChild(child);
            key->lastWrite = FileTimeNow();
            *created = true;
        } else {
            *created = false;
        }
        key = std::move(child);
    }
    return key;
}

HKEY AddKeyHandleLocked(Registry& r, std::shared_ptr<Key> key, DWORD access)
{
    // The counter is raised first, so the first handle is the base plus 4 and the second the base
    // plus 8. Closing a handle does not lower it.
    uintptr_t value = kKeyHandleBase + uintptr_t(++r.lastHandle) * 4;
    r.handles.emplace(value, OpenKey{std::move(key), access});
    return reinterpret_cast<HKEY>(value);
}

// Rights a handle opened with `desired` gets; generic rights map as they do for keys.
DWORD MapKeyAccess(DWORD desired)
{
    // The generic bits are taken out and replaced by key rights, because ResolveLocked compares
    // key rights bit by bit: GENERIC_READ | KEY_SET_VALUE becomes KEY_READ | KEY_SET_VALUE.
    DWORD granted = desired & ~DWORD(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
    // Keys carry no access lists here, so the maximum allowed is full access.
    if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) granted |= KEY_ALL_ACCESS;
    if (desired & GENERIC_READ) granted |= KEY_READ;
    if (desired & GENERIC_WRITE) granted |= KEY_WRITE;
    if (desired & GENERIC_EXECUTE) granted |= KEY_EXECUTE;
    return granted;
}

// Goes through the whole subtree because a handle may be open on a key at any depth. It sets flags
// only; unlinking the top key from its parent is left to the caller.
void MarkDeleted(Key& key)
{
    key.deleted = true;
    for (auto& child : key.children) MarkDeleted(*child);
}

// For the handle-less functions: the root's key, or an exception for an unknown root.
std::shared_ptr<Key> RootOrThrow(Registry& r, HKEY root)
{
    auto key = RootLocked(r, root);
    if (!key) throw std::invalid_argument("sim registry: unknown root key");
    return key;
}

// The result points into `path`: pass a string that outlives it, not a temporary.
std::vector<WStringView> PartsOrThrow(const WString& path)
{
    std::vector<WStringView> parts;
    if (!SplitPath(path.c_str(), &parts)) throw std::invalid_argument("sim registry: malformed key path");
    return parts;
}

// The quiet counterpart of RootOrThrow and PartsOrThrow: an unknown root, a malformed path and a
// missing key all give null. The parts do not leave this function, so a temporary `path` is fine.
std::shared_ptr<Key> FindKeyLocked(Registry& r, HKEY root, const WString& path)
{
    auto key = RootLocked(r, root);
    std::vector<WStringView> parts;
    if (!key || !SplitPath(path.c_str(), &parts)) return nullptr;
    return WalkLocked(std::move(key), parts);
}

// Overwriting replaces type and data but keeps the value's place and the spelling of its name from
// the first write.
void StoreValue(Key& key, WStringView name, RegistryValue value)
{
    if (RegistryValue* existing = key.Value(name)) {
        *existing = std::move(value);
    } else {
        key.values.emplace_back(WString(name), std::move(value));
    }
    key.lastWrite = FileTimeNow();
}

// `count` is in WCHARs and includes the NULs that are to be stored.
std::vector<BYTE> BytesOf(const WCHAR* text, size_t count)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(text);
    return std::vector<BYTE>(bytes, bytes + count * sizeof(WCHAR));
}

}  // namespace

void SetValue(HKEY root, platform::WStringView path, platform::WStringView name, DWORD type,
              std::vector<BYTE> data)
{
    Registry& r = TheRegistry();
    // SplitPath needs NUL-terminated text, which a view does not promise. The parts point into
    // this copy, so it has to live until CreateLocked is done.
    WString pathText(path);
    std::lock_guard<std::mutex> hold(r.lock);
    bool created = false;
    // Root and path are both checked before CreateLocked runs, so an exception leaves the tree
    // unchanged.
    auto key = CreateLocked(RootOrThrow(r, root), PartsOrThrow(pathText), &created);
    StoreValue(*key, name, RegistryValue{type, std::move(data)});
}

void SetDword(HKEY root, platform::WStringView path, platform::WStringView name, DWORD value)
{
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    SetValue(root, path, name, REG_DWORD, std::move(bytes));
}

void SetString(HKEY root, platform::WStringView path, platform::WStringView name, platform::WStringView value,
               DWORD type)
{
    WString text(value);
    // The extra one takes in the NUL that c_str() supplies: "ab" is stored as 3 WCHARs.
    SetValue(root, path, name, type, BytesOf(text.c_str(), text.size() + 1));
}

void SetMultiString(HKEY root, platform::WStringView path, platform::WStringView name,
                    const std::vector<platform::WString>& values)
{
    WString joined;
    for (const auto& value : values) {
        joined += value;
        joined += WCHAR(0);
    }
    // Ends the list: "a" and "b" become a, 0, b, 0, 0, which is 5 WCHARs. An empty list is stored
    // as this single NUL.
    joined += WCHAR(0);
    SetValue(root, path, name, REG_MULTI_SZ, BytesOf(joined.data(), joined.size()));
}

// A key that exists already stays as it is, values and write time included.
void CreateKey(HKEY root, platform::WStringView path)
{
    Registry& r = TheRegistry();
    WString pathText(path);
    std::lock_guard<std::mutex> hold(r.lock);
    bool created = false;
    CreateLocked(RootOrThrow(r, root), PartsOrThrow(pathText), &created);
}

std::optional<RegistryValue> GetValue(HKEY root, platform::WStringView path, platform::WStringView name)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto key = FindKeyLocked(r, root, WString(path));
    if (!key) return std::nullopt;
    const RegistryValue* value = key->Value(name);
    if (!value) return std::nullopt;
    // The copy is made before the lock is released, so later writes do not affect it.
    return *value;
}

std::optional<DWORD> GetDword(HKEY root, platform::WStringView path, platform::WStringView name)
{
    auto value = GetValue(root, path, name);
    // The length is tested as well as the type, because writers store bytes of any length under
    // any type.
    if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD)) return std::nullopt;
    DWORD number = 0;
    std::memcpy(&number, value->data.data(), sizeof number);
    return number;
}

std::optional<platform::WString> GetString(HKEY root, platform::WStringView path, platform::WStringView name)
{
    auto value = GetValue(root, path, name);
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
    // The data need not be whole characters or end in a NUL: the division drops a leftover byte,
    // and the loop below removes however many NULs are at the end. NULs inside the text stay.
    WString text(value->data.size() / sizeof(WCHAR), WCHAR(0));
    std::memcpy(text.data(), value->data.data(), text.size() * sizeof(WCHAR));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

bool KeyExists(HKEY root, platform::WStringView path)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    return FindKeyLocked(r, root, WString(path)) != nullptr;
}

// Looks up the parent first, since a node cannot find its own, then flags the subtree and unlinks
// its top key.
bool DeleteKey(HKEY root, platform::WStringView path)
{
    Registry& r = TheRegistry();
    WString pathText(path);
    std::lock_guard<std::mutex> hold(r.lock);
    auto parent = RootLocked(r, root);
    std::vector<WStringView> parts;
    // A root itself cannot be removed.
    if (!parent || !SplitPath(pathText.c_str(), &parts) || parts.empty()) return false;
    // A view into pathText rather than into `parts`, so it survives the pop_back.
    WStringView last = parts.back();
    parts.pop_back();
    parent = WalkLocked(std::move(parent), parts);
    if (!parent) return false;
    std::shared_ptr<Key> child = parent->Child(last);
    if (!child) return false;
    MarkDeleted(*child);
    parent->RemoveChild(child);
    parent->lastWrite = FileTimeNow();
    return true;
}

bool DeleteValue(HKEY root, platform::WStringView path, platform::WStringView name)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto key = FindKeyLocked(r, root, WString(path));
    if (!key) return false;
    // Searches here instead of calling Key::Value because erase needs an iterator.
    auto it = std::find_if(key->values.begin(), key->values.end(),
                           [&](const auto& value) { return platform::WideEqualsNoCase(value.first, name); });
    if (it == key->values.end()) return false;
    key->values.erase(it);
    key->lastWrite = FileTimeNow();
    return true;
}

void ClearRegistry()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    // Each root gets a new node instead of being emptied, since the old one now carries the
    // deleted flag. The handle table is left alone, and nodes with open handles live on.
    for (auto* root : {&r.localMachine, &r.currentUser, &r.classesRoot}) {
        // Handles opened on a root itself (RegOpenKeyExW with an empty path) go stale too.
        MarkDeleted(**root);
        *root = std::make_shared<Key>((*root)->name);
    }
}

size_t OpenKeyCount()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.handles.size();
}

}  // namespace sim

namespace platform {

using sim::FaultError;
using sim::TheRegistry;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Runs after *result is cleared, so a fault leaves the caller a null handle, and before the
    // lock is taken.
    if (auto fault = sim::Checkpoint("RegOpenKeyExW", ERROR_ACCESS_DENIED)) return LSTATUS(FaultError(*fault));

    std::vector<WStringView> parts;
    if (!sim::SplitPath(subKey, &parts)) return ERROR_BAD_PATHNAME;
    sim::Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    DWORD error = 0;
    // Asks for no particular right: a subkey can be opened through a handle of any access, and the
    // new handle's rights come from `desired` alone.
    auto start = sim::ResolveLocked(r, key, 0, &error);
    if (!start) return LSTATUS(error);
    // Null or "" opens a new handle to the same key.
    auto target = sim::WalkLocked(std::move(start), parts);
    if (!target) return ERROR_FILE_NOT_FOUND;
    *result = sim::AddKeyHandleLocked(r, std::move(target), sim::MapKeyAccess(desired));
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                        LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (auto fault = sim::Checkpoint("RegCreateKeyExW", ERROR_ACCESS_DENIED)) return LSTATUS(FaultError(*fault));

    std::vector<WStringView> parts;
    if (!sim::SplitPath(subKey, &parts)) return ERROR_BAD_PATHNAME;
    sim::Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    DWORD error = 0;
    auto start = sim::ResolveLocked(r, key, 0, &error);
    if (!start) return LSTATUS(error);
    // Creating needs KEY_CREATE_SUB_KEY on the handle given; opening what exists does not.
    if (!sim::WalkLocked(start, parts) && !sim::ResolveLocked(r, key, KEY_CREATE_SUB_KEY, &error)) {
        return LSTATUS(error);
    }
    bool created = false;
    // The lock has been held since the walk above, so no other thread can add or remove a key
    // between that check and this step. An empty path creates nothing and reports
    // REG_OPENED_EXISTING_KEY.
    auto target = sim::CreateLocked(std::move(start), parts, &created);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = sim::AddKeyHandleLocked(r, std::move(target), sim::MapKeyAccess(desired));
    return ERROR_SUCCESS;
}

// Also answers queries without a buffer: `size` without `data` gets the needed size and
// ERROR_SUCCESS, and with neither the call tells the type or just whether the value exists.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    if (auto fault = sim::Checkpoint("RegQueryValueExW", ERROR_ACCESS_DENIED)) return LSTATUS(FaultError(*fault));

    sim::Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    DWORD error = 0;
    auto target = sim::ResolveLocked(r, key, KEY_QUERY_VALUE, &error);
    if (!target) return LSTATUS(error);
    const sim::RegistryValue* value = target->Value(valueName ? WStringView(valueName) : WStringView());
    if (!value) return ERROR_FILE_NOT_FOUND;

    const DWORD needed = DWORD(value->data.size());
    if (type) *type = value->type;
    if (!size) return ERROR_SUCCESS;
    // For a 4-byte value and a 2-byte buffer, *size becomes 4 and the buffer stays untouched;
    // *type has been filled in already.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // An empty vector may give a null data(), which memcpy must not be passed even for 0 bytes.
    if (data && needed != 0) std::memcpy(data, value->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    // Null with size 0 is accepted and stores an empty value.
    if (!data && size != 0) return ERROR_NOACCESS;
    if (auto fault = sim::Checkpoint("RegSetValueExW", ERROR_ACCESS_DENIED)) return LSTATUS(FaultError(*fault));

    sim::Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    DWORD error = 0;
    auto target = sim::ResolveLocked(r, key, KEY_SET_VALUE, &error);
    if (!target) return LSTATUS(error);
    // The bytes are stored as given: no NUL is added and the type is not compared with the data. A
    // null name means the default value, as "" does.
    sim::StoreValue(*target, valueName ? WStringView(valueName) : WStringView(),
                    sim::RegistryValue{type, std::vector<BYTE>(data, data + size)});
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    if (auto fault = sim::Checkpoint("RegDeleteValueW", ERROR_ACCESS_DENIED)) return LSTATUS(FaultError(*fault));

    sim::Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    DWORD error = 0;
    auto target = sim::ResolveLocked(r, key, KEY_SET_VALUE, &error);
    if (!target) return LSTATUS(error);
    WStringView name = valueName ? WStringView(valueName) : WStringView();
    auto& values = target->values;
    // Names are compared as in Key::Value, so a value can be deleted under another spelling than
    // it was written with.
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const auto& value) { return WideEqualsNoCase(value.first, name); });
    if (it == values.end()) return ERROR_FILE_NOT_FOUND;
    values.erase(it);
    target->lastWrite = sim::FileTimeNow();
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD classLength, FILETIME* lastWriteTime)
{
    if (!name || !nameLength || reserved || (keyClass && !classLength)) return ERROR_INVALID_PARAMETER;
    if (auto fault = sim::Checkpoint("RegEnumKeyExW", ERROR_ACCESS_DENIED)) return LSTATUS(FaultError(*fault));

    sim::Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    DWORD error = 0;
    auto target = sim::ResolveLocked(r, key, KEY_ENUMERATE_SUB_KEYS, &error);
    if (!target) return LSTATUS(error);
    // Indexes are positions at the time of the call. Removing subkey 0 turns 1 into 0, so a loop
    // that deletes as it goes should stay at index 0 or run backwards.
    if (index >= target->children.size()) return ERROR_NO_MORE_ITEMS;
    const sim::Key& child = *target->children[index];

    // The buffer must hold the name and its NUL; when it cannot, *nameLength stays as given.
    const DWORD length = DWORD(child.name.size());
    // Lengths count WCHARs: "Render" has 6, so *nameLength must be at least 7 on entry, and 6
    // comes back without the NUL.
    if (*nameLength <= length) return ERROR_MORE_DATA;
    std::memcpy(name, child.name.c_str(), (length + 1) * sizeof(WCHAR));
    *nameLength = length;
    // Keys have no class here: an empty one.
    if (keyClass && *classLength > 0) keyClass[0] = 0;
    if (classLength) *classLength = 0;
    if (lastWriteTime) {
        lastWriteTime->dwLowDateTime = DWORD(child.lastWrite);
        lastWriteTime->dwHighDateTime = DWORD(child.lastWrite >> 32);
    }
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    std::shared_ptr<sim::Key> closing;  // released after the lock
    sim::Registry& r = TheRegistry();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        // Closing a predefined root is allowed and does nothing.
        if (sim::RootLocked(r, key)) return ERROR_SUCCESS;
        // Looked up directly instead of through ResolveLocked, which would refuse a removed key;
        // such a handle must still be closable.
        auto it = r.handles.find(reinterpret_cast<uintptr_t>(key));
        if (it == r.handles.end()) return ERROR_INVALID_HANDLE;
        // Taking the reference out first means the erase destroys no key. If this was the last
        // owner of a removed key, its subtree is freed after the lock is released.
        closing = std::move(it->second.key);
        r.handles.erase(it);
    }
    return ERROR_SUCCESS;
}

}  // namespace platform
