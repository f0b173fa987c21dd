// KovraInit, KovraInitWithGUID, KovraUnInit and RegisterCallbackFunction.
#include "devices/device_list.h"
#include "driver/driver_event_listener.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "frame/module_pin.h"
#include "kovra.h"
#include "media/asio_panel.h"
#include "media/listen_monitor.h"
#include "media/test_sound_player.h"
#include "notify/client_callback.h"
#include "platform/failed_call.h"
#include "trace/export_call.h"

namespace kovra {

namespace {

// Unregisters the system sink from the endpoint enumerator, through an enumerator of its
// own. The sink is detached first; when unregistering fails it stays registered, silent,
// and is kept alive (see DropSystemSink) with the library pinned in memory.
void UnregisterSystemSink()
{
    LibraryState& library = Library();
    if (!library.SystemSink || !library.SystemSinkRegistered) return;
    library.SystemSink->Detach();
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    if (SUCCEEDED(CreateDeviceEnumerator(&enumerator)) &&
        SUCCEEDED(enumerator->UnregisterEndpointNotificationCallback(library.SystemSink->AsNotificationClient())))
        library.SystemSinkRegistered = false;
    else
        KeepLibraryLoaded();
}

// Releases the system sink unless the audio service may still call it: a sink whose
// unregistration failed is kept until a later attempt succeeds.
void DropSystemSink()
{
    LibraryState& library = Library();
    if (!library.SystemSink || library.SystemSinkRegistered) return;
    library.SystemSink.reset();
}

// Frees the capture list, then the render list, each once what its records still run (a
// listen session, session monitors) has ended.
void FreeDeviceLists()
{
    if (DeviceListHead(KOVRA_CAPTURE)) {
        EndListMonitoring(KOVRA_CAPTURE);
        FreeDeviceList(KOVRA_CAPTURE);
    }
    if (DeviceListHead(KOVRA_RENDER)) {
        EndListMonitoring(KOVRA_RENDER);
        FreeDeviceList(KOVRA_RENDER);
    }
}

uint32_t InitLibrary()
{
    LibraryState& library = Library();
    if (library.InitialisedWithGuid == 1) return KOVRA_INIT_FAILED;
    WriteLog(WIDE("Vantor=>KovraInit()"));

    if (SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) ++library.ComInitialisations;

    // A second initialisation without KovraUnInit starts over: what the first one built is
    // released rather than abandoned.
    UnregisterSystemSink();
    DropSystemSink();
    FreeDeviceLists();  // the lists start empty

    if (!library.SystemSink) {
        library.SystemSink = NewCallback(0xFFFFFFFF, 0xFFFFFFFF, kKindSystem);
        if (!library.SystemSink) {
            WriteLog(WIDE("\tVantor=>KovraInit:: creating the system notification object failed, return."));
            return KOVRA_INIT_FAILED;
        }
    }

    {
        platform::ComPtr<IMMDeviceEnumerator> enumerator;
        const HRESULT hr = CreateDeviceEnumerator(&enumerator);
        if (FAILED(hr)) {
            LogFormatted(WIDE("\tVantor=>KovraInit:: CoCreateInstance(MMDeviceEnumerator) failed, hr=0x%08X, return."),
                         static_cast<unsigned>(hr));
            platform::NoteFailedCall("CoCreateInstance(MMDeviceEnumerator)", hr);
            return KOVRA_INIT_FAILED;
        }
        IMMNotificationClient* client = library.SystemSink->AsNotificationClient();
        if (!library.SystemSinkRegistered) {
            enumerator->UnregisterEndpointNotificationCallback(client);
            library.SystemSinkRegistered = SUCCEEDED(enumerator->RegisterEndpointNotificationCallback(client));
        }
    }
    // A sink kept from an earlier run (its unregistration failed) speaks again.
    library.SystemSink->Attach();

    library.PolicyConfig.Reset();
    const HRESULT policy = platform::CoCreateInstance(platform::ids::CLSID_PolicyConfig, nullptr, CLSCTX_ALL,
                                                      platform::IidOf<IPolicyConfigVista>(),
                                                      library.PolicyConfig.ReceiveVoid());
    if (FAILED(policy) || !library.PolicyConfig) {
        LogFormatted(WIDE("\tVantor=>KovraInit:: CoCreateInstance(PolicyConfig) failed, hr=0x%08X, return."),
                     static_cast<unsigned>(policy));
        platform::NoteFailedCall("CoCreateInstance(PolicyConfig)", policy);
        library.PolicyConfig.Reset();
        return KOVRA_INIT_FAILED;
    }

    library.DtsApo4Control.Reset();
    platform::ComPtr<IDtsApo4Control> dts;
    if (SUCCEEDED(platform::CoCreateInstance(platform::ids::CLSID_DtsApo4Control, nullptr, CLSCTX_ALL,
                                             platform::IidOf<IDtsApo4Control>(), dts.ReceiveVoid())) &&
        dts && SUCCEEDED(dts->Start(0))) {
        library.DtsApo4Control = dts;
    }

    ReserveTestSoundBuffer();
    return KOVRA_OK;
}

uint32_t InitLibraryWithGuid(const void* deviceInterfaceClass)
{
    if (!deviceInterfaceClass) return KOVRA_NULL_ARGUMENT;
    LibraryState& library = Library();
    std::memcpy(&library.DeviceInterfaceGuid, deviceInterfaceClass, sizeof(GUID));
    uint32_t result = InitLibrary();
    library.InitialisedWithGuid = 1;
    return result;
}

uint32_t UnInitLibrary()
{
    LibraryState& library = Library();
    WriteLog(WIDE("Vantor=>KovraUnInit\n"));
    CloseLogFile();
    library.InitialisedWithGuid = 0;
    UnregisterSystemSink();
    library.PolicyConfig.Reset();
    DropSystemSink();
    FreeDeviceLists();
    ShutDownAsio();
    library.DtsApo4Control.Reset();
    DestroyDriverEventListener();
    for (; library.ComInitialisations > 0; --library.ComInitialisations) platform::CoUninitialize();
    // A test sound still open would go on playing from the buffer and call back: it is
    // stopped and closed before the buffer goes (media/test_sound_player.h).
    ReleaseTestSoundBuffer();
    return KOVRA_OK;
}

uint32_t RegisterCallback(KovraCallback callback, void* context)
{
    ClientCallback().context.store(context);
    // The trace's forwarder stands in for the callback while the trace is on.
    trace::RegisterHostCallback(callback);
    return KOVRA_OK;
}

}  // namespace
}  // namespace kovra

using namespace kovra;

// KovraInit and KovraInitWithGUID read the trace switch again, so that a trace switched on
// or off between two sessions of a host takes effect at the next initialisation.
extern "C" uint32_t KOVRA_CALL KovraInit(void)
{
    trace::ReadSwitch();
    if (!trace::MayTrace()) return InitLibrary();
    return trace::Traced(trace::Export::KovraInit, trace::NoInputs, [] { return InitLibrary(); });
}

extern "C" uint32_t KOVRA_CALL KovraInitWithGUID(const void* deviceInterfaceClass)
{
    trace::ReadSwitch();
    if (!trace::MayTrace()) return InitLibraryWithGuid(deviceInterfaceClass);
    return trace::Traced(
        trace::Export::KovraInitWithGUID,
        [&](trace::JsonLine& in) { trace::WriteGuid(in, "interfaceClass", deviceInterfaceClass); },
        [&] { return InitLibraryWithGuid(deviceInterfaceClass); });
}

extern "C" uint32_t KOVRA_CALL KovraUnInit(void)
{
    if (!trace::MayTrace()) return UnInitLibrary();
    return trace::Traced(trace::Export::KovraUnInit, trace::NoInputs, [] { return UnInitLibrary(); });
}

extern "C" uint32_t KOVRA_CALL RegisterCallbackFunction(KovraCallback callback, void* context)
{
    if (!trace::MayTrace()) return RegisterCallback(callback, context);
    return trace::Traced(
        trace::Export::RegisterCallbackFunction,
        [&](trace::JsonLine& in) { in.Field("callback", callback != nullptr).Field("context", context != nullptr); },
        [&] { return RegisterCallback(callback, context); });
}

extern "C" uint32_t KOVRA_CALL EnableLogFile(uint32_t enable, const KovraChar* path)
{
    const WCHAR* widePath = reinterpret_cast<const WCHAR*>(path);
    if (!trace::MayTrace()) return EnableLogFileImpl(enable, widePath);
    return trace::Traced(
        trace::Export::EnableLogFile,
        [&](trace::JsonLine& in) {
            in.Field("enable", enable).Key("path");
            if (widePath)
                in.Wide(widePath, SIZE_MAX);
            else
                in.Null();
        },
        [&] { return EnableLogFileImpl(enable, widePath); });
}
