// The panel's HTTP server: Boost.Beast over Boost.Asio, on the loopback address only.
// Connections are served asynchronously by a small fixed pool of I/O threads, so an idle or
// slow connection holds a socket and a few timers, never a thread. The API's answers, which
// wait for the library thread, are computed on a second small pool and handed back, so no
// I/O thread waits for the library.
//
// What a local client can hold is bounded:
//   - a request's headers must arrive within 1 s (for a new connection, counted from its
//     accept), its body within 10 s;
//   - a kept-alive connection idle for 10 s between requests is closed;
//   - an answer not taken by the client within 10 s ends its connection;
//   - at most ConnectionLimit() connections are open: half the process's descriptor limit,
//     at most 2048; the next ones get a 503 at once and are closed;
//   - when accepting fails (no descriptors left) the server waits 100 ms before it tries
//     again, instead of trying in a loop.
// An event stream is not idle: the server writes a comment line every 5 s when it has
// nothing else to say.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "panel_api.h"

namespace kovractl::panel {

// What the server has counted since it started.
struct ServerStats {
    size_t open = 0;            // connections held now
    size_t limit = 0;           // ConnectionLimit()
    size_t highWater = 0;       // the most connections held at once
    uint64_t accepted = 0;      // connections taken on
    uint64_t refused = 0;       // connections refused (over the limit, or no memory for one)
    uint64_t acceptFailures = 0;  // accepts the system failed (no descriptors, no buffers)
    uint64_t timedOut = 0;      // connections closed by the header, idle or write deadline
};

class HttpServer {
public:
    explicit HttpServer(PanelApi& api);
    ~HttpServer();  // Stop()
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds 127.0.0.1:port (0: a port the system chooses) and reads the descriptor limit;
    // false with a message. Nothing else works before it succeeded.
    bool Listen(uint16_t port, std::string* error);
    uint16_t Port() const { return port_; }

    // Lowers the connection limit below the one the descriptor limit allows (before Run).
    void LimitConnections(size_t most);
    size_t ConnectionLimit() const;
    // The time a request's headers may take (one second unless changed; for the requests read
    // after the call). Tests that hold many connections at once give themselves the time to
    // open them all.
    void AllowHeadersFor(std::chrono::milliseconds most);
    ServerStats Stats() const;

    // From now on Ctrl-C and SIGTERM stop the server (once it runs) instead of ending the
    // process: call it before telling anyone the address, so that a stop sent at once is
    // not lost.
    void CatchStopSignals();
    // Serves until Stop() or, when `stopOnSignal`, Ctrl-C / SIGTERM.
    void Run(bool stopOnSignal);
    // Serves on a thread of its own (for tests); Stop() ends it.
    void Start();
    // Stops accepting, closes every connection and joins the server's threads.
    void Stop();

    struct Impl;

private:
    PanelApi& api_;
    std::unique_ptr<Impl> impl_;  // made by Listen
    uint16_t port_ = 0;
};

}  // namespace kovractl::panel
