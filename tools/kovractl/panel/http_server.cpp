#include "http_server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kovractl::panel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kHeaderLimit = 8 * 1024;
constexpr size_t kBodyLimit = 64 * 1024;
constexpr auto kHeaderTimeout = std::chrono::seconds(1);
constexpr auto kBodyTimeout = std::chrono::seconds(10);
constexpr auto kIdleTimeout = std::chrono::seconds(10);
constexpr auto kWriteTimeout = std::chrono::seconds(10);
// After the last answer of a connection the server stops sending and reads what the
// client still sends, for up to this long, so that closing does not reset the answer away.
constexpr auto kLingerTimeout = std::chrono::seconds(1);
constexpr auto kHeartbeat = std::chrono::seconds(5);                // below kIdleTimeout
constexpr auto kMeterPeriod = std::chrono::milliseconds(50);        // about 20 frames a second
constexpr auto kEventPoll = std::chrono::milliseconds(100);         // only without the bus watcher
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
constexpr auto kStopGrace = std::chrono::seconds(2);
constexpr auto kStopPoll = std::chrono::milliseconds(20);
constexpr size_t kMaxConnections = 2048;
// A stream whose client reads nothing while this much waits is closed.
constexpr size_t kStreamBacklog = 1024 * 1024;
constexpr unsigned kIoThreads = 2;
// The API's answers wait for the one library thread; a few of them wait at once, so that an
// answer that needs no library call (the page's files, a refusal) is not held up by one.
constexpr unsigned kWorkThreads = 4;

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

std::optional<std::string> HeaderOf(const http::request<http::string_body>& request, beast::string_view name)
{
    auto it = request.find(name);
    if (it == request.end()) return std::nullopt;
    return std::string(it->value());
}

HttpAnswer JsonError(unsigned status, const std::string& message, const std::string& hint)
{
    HttpAnswer a;
    a.status = status;
    a.body = UsageError(message, hint).dump();
    return a;
}

// The whole answer a connection over the limit gets before it is closed.
std::string RefusalText()
{
    http::response<http::string_body> r{http::status::service_unavailable, 11};
    Protect(r);
    r.set(http::field::content_type, "application/json");
    r.set(http::field::retry_after, "1");
    r.keep_alive(false);
    r.body() = UsageError("refused: the panel holds as many connections as it allows",
                          "close other connections to the panel, then try again")
                   .dump();
    r.prepare_payload();
    std::ostringstream text;
    text << r;
    return text.str();
}

// Half the process's descriptors at most: the other half stays for the library, its files,
// and the accepts that are refused.
size_t LimitFromDescriptors()
{
#ifndef _WIN32
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return std::clamp<size_t>(size_t(limit.rlim_cur / 2), 1, kMaxConnections);
#endif
    return kMaxConnections;
}

// Runs `context` until it is stopped; an exception a handler lets out (no memory) costs
// the work of that handler, never the thread or the process.
void RunContext(net::io_context& context)
{
    for (;;) {
        try {
            context.run();
            return;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kovractl panel: a connection failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "kovractl panel: a connection failed\n");
        }
    }
}

// Starts up to `count` threads running `context`; a thread the system refuses leaves the
// pool smaller (said once), never ends the process.
void StartPool(std::vector<std::thread>& pool, unsigned count, net::io_context& context, const char* what)
{
    for (unsigned i = 0; i < count; ++i) {
        try {
            pool.emplace_back([&context] { RunContext(context); });
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "kovractl panel: only %zu of %u %s threads could be started: %s\n", pool.size(), count, what,
                         e.what());
            return;
        }
    }
}

void JoinAll(std::vector<std::thread>& pool)
{
    for (std::thread& t : pool)
        if (t.joinable()) t.join();
    pool.clear();
}

}  // namespace

class Connection;

struct HttpServer::Impl {
    explicit Impl(PanelApi& api) : api(api) {}

    PanelApi& api;
    const std::string refusal = RefusalText();

    // Every open connection. Declared before the I/O contexts: a session that ends while a
    // context is destroyed (its handler never ran) still finds these.
    mutable std::mutex lock;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> sessions;
    size_t highWater = 0;
    std::atomic<size_t> open{0};
    std::atomic<size_t> limit{kMaxConnections};
    // kHeaderTimeout, or longer for a test that must open many connections first.
    std::atomic<int64_t> headerTimeoutMs{std::chrono::milliseconds(kHeaderTimeout).count()};
    std::atomic<uint64_t> accepted{0}, refused{0}, acceptFailures{0}, timedOut{0};
    std::atomic<bool> stopping{false};
    // True while the bus watcher runs: streams are woken by it; without it they poll.
    bool watching = false;

    // The sockets' context; the work context runs the API's answers. Sessions a leftover
    // work item holds end before the sockets' context goes.
    net::io_context io;
    net::io_context work;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> workGuard;
    bool workRunning = false;
    // The acceptor, its back-off timer, the signals and the stop run on one strand.
    net::strand<net::io_context::executor_type> control = net::make_strand(io);
    tcp::acceptor acceptor{control};
    net::steady_timer backoff{control};
    net::steady_timer stopTimer{control};
    std::unique_ptr<net::signal_set> signals;
    std::thread watcher, runner;

    void Accept();
    void OnAccept(const beast::error_code& ec, tcp::socket socket);
    void Refuse(tcp::socket& socket);
    void Remember(const std::shared_ptr<Connection>& session);
    void Forget(Connection* session);
    std::vector<std::shared_ptr<Connection>> Live() const;
    void Watch();
    void BeginStop();
    void AwaitDrain(Clock::time_point since);
    void CatchStopSignals();
    void Run(bool stopOnSignal);

    // Runs `task` off the I/O threads (on them only when no work thread could be started).
    template <class Task>
    void HandOff(Task&& task)
    {
        if (workRunning)
            net::post(work, std::forward<Task>(task));
        else
            net::post(io, std::forward<Task>(task));
    }
};

// One connection: requests read with deadlines and answered in order, one at a time; or,
// once it asked for the event stream, the stream's frames.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpServer::Impl& server, tcp::socket socket)
        : server_(server), stream_(std::move(socket)), tick_(stream_.get_executor()), heartbeat_(stream_.get_executor())
    {
    }
    ~Connection() { server_.Forget(this); }

    net::any_io_executor Executor() { return stream_.get_executor(); }
    bool Streaming() const { return streaming_; }

    // A new connection's first request: its headers count from the accept.
    void Start() { ReadHeader(); }

    void Close()
    {
        if (closed_) return;
        closed_ = true;
        streaming_ = false;
        tick_.cancel();
        heartbeat_.cancel();
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    // New entries on the bus: the stream sends them.
    void PullEvents()
    {
        if (closed_ || !streaming_ || ending_) return;
        if (server_.api.Bus().Closed()) {
            ending_ = true;
            pending_ += "0\r\n\r\n";  // the last chunk
            Flush();
            return;
        }
        AddChunk(server_.api.StreamEvents(&sequence_));
        Flush();
    }

private:
    // Between requests: the connection may be idle for kIdleTimeout, then the next
    // request's headers have kHeaderTimeout from its first byte.
    void AwaitRequest()
    {
        if (buffer_.size() > 0) return ReadHeader();
        stream_.expires_after(kIdleTimeout);
        stream_.async_read_some(buffer_.prepare(kHeaderLimit), [self = shared_from_this()](beast::error_code ec, size_t n) {
            if (ec) return self->Failed(ec);
            self->buffer_.commit(n);
            self->ReadHeader();
        });
    }

    void ReadHeader()
    {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kBodyLimit);
        stream_.expires_after(std::chrono::milliseconds(server_.headerTimeoutMs.load()));
        http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->Failed(ec);
            if (self->parser_->is_done()) return self->Handle();
            self->stream_.expires_after(kBodyTimeout);
            http::async_read(self->stream_, self->buffer_, *self->parser_, [self](beast::error_code ec, size_t) {
                if (ec) return self->Failed(ec);
                self->Handle();
            });
        });
    }

    void Failed(const beast::error_code& ec)
    {
        if (ec == beast::error::timeout) {
            ++server_.timedOut;
            return Close();
        }
        if (ec == http::error::body_limit || ec == http::error::header_limit)
            return Answer(JsonError(413, "the request is too large", "headers up to 8 KiB, a body up to 64 KiB"), 11, false);
        // The parser's own errors (a malformed start line, header or chunk) get a 400; the
        // client's end, a message it broke off and the socket's errors just close.
        const bool malformed = ec.category() == http::make_error_code(http::error::bad_method).category() &&
                               ec != http::error::end_of_stream && ec != http::error::partial_message &&
                               ec != http::error::need_more && ec != http::error::need_buffer;
        if (malformed && !closed_)
            return Answer(JsonError(400, "malformed HTTP request: " + ec.message(), "send HTTP/1.1"), 11, false);
        Close();
    }

    // A whole request: the API answers it on a work thread, the answer comes back here.
    void Handle()
    {
        http::request<http::string_body>& request = parser_->get();
        HttpRequestView view;
        view.method = std::string(request.method_string());
        view.target = std::string(request.target());
        view.host = HeaderOf(request, "Host");
        view.origin = HeaderOf(request, "Origin");
        view.token = HeaderOf(request, "X-Kovra-Token");
        view.body = std::move(request.body());
        const unsigned version = request.version();
        const bool keepAlive = request.keep_alive(), head = request.method() == http::verb::head;
        server_.HandOff([self = shared_from_this(), view = std::move(view), version, keepAlive, head,
                         busy = net::make_work_guard(server_.io)]() mutable {
            HttpAnswer answer;
            try {
                answer = self->server_.api.Serve(view);
            } catch (const std::exception& e) {
                answer = JsonError(500, std::string("the request failed: ") + e.what(), "try again");
            }
            net::post(self->Executor(), [self, answer = std::move(answer), version, keepAlive, head]() mutable {
                if (self->closed_) return;
                if (answer.stream) return self->StartStream(answer, version);
                if (head) answer.body.clear();
                self->Answer(answer, version, keepAlive);
            });
        });
    }

    void Answer(const HttpAnswer& answer, unsigned version, bool keepAlive)
    {
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status), version);
        Protect(*response);
        response->set(http::field::content_type, answer.contentType);
        response->keep_alive(keepAlive);
        response->body() = answer.body;
        response->prepare_payload();
        stream_.expires_after(kWriteTimeout);
        http::async_write(stream_, *response, [self = shared_from_this(), response, keepAlive](beast::error_code ec, size_t) {
            if (ec) return self->Failed(ec);
            if (!keepAlive) return self->Linger();
            self->AwaitRequest();
        });
    }

    // The connection's last answer is out: no more is sent, what still comes is read and
    // dropped until the client closes or kLingerTimeout passes.
    void Linger()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kLingerTimeout);
        Drain();
    }
    void Drain()
    {
        stream_.async_read_some(net::buffer(scrap_), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->Close();
            self->Drain();
        });
    }

    // Server-Sent Events: the bus's entries as they come and, for a device, its meter.
    void StartStream(const HttpAnswer& answer, unsigned version)
    {
        streaming_ = true;
        device_ = answer.streamDevice;
        sequence_ = answer.streamAfter;
        http::response<http::empty_body> response{http::status::ok, version};
        Protect(response);
        response.set(http::field::content_type, "text/event-stream");
        response.chunked(true);
        std::ostringstream header;
        header << response.base();
        pending_ = header.str();
        AddChunk("retry: 1000\n: connected\n\n");
        AddChunk(server_.api.StreamEvents(&sequence_));
        lastWrite_ = nextTick_ = Clock::now();
        Flush();
        WatchPeer();
        ArmHeartbeat();
        if (device_ || !server_.watching) ArmTick();
    }

    // A stream's client sends nothing more: anything it sends, or its end, ends the stream.
    void WatchPeer()
    {
        stream_.expires_never();  // a write is pending: this sets the read's deadline only
        stream_.async_read_some(net::buffer(scrap_), [self = shared_from_this()](beast::error_code, size_t) { self->Close(); });
    }

    void AddChunk(const std::string& text)
    {
        if (text.empty()) return;
        char size[20];
        std::snprintf(size, sizeof size, "%zx\r\n", text.size());
        pending_ += size;
        pending_ += text;
        pending_ += "\r\n";
        if (pending_.size() > kStreamBacklog) Close();
    }

    void Flush()
    {
        if (closed_ || writing_ || pending_.empty()) return;
        sending_.swap(pending_);
        pending_.clear();
        writing_ = true;
        stream_.expires_after(kWriteTimeout);
        net::async_write(stream_, net::buffer(sending_), [self = shared_from_this()](beast::error_code ec, size_t) {
            self->writing_ = false;
            if (ec) return self->Failed(ec);
            self->lastWrite_ = Clock::now();
            self->sending_.clear();
            if (self->ending_ && self->pending_.empty()) return self->Close();  // the last chunk is out
            self->Flush();
        });
    }

    // A comment line when nothing was written for kHeartbeat: the stream is never idle.
    void ArmHeartbeat()
    {
        const auto now = Clock::now();
        auto due = lastWrite_ + kHeartbeat;
        if (due <= now) due = now + kHeartbeat;
        heartbeat_.expires_at(due);
        heartbeat_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->closed_) return;
            if (Clock::now() - self->lastWrite_ >= kHeartbeat && !self->writing_ && self->pending_.empty()) {
                self->AddChunk(": heartbeat\n\n");
                self->Flush();
            }
            self->ArmHeartbeat();
        });
    }

    // A device's meter every kMeterPeriod (the library is read on a work thread); and, when
    // no watcher wakes the streams, the bus polled.
    void ArmTick()
    {
        const auto period = device_ ? std::chrono::duration_cast<Clock::duration>(kMeterPeriod)
                                    : std::chrono::duration_cast<Clock::duration>(kEventPoll);
        const auto now = Clock::now();
        nextTick_ += period;
        if (nextTick_ < now) nextTick_ = now + period;
        tick_.expires_at(nextTick_);
        tick_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->closed_) return;
            if (!self->server_.watching) self->PullEvents();
            if (self->device_) self->RequestMeter();
            self->ArmTick();
        });
    }

    void RequestMeter()
    {
        // A frame still waiting for a slow client is not joined by a newer one: the meter
        // shows now, not a queue of the past.
        if (meterBusy_ || !pending_.empty() || ending_) return;
        meterBusy_ = true;
        server_.HandOff([self = shared_from_this(), device = device_, busy = net::make_work_guard(server_.io)] {
            std::string frame;
            try {
                frame = self->server_.api.MeterFrame(device);
            } catch (const std::exception&) {
            }
            net::post(self->Executor(), [self, frame = std::move(frame)] {
                self->meterBusy_ = false;
                if (self->closed_ || self->ending_) return;
                self->AddChunk(frame);
                self->Flush();
            });
        });
    }

    HttpServer::Impl& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::array<char, 512> scrap_{};
    bool closed_ = false;

    std::atomic<bool> streaming_{false};
    std::optional<DeviceWord> device_;
    uint64_t sequence_ = 0;
    std::string pending_, sending_;
    bool writing_ = false, ending_ = false, meterBusy_ = false;
    Clock::time_point lastWrite_{}, nextTick_{};
    net::steady_timer tick_, heartbeat_;
};

void HttpServer::Impl::Accept()
{
    acceptor.async_accept(net::make_strand(io),
                          [this](beast::error_code ec, tcp::socket socket) { OnAccept(ec, std::move(socket)); });
}

void HttpServer::Impl::OnAccept(const beast::error_code& ec, tcp::socket socket)
{
    if (stopping || ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
        ++acceptFailures;
        // A client that left before its accept: the next one waits. Anything else (no
        // descriptors, no buffers) fails again at once: wait before trying again.
        if (ec == net::error::connection_aborted || ec == net::error::connection_reset) return Accept();
        backoff.expires_after(kAcceptBackoff);
        backoff.async_wait([this](beast::error_code ec) {
            if (!ec && !stopping) Accept();
        });
        return;
    }
    if (open >= limit) {
        Refuse(socket);
    } else {
        try {
            auto session = std::make_shared<Connection>(*this, std::move(socket));
            Remember(session);
            ++accepted;
            net::post(session->Executor(), [session] { session->Start(); });
        } catch (const std::exception&) {
            Refuse(socket);  // no memory for this one; the socket is closed by now if it moved
        }
    }
    Accept();
}

// Over the limit: the 503 goes out without waiting (it fits in any socket's send buffer)
// and the connection is closed.
void HttpServer::Impl::Refuse(tcp::socket& socket)
{
    ++refused;
    beast::error_code ignored;
    if (!socket.is_open()) return;
    socket.non_blocking(true, ignored);
    socket.write_some(net::buffer(refusal), ignored);
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
}

void HttpServer::Impl::Remember(const std::shared_ptr<Connection>& session)
{
    std::lock_guard<std::mutex> hold(lock);
    sessions.emplace(session.get(), session);
    ++open;
    highWater = std::max(highWater, sessions.size());
}

void HttpServer::Impl::Forget(Connection* session)
{
    std::lock_guard<std::mutex> hold(lock);
    if (sessions.erase(session)) --open;
}

std::vector<std::shared_ptr<Connection>> HttpServer::Impl::Live() const
{
    std::vector<std::shared_ptr<Connection>> live;
    std::lock_guard<std::mutex> hold(lock);
    live.reserve(sessions.size());
    for (const auto& [key, weak] : sessions)
        if (auto s = weak.lock()) live.push_back(std::move(s));
    return live;
}

// Wakes the streams when the bus has new entries (the bus wakes this one thread, the
// thread posts to each stream's strand). Ends with the server, or when the bus is closed.
void HttpServer::Impl::Watch()
{
    // From the start of the log, not from where it stood when this thread first ran: a
    // thread scheduled late would otherwise count entries posted before it as seen, and
    // no stream would be woken for them.
    uint64_t seen = 0;
    while (!stopping) {
        api.Bus().WaitAfter(seen, std::chrono::milliseconds(100));
        const uint64_t last = api.Bus().Last();
        const bool closed = api.Bus().Closed();
        if (last != seen || closed) {
            seen = last;
            // Copies are released outside the lock: a session's end takes it.
            for (auto& s : Live())
                if (s->Streaming()) net::post(s->Executor(), [s] { s->PullEvents(); });
        }
        if (closed) return;
    }
}

void HttpServer::Impl::BeginStop()
{
    if (stopping.exchange(true)) return;
    net::post(control, [this] {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        backoff.cancel();
        if (signals) signals->cancel(ignored);
        for (auto& s : Live()) net::post(s->Executor(), [s] { s->Close(); });
        AwaitDrain(Clock::now());
    });
}

// Stops the I/O threads once every connection has ended, or after kStopGrace (an answer
// still waiting for the library is dropped then).
void HttpServer::Impl::AwaitDrain(Clock::time_point since)
{
    if (open == 0 || Clock::now() - since > kStopGrace) {
        io.stop();
        return;
    }
    stopTimer.expires_after(kStopPoll);
    stopTimer.async_wait([this, since](beast::error_code) { AwaitDrain(since); });
}

void HttpServer::Impl::CatchStopSignals()
{
    if (signals || stopping) return;
    signals = std::make_unique<net::signal_set>(control);
    beast::error_code ec;
    signals->add(SIGINT, ec);
    signals->add(SIGTERM, ec);
    signals->async_wait([this](const beast::error_code& ec, int) {
        if (!ec) BeginStop();
    });
}

void HttpServer::Impl::Run(bool stopOnSignal)
{
    if (stopping) return;
    if (stopOnSignal) CatchStopSignals();
    net::post(control, [this] { Accept(); });
    std::vector<std::thread> workers, ioThreads;
    workGuard.emplace(work.get_executor());
    StartPool(workers, kWorkThreads, work, "work");
    workRunning = !workers.empty();
    // Set before the thread starts: the streams read it on their own threads.
    watching = true;
    try {
        watcher = std::thread([this] { Watch(); });
    } catch (const std::system_error& e) {
        watching = false;
        std::fprintf(stderr, "kovractl panel: event streams poll, no thread to watch the log: %s\n", e.what());
    }
    StartPool(ioThreads, kIoThreads - 1, io, "I/O");
    RunContext(io);
    stopping = true;
    JoinAll(ioThreads);
    workGuard.reset();
    JoinAll(workers);
    if (watcher.joinable()) watcher.join();
}

HttpServer::HttpServer(PanelApi& api) : api_(api) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Listen(uint16_t port, std::string* error)
{
    // The I/O contexts need descriptors of their own (epoll, an event): without them the
    // server does not start, and says so.
    if (!impl_) {
        try {
            impl_ = std::make_unique<Impl>(api_);
        } catch (const std::exception& e) {
            *error = std::string("cannot start the server: ") + e.what() + " (close other programs' files or raise ulimit -n)";
            return false;
        }
    }
    boost::system::error_code ec;
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl_->acceptor.bind(endpoint, ec);
    if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
    tcp::endpoint bound;
    if (!ec) bound = impl_->acceptor.local_endpoint(ec);
    if (ec) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
        return false;
    }
    port_ = bound.port();
    impl_->limit = std::min<size_t>(impl_->limit, LimitFromDescriptors());
    return true;
}

void HttpServer::LimitConnections(size_t most)
{
    if (impl_) impl_->limit = std::min<size_t>(impl_->limit, std::max<size_t>(most, 1));
}

void HttpServer::AllowHeadersFor(std::chrono::milliseconds most)
{
    if (impl_) impl_->headerTimeoutMs = std::max<int64_t>(most.count(), 1);
}

size_t HttpServer::ConnectionLimit() const { return impl_ ? impl_->limit.load() : 0; }

ServerStats HttpServer::Stats() const
{
    ServerStats s;
    if (!impl_) return s;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        s.open = impl_->sessions.size();
        s.highWater = impl_->highWater;
    }
    s.limit = impl_->limit;
    s.accepted = impl_->accepted;
    s.refused = impl_->refused;
    s.acceptFailures = impl_->acceptFailures;
    s.timedOut = impl_->timedOut;
    return s;
}

void HttpServer::CatchStopSignals()
{
    if (impl_) impl_->CatchStopSignals();
}

void HttpServer::Run(bool stopOnSignal)
{
    if (impl_) impl_->Run(stopOnSignal);
}

void HttpServer::Start()
{
    if (!impl_) return;
    try {
        impl_->runner = std::thread([this] { impl_->Run(false); });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "kovractl panel: the server's thread could not be started: %s\n", e.what());
    }
}

void HttpServer::Stop()
{
    if (!impl_) return;
    impl_->BeginStop();
    if (impl_->runner.joinable()) impl_->runner.join();
}

}  // namespace kovractl::panel
