// The panel's HTTP server: Boost.Beast over Boost.Asio, on the loopback address only. One
// thread accepts (and handles Ctrl-C), each connection is served on a thread of its own;
// an event stream keeps its connection and writes the API's frames until the client goes
// or the server stops.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "panel_api.h"

namespace kovractl::panel {

class HttpServer {
public:
    explicit HttpServer(PanelApi& api);
    ~HttpServer();  // Stop()
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds 127.0.0.1:port (0: a port the system chooses); false with a message.
    bool Listen(uint16_t port, std::string* error);
    uint16_t Port() const { return port_; }

    // Serves until Stop() or, when `stopOnSignal`, Ctrl-C / SIGTERM.
    void Run(bool stopOnSignal);
    // Serves on a thread of its own (for tests); Stop() ends it.
    void Start();
    // Stops accepting, closes every connection and joins their threads.
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    PanelApi& api_;
    uint16_t port_ = 0;
};

}  // namespace kovractl::panel
