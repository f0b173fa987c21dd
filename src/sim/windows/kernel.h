// Kernel objects of the simulated system: events, threads, files and device handles, all
// reached through one table of handles. A handle is an opaque number from that table, never
// a pointer, so a stale or made-up handle is rejected (ERROR_INVALID_HANDLE) instead of
// touching freed memory. An object lives while a handle to it is open, a wait holds it or
// (for a thread) its routine runs.
//
// The platform functions themselves (platform::CreateEventW, platform::WaitForSingleObject,
// platform::CreateFileW, ...) are declared in platform/api.h; this header adds what the rest
// of the simulated system and the tests need around them.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "platform/api.h"
#include "platform/wide.h"

#ifndef _WIN32
// Codes and flags these functions use that the portable type header does not declare yet;
// the Windows SDK declares all of them.
#ifndef ERROR_INVALID_FUNCTION
#define ERROR_INVALID_FUNCTION 1L
#endif
#ifndef ERROR_TOO_MANY_OPEN_FILES
#define ERROR_TOO_MANY_OPEN_FILES 4L
#endif
#ifndef ERROR_FILE_EXISTS
#define ERROR_FILE_EXISTS 80L
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef ERROR_NOACCESS
#define ERROR_NOACCESS 998L
#endif
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259
#endif
#ifndef MAXIMUM_WAIT_OBJECTS
#define MAXIMUM_WAIT_OBJECTS 64
#endif
#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004
#endif
#ifndef TRUNCATE_EXISTING
#define TRUNCATE_EXISTING 5
#endif
#ifndef GENERIC_EXECUTE
#define GENERIC_EXECUTE 0x20000000L
#endif
#ifndef GENERIC_ALL
#define GENERIC_ALL 0x10000000L
#endif
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000L
#endif
#ifndef FILE_READ_DATA
#define FILE_READ_DATA 0x0001
#endif
#ifndef FILE_WRITE_DATA
#define FILE_WRITE_DATA 0x0002
#endif
#ifndef FILE_APPEND_DATA
#define FILE_APPEND_DATA 0x0004
#endif
#endif  // !_WIN32
#ifndef EVENT_QUERY_STATE  // in Windows' own headers, not in mingw-w64's
#define EVENT_QUERY_STATE 0x0001
#endif

namespace sim {

// The Win32 error a failing checkpoint of a Win32 function gives: the plan's code, or
// ERROR_ACCESS_DENIED when the plan names none.
inline DWORD FaultError(int32_t code) { return code != 0 ? DWORD(code) : DWORD(ERROR_ACCESS_DENIED); }

class KernelObject;

// ---- Test helpers ---------------------------------------------------------------------

// Handles of the table that were created and not yet closed (events, threads, files,
// devices). A test compares it with the count it saw at its start to prove that every
// handle the code under test obtained was closed.
size_t OpenHandleCount();

// Named events, reached without a handle, for the simulated driver and the tests. Names
// compare as CreateEventW compares them (case-insensitive, "Local\" is the default
// namespace, "Global\" another one).
// True when an event of that name exists and is signalled.
bool IsNamedEventSignalled(platform::WStringView name);
// Signals the event of that name as SetEvent does; false when there is no such event.
bool SignalNamedEvent(platform::WStringView name);

// A named event that the simulated system itself keeps alive (as a driver keeps the event
// it created), so that OpenEventW finds it. It holds no handle and so does not show in
// OpenHandleCount. Creating a name that exists keeps the existing event (and its state).
// False when the name is not a valid event name (say "Foo\\Bar", an unknown namespace).
bool CreateSystemNamedEvent(platform::WStringView name, bool manualReset, bool initialState);
// Drops the system's hold; the event goes when no handle to it remains either.
void ReleaseSystemNamedEvent(platform::WStringView name);

// A reference to the event behind `handle`, as a driver takes one on a handle that a caller
// passed it: the event lives on after the caller closes its handle. Null with
// ERROR_INVALID_HANDLE in *error for a handle that is not open or no event, and with
// ERROR_ACCESS_DENIED for a handle without EVENT_MODIFY_STATE.
std::shared_ptr<KernelObject> ReferenceEvent(HANDLE handle, DWORD* error);
// Signals an event so referenced, as SetEvent does; false for any other object.
bool SignalEventObject(const std::shared_ptr<KernelObject>& event);

// ---- Device paths ---------------------------------------------------------------------

// CreateFileW sends paths that begin with "\\?\" or "\\.\" (device interface paths such as
// "\\?\hdaudio#func_01&ven_10ec...#{6994ad04-...}\ewave") to this handler instead of the
// file system: a path it claims (returns true for) opens a device handle, any other fails
// with ERROR_FILE_NOT_FOUND. With no handler every such path fails. Pass nullptr to remove.
void SetDevicePathHandler(std::function<bool(const platform::WString& path)> claims);

// The path a device handle was opened with; nullopt for any other handle.
std::optional<platform::WString> DevicePathOf(HANDLE handle);
// Whether the handle is open on a file of the file system.
bool IsFileHandle(HANDLE handle);

// ---- For other parts of the simulated system ------------------------------------------

// An object of the handle table. Kinds defined elsewhere in the simulated system derive
// from it and find their object again with LookupHandle.
class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;
};

// Adds a handle to `object` with the access rights `access` and returns it.
HANDLE AddHandle(std::shared_ptr<KernelObject> object, DWORD access);

struct HandleEntry {
    std::shared_ptr<KernelObject> object;
    DWORD access = 0;
};
// The object and access of an open handle; nullopt when the handle is not open.
std::optional<HandleEntry> LookupHandle(HANDLE handle);

}  // namespace sim
