#include "media/listen_monitor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/device_list.h"
#include "frame/library_state.h"
#include "media/session_monitor.h"

namespace kovra {
namespace {

using platform::ComPtr;

tDeviceRecord* FindRecord(tDeviceRecord* list, uint32_t id)
{
    for (tDeviceRecord* record = list; record; record = record->Next.get())
        if (record->Id == id) return record;
    return nullptr;
}

bool TypeHeard(uint32_t type) { return type <= 10 && ((kListenTypeMask >> type) & 1) != 0; }

// The test both exports make, in this order: the data flow, the type, the capture record.
uint32_t TestDevice(const tDeviceIdentifier& device, tDeviceRecord** record)
{
    if (device.DataFlow == 0 || !TypeHeard(device.Type)) return KOVRA_UNSUPPORTED;
    if (device.DataFlow != 1) return KOVRA_NO_DEVICE;
    *record = FindRecord(DeviceListHead(KOVRA_CAPTURE), device.Id);
    return *record ? KOVRA_OK : KOVRA_NO_DEVICE;
}

// The render device DefaultRenderId names, or null.
tDeviceRecord* DefaultRenderRecord() { return FindRecord(DeviceListHead(KOVRA_RENDER), Library().DefaultRenderId); }

// Its session notification object when it has an interface record with one, else null.
ICallbackInterface* SessionObject(tDeviceRecord* render)
{
    if (!render || !render->RenderInterface) return nullptr;
    return render->RenderInterface->AudioSessionCallback.get();
}

// A capture record's listen session, owned here: the listen server and its session's
// cookie, whether the run's COM initialisation of the host's thread is owed a
// CoUninitialize, whether the device is heard, and the render object whose monitor the run
// started, with a reference of its own (the stop ends that monitor, whatever render device
// DefaultRenderId names by then). A session lives from a run to its stop or to the end of
// the capture record's list (EndListMonitoring), whichever comes first.
struct ListenSession {
    const tDeviceRecord* capture = nullptr;
    ComPtr<IListenServer> server;
    uint64_t cookie = 0;
    bool comInitialised = false;
    bool listening = false;
    CallbackRef startedRender;
};

// Like the library's state, never destroyed by the C++ run time.
std::vector<ListenSession>& Sessions()
{
    static auto* sessions = new std::vector<ListenSession>;
    return *sessions;
}

ListenSession* SessionOf(const tDeviceRecord& capture)
{
    for (ListenSession& session : Sessions())
        if (session.capture == &capture) return &session;
    return nullptr;
}

ListenSession& SessionFor(const tDeviceRecord& capture)
{
    if (ListenSession* session = SessionOf(capture)) return *session;
    Sessions().push_back(ListenSession{&capture});
    return Sessions().back();
}

void ForgetSession(const tDeviceRecord& capture)
{
    std::vector<ListenSession>& sessions = Sessions();
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(),
                                  [&](const ListenSession& s) { return s.capture == &capture; }),
                   sessions.end());
}

void RememberStartedRender(ListenSession& session, ICallbackInterface* render)
{
    if (!render) return;
    render->AddRef();
    session.startedRender = CallbackRef(render);
}

// Ends the session's COM initialisation of the calling thread, if it is owed.
void BalanceCom(ListenSession& session)
{
    if (session.comInitialised) platform::CoUninitialize();
    session.comInitialised = false;
}

// Undoes a RunListen2Device that failed after the server was created: the server goes,
// and so do the monitors this call started (a monitor that was already running for
// another session stays).
uint32_t Abandon(ListenSession& session, ICallbackInterface* startedRender, ICallbackInterface* startedCapture,
                 HRESULT result)
{
    session.server.Reset();
    session.cookie = 0;
    if (startedRender) StopMonitor(startedRender);
    if (startedCapture) StopMonitor(startedCapture);
    BalanceCom(session);
    return static_cast<uint32_t>(result);
}

// Starts the object's monitor on `interfaceRecord`; the object when this call started it,
// null when there is no object or its monitor was running already.
ICallbackInterface* StartOwnMonitor(ICallbackInterface* object, void* interfaceRecord)
{
    if (!object || MonitorRunning(object)) return nullptr;
    return SUCCEEDED(StartMonitor(object, interfaceRecord)) ? object : nullptr;
}

// Ends what one record of list `dataFlow` still has running (see EndListMonitoring).
void EndMonitoring(uint32_t dataFlow, tDeviceRecord& record)
{
    ListenSession* session = dataFlow == 1 ? SessionOf(record) : nullptr;
    if (session) {
        if (session->server) {
            if (record.CaptureInterface && session->listening) {
                session->server->Stop(session->cookie);
                session->server->Close(session->cookie);
                session->listening = false;
            }
            session->server.Reset();
            session->cookie = 0;
        }
        BalanceCom(*session);
        CallbackRef render = std::move(session->startedRender);
        ForgetSession(record);
        if (render) StopMonitor(render.get());
    }
    ICallbackInterface* object = nullptr;
    if (dataFlow == 0 && record.RenderInterface) object = record.RenderInterface->AudioSessionCallback.get();
    if (dataFlow == 1 && record.CaptureInterface) object = record.CaptureInterface->AudioSessionCallback.get();
    if (object && MonitorRunning(object)) StopMonitor(object);
}

}  // namespace

uint32_t RunListen2DeviceImpl(const tDeviceIdentifier* device)
{
    if (!device) return KOVRA_NULL_ARGUMENT;
    tDeviceRecord* found = nullptr;
    if (uint32_t refused = TestDevice(*device, &found)) return refused;
    tDeviceRecord& record = *found;
    if (!record.CaptureInterface) return static_cast<uint32_t>(E_OUTOFMEMORY);
    tCaptureDeviceInterface& capture = *record.CaptureInterface;
    ListenSession& session = SessionFor(record);
    if (session.listening && session.server) return KOVRA_OK;

    // A session that ended without StopListen2Device (a failed start) has been undone
    // already; what is left from such a call is released before a new server is made.
    session.server.Reset();
    BalanceCom(session);
    session.comInitialised = SUCCEEDED(platform::CoInitialize(nullptr));

    HRESULT hr = platform::CoCreateInstance(platform::ids::CLSID_ListenServer, nullptr, CLSCTX_LOCAL_SERVER,
                                            platform::IidOf<IListenServer>(), session.server.ReceiveVoid());
    if (FAILED(hr) || !session.server) return Abandon(session, nullptr, nullptr, hr);

    tDeviceRecord* render = DefaultRenderRecord();
    ICallbackInterface* startedRender = StartOwnMonitor(SessionObject(render), render ? render->RenderInterface.get() : nullptr);
    ICallbackInterface* startedCapture = StartOwnMonitor(capture.AudioSessionCallback.get(), &capture);

    WCHAR renderPath[kListenPathChars] = {};
    WCHAR capturePath[kListenPathChars] = {};
    size_t length = std::min(record.SymbolicLink.size(), kListenPathChars - 1);
    std::memcpy(capturePath, record.SymbolicLink.data(), length * sizeof(WCHAR));
    ULONGLONG cookie = 0;
    hr = session.server->Open(renderPath, capturePath, &cookie);
    if (FAILED(hr) || cookie == 0) return Abandon(session, startedRender, startedCapture, hr);
    session.cookie = cookie;

    hr = session.server->Start(session.cookie);
    if (FAILED(hr)) return Abandon(session, startedRender, startedCapture, hr);
    RememberStartedRender(session, startedRender);
    session.listening = true;
    return static_cast<uint32_t>(hr);
}

uint32_t StopListen2DeviceImpl(const tDeviceIdentifier* device)
{
    if (!device) return KOVRA_NULL_ARGUMENT;
    tDeviceRecord* found = nullptr;
    if (uint32_t refused = TestDevice(*device, &found)) return refused;
    tDeviceRecord& record = *found;
    ListenSession* session = SessionOf(record);
    if (!session || !session->server || !record.CaptureInterface || !session->listening)
        return static_cast<uint32_t>(E_OUTOFMEMORY);
    tCaptureDeviceInterface& capture = *record.CaptureInterface;

    session->server->Stop(session->cookie);
    session->server->Close(session->cookie);
    session->server.Reset();

    // The answer speaks of the render device DefaultRenderId names now; the render monitor
    // that ends is the one this device's run started, on whichever device that was.
    uint32_t result = KOVRA_OK;
    if (!DeviceListHead(KOVRA_RENDER))
        result = KOVRA_RENDER_LIST_EMPTY;
    else if (!DefaultRenderRecord())
        result = KOVRA_NO_DEVICE;
    if (CallbackRef render = std::move(session->startedRender)) StopMonitor(render.get());
    if (capture.AudioSessionCallback) result = static_cast<uint32_t>(StopMonitor(capture.AudioSessionCallback.get()));

    session->listening = false;
    session->cookie = 0;
    BalanceCom(*session);
    ForgetSession(record);
    return result;
}

bool ListenSessionRuns(const tDeviceRecord& capture)
{
    const ListenSession* session = SessionOf(capture);
    return session && session->listening;
}

void EndListMonitoring(uint32_t dataFlow)
{
    for (tDeviceRecord* record = DeviceListHead(dataFlow); record; record = record->Next.get())
        EndMonitoring(dataFlow, *record);
}

}  // namespace kovra
