/*
 * Turns a parsed request into an answer: a page asset, an event stream for the server to keep
 * open, or the JSON of a verb picked from a route table. The verbs, the meter reads and the
 * library's start and end are handed to one library thread, which is also where the listen,
 * spectrum and initialised state is read and changed. The event bus ties the rest together: the
 * host callback, the start results and successful changes are posted to it, and open streams read
 * it from their own position. Allow and Start come before the first request, and Stop comes after
 * the last, because it gives up the thread that requests run on.
 */
#include "panel_api.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <thread>

#include "init_diagnosis.h"
#include "panel_routes.h"
#include "wave_files.h"
#include "web_assets.h"

namespace kovractl::panel {

using namespace routes;

namespace {

// The host callback: the library's notifying threads only hand the event to the bus.
std::atomic<EventBus*> g_bus{nullptr};
// Can run on a thread of the library's own, so it touches nothing of PanelApi but the bus, reached
// through an atomic pointer.
void KOVRA_CALL OnLibraryEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    // Loaded once, so the pointer tested is the pointer used even when Stop clears g_bus in
    // between.
    if (EventBus* bus = g_bus.load()) bus->Post("callback", EventDocument(dataFlow, deviceId, controlKind, event));
}

}  // namespace

// A row of the route table. Path and method are compared exactly, so one path may have a row for
// each method, as /api/listen has for GET and POST.
struct PanelApi::Route {
    const char* method;
    const char* path;
    Json (*handler)(Context&);
    bool reads;  // a verb that shows state: its calls are logged as reads
};

namespace {

const PanelApi::Route kRoutes[] = {
    {"GET", "/api/state", Handlers::State, true},
    {"GET", "/api/device", Handlers::DeviceState, true},
    {"GET", "/api/formats", Handlers::Formats, true},
    {"GET", "/api/features", Handlers::Features, true},
    {"GET", "/api/effects", Handlers::Effects, true},
    {"GET", "/api/commands", Handlers::Commands, true},
    {"GET", "/api/listen", Handlers::ListenInfo, true},
    {"GET", "/api/asio", Handlers::Asio, true},
    {"GET", "/api/log", Handlers::Log, true},
    {"POST", "/api/lists", Handlers::Refresh, false},
    {"POST", "/api/get", Handlers::Get, false},
    {"POST", "/api/level", Handlers::SetLevel, false},
    {"POST", "/api/mute", Handlers::SetMute, false},
    {"POST", "/api/format", Handlers::SetFormat, false},
    {"POST", "/api/default", Handlers::SetDefault, false},
    {"POST", "/api/enable", Handlers::SetEnable, false},
    {"POST", "/api/analog", Handlers::SetAnalog, false},
    {"POST", "/api/feature", Handlers::SetFeature, false},
    {"POST", "/api/effect", Handlers::SetEffect, false},
    {"POST", "/api/property", Handlers::AnyCommand, false},
    {"POST", "/api/spectrum", Handlers::Spectrum, false},
    {"POST", "/api/play", Handlers::Play, false},
    {"POST", "/api/stop", Handlers::Stop, false},
    {"POST", "/api/listen", Handlers::Listen, false},
    {"POST", "/api/asio/open", Handlers::AsioOpen, false},
    {"POST", "/api/sim/unplug", Handlers::SimUnplug, false},
    {"POST", "/api/sim/plug", Handlers::SimPlug, false},
    {"POST", "/api/sim/default", Handlers::SimDefault, false},
    {"POST", "/api/sim/peak", Handlers::SimPeak, false},
    {"POST", "/api/sim/takeover", Handlers::SimTakeover, false},
};

// A verb whose success every open page should hear of: the sets, the test sound and the
// simulated machine's actions (not the reads, POST /api/get, nor a read of POST /api/property).
bool ChangesState(const PanelApi::Route& route, const Json& body)
{
    // This one path both gets and sets, so the body decides: {"set": true} is a change, while a
    // missing "set" counts as a get.
    if (std::strcmp(route.path, "/api/property") == 0) return body.value("set", false);
    return !route.reads && std::strcmp(route.path, "/api/get") != 0;
}

// Dumps on one line, and replaces invalid UTF-8 in a string, such as a device name, with U+FFFD;
// the default error handler would throw instead.
HttpAnswer JsonAnswer(unsigned status, const Json& document)
{
    HttpAnswer a;
    a.status = status;
    a.body = document.dump(-1, ' ', false, Json::error_handler_t::replace);
    return a;
}

}  // namespace

PanelApi::PanelApi(KovraLibrary& kovra, std::string workDirectory)
    : kovra_(kovra), workDirectory_(std::move(workDirectory)), thread_(std::make_unique<LibraryThread>())
{
    tonePath_ = (std::filesystem::path(workDirectory_) / "tone.wav").string();
    playedPath_ = (std::filesystem::path(workDirectory_) / "played.wav").string();
}

PanelApi::~PanelApi() { Stop(); }

// Writes the guard without a lock, so it must be called before requests are served on other
// threads.
void PanelApi::Allow(uint16_t port, const std::string& token)
{
    guard_.port = port;
    guard_.token = token;
}

// A second call repeats the first outcome without touching the library. started_ is set even when
// the start then fails, so that Stop still runs its teardown.
bool PanelApi::Start()
{
    if (started_) return initialised_;
    started_ = true;
    std::error_code ignored;
    std::filesystem::create_directories(workDirectory_, ignored);
    WriteToneFile(tonePath_, 1000.0, 500);
    thread_->Run([&] {
        // The host model's start: KovraInit, CreateDeviceList, then the callback, once the
        // notifications that building the lists raises have passed.
        g_bus = &bus_;
        // The lambdas may capture locals and members by reference because Run returns only when
        // the work has run.
        const auto record = [&](const char* call, uint32_t code) { initResults_.push_back(ResultDocument(call, code)); };
        const kovra::host::LibrarySession::Failure failed = session_.Start("", OnLibraryEvent, record);
        // call is tested for null first, since a std::string cannot be built from a null pointer.
        if (failed.call && std::string(failed.call) == "KovraInit") {
            initResults_.push_back(ResultDocument("KovraInit", failed.code));
            initDiagnosis_ = DiagnoseInitFailure(kovra_.simulated).dump();
        }
        if (!session_.Started()) return;
        // The first baseline for PostMoved, which reports differences from the lists read last.
        seenLists_ = kovra::host::ReadLists(kovra_, true);
        initialised_ = true;
    });
    for (const Json& r : initResults_) bus_.Post("call", r);
    return initialised_;
}

// Both the destructor and RunPanel call this; the second call finds thread_ empty and returns.
void PanelApi::Stop()
{
    if (!started_ || !thread_) return;
    // Listening and the test sound end while the session still exists. g_bus is cleared only after
    // the session has ended, so an event raised during the teardown still finds a live bus.
    thread_->Run([&] {
        if (initialised_) {
            if (listening_) kovra_.StopListen2Device(&listenDevice_);
            kovra_.StopTestSound();
            kovra_.CloseTestSound();
        }
        if (session_.Started())
            session_.End();
        else
            kovra_.KovraUnInit();  // after a refused KovraInit too, as a host does
        g_bus = nullptr;
        initialised_ = false;
    });
    // Joins the library thread, so no queued work can post to the bus once it is closed.
    thread_.reset();
    bus_.Close();
    std::error_code ignored;
    std::filesystem::remove_all(workDirectory_, ignored);
}

// The order of the checks matters: Host and Origin apply to every path, the page's assets are then
// served without a token, and everything under /api/ needs one.
HttpAnswer PanelApi::Serve(const HttpRequestView& request)
{
    std::string path;
    std::map<std::string, std::string> query;
    if (!SplitTarget(request.target, &path, &query))
        return JsonAnswer(400, UsageError("malformed request target", "a path with an optional query"));
    if (!request.host || !guard_.HostAllowed(*request.host))
        return JsonAnswer(403, UsageError("refused: the Host header does not name this server",
                                          "open the panel at the URL it printed"));
    if (!guard_.OriginAllowed(request.origin))
        return JsonAnswer(403, UsageError("refused: a request from another origin", "use the panel's own page"));

    // rfind from position 0 matches only at the start, so "/x/api/" is treated as a page path.
    if (path.rfind("/api/", 0) != 0) {
        if (request.method != "GET" && request.method != "HEAD")
            return JsonAnswer(405, UsageError("only GET serves the page", "GET " + path));
        const WebAsset* asset = FindWebAsset(path);
        if (!asset) return JsonAnswer(404, UsageError("no such page: " + path, "open / with the printed token"));
        HttpAnswer a;
        a.contentType = asset->contentType;
        a.body.assign(reinterpret_cast<const char*>(asset->data), asset->size);
        return a;
    }
    if (!guard_.TokenAllowed(request.token, query))
        return JsonAnswer(403, UsageError("refused: the request lacks the panel's token",
                                          "open the URL the panel printed, which carries it"));

    if (path == "/api/events") {
        if (request.method != "GET") return JsonAnswer(405, UsageError("the event stream is read with GET", "GET /api/events"));
        HttpAnswer a;
        a.stream = true;
        a.contentType = "text/event-stream";
        // Without a device, or with an empty one, the stream carries log entries only, as
        // MeterFrame returns nothing for it.
        if (auto it = query.find("device"); it != query.end() && !it->second.empty()) {
            a.streamDevice = ParseDeviceWord(it->second);
            if (!a.streamDevice) return JsonAnswer(400, UsageError("not a device: \"" + it->second + "\"", "render:N or capture:N"));
        }
        // A new stream starts after the newest entry, so it does not replay the log.
        a.streamAfter = bus_.Last();
        return a;
    }

    const Route* route = nullptr;
    bool pathKnown = false;
    // The scan goes on after a path match because the wanted method may be in a later row. GET
    // /api/level sets only pathKnown and gets 405; an unknown path gets 404.
    for (const Route& r : kRoutes) {
        if (path != r.path) continue;
        pathKnown = true;
        if (request.method == r.method) route = &r;
    }
    if (!route) {
        if (pathKnown) return JsonAnswer(405, UsageError("wrong method for " + path, "see the API's verbs"));
        return JsonAnswer(404, UsageError("no such verb: " + path, "see the API's verbs"));
    }
    Context c{*this, query, Json::object()};
    c.logKind = route->reads ? "read" : "call";
    if (std::string(route->method) == "POST") {
        // An empty body counts as {}, so /api/stop can be posted without one. With exceptions off,
        // bad JSON comes back as a discarded value, and valid JSON such as [1] is refused by the
        // object test.
        c.body = Json::parse(request.body.empty() ? std::string("{}") : request.body, nullptr, false);
        if (c.body.is_discarded() || !c.body.is_object())
            return JsonAnswer(400, UsageError("the body is not a JSON object", "send {\"device\": \"render:0\", ...}"));
    }
    // The whole verb runs on the library thread: one hand-over a request, however many
    // calls the verb makes.
    HttpAnswer answer;
    thread_->Run([&] {
        // Exceptions are turned into answers inside the work, so none leaves it on the library
        // thread. Refusal does not derive from std::exception and needs its own clause.
        try {
            answer = JsonAnswer(200, route->handler(c));
            // Reached only when the handler returned normally, so a refused set posts no change.
            if (ChangesState(*route, c.body)) bus_.Post("change", {{"verb", path}, {"body", c.body}});
        } catch (const Refusal& r) {
            answer = JsonAnswer(r.status, r.document);
        } catch (const std::exception& e) {
            answer = JsonAnswer(500, UsageError(std::string("the request failed: ") + e.what(), "try again"));
        }
    });
    return answer;
}

// Moves *sequence on with each frame: from 7, with entries 8 and 9 waiting, it returns two frames
// and leaves 9. With nothing new it returns an empty string.
std::string PanelApi::StreamEvents(uint64_t* sequence)
{
    std::string out;
    for (const LogEntry& e : bus_.After(*sequence)) {
        Json document = e.document;
        // "time" sorts after the documents' other keys: a frame still begins with them.
        if (document.is_object()) document["time"] = e.at;
        // The compact dump escapes line breaks inside strings, so the data stays on one line and
        // the blank line ends the frame.
        out += "id: " + std::to_string(e.sequence) + "\nevent: " + e.kind + "\ndata: " +
               document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
        *sequence = e.sequence;
    }
    return out;
}

// Flow and id must both match, as render:0 and capture:0 are different devices. Call it on the
// library thread, where the list changes.
bool PanelApi::SpectrumOn(uint32_t flow, uint32_t id) const
{
    for (const DeviceWord& w : spectrumOn_)
        if (w.flow == flow && w.id == id) return true;
    return false;
}

std::string PanelApi::MeterFrame(const std::optional<DeviceWord>& device)
{
    if (!device || !thread_) return {};
    Json frame = {{"device", kovra::host::DeviceWord(device->flow, device->id)}};
    Reply peak, spectrum;
    bool found = false;
    thread_->Run([&] {
        // What the verbs change is read on their thread.
        if (!initialised_) return;
        const bool wantSpectrum = SpectrumOn(device->flow, device->id);
        tDeviceIdentifier d{};
        // Looked up again for each frame, so a device that has gone gives an empty string and not
        // an old reading.
        if (kovra_.GetDeviceById(device->flow, device->id, &d) != KOVRA_OK) return;
        found = true;
        // Built directly and not through Handlers::Model, which would record every meter read in
        // the event log.
        const kovra::host::Device model(kovra_, d);
        peak = model.Get("GetPeakMeter");
        if (wantSpectrum) spectrum = model.Get("GetSpectrumData");
    });
    if (!found) return {};
    if (auto v = peak.Number()) frame["peak"] = *v;
    if (spectrum.Ok()) {
        Json bars = Json::array();
        const std::string text = spectrum.Text();
        size_t at = 0;
        // Takes at most 16 bars. "12,5" gives 12 with at moving to 3, then 5 with no comma left,
        // which moves at to the end; an empty item reads as 0.
        while (at < text.size() && bars.size() < 16) {
            const size_t end = text.find(',', at);
            bars.push_back(std::atoi(text.substr(at, end - at).c_str()));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        frame["spectrum"] = bars;
    }
    // Carries no id line, so a meter frame does not disturb the stream's last event id.
    return "event: meter\ndata: " + frame.dump() + "\n\n";
}

}  // namespace kovractl::panel
