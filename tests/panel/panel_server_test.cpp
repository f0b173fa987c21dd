// The panel's HTTP server against clients that do not play along, on real loopback
// sockets: slow and idle connections, too many connections, malformed chunked bodies, a
// process out of descriptors, and the event stream's heartbeat. The server here stands in
// front of an API whose library is never started: the page's files, the refusals and the
// event stream need none, so these tests run under Wine too.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>
#else
#include <process.h>
#endif

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "http_server.h"
#include "panel_api.h"

namespace kovractl::panel {
namespace server_test {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

const char kToken[] = "8899aabbccddeeff0011223344556677";

long ProcessId()
{
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

// What a client read before the server closed the connection or the time ran out.
struct Read {
    std::string text;
    bool closed = false;  // the server ended the connection
};

// Reads `socket` until the server closes it, `enough` says the text suffices, or `limit`
// passes.
Read ReadFor(tcp::socket& socket, std::chrono::milliseconds limit, const std::function<bool(const std::string&)>& enough = {})
{
    auto& io = static_cast<net::io_context&>(socket.get_executor().context());
    Read read;
    std::array<char, 4096> chunk{};
    bool done = false;
    std::function<void()> next = [&] {
        socket.async_read_some(net::buffer(chunk), [&](const boost::system::error_code& ec, size_t n) {
            read.text.append(chunk.data(), n);
            if (ec) {
                read.closed = ec != net::error::operation_aborted;
                done = true;
                return;
            }
            if (enough && enough(read.text)) {
                done = true;
                return;
            }
            next();
        });
    };
    next();
    io.restart();
    io.run_for(limit);
    if (!done) {
        boost::system::error_code ignored;
        socket.cancel(ignored);
        io.restart();
        io.run();
    }
    return read;
}

bool HasWholeAnswer(const std::string& text)
{
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const size_t length = text.find("Content-Length: ");
    if (length == std::string::npos || length > end) return true;
    return text.size() >= end + 4 + std::stoul(text.substr(length + 16));
}

unsigned StatusOf(const std::string& answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
    return unsigned(std::stoul(answer.substr(9, 3)));
}

class PanelServer : public ::testing::Test {
protected:
    void TearDown() override
    {
        server.reset();
        api.reset();
    }

    // The server over an API that only serves the page, refuses and streams events.
    void StartServer(size_t connectionLimit = 0)
    {
        api = std::make_unique<PanelApi>(library, (std::filesystem::temp_directory_path() /
                                                   ("kovra-panel-server-test-" + std::to_string(ProcessId())))
                                                      .string());
        server = std::make_unique<HttpServer>(*api);
        std::string error;
        ASSERT_TRUE(server->Listen(0, &error)) << error;
        if (connectionLimit) server->LimitConnections(connectionLimit);
        api->Allow(server->Port(), kToken);
        server->Start();
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server->Port()); }

    tcp::socket Connect()
    {
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), server->Port()));
        return socket;
    }

    std::string Get(const std::string& target, const std::string& headers = {})
    {
        return "GET " + target + " HTTP/1.1\r\nHost: " + Host() + "\r\n" + headers + "\r\n";
    }

    // One request on its own connection; the whole answer, or what came in 5 s.
    std::string Ask(const std::string& request)
    {
        tcp::socket socket = Connect();
        net::write(socket, net::buffer(request));
        return ReadFor(socket, 5000ms, HasWholeAnswer).text;
    }

    // Waits up to 5 s for `condition` over the server's counters.
    bool AwaitStats(const std::function<bool(const ServerStats&)>& condition)
    {
        for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
            if (condition(server->Stats())) return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition(server->Stats());
    }

    net::io_context io;
    KovraLibrary library;  // never loaded: nothing here reaches the library
    std::unique_ptr<PanelApi> api;
    std::unique_ptr<HttpServer> server;
};

#ifndef _WIN32
// Raises the soft descriptor limit to `wanted`; false (with the reason) when the hard limit
// is lower.
bool RaiseDescriptorLimit(rlim_t wanted, std::string* why)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        *why = "getrlimit failed";
        return false;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
        *why = "the hard descriptor limit is " + std::to_string(limit.rlim_max) + ", below the " + std::to_string(wanted) +
               " this test needs (raise it with ulimit -Hn)";
        return false;
    }
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        *why = "setrlimit failed";
        return false;
    }
    return true;
}
#endif

// A thousand connections that send half a header or nothing hold no thread and no request
// of another client; the server closes each of them itself, by the header deadline.
TEST_F(PanelServer, SlowConnectionsNeitherStallOthersNorStay)
{
    constexpr size_t kSlow = 1000;
#ifndef _WIN32
    // Both ends of every connection are in this process: two descriptors each, and the
    // server keeps half the limit for itself.
    std::string why;
    if (!RaiseDescriptorLimit(4 * kSlow + 256, &why)) GTEST_SKIP() << why;
#endif
    StartServer();
    // Opening a thousand sockets can take longer than the one second a request's headers
    // have on a loaded machine (or under Wine): the first would be closed before the last
    // is open. Five seconds hold them all; the server still closes them itself.
    server->AllowHeadersFor(5s);
    ASSERT_GT(server->ConnectionLimit(), kSlow);
    std::vector<tcp::socket> slow;
    slow.reserve(kSlow);
    const std::string half = "GET / HTTP/1.1\r\nHost: " + Host() + "\r\nX-Kovra-To";
    for (size_t i = 0; i < kSlow; ++i) {
        slow.push_back(Connect());
        if (i % 2) net::write(slow.back(), net::buffer(half));
    }

    const std::string page = Ask(Get("/"));
    EXPECT_EQ(StatusOf(page), 200u) << page.substr(0, 200);
    EXPECT_GE(server->Stats().highWater, kSlow) << "the slow connections were not all held at once";

    // Every slow connection is closed by the server (its end reaches the client).
    size_t closed = 0;
    std::vector<std::array<char, 64>> scrap(kSlow);
    for (size_t i = 0; i < kSlow; ++i)
        slow[i].async_read_some(net::buffer(scrap[i]), [&](const boost::system::error_code& ec, size_t) {
            if (ec && ++closed == kSlow) io.stop();
        });
    io.restart();
    io.run_for(10s);
    EXPECT_EQ(closed, kSlow) << "slow connections the server kept past their deadline";
    // The deadline closes the socket before the server counts it.
    EXPECT_TRUE(AwaitStats([&](const ServerStats& s) { return s.timedOut >= kSlow && s.open == 0; }))
        << server->Stats().timedOut << " timed out, " << server->Stats().open << " open";
}

// Past the limit a connection gets a 503 at once and is closed; when one of the held
// connections goes, a new one is served again.
TEST_F(PanelServer, ConnectionsPastTheLimitAreRefusedAtOnce)
{
    constexpr size_t kLimit = 4;
    StartServer(kLimit);
    ASSERT_EQ(server->ConnectionLimit(), kLimit);
    std::vector<tcp::socket> held;
    for (size_t i = 0; i < kLimit; ++i) {
        held.push_back(Connect());
        net::write(held.back(), net::buffer(Get("/")));
        const Read answer = ReadFor(held.back(), 5000ms, HasWholeAnswer);
        ASSERT_EQ(StatusOf(answer.text), 200u) << answer.text.substr(0, 200);
        ASSERT_FALSE(answer.closed);  // kept alive, idle
    }
    ASSERT_TRUE(AwaitStats([&](const ServerStats& s) { return s.open == kLimit; }));

    tcp::socket over = Connect();
    const Read refusal = ReadFor(over, 5000ms);
    EXPECT_EQ(StatusOf(refusal.text), 503u) << refusal.text;
    EXPECT_NE(refusal.text.find("\"kind\":\"usage\""), std::string::npos) << refusal.text;
    EXPECT_TRUE(refusal.closed);
    EXPECT_EQ(server->Stats().refused, 1u);

    held.front().close();
    ASSERT_TRUE(AwaitStats([&](const ServerStats& s) { return s.open == kLimit - 1; }));
    EXPECT_EQ(StatusOf(Ask(Get("/"))), 200u);
    EXPECT_EQ(server->Stats().refused, 1u);
}

// A kept-alive connection idle for 10 s is closed; an event stream, which the client never
// writes to, stays open past that by the server's heartbeat.
TEST_F(PanelServer, IdleConnectionsCloseAndStreamsLiveOnTheirHeartbeat)
{
    StartServer();
    tcp::socket idle = Connect();
    net::write(idle, net::buffer(Get("/")));
    const Read first = ReadFor(idle, 5000ms, HasWholeAnswer);
    ASSERT_EQ(StatusOf(first.text), 200u);
    ASSERT_FALSE(first.closed);

    // The stream starts a little later, so that its second heartbeat comes after the idle
    // connection's deadline.
    std::this_thread::sleep_for(300ms);
    tcp::socket stream = Connect();
    net::write(stream, net::buffer(Get(std::string("/api/events?token=") + kToken)));
    // Both are read at once: the stream's text, and when the idle connection ends.
    std::string streamed;
    bool idleClosed = false, streamClosed = false;
    size_t heartbeatsBeforeIdleClosed = 0;
    std::array<char, 4096> chunk{};
    std::array<char, 64> scrap{};
    auto heartbeats = [&] {
        size_t n = 0;
        for (size_t at = 0; (at = streamed.find(": heartbeat", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    idle.async_read_some(net::buffer(scrap), [&](const boost::system::error_code& ec, size_t) {
        idleClosed = bool(ec);
        heartbeatsBeforeIdleClosed = heartbeats();
    });
    std::function<void()> next = [&] {
        stream.async_read_some(net::buffer(chunk), [&](const boost::system::error_code& ec, size_t n) {
            streamed.append(chunk.data(), n);
            if (ec) {
                streamClosed = ec != net::error::operation_aborted;
                return;
            }
            if (idleClosed && heartbeats() > heartbeatsBeforeIdleClosed) return io.stop();
            next();
        });
    };
    next();
    io.restart();
    io.run_for(20s);

    EXPECT_TRUE(idleClosed) << "a kept-alive connection idle for 20 s is still open";
    EXPECT_GE(heartbeatsBeforeIdleClosed, 1u) << "the idle connection was closed before a 5 s heartbeat";
    EXPECT_FALSE(streamClosed) << streamed;
    EXPECT_EQ(StatusOf(streamed), 200u) << streamed.substr(0, 200);
    EXPECT_NE(streamed.find("Content-Type: text/event-stream"), std::string::npos);
    EXPECT_NE(streamed.find(": connected"), std::string::npos);
    EXPECT_GT(heartbeats(), heartbeatsBeforeIdleClosed) << "no heartbeat after the idle connection's close";
    EXPECT_TRUE(AwaitStats([](const ServerStats& s) { return s.timedOut >= 1; }));
}

// Opening the event stream needs the token, as every other API request does.
TEST_F(PanelServer, EventStreamNeedsTheToken)
{
    StartServer();
    struct Case {
        const char* what;
        std::string target, headers;
        unsigned status;
    } cases[] = {
        {"no token", "/api/events", "", 403},
        {"another token in the query", "/api/events?token=00000000000000000000000000000000", "", 403},
        {"another token in the header", "/api/events", "X-Kovra-Token: 0123\r\n", 403},
        {"the token", std::string("/api/events?token=") + kToken, "", 200},
    };
    for (const Case& c : cases) {
        tcp::socket socket = Connect();
        net::write(socket, net::buffer(Get(c.target, c.headers)));
        const Read answer = ReadFor(socket, 5000ms, [](const std::string& text) { return text.find("\r\n\r\n") != std::string::npos; });
        EXPECT_EQ(StatusOf(answer.text), c.status) << c.what << "\n" << answer.text.substr(0, 300);
    }
}

// A chunked body the parser cannot read is answered 400; one over the body limit keeps its
// 413. The connection ends either way and the server goes on serving.
TEST_F(PanelServer, MalformedChunkedBodiesAreBadRequests)
{
    StartServer();
    struct Case {
        const char* what;
        std::string body;
        unsigned status;
    } cases[] = {
        {"a chunk size that is not hexadecimal", "zz\r\nhello\r\n0\r\n\r\n", 400},
        {"a chunk longer than its size", "5\r\nhello, world\r\n0\r\n\r\n", 400},
        {"a control character in a chunk extension", "5;\x01\r\nhello\r\n0\r\n\r\n", 400},
        {"a chunk size past 64 bits", "1000000000000000000\r\nhello\r\n0\r\n\r\n", 400},
        {"chunks past the body limit", std::string("10000\r\n") + std::string(0x10000, ' ') + "\r\n10\r\n" +
                                           std::string(16, ' ') + "\r\n0\r\n\r\n", 413},
    };
    for (const Case& c : cases) {
        tcp::socket socket = Connect();
        const std::string request = "POST /api/level HTTP/1.1\r\nHost: " + Host() + "\r\nX-Kovra-Token: " + kToken +
                                    "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + c.body;
        net::write(socket, net::buffer(request));
        const Read answer = ReadFor(socket, 5000ms);
        EXPECT_EQ(StatusOf(answer.text), c.status) << c.what << "\n" << answer.text.substr(0, 300);
        EXPECT_NE(answer.text.find("\"kind\":\"usage\""), std::string::npos) << c.what;
        EXPECT_TRUE(answer.closed) << c.what;
    }
    EXPECT_EQ(StatusOf(Ask(Get("/"))), 200u);
}

#ifndef _WIN32
// With every descriptor of the process taken, accepting fails: the server tries again after
// a pause, not in a loop, and serves the waiting connection once a descriptor is free.
TEST_F(PanelServer, AcceptBacksOffWhenNoDescriptorIsLeft)
{
    StartServer();
    tcp::socket client(io);
    client.open(tcp::v4());  // its descriptor before there are none
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest = open("/dev/null", O_RDONLY);  // the lowest free descriptor: the limit stops the next one
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const uint64_t failedBefore = server->Stats().acceptFailures;
    const auto started = std::chrono::steady_clock::now();
    boost::system::error_code ec;
    client.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), server->Port()), ec);
    std::this_thread::sleep_for(500ms);
    const uint64_t failed = server->Stats().acceptFailures - failedBefore;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_FALSE(ec) << ec.message();

    EXPECT_GE(failed, 1u) << "the accept did not fail: the limit did not bite";
    // A server that retries in a loop fails thousands of times in half a second; one that
    // waits 100 ms between tries, about five.
    EXPECT_LE(failed, uint64_t(2 + waited.count() / 50)) << failed << " failed accepts in " << waited.count() << " ms";
    net::write(client, net::buffer(Get("/")));
    const Read answer = ReadFor(client, 5000ms, HasWholeAnswer);
    EXPECT_EQ(StatusOf(answer.text), 200u) << answer.text.substr(0, 200);
}

// `kovractl panel` keeps its files in a new folder of the temporary folder that only its
// user can open, whose name says nothing of the run's token; the folder goes when it stops.
TEST(PanelWorkFolder, PrivateAndNamedApartFromTheToken)
{
    const std::filesystem::path temp =
        std::filesystem::temp_directory_path() / ("kovra-panel-folder-test-" + std::to_string(ProcessId()));
    std::filesystem::remove_all(temp);
    std::filesystem::create_directories(temp);
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kovractl").string();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("TMPDIR", temp.c_str(), 1);
        execl(program.c_str(), "kovractl", "panel", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // Its first line: "kovractl panel: http://127.0.0.1:PORT/?token=HEX".
    std::string printed;
    for (auto until = std::chrono::steady_clock::now() + 30s;
         printed.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[512];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        printed.append(chunk, size_t(n));
    }
    const size_t at = printed.find("token=");
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(temp))
        if (entry.path().filename().string().rfind("kovra-panel-", 0) == 0) folders.push_back(entry.path());
    struct stat made {};
    const int statted = folders.size() == 1 ? lstat(folders[0].c_str(), &made) : -1;
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    close(out[0]);

    ASSERT_NE(at, std::string::npos) << printed;
    const std::string token = printed.substr(at + 6, 32);
    ASSERT_EQ(folders.size(), 1u) << printed;
    ASSERT_EQ(statted, 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    EXPECT_EQ(made.st_uid, geteuid());
    const std::string name = folders[0].filename().string();
    for (size_t i = 0; i + 4 <= token.size(); ++i)
        EXPECT_EQ(name.find(token.substr(i, 4)), std::string::npos) << name << " holds " << token.substr(i, 4) << " of the token";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(folders[0])) << "the folder outlived the panel";
    std::filesystem::remove_all(temp);
}
#endif

}  // namespace server_test
}  // namespace kovractl::panel
