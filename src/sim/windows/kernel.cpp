// The simulated kernel: the handle table, events, waits, threads, the calling thread's last
// error and the performance counter.
//
// One lock guards the table and the state of every waitable object, and one condition
// variable is notified whenever such a state changes; a wait re-examines all of its objects
// when woken. That keeps WaitForMultipleObjects with waitAll exact (the objects are taken
// together, under the lock) at the price of waking every waiter on every change, which is
// nothing for the few threads of a simulated machine.
#include "sim/windows/kernel.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sim/machine/faults.h"

namespace sim {
namespace {

using platform::WString;
using platform::WStringView;

constexpr DWORD kReadControl = 0x00020000;  // STANDARD_RIGHTS_READ/WRITE/EXECUTE
constexpr DWORD kThreadAllAccess = 0x001FFFFF;
constexpr DWORD kThreadTerminate = 0x0001;

// Handle values: far from anything a pointer or a system handle would be, a multiple of 4
// as Windows' are, and never reused, so a closed handle stays invalid.
constexpr uintptr_t kHandleBase = uintptr_t(0x10000000) << 16;

class Waitable : public KernelObject {
public:
    // Both are called under the kernel lock.
    virtual bool Signalled() const = 0;
    // What a wait that this object satisfied does to it (an auto-reset event resets).
    virtual void Acquire() {}
};

class Event final : public Waitable {
public:
    Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
    bool Signalled() const override { return signalled_; }
    void Acquire() override
    {
        if (!manualReset_) signalled_ = false;
    }
    void Set(bool signalled) { signalled_ = signalled; }

private:
    const bool manualReset_;
    bool signalled_;
};

class Thread final : public Waitable {
public:
    explicit Thread(DWORD id) : id(id) {}
    bool Signalled() const override { return finished; }

    const DWORD id;
    bool finished = false;
    // TerminateThread marked the thread as ended; what its routine returns later is ignored.
    bool terminated = false;
    DWORD exitCode = STILL_ACTIVE;
};

struct Kernel {
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<uintptr_t, HandleEntry> handles;
    uint64_t lastHandle = 0;
    // Named events by normalized name; an entry expires with its event.
    std::map<WString, std::weak_ptr<Event>> names;
    // Named events that the simulated system keeps alive itself.
    std::map<WString, std::shared_ptr<Event>> systemHeld;
};

// Never destroyed: threads that outlive main() may still touch it.
Kernel& TheKernel()
{
    static Kernel* kernel = new Kernel;
    return *kernel;
}

thread_local DWORD t_lastError = ERROR_SUCCESS;
thread_local DWORD t_threadId = 0;
// The simulated thread this is, for the threads CreateThread started (null for the others).
thread_local const Thread* t_self = nullptr;
std::atomic<DWORD> g_lastThreadId{0};

DWORD NewThreadId() { return g_lastThreadId.fetch_add(4) + 4; }

HANDLE AddHandleLocked(Kernel& k, std::shared_ptr<KernelObject> object, DWORD access)
{
    uintptr_t value = kHandleBase + uintptr_t(++k.lastHandle) * 4;
    k.handles.emplace(value, HandleEntry{std::move(object), access});
    return reinterpret_cast<HANDLE>(value);
}

// The object of `handle` as a T, if the handle is open, names a T and grants `needed`;
// otherwise null with the error in *error.
template <class T>
std::shared_ptr<T> FindLocked(Kernel& k, HANDLE handle, DWORD needed, DWORD* error)
{
    auto it = k.handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == k.handles.end()) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    auto object = std::dynamic_pointer_cast<T>(it->second.object);
    if (!object) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if ((it->second.access & needed) != needed) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return object;
}

// Event names as the object manager compares them: case-insensitive; "Local\" is the
// session namespace a bare name lives in, "Global\" the machine's; any other backslash
// names a directory that does not exist.
bool NormalizeEventName(WStringView name, WString* key, DWORD* error)
{
    WString lower(name);
    platform::WideToLowerAscii(lower);
    const WString local = WIDE("local\\");
    const WString global = WIDE("global\\");
    size_t rest = 0;
    if (lower.starts_with(local)) {
        lower.erase(0, local.size());
    } else if (lower.starts_with(global)) {
        rest = global.size();
    }
    if (lower.find(WCHAR('\\'), rest) != WString::npos) {
        *error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    *key = std::move(lower);
    return true;
}

std::shared_ptr<Event> FindNamedLocked(Kernel& k, const WString& key)
{
    auto it = k.names.find(key);
    if (it == k.names.end()) return nullptr;
    if (auto event = it->second.lock()) return event;
    k.names.erase(it);
    return nullptr;
}

std::shared_ptr<Event> FindNamed(Kernel& k, WStringView name)
{
    WString key;
    DWORD error = 0;
    if (!NormalizeEventName(name, &key, &error)) return nullptr;
    return FindNamedLocked(k, key);
}

// Access rights that OpenEventW grants for a request that may use generic rights.
DWORD MapEventAccess(DWORD desired)
{
    DWORD granted = desired & ~DWORD(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
    if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) granted |= EVENT_ALL_ACCESS;
    if (desired & GENERIC_READ) granted |= kReadControl | EVENT_QUERY_STATE;
    if (desired & GENERIC_WRITE) granted |= kReadControl | EVENT_MODIFY_STATE;
    if (desired & GENERIC_EXECUTE) granted |= kReadControl | SYNCHRONIZE;
    return granted;
}

BOOL ChangeEvent(HANDLE handle, bool signalled)
{
    Kernel& k = TheKernel();
    DWORD error = 0;
    {
        std::lock_guard<std::mutex> hold(k.lock);
        auto event = FindLocked<Event>(k, handle, EVENT_MODIFY_STATE, &error);
        if (event) {
            event->Set(signalled);
            if (signalled) k.changed.notify_all();
            return TRUE;
        }
    }
    platform::SetLastError(error);
    return FALSE;
}

// A thread that TerminateThread stopped would never run again on Windows. The host thread
// under it cannot be stopped, so the first wait it is in or enters afterwards is where it
// stays: it lets go of the objects it waited for (a named event lives on only for its other
// owners, and no signal meant for a live thread is taken) and sleeps for good, the kernel
// lock released. It touches nothing its owner may have freed meanwhile.
// The objects of one wait, on the waiting thread's stack: no more than Windows lets a wait
// name, and no allocation that a thread waiting at process exit would seem to leak.
using WaitObjects = std::array<std::shared_ptr<Waitable>, MAXIMUM_WAIT_OBJECTS>;

[[noreturn]] void StayStopped(std::unique_lock<std::mutex>& hold, WaitObjects& objects)
{
    for (auto& object : objects) object.reset();
    // Notified by nothing, and never destroyed: the process ends with the thread in it.
    static std::condition_variable& never = *new std::condition_variable;
    for (;;) never.wait(hold);
}

bool Stopped() { return t_self && t_self->terminated; }

DWORD Wait(const HANDLE* handles, DWORD count, bool waitAll, DWORD milliseconds)
{
    Kernel& k = TheKernel();
    std::unique_lock<std::mutex> hold(k.lock);
    // Held for the whole wait, so that a handle closed meanwhile cannot take the object. The
    // callers let no more than MAXIMUM_WAIT_OBJECTS through.
    WaitObjects objects;
    if (Stopped()) StayStopped(hold, objects);
    for (DWORD i = 0; i < count; ++i) {
        DWORD error = 0;
        auto object = FindLocked<Waitable>(k, handles[i], SYNCHRONIZE, &error);
        if (!object) {
            hold.unlock();
            platform::SetLastError(error);
            return WAIT_FAILED;
        }
        if (waitAll) {
            for (DWORD j = 0; j < i; ++j) {
                if (objects[j] == object) {
                    hold.unlock();
                    platform::SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
        objects[i] = std::move(object);
    }

    const bool forever = milliseconds == INFINITE;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (DWORD i = 0; i < count; ++i) all = all && objects[i]->Signalled();
            if (all) {
                for (DWORD i = 0; i < count; ++i) objects[i]->Acquire();
                return WAIT_OBJECT_0;
            }
        } else {
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->Signalled()) {
                    objects[i]->Acquire();
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        if (forever) {
            k.changed.wait(hold);
        } else {
            if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
            k.changed.wait_until(hold, deadline);
        }
        if (Stopped()) StayStopped(hold, objects);
    }
}

}  // namespace

size_t OpenHandleCount()
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    return k.handles.size();
}

bool IsNamedEventSignalled(platform::WStringView name)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    auto event = FindNamed(k, name);
    return event && event->Signalled();
}

bool SignalNamedEvent(platform::WStringView name)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    auto event = FindNamed(k, name);
    if (!event) return false;
    event->Set(true);
    k.changed.notify_all();
    return true;
}

bool CreateSystemNamedEvent(platform::WStringView name, bool manualReset, bool initialState)
{
    WString key;
    DWORD error = 0;
    if (name.empty() || !NormalizeEventName(name, &key, &error)) return false;
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    auto event = FindNamedLocked(k, key);
    if (!event) {
        event = std::make_shared<Event>(manualReset, initialState);
        k.names[key] = event;
    }
    k.systemHeld[key] = std::move(event);
    return true;
}

void ReleaseSystemNamedEvent(platform::WStringView name)
{
    WString key;
    DWORD error = 0;
    if (!NormalizeEventName(name, &key, &error)) return;
    std::shared_ptr<Event> dropped;  // released after the lock
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    auto it = k.systemHeld.find(key);
    if (it == k.systemHeld.end()) return;
    dropped = std::move(it->second);
    k.systemHeld.erase(it);
}

std::shared_ptr<KernelObject> ReferenceEvent(HANDLE handle, DWORD* error)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    DWORD scratch = 0;
    return FindLocked<Event>(k, handle, EVENT_MODIFY_STATE, error ? error : &scratch);
}

bool SignalEventObject(const std::shared_ptr<KernelObject>& object)
{
    auto event = std::dynamic_pointer_cast<Event>(object);
    if (!event) return false;
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    event->Set(true);
    k.changed.notify_all();
    return true;
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object, DWORD access)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    return AddHandleLocked(k, std::move(object), access);
}

std::optional<HandleEntry> LookupHandle(HANDLE handle)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    auto it = k.handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == k.handles.end()) return std::nullopt;
    return it->second;
}

}  // namespace sim

namespace platform {

using sim::FaultError;
using sim::TheKernel;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    // An empty name makes an unnamed event, as on Windows.
    const bool named = name && *name;
    WString key;
    if (named) {
        DWORD error = 0;
        if (!sim::NormalizeEventName(name, &key, &error)) {
            SetLastError(error);
            return nullptr;
        }
    }
    if (auto fault = sim::Checkpoint("CreateEventW", 0)) {
        SetLastError(FaultError(*fault));
        return nullptr;
    }

    sim::Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    if (named) {
        if (auto existing = sim::FindNamedLocked(k, key)) {
            // The existing event keeps its kind and state; the arguments are ignored.
            HANDLE handle = sim::AddHandleLocked(k, existing, EVENT_ALL_ACCESS);
            SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
    }
    auto event = std::make_shared<sim::Event>(manualReset != FALSE, initialState != FALSE);
    if (named) k.names[key] = event;
    HANDLE handle = sim::AddHandleLocked(k, std::move(event), EVENT_ALL_ACCESS);
    // Callers tell a new named event from an existing one by the last error, so success
    // clears it.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WString key;
    DWORD error = 0;
    if (!sim::NormalizeEventName(name, &key, &error)) {
        SetLastError(error);
        return nullptr;
    }
    if (auto fault = sim::Checkpoint("OpenEventW", 0)) {
        SetLastError(FaultError(*fault));
        return nullptr;
    }

    sim::Kernel& k = TheKernel();
    std::lock_guard<std::mutex> hold(k.lock);
    auto event = sim::FindNamedLocked(k, key);
    if (!event) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return sim::AddHandleLocked(k, std::move(event), sim::MapEventAccess(desiredAccess));
}

BOOL SetEvent(HANDLE event)
{
    if (auto fault = sim::Checkpoint("SetEvent", ERROR_ACCESS_DENIED)) {
        SetLastError(FaultError(*fault));
        return FALSE;
    }
    return sim::ChangeEvent(event, true);
}

BOOL ResetEvent(HANDLE event)
{
    if (auto fault = sim::Checkpoint("ResetEvent", ERROR_ACCESS_DENIED)) {
        SetLastError(FaultError(*fault));
        return FALSE;
    }
    return sim::ChangeEvent(event, false);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    if (auto fault = sim::Checkpoint("WaitForSingleObject", ERROR_ACCESS_DENIED)) {
        SetLastError(FaultError(*fault));
        return WAIT_FAILED;
    }
    return sim::Wait(&handle, 1, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (auto fault = sim::Checkpoint("WaitForMultipleObjects", ERROR_ACCESS_DENIED)) {
        SetLastError(FaultError(*fault));
        return WAIT_FAILED;
    }
    return sim::Wait(handles, count, waitAll != FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<sim::KernelObject> closing;  // released after the lock
    {
        sim::Kernel& k = TheKernel();
        std::lock_guard<std::mutex> hold(k.lock);
        auto it = k.handles.find(reinterpret_cast<uintptr_t>(handle));
        if (it != k.handles.end()) {
            closing = std::move(it->second.object);
            k.handles.erase(it);
        }
    }
    if (!closing) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // There is no ResumeThread here, so a suspended thread could never run.
    if (creationFlags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (auto fault = sim::Checkpoint("CreateThread", 0)) {
        SetLastError(FaultError(*fault));
        return nullptr;
    }

    auto thread = std::make_shared<sim::Thread>(sim::NewThreadId());
    try {
        // The routine owns a reference: the object outlives a handle closed while it runs.
        std::thread([thread, start, parameter] {
            sim::t_threadId = thread->id;
            sim::t_self = thread.get();
            DWORD exitCode = start(parameter);
            sim::Kernel& k = TheKernel();
            {
                std::lock_guard<std::mutex> hold(k.lock);
                if (!thread->terminated) thread->exitCode = exitCode;
                thread->finished = true;
            }
            k.changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = thread->id;
    return sim::AddHandle(thread, sim::kThreadAllAccess);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (auto fault = sim::Checkpoint("GetExitCodeThread", ERROR_ACCESS_DENIED)) {
        SetLastError(FaultError(*fault));
        return FALSE;
    }
    sim::Kernel& k = TheKernel();
    DWORD error = 0;
    {
        std::lock_guard<std::mutex> hold(k.lock);
        if (auto object = sim::FindLocked<sim::Thread>(k, thread, 0, &error)) {
            *exitCode = object->exitCode;
            return TRUE;
        }
    }
    SetLastError(error);
    return FALSE;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode)
{
    if (auto fault = sim::Checkpoint("TerminateThread", ERROR_ACCESS_DENIED)) {
        SetLastError(FaultError(*fault));
        return FALSE;
    }
    // A simulated thread is a thread of the host system, which cannot be stopped from
    // outside: the thread counts as ended with `exitCode` at once (waits on it return, its
    // exit code is `exitCode`), and the routine stays in the wait it is in or enters next
    // (StayStopped), as if it had ended there.
    sim::Kernel& k = TheKernel();
    DWORD error = 0;
    {
        std::lock_guard<std::mutex> hold(k.lock);
        if (auto object = sim::FindLocked<sim::Thread>(k, thread, sim::kThreadTerminate, &error)) {
            if (!object->finished) {
                object->terminated = true;
                object->finished = true;
                object->exitCode = exitCode;
                k.changed.notify_all();
            }
            return TRUE;
        }
    }
    SetLastError(error);
    return FALSE;
}

DWORD GetCurrentThreadId()
{
    // Threads that CreateThread did not start get their number on first use.
    if (sim::t_threadId == 0) sim::t_threadId = sim::NewThreadId();
    return sim::t_threadId;
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetLastError() { return sim::t_lastError; }

void SetLastError(DWORD error) { sim::t_lastError = error; }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (auto fault = sim::Checkpoint("QueryPerformanceCounter", ERROR_ACCESS_DENIED)) {
        SetLastError(FaultError(*fault));
        return FALSE;
    }
    using Ticks = std::chrono::duration<LONGLONG, std::ratio<1, 10000000>>;
    count->QuadPart = std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (auto fault = sim::Checkpoint("QueryPerformanceFrequency", ERROR_ACCESS_DENIED)) {
        SetLastError(FaultError(*fault));
        return FALSE;
    }
    frequency->QuadPart = 10000000;
    return TRUE;
}

void GetLocalTime(LPSYSTEMTIME time)
{
    if (!time) return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count();
    time->wYear = WORD(1900 + local.tm_year);
    time->wMonth = WORD(local.tm_mon + 1);
    time->wDayOfWeek = WORD(local.tm_wday);
    time->wDay = WORD(local.tm_mday);
    time->wHour = WORD(local.tm_hour);
    time->wMinute = WORD(local.tm_min);
    time->wSecond = WORD(local.tm_sec);
    time->wMilliseconds = WORD(ms < 0 ? 0 : ms > 999 ? 999 : ms);
}

}  // namespace platform
