/*
 * Keeps one referenced event per lower-cased device-interface path and signals those events when a
 * jack on such a path changes. The register and unregister handlers share one request check,
 * change the map under its mutex and then write a four-byte zero reply. Signalling folds its paths
 * the same way before looking them up. No event is signalled while the mutex is held.
 */
#include "sim/driver/jack_events.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "sim/machine/machine.h"
#include "sim/windows/kernel.h"
#include "sim/windows/topology.h"

namespace sim {
namespace {

using platform::WString;

struct JackRegistrations {
    std::mutex lock;
    // Lower-cased device-interface path → the referenced event.
    std::map<WString, std::shared_ptr<KernelObject>> events;
};

JackRegistrations& TheRegistrations()
{
    static JackRegistrations* registrations = new JackRegistrations;  // outlives static destructors
    return *registrations;
}

// Whether `path` opens a filter of the vendor's driver: an adapter of the machine with the
// driver's own answers (interface version or feature words).
bool IsVendorDriverPath(const WString& path)
{
    const WString wanted = platform::WideLoweredAscii(path);
    for (const auto& adapter : Machine::Current().Adapters()) {
        const AdapterDescription& driver = adapter->Driver();
        const bool vendor = driver.interfaceVersion || driver.featureBitmap || driver.featureV3;
        if (vendor && InterfacePathOf(adapter->DeviceId()) == wanted) return true;
    }
    return false;
}

// What both controls check first; ERROR_SUCCESS when the request may go on.
DWORD CheckRequest(const IoRequest& request, DWORD inSize)
{
    // The path is tested before the sizes, so a short request on a foreign path answers
    // ERROR_INVALID_FUNCTION.
    if (!IsVendorDriverPath(request.path)) return ERROR_INVALID_FUNCTION;
    if (request.inSize < inSize || request.outSize < sizeof(uint32_t)) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// Call only after CheckRequest has passed: that is what establishes room for the four bytes.
void WriteReply(IoRequest& request)
{
    const uint32_t zero = 0;
    std::memcpy(request.out, &zero, sizeof zero);
    *request.returned = sizeof zero;
}

}  // namespace

WString InterfacePathOf(platform::WStringView deviceId)
{
    // Only the first dot splits, so "{2}.a.B" gives "a.b"; text without a dot is merely lowered.
    const size_t dot = deviceId.find(WCHAR('.'));
    return platform::WideLoweredAscii(dot == platform::WStringView::npos ? deviceId : deviceId.substr(dot + 1));
}

DWORD RegisterJackEvent(IoRequest& request)
{
    if (DWORD error = CheckRequest(request, sizeof(uint64_t))) return error;
    uint64_t value = 0;
    // Copied bytewise, since the input buffer need not be aligned for a 64-bit read.
    std::memcpy(&value, request.in, sizeof value);
    DWORD error = ERROR_INVALID_HANDLE;
    std::shared_ptr<KernelObject> event = ReferenceEvent(reinterpret_cast<HANDLE>(uintptr_t(value)), &error);
    if (!event) return error;
    std::shared_ptr<KernelObject> replaced;  // released after the lock
    {
        JackRegistrations& r = TheRegistrations();
        std::lock_guard<std::mutex> hold(r.lock);
        // The lookup creates an empty slot for a new path, so first registration and replacement
        // take the same route; `replaced` is then null.
        std::shared_ptr<KernelObject>& slot = r.events[platform::WideLoweredAscii(request.path)];
        replaced = std::move(slot);
        slot = std::move(event);
    }
    WriteReply(request);
    return ERROR_SUCCESS;
}

DWORD UnregisterJackEvent(IoRequest& request)
{
    if (DWORD error = CheckRequest(request, sizeof(uint32_t))) return error;
    // Declared outside the locked block, so a last reference is released with the mutex free.
    std::shared_ptr<KernelObject> dropped;
    {
        JackRegistrations& r = TheRegistrations();
        std::lock_guard<std::mutex> hold(r.lock);
        auto it = r.events.find(platform::WideLoweredAscii(request.path));
        // A path with no registration is no error: the reply and ERROR_SUCCESS follow all the
        // same.
        if (it != r.events.end()) {
            dropped = std::move(it->second);
            r.events.erase(it);
        }
    }
    WriteReply(request);
    return ERROR_SUCCESS;
}

void SignalJackEvents(const std::vector<WString>& paths)
{
    std::vector<std::shared_ptr<KernelObject>> targets;
    {
        JackRegistrations& r = TheRegistrations();
        std::lock_guard<std::mutex> hold(r.lock);
        for (const WString& path : paths) {
            auto it = r.events.find(platform::WideLoweredAscii(path));
            if (it == r.events.end()) continue;
            bool seen = false;
            // Two of the paths may hold the same object; comparing pointers signals it once per
            // call.
            for (const auto& t : targets) seen = seen || t == it->second;
            if (!seen) targets.push_back(it->second);
        }
    }
    // The copies in `targets` keep the events alive if another thread unregisters them meanwhile;
    // such an event may still be signalled once.
    for (const auto& event : targets) SignalEventObject(event);
}

size_t JackEventRegistrationCount()
{
    JackRegistrations& r = TheRegistrations();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.events.size();
}

void ClearJackEventRegistrations()
{
    // Declared before the guard and so destroyed after it: the references go once the mutex is
    // unlocked.
    std::map<WString, std::shared_ptr<KernelObject>> dropped;
    JackRegistrations& r = TheRegistrations();
    std::lock_guard<std::mutex> hold(r.lock);
    dropped.swap(r.events);
}

}  // namespace sim
