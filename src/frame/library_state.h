// The process-wide state that KovraInit creates and KovraUnInit destroys.
#pragma once
#include <cstdint>
#include <memory>
#include "notify/callback_interface.h"
#include "platform/platform.h"

namespace kovra {

struct LibraryState {
    // Receives the endpoint notifications of the whole process (data flow and id
    // 0xFFFFFFFF, control kind 7).
    CallbackRef SystemSink;
    bool SystemSinkRegistered = false;
    GUID DeviceInterfaceGuid{};
    uint32_t InitialisedWithGuid = 0;
    platform::ComPtr<IPolicyConfigVista> PolicyConfig;
    platform::ComPtr<IDtsApo4Control> DtsApo4Control;
    // Successful CoInitializeEx calls of KovraInit on the host's thread, which KovraUnInit
    // balances.
    int ComInitialisations = 0;
    // The Id of the render device DefaultDeviceControl last made default; 0 until then. It
    // outlives CreateDeviceList and KovraUnInit: the monitoring exports find the render
    // device by it.
    uint32_t DefaultRenderId = 0;
};

// The one instance. It is never destroyed by the C++ run time, so nothing is released
// behind the host's back when the library is unloaded without KovraUnInit.
LibraryState& Library();

// Creates a device enumerator (all server contexts).
HRESULT CreateDeviceEnumerator(platform::ComPtr<IMMDeviceEnumerator>* enumerator);

}  // namespace kovra
