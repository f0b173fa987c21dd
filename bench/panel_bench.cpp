// The browser panel's speed over the default simulated machine, through libkovra.so's
// exports and a loopback socket, as the page reaches it:
//   - a device's whole state (GET /api/device) and both device lists (GET /api/state): the
//     latency of each request, with its median and 99th percentile as counters (goal for the
//     device: p99 under 5 ms, also while six pages are open, each reading its device's
//     event stream with the meter);
//   - the event stream of one device with the meter and the spectrum on: the CPU time the
//     process spends per second of stream, as a percentage of one core (goal: under 5 %).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http_server.h"
#include "panel_api.h"

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using kovractl::panel::HttpServer;
using kovractl::panel::PanelApi;

const char kToken[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// One library, panel and server for every benchmark of the run.
struct Panel {
    Panel()
    {
        std::string error;
        if (!kovractl::LoadKovra("", &library, &error)) return;
        api = std::make_unique<PanelApi>(library, (std::filesystem::temp_directory_path() / "kovra-panel-bench").string());
        server = std::make_unique<HttpServer>(*api);
        if (!server->Listen(0, &error)) return;
        api->Allow(server->Port(), kToken);
        ready = api->Start();
        server->Start();
    }
    ~Panel()
    {
        server.reset();
        api.reset();
        kovractl::UnloadKovra(&library);
    }
    kovractl::KovraLibrary library;
    std::unique_ptr<PanelApi> api;
    std::unique_ptr<HttpServer> server;
    bool ready = false;
};

Panel& ThePanel()
{
    static Panel panel;
    return panel;
}

// Requests `target` again and again on one kept-alive connection, as the page's fetches do.
void Latency(benchmark::State& state, const char* target)
{
    Panel& panel = ThePanel();
    if (!panel.ready) {
        state.SkipWithError("the panel did not start");
        return;
    }
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), panel.server->Port()));
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(panel.server->Port()));
    request.set("X-Kovra-Token", kToken);
    request.keep_alive(true);
    boost::beast::flat_buffer buffer;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        http::write(socket, request);
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (response.result_int() != 200) {
            state.SkipWithError("the request was refused");
            break;
        }
        benchmark::DoNotOptimize(response.body().data());
    }
    if (ms.empty()) return;
    const double first = ms.front();
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["first_ms"] = first;
}

void BM_PanelDeviceState(benchmark::State& state) { Latency(state, "/api/device?device=render:0"); }
BENCHMARK(BM_PanelDeviceState)->Iterations(500)->Unit(benchmark::kMillisecond);

// Six open pages: each reads the event stream of its own device (meter frames every tick,
// every change and callback), as the page does, on a thread of its own.
class OpenPages {
public:
    explicit OpenPages(Panel& panel)
    {
        static const char* const kDevices[] = {"render:0", "render:1", "render:2", "capture:0", "capture:1", "capture:2"};
        for (const char* device : kDevices)
            readers_.emplace_back([this, &panel, device] { Read(panel, device); });
    }
    ~OpenPages()
    {
        stop_ = true;
        for (std::thread& t : readers_) t.join();
    }

private:
    void Read(Panel& panel, const std::string& device)
    {
        net::io_context io;
        tcp::socket socket(io);
        boost::system::error_code ec;
        socket.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), panel.server->Port()), ec);
        if (ec) return;
        http::request<http::empty_body> request{http::verb::get, "/api/events?device=" + device + "&token=" + kToken, 11};
        request.set(http::field::host, "127.0.0.1:" + std::to_string(panel.server->Port()));
        http::write(socket, request, ec);
        char chunk[8192];
        while (!stop_ && !ec) {
            // Reads what has come; when nothing has, looks again 5 ms later (and at the stop).
            socket.non_blocking(true);
            const size_t n = socket.read_some(net::buffer(chunk), ec);
            benchmark::DoNotOptimize(n);
            if (ec == net::error::would_block) {
                ec = {};
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    std::atomic<bool> stop_{false};
    std::vector<std::thread> readers_;
};

void BM_PanelDeviceStateSixPagesOpen(benchmark::State& state)
{
    Panel& panel = ThePanel();
    if (!panel.ready) {
        state.SkipWithError("the panel did not start");
        return;
    }
    OpenPages pages(panel);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every stream under way
    Latency(state, "/api/device?device=render:0");
}
BENCHMARK(BM_PanelDeviceStateSixPagesOpen)->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_PanelDeviceLists(benchmark::State& state) { Latency(state, "/api/state"); }
BENCHMARK(BM_PanelDeviceLists)->Iterations(200)->Unit(benchmark::kMillisecond);

// The process's CPU time while one client reads the meter and spectrum stream of render:0.
void BM_PanelStreamCost(benchmark::State& state)
{
    Panel& panel = ThePanel();
    if (!panel.ready) {
        state.SkipWithError("the panel did not start");
        return;
    }
    const std::string host = "127.0.0.1:" + std::to_string(panel.server->Port());
    net::io_context io;
    auto post = [&](const std::string& target, const std::string& body) {
        tcp::socket s(io);
        s.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), panel.server->Port()));
        http::request<http::string_body> r{http::verb::post, target, 11};
        r.set(http::field::host, host);
        r.set("X-Kovra-Token", kToken);
        r.body() = body;
        r.prepare_payload();
        http::write(s, r);
        boost::beast::flat_buffer b;
        http::response<http::string_body> answer;
        http::read(s, b, answer);
    };
    post("/api/spectrum", R"({"device": "render:0", "on": true})");
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), panel.server->Port()));
    http::request<http::empty_body> request{http::verb::get, std::string("/api/events?device=render:0&token=") + kToken, 11};
    request.set(http::field::host, host);
    http::write(socket, request);
    char chunk[8192];
    double cpuPercent = 0, framesPerSecond = 0;
    for (auto _ : state) {
        const std::clock_t cpuStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        size_t frames = 0;
        while (std::chrono::steady_clock::now() - wallStart < std::chrono::seconds(2)) {
            const size_t n = socket.read_some(net::buffer(chunk));
            for (size_t i = 0; i + 5 <= n; ++i) frames += std::equal(chunk + i, chunk + i + 5, "meter");
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpuPercent = 100.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / wall;
        framesPerSecond = double(frames) / wall;
    }
    state.counters["cpu_percent_of_a_core"] = cpuPercent;
    state.counters["meter_frames_per_s"] = framesPerSecond;
    socket.close();
    post("/api/spectrum", R"({"device": "render:0", "on": false})");
}
BENCHMARK(BM_PanelStreamCost)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
