/*
 * Answers HTTP requests on the loopback address by handing each one to the API and writing back
 * what it returns. Accepts and signals run on the io_context, while a connection reads, serves and
 * writes with blocking calls on its own thread until the client leaves, keep-alive ends or an
 * event stream finishes. Listen has to succeed before Run or Start. Stopping sets a shared flag,
 * closes the acceptor, shuts the sockets down to end blocked reads and then joins the threads.
 */
#include "http_server.h"

#include <chrono>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kovractl::panel {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

// The hint of the 413 answer in Serve spells out this limit and the next, so they change together.
constexpr size_t kHeaderLimit = 8 * 1024;
constexpr size_t kBodyLimit = 64 * 1024;
constexpr auto kMeterPeriod = std::chrono::milliseconds(50);  // about 20 frames a second
constexpr auto kKeepAlivePeriod = std::chrono::seconds(15);

// Headers every answer carries: nothing is cached, nothing is framed or sniffed, scripts
// come from the page's own origin only, and the token in the URL is never sent on.
template <class Message>
void Protect(Message& m)
{
    m.set(http::field::server, "kovractl-panel");
    m.set(http::field::cache_control, "no-store");
    m.set("X-Content-Type-Options", "nosniff");
    m.set("X-Frame-Options", "DENY");
    m.set("Referrer-Policy", "no-referrer");
    m.set("Content-Security-Policy",
          "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; frame-ancestors 'none'");
}

std::optional<std::string> HeaderOf(const http::request<http::string_body>& request, boost::beast::string_view name)
{
    auto it = request.find(name);
    if (it == request.end()) return std::nullopt;
    return std::string(it->value());
}

}  // namespace

struct HttpServer::Impl {
    explicit Impl(PanelApi& api) : api(api), acceptor(io) {}

    // Lives in a std::list because its thread keeps a reference to it: the address stays valid
    // while other entries come and go.
    struct Connection {
        std::shared_ptr<tcp::socket> socket;
        std::thread thread;
        // Set as the thread's last step, so the join in Reap hardly waits.
        std::atomic<bool> done{false};
        // Stop() shuts the socket down to end a blocked read while the connection's thread
        // may be closing it: both happen under this lock.
        std::mutex socketLock;
        bool closed = false;
    };

    PanelApi& api;
    net::io_context io;
    tcp::acceptor acceptor;
    std::unique_ptr<net::signal_set> signals;
    std::mutex lock;  // guards connections
    std::list<Connection> connections;
    std::atomic<bool> stopping{false};
    std::thread runner;

    void Accept()
    {
        acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            // Returning without another Accept leaves the acceptor with nothing pending, which is
            // what lets io.run() come to its end.
            if (stopping || ec == net::error::operation_aborted || !acceptor.is_open()) return;
            if (ec) {  // this connection failed (the peer left, no descriptors): wait for the next
                Accept();
                return;
            }
            Reap();
            auto shared = std::make_shared<tcp::socket>(std::move(socket));
            // Held until the thread is stored, so Reap and Stop cannot meet an entry whose thread
            // member is still empty, even when the connection ends at once.
            std::lock_guard<std::mutex> hold(lock);
            connections.emplace_back();
            Connection& c = connections.back();
            c.socket = shared;
            c.thread = std::thread([this, &c] {
                Serve(*c.socket);
                {
                    std::lock_guard<std::mutex> hold(c.socketLock);
                    boost::system::error_code ignored;
                    c.socket->shutdown(tcp::socket::shutdown_both, ignored);
                    c.socket->close(ignored);
                    c.closed = true;
                }
                c.done = true;
            });
            Accept();
        });
    }

    // Joins the threads of connections that have ended.
    void Reap()
    {
        // Ended entries are spliced out under the lock and joined after it is released. A splice
        // moves the list node without copying it, so the thread's reference still holds.
        std::list<Connection> ended;
        {
            std::lock_guard<std::mutex> hold(lock);
            for (auto it = connections.begin(); it != connections.end();) {
                auto next = std::next(it);
                if (it->done) ended.splice(ended.end(), connections, it);
                it = next;
            }
        }
        for (Connection& c : ended) c.thread.join();
    }

    void Serve(tcp::socket& socket)
    {
        // One buffer for the whole connection: a read may take in the start of the next request,
        // and those bytes have to be there for the next pass. The parser, in contrast, handles one
        // message and is made anew.
        boost::beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.header_limit(kHeaderLimit);
            parser.body_limit(kBodyLimit);
            boost::beast::error_code ec;
            http::read(socket, buffer, parser, ec);
            // The request's own version may not be known when its header was cut short, so this
            // answer goes out as HTTP/1.1 (11) and the connection ends.
            if (ec == http::error::body_limit || ec == http::error::header_limit) {
                HttpAnswer too{413, "application/json",
                               UsageError("the request is too large", "headers up to 8 KiB, a body up to 64 KiB").dump()};
                Write(socket, too, 11, false);
                break;
            }
            if (ec) {
                // A 400 is sent only when bytes arrived without forming a complete header. A
                // client that closes between requests, or a server that is stopping, ends the
                // connection without an answer.
                if (ec != http::error::end_of_stream && ec != net::error::eof && !stopping && parser.is_header_done() == false &&
                    buffer.size() > 0) {
                    HttpAnswer bad{400, "application/json",
                                   UsageError("malformed HTTP request: " + ec.message(), "send HTTP/1.1").dump()};
                    Write(socket, bad, 11, false);
                }
                break;
            }
            const http::request<http::string_body>& request = parser.get();
            HttpRequestView view;
            view.method = std::string(request.method_string());
            view.target = std::string(request.target());
            view.host = HeaderOf(request, "Host");
            view.origin = HeaderOf(request, "Origin");
            view.token = HeaderOf(request, "X-Kovra-Token");
            view.body = request.body();
            HttpAnswer answer = api.Serve(view);
            if (answer.stream) {
                // A stream uses the connection up: when it returns, no further request is read.
                Stream(socket, answer, request.version());
                break;
            }
            if (view.method == "HEAD") answer.body.clear();
            if (!Write(socket, answer, request.version(), request.keep_alive()) || !request.keep_alive()) break;
        }
    }

    bool Write(tcp::socket& socket, const HttpAnswer& answer, unsigned version, bool keepAlive)
    {
        http::response<http::string_body> response{static_cast<http::status>(answer.status), version};
        Protect(response);
        response.set(http::field::content_type, answer.contentType);
        response.keep_alive(keepAlive);
        response.body() = answer.body;
        // Sets Content-Length from the body, so it has to come after the body is filled in.
        response.prepare_payload();
        boost::beast::error_code ec;
        http::write(socket, response, ec);
        return !ec;
    }

    // Server-Sent Events: the log's entries as they come and, for a device, its meter.
    void Stream(tcp::socket& socket, const HttpAnswer& answer, unsigned version)
    {
        http::response<http::empty_body> response{http::status::ok, version};
        Protect(response);
        response.set(http::field::content_type, "text/event-stream");
        // The length of a stream is not known ahead, so it goes out in chunks. The serializer
        // writes only the header; the chunks are written by hand after it.
        response.chunked(true);
        http::response_serializer<http::empty_body> serializer{response};
        boost::beast::error_code ec;
        http::write_header(socket, serializer, ec);
        if (ec) return;
        auto send = [&](const std::string& text) {
            net::write(socket, http::make_chunk(net::buffer(text)), ec);
            return !ec;
        };
        // In Server-Sent Events a line that begins with a colon is a comment, which the client
        // skips. The retry line asks it to reconnect after 1000 ms.
        if (!send("retry: 1000\n: connected\n\n")) return;
        uint64_t sequence = answer.streamAfter;
        using Clock = std::chrono::steady_clock;
        auto nextMeter = Clock::now();
        auto lastSent = Clock::now();
        while (!stopping && !api.Bus().Closed()) {
            const auto now = Clock::now();
            // Without a meter the wait ends after 100 ms at the latest, since setting `stopping`
            // does not wake the bus. With one it ends when the next frame is due, and an overdue
            // frame gives a wait of zero.
            const auto wait = answer.streamDevice ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::max(nextMeter - now, Clock::duration::zero()))
                                                  : std::chrono::milliseconds(100);
            api.Bus().WaitAfter(sequence, wait);
            if (stopping) break;
            std::string text = api.StreamEvents(&sequence);
            if (answer.streamDevice && Clock::now() >= nextMeter) {
                text += api.MeterFrame(answer.streamDevice);
                nextMeter += kMeterPeriod;
                // After a stall the missed frames are dropped: if a write blocked for 200 ms, the
                // next frame is due 50 ms from now instead of several following in a burst.
                if (nextMeter < Clock::now()) nextMeter = Clock::now() + kMeterPeriod;
            }
            if (text.empty() && Clock::now() - lastSent > kKeepAlivePeriod) text = ": keep-alive\n\n";
            if (text.empty()) continue;
            if (!send(text)) return;
            lastSent = Clock::now();
        }
        // The empty last chunk tells the client that the stream ended in order. It is not sent
        // after a failed write, which returns above.
        net::write(socket, http::make_chunk_last(), ec);
    }
};

HttpServer::HttpServer(PanelApi& api) : impl_(std::make_unique<Impl>(api)), api_(api) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Listen(uint16_t port, std::string* error)
{
    boost::system::error_code ec;
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the one before it succeeded, so `ec` holds the first failure for the
    // message.
    if (!ec) impl_->acceptor.bind(endpoint, ec);
    if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    // Read back from the socket, because with port 0 only the system knows which port was taken.
    port_ = impl_->acceptor.local_endpoint().port();
    return true;
}

void HttpServer::Run(bool stopOnSignal)
{
    if (stopOnSignal) {
        impl_->signals = std::make_unique<net::signal_set>(impl_->io, SIGINT, SIGTERM);
        impl_->signals->async_wait([this](const boost::system::error_code& ec, int) {
            if (!ec) {
                impl_->stopping = true;
                boost::system::error_code ignored;
                impl_->acceptor.close(ignored);
            }
        });
    }
    impl_->Accept();
    impl_->io.run();
    impl_->stopping = true;
}

void HttpServer::Start()
{
    impl_->runner = std::thread([this] { Run(false); });
}

void HttpServer::Stop()
{
    if (!impl_) return;
    impl_->stopping = true;
    // Posted so that the acceptor and the signal set are touched on the thread that runs the
    // io_context, not on the caller's. With both cancelled, run() has nothing left to wait for and
    // the runner can be joined.
    net::post(impl_->io, [this] {
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
        if (impl_->signals) impl_->signals->cancel(ignored);
    });
    if (impl_->runner.joinable()) impl_->runner.join();
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        // Shutting a socket down ends a read blocked in Serve, so its thread can finish. Sockets
        // that their own thread has closed already are left alone.
        for (Impl::Connection& c : impl_->connections) {
            std::lock_guard<std::mutex> closing(c.socketLock);
            boost::system::error_code ignored;
            if (!c.closed) c.socket->shutdown(tcp::socket::shutdown_both, ignored);
        }
    }
    impl_->Reap();
    std::list<Impl::Connection> rest;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        // Connections that had not finished when Reap looked are taken out of the list and joined
        // here without the lock. A second Stop finds the list empty, so the destructor may follow
        // an explicit call.
        rest.swap(impl_->connections);
    }
    for (Impl::Connection& c : rest)
        if (c.thread.joinable()) c.thread.join();
}

}  // namespace kovractl::panel
