// The panel server's answer to a normal request while a thousand slow connections (half a
// header each, or nothing) are held open against it: the latency of GET / on a new
// connection, with its median and worst as counters (goal: under 50 ms). The server
// stands in front of an API whose library is not started: the page needs none.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http_server.h"
#include "panel_api.h"

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

constexpr size_t kSlowConnections = 1000;

// Room for both ends of every connection in this process.
bool EnoughDescriptors()
{
#ifndef _WIN32
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    const rlim_t wanted = 4 * kSlowConnections + 256;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
    limit.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
#else
    return true;
#endif
}

void BM_PanelPageWhileSlowConnectionsHeld(benchmark::State& state)
{
    if (!EnoughDescriptors()) {
        state.SkipWithError("the descriptor limit is too low for a thousand connections (ulimit -Hn)");
        return;
    }
    kovractl::KovraLibrary library;  // not loaded: the page needs no library
    kovractl::panel::PanelApi api(library, (std::filesystem::temp_directory_path() / "kovra-panel-server-bench").string());
    kovractl::panel::HttpServer server(api);
    std::string error;
    if (!server.Listen(0, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    api.Allow(server.Port(), "00000000000000000000000000000000");
    server.Start();
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), server.Port());
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    const std::string half = "GET / HTTP/1.1\r\nHost: " + host + "\r\nX-Kovra-To";
    net::io_context io;
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<tcp::socket> slow;
        slow.reserve(kSlowConnections);
        for (size_t i = 0; i < kSlowConnections; ++i) {
            slow.emplace_back(io);
            slow.back().connect(endpoint);
            if (i % 2) net::write(slow.back(), net::buffer(half));
        }
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        tcp::socket socket(io);
        socket.connect(endpoint);
        http::request<http::empty_body> request{http::verb::get, "/", 11};
        request.set(http::field::host, host);
        http::write(socket, request);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (response.result_int() != 200) {
            state.SkipWithError("the page was refused");
            break;
        }
        state.PauseTiming();
        slow.clear();
        state.ResumeTiming();
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["slow_connections"] = double(kSlowConnections);
}
BENCHMARK(BM_PanelPageWhileSlowConnectionsHeld)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
