/*
 * Keeps one process-wide table of listen sessions behind a COM object, which routes nothing and
 * only records what its callers ask for. Open matches the capture path to an active endpoint and
 * adds an entry under a new cookie; Start, Stop and Close find that entry again through Change, by
 * cookie and owning object. Destroying a server object removes the entries it still owns. The
 * functions at the end let tests read the table without a server object.
 */
#include "sim/windows/listen_server.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "sim/machine/machine.h"
#include "sim/windows/com_object.h"

namespace sim {
namespace {

class ListenServer;

struct SessionEntry {
    ListenSession session;
    // Compared as an identity only, never dereferenced; the destructor removes an object's entries
    // before its address can be reused.
    const ListenServer* owner = nullptr;
};

// The lock guards the sessions and the next cookie; the started counter is atomic because it is
// read without the lock.
struct SessionTable {
    std::mutex lock;
    std::vector<SessionEntry> sessions;
    // Starts above zero and only counts up, so a closed session's cookie is not handed out again
    // and 0 can mean no session.
    uint64_t nextCookie = 0x4c53000000000001ULL;
    std::atomic<uint64_t> started{0};
};

SessionTable& Sessions()
{
    // Never deleted, so a server object released late in process exit still finds a live table and
    // mutex.
    static SessionTable* table = new SessionTable;
    return *table;
}

// The text of a fixed buffer of the server's interface, up to its first zero.
platform::WString BufferText(const WCHAR* buffer)
{
    // The bound comes first in the test, so a buffer filled to kListenPathChars without a zero is
    // not read past its end.
    size_t length = 0;
    while (length < kListenPathChars && buffer[length]) ++length;
    return platform::WString(buffer, length);
}

// The part of a symbolic-link property after its first '.', the device-interface path.
platform::WStringView InterfacePathOf(const platform::WString& link)
{
    // For example, "{0.0}.x" gives "0}.x", as the first dot counts; a link without a dot is used
    // whole.
    size_t dot = link.find(L'.');
    return dot == platform::WString::npos ? platform::WStringView(link) : platform::WStringView(link).substr(dot + 1);
}

// The active capture endpoint whose interface path is `path`, or "".
platform::WString CaptureEndpointOf(const platform::WString& path)
{
    if (path.empty()) return {};
    for (Endpoint* endpoint : Machine::Current().Endpoints(eCapture, DEVICE_STATE_ACTIVE))
        if (!endpoint->SymbolicLink().empty() && platform::WideEqualsNoCase(InterfacePathOf(endpoint->SymbolicLink()), path))
            return endpoint->Id();
    return {};
}

class ListenServer : public ComObject<IListenServer> {
public:
    ListenServer() : ComObject("ListenServer") {}
    ~ListenServer() override
    {
        SessionTable& t = Sessions();
        std::lock_guard<std::mutex> hold(t.lock);
        t.sessions.erase(std::remove_if(t.sessions.begin(), t.sessions.end(),
                                        [this](const SessionEntry& e) { return e.owner == this; }),
                         t.sessions.end());
    }

    HRESULT STDMETHODCALLTYPE Unused3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused11() override { return E_NOTIMPL; }

    // A session for the capture device whose interface path the second buffer holds; no
    // session (cookie 0, S_FALSE) for a path of no active capture endpoint.
    HRESULT STDMETHODCALLTYPE Open(WCHAR* renderPath, WCHAR* capturePath, ULONGLONG* cookie) override
    {
        if (!cookie) return E_POINTER;
        *cookie = 0;
        SIM_CHECKPOINT_HR("IListenServer::Open");
        if (!renderPath || !capturePath) return E_POINTER;
        ListenSession session;
        session.renderPath = BufferText(renderPath);
        session.capturePath = BufferText(capturePath);
        session.endpointId = CaptureEndpointOf(session.capturePath);
        // S_FALSE passes SUCCEEDED, so a caller has to look at the cookie to tell that no session
        // was opened.
        if (session.endpointId.empty()) return S_FALSE;
        SessionTable& t = Sessions();
        std::lock_guard<std::mutex> hold(t.lock);
        // Sessions of every server object count here, running or not. Check and insertion share
        // one lock, so two simultaneous Opens cannot both get the device.
        for (const SessionEntry& e : t.sessions)
            if (platform::WideEqualsNoCase(e.session.endpointId, session.endpointId)) return kListenDeviceBusy;
        session.cookie = t.nextCookie++;
        *cookie = session.cookie;
        t.sessions.push_back({session, this});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start(ULONGLONG cookie) override
    {
        SIM_CHECKPOINT_HR("IListenServer::Start");
        return Change(cookie, [](SessionTable& t, std::vector<SessionEntry>::iterator e) {
            // Starting a running session changes nothing and leaves the counter alone.
            if (e->session.running) return S_FALSE;
            e->session.running = true;
            ++t.started;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Stop(ULONGLONG cookie) override
    {
        SIM_CHECKPOINT_HR("IListenServer::Stop");
        return Change(cookie, [](SessionTable&, std::vector<SessionEntry>::iterator e) {
            if (!e->session.running) return S_FALSE;
            e->session.running = false;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Close(ULONGLONG cookie) override
    {
        SIM_CHECKPOINT_HR("IListenServer::Close");
        return Change(cookie, [](SessionTable& t, std::vector<SessionEntry>::iterator e) {
            // Erasing invalidates the iterator, so nothing may use it afterwards; a running
            // session can be closed without Stop.
            t.sessions.erase(e);
            return S_OK;
        });
    }

private:
    // Runs `change` on this object's session of `cookie`; E_INVALIDARG for none.
    template <class F>
    HRESULT Change(ULONGLONG cookie, F change)
    {
        // The callback runs with the lock held, so it must not lock the table again: the mutex is
        // not recursive. Another object's cookie is refused like an unknown one.
        SessionTable& t = Sessions();
        std::lock_guard<std::mutex> hold(t.lock);
        auto it = std::find_if(t.sessions.begin(), t.sessions.end(), [&](const SessionEntry& e) {
            return e.owner == this && e.session.cookie == cookie;
        });
        if (it == t.sessions.end()) return E_INVALIDARG;
        return change(t, it);
    }
};

}  // namespace

HRESULT CreateListenServer(REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* server = new ListenServer;
    HRESULT hr = server->QueryInterface(iid, ppv);
    // Gives up the creating reference: after a successful QueryInterface the caller's reference
    // keeps the object alive, and after a failed one the object goes.
    server->Release();
    return hr;
}

std::vector<ListenSession> ListenSessions()
{
    SessionTable& t = Sessions();
    std::lock_guard<std::mutex> hold(t.lock);
    std::vector<ListenSession> out;
    for (const SessionEntry& e : t.sessions) out.push_back(e.session);
    return out;
}

// Counts changes from stopped to running, so Start, Stop, Start on one session adds 2; closing
// sessions does not lower it.
uint64_t ListenSessionsStarted() { return Sessions().started.load(); }

}  // namespace sim
