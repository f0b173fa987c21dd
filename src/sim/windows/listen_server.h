// The simulated listen server: a local COM server (CLSID_ListenServer) that routes a
// capture device to the default render device. A session belongs to one capture device
// (one open session each) and to the server object that opened it; it runs from Start to
// Stop, and ends at Close or when the object's last reference goes, as a local server runs
// down the sessions of a client that let go of it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace sim {

// The class factory of CoCreateInstance (registered with the machine's default classes).
HRESULT CreateListenServer(REFIID iid, void** ppv);

// Open answers this when the capture device has a session already.
inline constexpr HRESULT kListenDeviceBusy = static_cast<HRESULT>(0x800700AA);  // ERROR_BUSY

struct ListenSession {
    uint64_t cookie = 0;
    platform::WString capturePath;  // as Open received it
    platform::WString renderPath;
    platform::WString endpointId;  // the capture endpoint whose interface path it is
    bool running = false;
};

// The sessions open now, in the order they were opened.
std::vector<ListenSession> ListenSessions();
// Sessions opened and started since the process began (a running total for tests).
uint64_t ListenSessionsStarted();

}  // namespace sim
