#include "driver/driver_event_listener.h"

#include <memory>
#include <new>

#include "frame/log.h"
#include "notify/client_callback.h"

namespace kovra {
namespace {

// A handle as the log prints it after "0x%x": its low 32 bits (INVALID_HANDLE_VALUE shows
// as ffffffff).
uint32_t HandleBits(HANDLE handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

}  // namespace

DWORD WINAPI WaitJDProc(LPVOID start)
{
    // The thread owns its start block and never touches the instance, so a thread that
    // outlives its instance (one stopped by force, even before it first ran) reaches no
    // freed memory.
    std::unique_ptr<ListenerThreadStart> own(static_cast<ListenerThreadStart*>(start));
    const HANDLE handles[2] = {own->jackEvent, own->terminateEvent};
    const HANDLE terminate = handles[1];

    WriteLog(WIDE("DriverEventCallback::WaitJDProc(), Start..."));
    DWORD status = platform::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    while (status == WAIT_OBJECT_0) {
        // A teardown that has begun wins over a jack event that came with it, so that no
        // callback starts once the destructor has asked the thread to end.
        if (platform::WaitForSingleObject(terminate, 0) == WAIT_OBJECT_0) {
            status = WAIT_OBJECT_0 + 1;
            break;
        }
        WriteLog(WIDE("DriverEventCallback::WaitJDProc(), Received JD Event."));
        NotifyClient(0, 0, kKindJackDetection, kEventChanged);
        platform::ResetEvent(handles[0]);
        // Signals that arrive during the pause gather in the manual-reset event and give one
        // callback after it. The pause waits on the terminate event, so a teardown during it
        // ends the thread at once.
        const DWORD pause = platform::WaitForSingleObject(terminate, kJackEventPauseMs);
        if (pause == WAIT_OBJECT_0) {
            status = WAIT_OBJECT_0 + 1;
            break;
        }
        if (pause != WAIT_TIMEOUT) {
            status = pause;
            break;
        }
        status = platform::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    }
    if (status == WAIT_OBJECT_0 + 1) {
        WriteLog(WIDE("DriverEventCallback::WaitJDProc(), Received Terminate Event."));
        return 0;
    }
    LogFormatted(WIDE("DriverEventCallback::WaitJDProc(), Wait Status = %d"), static_cast<int>(status));
    return 1;
}

DriverEventCallback::DriverEventCallback(const WCHAR* devicePath) : devicePath_(devicePath ? devicePath : WIDE(""))
{
    WriteLog(WIDE("DriverEventCallback::DriverEventCallback CONSTRUCTOR"));

    jackEvent_.Set(platform::CreateEventW(nullptr, TRUE, FALSE, kJackDetectionEventName));
    if (!jackEvent_.IsValid()) {
        WriteLog(WIDE("DriverEventCallback(), Fail to create event in the user mode."));
        return;
    }
    LogFormatted(WIDE("DriverEventCallback(), JD Event created from user space: %p"), jackEvent_.Get());
    platform::ResetEvent(jackEvent_.Get());

    terminateEvent_.Set(platform::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!terminateEvent_.IsValid()) {
        WriteLog(WIDE("DriverEventCallback(), Fail to create terminate thread event in the user mode."));
        jackEvent_.Reset();
        return;
    }

    const HANDLE opened = platform::CreateFileW(devicePath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    platform::ScopedHandle device(opened);
    if (!device.IsValid()) {
        LogFormatted(WIDE("DriverEventCallback(), CreateFile() failed. hFile=0x%x, Err_Code=0x%x."), HandleBits(opened),
                     static_cast<uint32_t>(platform::GetLastError()));
        terminateEvent_.Reset();
        jackEvent_.Reset();
        return;
    }

    uint64_t eventValue = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(jackEvent_.Get()));
    uint32_t reply = 0;
    DWORD returned = 0;
    if (!platform::DeviceIoControl(device.Get(), kIoctlRegisterJackEvent, &eventValue, sizeof eventValue, &reply,
                                   sizeof reply, &returned, nullptr)) {
        LogFormatted(WIDE("DriverEventCallback(), DeviceIoControl() failed. Error Code(0x%x)"),
                     static_cast<uint32_t>(platform::GetLastError()));
        terminateEvent_.Reset();
        jackEvent_.Reset();
        return;  // the device closes with its owner
    }

    platform::ResetEvent(jackEvent_.Get());
    auto* start = new (std::nothrow) ListenerThreadStart{jackEvent_.Get(), terminateEvent_.Get()};
    if (!start) return;  // as a thread that could not be created
    thread_.Set(platform::CreateThread(nullptr, 0, WaitJDProc, start, 0, nullptr));
    if (!thread_.IsValid()) delete start;
}

DriverEventCallback::~DriverEventCallback()
{
    WriteLog(WIDE("DriverEventCallback::~DriverEventCallback DESTRUCTOR"));
    if (terminateEvent_.IsValid() && thread_.IsValid()) {
        platform::SetEvent(terminateEvent_.Get());
        if (platform::WaitForSingleObject(thread_.Get(), kListenerStopWaitMs) != WAIT_OBJECT_0) {
            WriteLog(WIDE("DriverEventCallback::~DriverEventCallback(), WaitForSingleObject() timed out, "
                          "TerminateThread()..."));
            platform::TerminateThread(thread_.Get(), 0);
        }
    }

    const HANDLE opened = platform::CreateFileW(devicePath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    platform::ScopedHandle device(opened);
    if (!device.IsValid()) {
        LogFormatted(WIDE("DriverEventCallback::~DriverEventCallback(), CreateFile() failed. hFile=0x%x, Err_Code=0x%x."),
                     HandleBits(opened), static_cast<uint32_t>(platform::GetLastError()));
    } else {
        uint32_t zero = 0, reply = 0;
        DWORD returned = 0;
        if (!platform::DeviceIoControl(device.Get(), kIoctlUnregisterJackEvent, &zero, sizeof zero, &reply,
                                       sizeof reply, &returned, nullptr))
            LogFormatted(WIDE("DriverEventCallback::~DriverEventCallback(), DeviceIoControl() failed. Error Code(0x%x)"),
                         static_cast<uint32_t>(platform::GetLastError()));
    }
    // The thread handle and both events close with their owners.
}

namespace {

// The one listener. Like the library's state, the holder is never destroyed by the C++ run
// time: a library unloaded without KovraUnInit does not stop the thread from its unload.
std::unique_ptr<DriverEventCallback>& Listener()
{
    static auto* listener = new std::unique_ptr<DriverEventCallback>;
    return *listener;
}

}  // namespace

void StartDriverEventListener(const WCHAR* devicePath)
{
    Listener().reset();
    Listener().reset(new (std::nothrow) DriverEventCallback(devicePath));
}

bool DriverEventListenerExists() { return Listener() != nullptr; }

void DestroyDriverEventListener() { Listener().reset(); }

}  // namespace kovra
