#include "media/listen_monitor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/device_list.h"
#include "frame/library_state.h"
#include "media/session_monitor.h"

namespace kovra {
namespace {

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

// The render object whose monitor a listening capture record's run started, with a
// reference of its own: the stop ends that monitor, whatever render device DefaultRenderId
// names by then. An entry lives from a successful run to its stop or to the end of the
// capture record, whichever comes first.
struct StartedRenderMonitor {
    const tDeviceRecord* capture;
    CallbackRef render;
};

std::vector<StartedRenderMonitor>& StartedRenderMonitors()
{
    static auto* started = new std::vector<StartedRenderMonitor>;
    return *started;
}

void RememberStartedRender(const tDeviceRecord& capture, ICallbackInterface* render)
{
    if (!render) return;
    render->AddRef();
    StartedRenderMonitors().push_back({&capture, CallbackRef(render)});
}

// The render object the capture record's run started the monitor of, or none; forgotten.
CallbackRef TakeStartedRender(const tDeviceRecord& capture)
{
    std::vector<StartedRenderMonitor>& started = StartedRenderMonitors();
    for (auto it = started.begin(); it != started.end(); ++it) {
        if (it->capture != &capture) continue;
        CallbackRef render = std::move(it->render);
        started.erase(it);
        return render;
    }
    return nullptr;
}

// Ends the session's COM initialisation of the calling thread, if it is owed.
void BalanceCom(tDeviceRecord& record)
{
    if (record.ListenComInitialised) platform::CoUninitialize();
    record.ListenComInitialised = false;
}

// Undoes a RunListen2Device that failed after the server was created: the server goes,
// and so do the monitors this call started (a monitor that was already running for
// another session stays).
uint32_t Abandon(tDeviceRecord& record, ICallbackInterface* startedRender, ICallbackInterface* startedCapture,
                 HRESULT result)
{
    record.ListenObject.Reset();
    record.ListenCookie = 0;
    if (startedRender) StopMonitor(startedRender);
    if (startedCapture) StopMonitor(startedCapture);
    BalanceCom(record);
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
    if (dataFlow == 1 && record.ListenObject) {
        if (record.CaptureInterface && record.CaptureInterface->Listening) {
            record.ListenObject->Stop(record.ListenCookie);
            record.ListenObject->Close(record.ListenCookie);
            record.CaptureInterface->Listening = 0;
        }
        record.ListenObject.Reset();
        record.ListenCookie = 0;
    }
    if (dataFlow == 1) {
        BalanceCom(record);
        if (CallbackRef render = TakeStartedRender(record)) StopMonitor(render.get());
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
    if (capture.Listening && record.ListenObject) return KOVRA_OK;

    // A session that ended without StopListen2Device (a failed start) has been undone
    // already; what is left from such a call is released before a new server is made.
    record.ListenObject.Reset();
    BalanceCom(record);
    record.ListenComInitialised = SUCCEEDED(platform::CoInitialize(nullptr));

    HRESULT hr = platform::CoCreateInstance(platform::ids::CLSID_ListenServer, nullptr, CLSCTX_LOCAL_SERVER,
                                            platform::IidOf<IListenServer>(), record.ListenObject.ReceiveVoid());
    if (FAILED(hr) || !record.ListenObject) return Abandon(record, nullptr, nullptr, hr);

    tDeviceRecord* render = DefaultRenderRecord();
    ICallbackInterface* startedRender = StartOwnMonitor(SessionObject(render), render ? render->RenderInterface.get() : nullptr);
    ICallbackInterface* startedCapture = StartOwnMonitor(capture.AudioSessionCallback.get(), &capture);

    WCHAR renderPath[kListenPathChars] = {};
    WCHAR capturePath[kListenPathChars] = {};
    size_t length = std::min(record.SymbolicLink.size(), kListenPathChars - 1);
    std::memcpy(capturePath, record.SymbolicLink.data(), length * sizeof(WCHAR));
    ULONGLONG cookie = 0;
    hr = record.ListenObject->Open(renderPath, capturePath, &cookie);
    if (FAILED(hr) || cookie == 0) return Abandon(record, startedRender, startedCapture, hr);
    record.ListenCookie = cookie;

    hr = record.ListenObject->Start(record.ListenCookie);
    if (FAILED(hr)) return Abandon(record, startedRender, startedCapture, hr);
    RememberStartedRender(record, startedRender);
    capture.Listening = 1;
    return static_cast<uint32_t>(hr);
}

uint32_t StopListen2DeviceImpl(const tDeviceIdentifier* device)
{
    if (!device) return KOVRA_NULL_ARGUMENT;
    tDeviceRecord* found = nullptr;
    if (uint32_t refused = TestDevice(*device, &found)) return refused;
    tDeviceRecord& record = *found;
    if (!record.ListenObject || !record.CaptureInterface || !record.CaptureInterface->Listening)
        return static_cast<uint32_t>(E_OUTOFMEMORY);
    tCaptureDeviceInterface& capture = *record.CaptureInterface;

    record.ListenObject->Stop(record.ListenCookie);
    record.ListenObject->Close(record.ListenCookie);
    record.ListenObject.Reset();

    // The answer speaks of the render device DefaultRenderId names now; the render monitor
    // that ends is the one this device's run started, on whichever device that was.
    uint32_t result = KOVRA_OK;
    if (!DeviceListHead(KOVRA_RENDER))
        result = KOVRA_RENDER_LIST_EMPTY;
    else if (!DefaultRenderRecord())
        result = KOVRA_NO_DEVICE;
    if (CallbackRef render = TakeStartedRender(record)) StopMonitor(render.get());
    if (capture.AudioSessionCallback) result = static_cast<uint32_t>(StopMonitor(capture.AudioSessionCallback.get()));

    capture.Listening = 0;
    record.ListenCookie = 0;
    BalanceCom(record);
    return result;
}

void EndListMonitoring(uint32_t dataFlow)
{
    for (tDeviceRecord* record = DeviceListHead(dataFlow); record; record = record->Next.get())
        EndMonitoring(dataFlow, *record);
}

}  // namespace kovra
