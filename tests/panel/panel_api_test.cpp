// The panel's API over libkovra.so on the default machine: what it refuses before the library
// is called, and what the library answers through it.
#include <chrono>
#include <map>
#include <thread>

#include "panel_fixture.h"
#include "web_assets.h"

namespace kovractl::panel {
namespace {

// Registered while statics initialise, so before RUN_ALL_TESTS, and owned by googletest from then
// on. The tests share the one panel and the one simulated machine behind PanelEnvironment, so a
// test that changes a setting has to put it back for those that follow.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new PanelEnvironment);

// Reads the master volume through the property path rather than /api/level, so a test can check a
// level set independently of the verb that set it. The selector 0xFFFFFFFF stands for the master
// instead of a channel. A missing value becomes NaN, which equals nothing, itself included, so a
// later EXPECT_EQ against it fails.
double MasterDb(const std::string& device)
{
    Answered a = Ask("POST", "/api/get", Json{{"device", device}, {"command", "VolumeControl"}, {"selector", {0xFFFFFFFFu}}}.dump());
    EXPECT_EQ(a.status, 200u) << a.document;
    return std::stod(a.document.value("value", std::string("nan")));
}

// The endpoint id and state of a listed device.
Json ListedDevice(const std::string& name)
{
    // The request itself matters too: GET /api/state reads the device lists, and
    // TheListsReadAfterADeviceEventNameWhatMoved calls this function just for that. The entry is
    // returned as a copy, since the answer it sits in ends with the function.
    Answered state = Ask("GET", "/api/state");
    EXPECT_EQ(state.status, 200u);
    for (const Json& d : state.document["devices"])
        if (d["name"] == name) return d;
    // ADD_FAILURE records the failure and carries on. FAIL or an ASSERT would not compile here,
    // because they return nothing from a function that must return a Json.
    ADD_FAILURE() << "no " << name << " in " << state.document["devices"];
    return {};
}

TEST(PanelApi, PageIsServedButApiNeedsTheToken)
{
    // The page has to load before the browser can hold a token, so the token is taken out of an
    // otherwise valid request. Serve is called directly because the content type and the raw HTML
    // are checked, not a JSON document.
    HttpRequestView page = PageRequest("GET", "/");
    page.token.reset();
    HttpAnswer a = PanelEnvironment::api->Serve(page);
    EXPECT_EQ(a.status, 200u);
    EXPECT_EQ(a.contentType, "text/html; charset=utf-8");
    EXPECT_NE(a.body.find("<script type=\"module\" src=\"/panel.js\">"), std::string::npos);
    // The scripts and the style sheet are looked up in the built-in assets, not requested through
    // Serve, so this checks that they are present and says nothing about how they are answered.
    for (const char* path : {"/panel.js", "/api.js", "/views.js", "/tabs.js", "/events.js", "/panel.css"}) EXPECT_NE(FindWebAsset(path), nullptr) << path;

    // The same request goes through three states: no token at all, the token in the query, then a
    // new target without one. The token field stays empty throughout, so the 200 in the middle can
    // come only from the query.
    HttpRequestView api = PageRequest("GET", "/api/state");
    api.token.reset();
    Answered refused = Ask(api);
    EXPECT_EQ(refused.status, 403u);
    EXPECT_EQ(refused.document["error"]["kind"], "usage");
    api.target = "/api/state?token=" + PanelEnvironment::kToken;
    EXPECT_EQ(Ask(api).status, 200u);
    // The event stream takes the token in its query too (EventSource sends no headers).
    api.target = "/api/events?device=render:0";
    // Replacing the target dropped the token from the query, so the stream is refused although its
    // device is named correctly.
    EXPECT_EQ(Ask(api).status, 403u);
}

TEST(PanelApi, ForeignHostOrOriginIsRefusedEvenWithTheToken)
{
    // Three ways for Host to be wrong: a foreign name, the loopback address with another port, and
    // an empty value. PageRequest supplies the rest of a valid request, so the 403 is due to Host
    // alone.
    for (const char* host : {"evil.example:8123", "127.0.0.1:80", ""}) {
        HttpRequestView r = PageRequest("GET", "/api/state");
        r.host = host;
        EXPECT_EQ(Ask(r).status, 403u) << host;
        // The page is served without a token, but not without the right Host. The request is
        // reused with its wrong host still set.
        r.target = "/";
        EXPECT_EQ(Ask(r).status, 403u) << "the page itself, Host " << host;
    }
    // A Host header that is absent is a different case from the empty one in the loop: the
    // optional holds no value at all.
    HttpRequestView noHost = PageRequest("GET", "/api/state");
    noHost.host.reset();
    EXPECT_EQ(Ask(noHost).status, 403u);

    // The status alone would not show whether the level was changed before the refusal, so the
    // master level is read before and after. The request asks for -40 dB to make such a change
    // visible.
    const double before = MasterDb("render:0");
    HttpRequestView cross = PageRequest("POST", "/api/level", R"({"device": "render:0", "db": -40})");
    cross.origin = "http://evil.example";
    Answered a = Ask(cross);
    EXPECT_EQ(a.status, 403u);
    EXPECT_EQ(MasterDb("render:0"), before) << "a cross-site request reached the library";
}

// A path the panel does not know gives 404 whatever it looks like, dot segments included. A known
// path with the wrong method gives 405, as for GET on /api/level, which takes POST, or POST on the
// page.
TEST(PanelApi, OnlyDocumentedVerbs)
{
    EXPECT_EQ(Ask("GET", "/api/nothing").status, 404u);
    EXPECT_EQ(Ask("DELETE", "/api/level").status, 405u);
    EXPECT_EQ(Ask("GET", "/api/level").status, 405u);
    EXPECT_EQ(Ask("POST", "/api/state").status, 405u);
    EXPECT_EQ(Ask("POST", "/").status, 405u);
    EXPECT_EQ(Ask("GET", "/../../etc/passwd").status, 404u);
}

TEST(PanelApi, BadValuesAreRefusedBeforeTheLibrary)
{
    const double before = MasterDb("render:0");
    // Each row breaks one rule, mostly in a body that is otherwise good. 400 is for a request that
    // is wrong in itself, 404 for a well-formed device that does not exist: "render:x" gives 400,
    // "render:77" gives 404. Channels count from 0, so channel 2 is one past the end on the
    // two-channel render:0. The selector 4294967296 is 2^32, one more than 32 bits hold. The first
    // classId lacks a digit in its last group, the second has a G where a hex digit belongs.
    const struct {
        const char* path;
        const char* body;
        unsigned status;
    } kCases[] = {
        {"/api/level", "not json", 400},
        {"/api/level", "[1, 2]", 400},
        {"/api/level", R"({"device": "render:0"})", 400},
        {"/api/level", R"({"device": "render:0", "db": -3, "scalar": 0.5})", 400},
        {"/api/level", R"({"device": "render:0", "db": "-3"})", 400},
        {"/api/level", R"({"device": "render:0", "db": 1e308})", 400},
        {"/api/level", R"({"device": "render:0", "db": 12})", 400},
        {"/api/level", R"({"device": "render:0", "scalar": 1.5})", 400},
        {"/api/level", R"({"device": "render:0", "db": -3, "channel": 2})", 400},
        {"/api/level", R"({"device": "render:0", "db": -3, "channel": -1})", 400},
        {"/api/level", R"({"device": "render:0", "db": -3, "channel": 0.5})", 400},
        {"/api/level", R"({"device": "render:0", "db": -3, "extra": true})", 400},
        {"/api/level", R"({"device": "render:x", "db": -3})", 400},
        {"/api/level", R"({"device": 0, "db": -3})", 400},
        {"/api/level", R"({"device": "render:77", "db": -3})", 404},
        {"/api/mute", R"({"device": "render:0", "muted": 1})", 400},
        {"/api/format", R"({"device": "render:0", "sampleRate": 12345, "bits": 16, "channels": 2})", 400},
        {"/api/format", R"({"device": "render:0", "sampleRate": 48000, "bits": 12, "channels": 2})", 400},
        {"/api/format", R"({"device": "render:0", "sampleRate": 48000, "bits": 16, "channels": 0})", 400},
        {"/api/default", R"({"device": "render:0", "role": "everything"})", 400},
        {"/api/get", R"({"device": "render:0", "command": "DTSUPCII_HWVol_Control"})", 400},
        {"/api/get", R"({"device": "render:0", "command": "VolumeControl"})", 400},
        {"/api/get", R"({"device": "render:0", "command": "MuteControl", "selector": [1]})", 400},
        {"/api/get", R"({"device": "render:0", "command": "VolumeControl", "selector": [4294967296]})", 400},
        {"/api/feature", R"({"device": "render:0", "command": "EXControl", "value": 2})", 400},
        {"/api/feature", R"({"device": "render:0", "command": "GetPeakMeter", "value": 0})", 400},
        {"/api/feature", R"({"device": "render:0", "command": "RetaskingControl", "value": 1})", 400},
        {"/api/feature", R"({"device": "render:0", "command": "RetaskingControl", "selector": 4, "value": 1})", 400},
        {"/api/feature", R"({"device": "render:0", "command": "EXControl", "selector": 1, "value": 1})", 400},
        {"/api/play", R"({"device": "render:0", "speaker": 3})", 400},
        {"/api/play", R"({"device": "render:0", "speaker": "left"})", 400},
        {"/api/listen", R"({"device": "render:0", "on": true})", 400},
        {"/api/asio/open", R"({"classId": "{4B6F7672-4153-494F-8000-00000000000}"})", 400},
        {"/api/asio/open", R"({"classId": "{4B6F7672-4153-494F-8000-00000000000G}"})", 400},
        {"/api/sim/unplug", R"({"endpointId": "{0.0.0.00000000}.{no-such-endpoint}"})", 400},
        {"/api/sim/peak", R"({"endpointId": "x", "peak": 0.5})", 400},
        {"/api/stop", R"({"now": true})", 400},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the path and body
    // are printed to tell which row it was.
    for (const auto& c : kCases) {
        Answered a = Ask("POST", c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.path << " " << c.body << " -> " << a.document;
        // On a document that is not const, operator[] adds a null for a missing key, so an answer
        // without "error" fails this check instead of throwing.
        EXPECT_TRUE(a.document["error"].is_object()) << c.path << " " << c.body;
        EXPECT_FALSE(a.document["error"]["message"].get<std::string>().empty());
    }
    // Checked once after the whole table. Many rows carry a usable "db": -3 beside their mistake,
    // so a verb that applied the good part before refusing the rest would show here.
    EXPECT_EQ(MasterDb("render:0"), before);
}

// The level is written with /api/level and then read back by two other routes, the property read
// in MasterDb and the device view, so the verb's own answer is not the only evidence.
TEST(PanelApi, LevelSetIsReadBackThroughPropertyControl)
{
    const double before = MasterDb("render:0");
    Answered set = Ask("POST", "/api/level", R"({"device": "render:0", "db": -30})");
    ASSERT_EQ(set.status, 200u) << set.document;
    EXPECT_DOUBLE_EQ(set.document["level"]["db"].get<double>(), -30.0);
    EXPECT_DOUBLE_EQ(MasterDb("render:0"), -30.0);
    Answered state = Ask("GET", "/api/device?device=render:0");
    ASSERT_EQ(state.status, 200u);
    EXPECT_DOUBLE_EQ(state.document["master"]["db"].get<double>(), -30.0);
    // Every call of the verb is listed with its result, in the vocabulary.
    bool sawSet = false;
    // The verb may make further calls besides the volume set, so the loop looks for one successful
    // VolumeControl instead of fixing the number or order of the results.
    for (const Json& r : set.document["results"]) sawSet = sawSet || (r.value("command", "") == "VolumeControl" && r.value("ok", false));
    EXPECT_TRUE(sawSet) << set.document;

    // With a channel in the body the level applies to that channel, and with "scalar" it is a
    // fraction from 0 to 1 instead of decibels. The scalar is compared within 0.01, while the
    // decibel values above had to match exactly.
    Answered channel = Ask("POST", "/api/level", R"({"device": "render:0", "channel": 1, "scalar": 0.5})");
    ASSERT_EQ(channel.status, 200u) << channel.document;
    EXPECT_NEAR(channel.document["level"]["scalar"].get<double>(), 0.5, 0.01);
    // Puts the master back to the level found at the start, since later tests read the same
    // device.
    Ask("POST", "/api/level", Json{{"device", "render:0"}, {"db", before}}.dump());
}

// The log's entries after `mark` that are export calls (callbacks may come in between).
std::vector<LogEntry> CallsAfter(uint64_t mark)
{
    // The bus also carries "callback", "change" and "moved" entries. Leaving those out is what
    // lets a test compare the number of entries with the number of results in an answer.
    std::vector<LogEntry> calls;
    for (LogEntry& e : PanelEnvironment::api->Bus().After(mark))
        if (e.kind == "call" || e.kind == "read") calls.push_back(std::move(e));
    return calls;
}

TEST(PanelApi, EveryExportCallReachesTheLog)
{
    EventBus& bus = PanelEnvironment::api->Bus();
    // The mark has to be taken before the request: After(mark) returns what was posted later. The
    // entries are then collected before another request adds its own.
    uint64_t mark = bus.Last();
    Answered view = Ask("GET", "/api/device?device=render:1");
    ASSERT_EQ(view.status, 200u);
    std::vector<LogEntry> entries = CallsAfter(mark);
    // Sizes are asserted first because the loop indexes both lists with the same i. The log must
    // hold the same documents in the same order as the answer's "results".
    ASSERT_EQ(entries.size(), view.document["results"].size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].kind, "read");
        EXPECT_EQ(entries[i].document, view.document["results"][i]);
    }
    mark = bus.Last();
    Answered set = Ask("POST", "/api/mute", R"({"device": "render:1", "muted": false})");
    ASSERT_EQ(set.status, 200u) << set.document;
    entries = CallsAfter(mark);
    ASSERT_EQ(entries.size(), set.document["results"].size());
    // A set may be preceded by reads, such as the look-up of the device, so only the last entry is
    // required to be of kind "call".
    EXPECT_EQ(entries.back().kind, "call");
    EXPECT_EQ(entries.back().document["command"], "MuteControl");
}

TEST(PanelApi, DeviceStateHasEveryPart)
{
    Answered a = Ask("GET", "/api/device?device=render:0");
    ASSERT_EQ(a.status, 200u) << a.document;
    const Json& d = a.document;
    EXPECT_EQ(d["device"]["name"], "render:0");
    EXPECT_EQ(d["channels"].size(), 2u);
    EXPECT_EQ(d["format"]["channels"], 2);
    // The mask has one bit for each speaker: 1 | 2 = 3 for the two channels of render:0.
    EXPECT_EQ(d["format"]["channelMask"], 3);
    EXPECT_TRUE(d["muted"].is_boolean());
    EXPECT_TRUE(d["meter"].contains("peak"));
    EXPECT_FALSE(d["analogPaths"].empty());
    EXPECT_FALSE(d["info"]["driverVersion"].get<std::string>().empty());
    for (const Json& r : d["results"]) EXPECT_TRUE(r.contains("codeName")) << r;
}

// "speaker" is a bit of the channel mask, not an index: 2 is the second bit and so channels[1].
// That is also why BadValuesAreRefusedBeforeTheLibrary expects speaker 3 to be refused, as it
// would be two speakers at once.
TEST(PanelApi, TestSoundOnOneSpeakerReachesOnlyItsChannel)
{
    Answered a = Ask("POST", "/api/play", R"({"device": "render:0", "speaker": 2})");
    ASSERT_EQ(a.status, 200u) << a.document;
    EXPECT_TRUE(a.document["callback"].get<bool>());
    const Json& channels = a.document["played"]["channels"];
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_FALSE(channels[0]["sounding"].get<bool>());
    EXPECT_TRUE(channels[1]["sounding"].get<bool>());
    // Takes the highest envelope value of each channel. The silent channel must be exactly 0, so
    // the smallest leak from the other one fails, while the sounding one may differ from 0.25 by
    // 0.01.
    float loudest[2] = {};
    for (int c = 0; c < 2; ++c)
        for (const Json& v : channels[c]["envelope"]) loudest[c] = std::max(loudest[c], v.get<float>());
    EXPECT_EQ(loudest[0], 0.0f);
    EXPECT_NEAR(loudest[1], 0.25f, 0.01f);

    Answered all = Ask("POST", "/api/play", R"({"device": "render:0", "speaker": "all"})");
    ASSERT_EQ(all.status, 200u) << all.document;
    // This is a mask again and not a count: both speakers sounding give 1 | 2 = 3.
    EXPECT_EQ(all.document["played"]["soundingChannels"], 3);
}

TEST(PanelApi, UnpluggingReachesTheEventLogAndTheRebuiltLists)
{
    const Json headphones = ListedDevice("render:1");
    ASSERT_EQ(headphones["stateName"], "active");
    const uint64_t before = PanelEnvironment::api->Bus().Last();
    // The body holds nothing but the endpoint id, so the same text serves for plugging in again
    // further down.
    const std::string unplug = Json{{"endpointId", headphones["endpointId"]}}.dump();
    ASSERT_EQ(Ask("POST", "/api/sim/unplug", unplug).status, 200u);
    // The flush comes before the log is read, so that the callback caused by the unplug has been
    // delivered and posted by then.
    PanelEnvironment::library.KovraSimFlush();
    bool seen = false;
    for (const LogEntry& e : PanelEnvironment::api->Bus().After(before))
        seen = seen || (e.kind == "callback" && e.document["event"]["controlKind"] == 7 && e.document["event"]["code"] == 8);
    EXPECT_TRUE(seen) << "no \"device unplugged\" callback in the log";

    // The lists are rebuilt before the state is looked at, on the way out and on the way back. The
    // second half of the test plugs the headphones in again, because later tests use render:1 as
    // an active device.
    ASSERT_EQ(Ask("POST", "/api/lists").status, 200u);
    EXPECT_EQ(ListedDevice("render:1")["stateName"], "unplugged");
    ASSERT_EQ(Ask("POST", "/api/sim/plug", unplug).status, 200u);
    PanelEnvironment::library.KovraSimFlush();
    ASSERT_EQ(Ask("POST", "/api/lists").status, 200u);
    EXPECT_EQ(ListedDevice("render:1")["stateName"], "active");
}

// The "moved" entries after `mark`: what the panel found by comparing the lists.
std::vector<Json> MovedAfter(uint64_t mark)
{
    // One "moved" entry can name several devices. They are flattened into one list, so the size of
    // the result is the number of moves and not of log entries.
    std::vector<Json> moved;
    for (const LogEntry& e : PanelEnvironment::api->Bus().After(mark))
        if (e.kind == "moved")
            for (const Json& m : e.document["moved"]) moved.push_back(m);
    return moved;
}

// A device event names no device; the lists read after it, compared with those before, do,
// once for every page that listens.
TEST(PanelApi, TheListsReadAfterADeviceEventNameWhatMoved)
{
    const Json headphones = ListedDevice("render:1");
    ASSERT_EQ(headphones["stateName"], "active");
    const std::string name = headphones["friendlyName"];
    const std::string unplug = Json{{"endpointId", headphones["endpointId"]}}.dump();
    // The steps depend on their order: the first leaves the headphones unplugged, which is the
    // state the second starts from, and the second restores the state the test began with.
    const struct {
        const char* verb;
        const char* from;
        const char* to;
    } steps[] = {{"/api/sim/unplug", "active", "unplugged"}, {"/api/sim/plug", "unplugged", "active"}};
    for (const auto& step : steps) {
        const uint64_t mark = PanelEnvironment::api->Bus().Last();
        ASSERT_EQ(Ask("POST", step.verb, unplug).status, 200u);
        PanelEnvironment::library.KovraSimFlush();
        ASSERT_EQ(Ask("POST", "/api/lists").status, 200u);
        ASSERT_EQ(ListedDevice("render:1")["stateName"], step.to);
        const std::vector<Json> moved = MovedAfter(mark);
        // The lists have been read twice since the mark, by /api/lists and by ListedDevice, yet
        // the move must be reported a single time.
        ASSERT_EQ(moved.size(), 1u) << step.verb;
        EXPECT_EQ(moved[0]["kind"], "state");
        EXPECT_EQ(moved[0]["device"]["name"], "render:1");
        EXPECT_EQ(moved[0]["device"]["flow"], "render");
        EXPECT_EQ(moved[0]["device"]["endpointId"], headphones["endpointId"]);
        EXPECT_EQ(moved[0]["device"]["friendlyName"], name);
        EXPECT_EQ(moved[0]["from"], step.from);
        EXPECT_EQ(moved[0]["to"], step.to);
        // The sentence shown to the user, built from the parts checked above. For the first step
        // it is "render:1 ", the friendly name, then ": active → unplugged".
        EXPECT_EQ(moved[0]["text"], "render:1 " + name + ": " + step.from + " \u2192 " + step.to);
        // Read again with nothing changed: nothing moved.
        const uint64_t again = PanelEnvironment::api->Bus().Last();
        // Called for the list read it causes; the returned entry is not needed. The new mark
        // leaves the move of this step out of what is compared.
        ListedDevice("render:1");
        EXPECT_TRUE(MovedAfter(again).empty()) << step.verb;
    }
}

TEST(PanelApi, MeterFramesFollowTheSimulatedPeak)
{
    const Json speakers = ListedDevice("render:0");
    ASSERT_EQ(Ask("POST", "/api/sim/peak", Json{{"endpointId", speakers["endpointId"]}, {"peak", 0.75}}.dump()).status, 200u);
    const std::string frame = PanelEnvironment::api->MeterFrame(DeviceWord{0, 0});
    // rfind with position 0 tests whether the frame starts with this text. It is an ASSERT because
    // the substr below throws on a frame shorter than the prefix.
    ASSERT_EQ(frame.rfind("event: meter\ndata: ", 0), 0u) << frame;
    // The prefix is 19 characters long: "event: meter" and its newline make 13, "data: " another
    // 6. What follows is the JSON, and the parser ignores the line breaks that end the frame.
    const Json data = Json::parse(frame.substr(19));
    EXPECT_NEAR(data["peak"].get<double>(), 0.75, 1e-6);
    Ask("POST", "/api/sim/peak", Json{{"endpointId", speakers["endpointId"]}, {"peak", 0.0}}.dump());
    // A device that does not exist yields an empty string, not a frame without data, so there is
    // nothing to strip or parse in that case.
    EXPECT_EQ(PanelEnvironment::api->MeterFrame(DeviceWord{0, 99}), "");
    EXPECT_FALSE(data.contains("spectrum"));

    // With the analyser on (and a stream playing on the simulated endpoint) the frames carry
    // its ten bars; off again, they carry none.
    ASSERT_EQ(Ask("POST", "/api/spectrum", R"({"device": "render:0", "on": true})").status, 200u);
    const Json on = Json::parse(PanelEnvironment::api->MeterFrame(DeviceWord{0, 0}).substr(19));
    ASSERT_EQ(on["spectrum"].size(), 10u) << on;
    int loud = 0;
    // Adds a bool, 0 or 1, so loud ends up as the number of bars above zero. One is enough, as the
    // shape of the spectrum is not checked.
    for (const Json& bar : on["spectrum"]) loud += bar.get<int>() > 0;
    EXPECT_GT(loud, 0) << on;
    ASSERT_EQ(Ask("POST", "/api/spectrum", R"({"device": "render:0", "on": false})").status, 200u);
    EXPECT_FALSE(Json::parse(PanelEnvironment::api->MeterFrame(DeviceWord{0, 0}).substr(19)).contains("spectrum"));
}

TEST(PanelApi, ListenAndTakeover)
{
    // The steps build on each other: the takeover must hit a session that is already running for
    // the renewal to be seen, and the session is closed at the end so that none stays open.
    ASSERT_EQ(Ask("POST", "/api/listen", R"({"device": "capture:0", "on": true})").status, 200u);
    Answered running = Ask("GET", "/api/listen?device=capture:0");
    EXPECT_EQ(running.document["sessions"]["running"], 1) << running.document;
    // The render monitor is on the device the host last made default: none yet, so render:0.
    EXPECT_EQ(running.document["monitoredRender"], "render:0") << running.document;
    const Json mic = ListedDevice("capture:0");
    ASSERT_EQ(Ask("POST", "/api/sim/takeover", Json{{"endpointId", mic["endpointId"]}}.dump()).status, 200u);
    Answered renewed = Ask("GET", "/api/listen?device=capture:0");
    // Starting to listen initialises the capture monitor once, and recovering from the takeover
    // does so again, hence at least 2. A higher count is accepted.
    EXPECT_GE(renewed.document["captureMonitor"]["initialisations"].get<int>(), 2) << renewed.document;
    ASSERT_EQ(Ask("POST", "/api/listen", R"({"device": "capture:0", "on": false})").status, 200u);
    EXPECT_EQ(Ask("GET", "/api/listen?device=capture:0").document["sessions"]["open"], 0);
}

TEST(PanelApi, AsioDriversAndTheirPanel)
{
    Answered list = Ask("GET", "/api/asio");
    ASSERT_EQ(list.document["drivers"].size(), 1u) << list.document;
    // The class id is taken from the list, so the test does not depend on a fixed one. The
    // driver's own result, 0 for success, is reported separately from the HTTP status.
    const std::string id = list.document["drivers"][0]["classId"];
    Answered open = Ask("POST", "/api/asio/open", Json{{"classId", id}}.dump());
    ASSERT_EQ(open.status, 200u) << open.document;
    EXPECT_EQ(open.document["asioResult"], 0);
}

TEST(PanelApi, FeaturesDecodeTheFeatureWords)
{
    Answered a = Ask("GET", "/api/features?device=render:0");
    ASSERT_EQ(a.status, 200u) << a.document;
    ASSERT_EQ(a.document["featureWords"].size(), 8u);
    EXPECT_EQ(a.document["featureWords"][0], 129023);
    bool named = false;
    for (const Json& f : a.document["features"]) named = named || f["name"] == "surround 7.1 on headphones";
    EXPECT_TRUE(named) << a.document["features"];
    // A hook switch set through the API reads back, and its callback reaches the log.
    const uint64_t before = PanelEnvironment::api->Bus().Last();
    // Values go in as JSON numbers and /api/get hands them back as text, so a set of 1 is read as
    // "1". No flush is needed before the log is searched here: the callback is expected to be
    // there already.
    ASSERT_EQ(Ask("POST", "/api/feature", R"({"device": "render:0", "command": "EXControl", "value": 1})").status, 200u);
    Answered read = Ask("POST", "/api/get", R"({"device": "render:0", "command": "EXControl"})");
    EXPECT_EQ(read.document["value"], "1");
    bool callback = false;
    for (const LogEntry& e : PanelEnvironment::api->Bus().After(before))
        callback = callback || (e.kind == "callback" && e.document["event"]["controlKind"] == 10);
    EXPECT_TRUE(callback);
    Ask("POST", "/api/feature", R"({"device": "render:0", "command": "EXControl", "value": 0})");

    // A retasking property is set by its selector; the speaker shifter answers raw words.
    const std::string readRetasking = R"({"device": "render:0", "command": "RetaskingControl", "selector": [1]})";
    const std::string was = Ask("POST", "/api/get", readRetasking).document["value"];
    ASSERT_EQ(Ask("POST", "/api/feature", R"({"device": "render:0", "command": "RetaskingControl", "selector": 1, "value": 7})").status, 200u);
    EXPECT_EQ(Ask("POST", "/api/get", readRetasking).document["value"], "7");
    Ask("POST", "/api/feature", Json{{"device", "render:0"}, {"command", "RetaskingControl"}, {"selector", 1}, {"value", std::stoul(was)}}.dump());
    bool shifter = false;
    for (const Json& v : a.document["values"])
        if (v["command"] == "SpeakerShifterControl") shifter = v["words"].size() == 17 && v["settable"] == true;
    EXPECT_TRUE(shifter) << a.document["values"];
}


// The entries of `kind` posted after `mark`.
std::vector<LogEntry> EntriesAfter(uint64_t mark, const std::string& kind)
{
    std::vector<LogEntry> out;
    for (LogEntry& e : PanelEnvironment::api->Bus().After(mark))
        if (e.kind == kind) out.push_back(std::move(e));
    return out;
}

// For commands that take no selector; MasterDb covers VolumeControl, which is refused without one.
// A missing value comes back as "(none)", so the comparison in the caller fails with readable
// text.
std::string Read(const std::string& device, const std::string& command)
{
    Answered a = Ask("POST", "/api/get", Json{{"device", device}, {"command", command}}.dump());
    EXPECT_EQ(a.status, 200u) << command << " " << a.document;
    return a.document.value("value", std::string("(none)"));
}

TEST(PanelApi, EveryEffectParameterInOneRequestAndSetThroughPropertyControl)
{
    // Taken before the effects request and evaluated before the next one, so the log section holds
    // just what that single request posted.
    const uint64_t mark = PanelEnvironment::api->Bus().Last();
    Answered a = Ask("GET", "/api/effects?device=render:0");
    ASSERT_EQ(a.status, 200u) << a.document;
    size_t count = 0;
    std::map<std::string, size_t> byCategory;
    for (const Json& g : a.document["groups"]) {
        // A GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
        EXPECT_EQ(g["format"].get<std::string>().size(), 38u) << g["format"];
        for (const Json& p : g["parameters"]) {
            ++count;
            ++byCategory[p["category"]];
            EXPECT_TRUE(p.contains("value")) << p;
        }
    }
    EXPECT_EQ(count, 148u);
    // As the command reference counts them: a property set may mix stores.
    EXPECT_EQ(byCategory, (std::map<std::string, size_t>{{"Efx", 46}, {"Mfx", 93}, {"Sfx", 9}})) << a.document["groups"];
    // The 148 reads are summed up in one log entry, after the device look-up.
    const std::vector<LogEntry> reads = EntriesAfter(mark, "read");
    // One entry for each parameter would flood the log, so two are expected: reads[0] is the
    // device look-up and reads[1] the summary, whose "read" field gives the count.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].document["command"], "148 effect parameters");
    EXPECT_EQ(reads[1].document["read"], 148);

    const std::string was = Read("render:0", "EQ_Slider3");
    Answered set = Ask("POST", "/api/effect", R"({"device": "render:0", "name": "EQ_Slider3", "value": 9})");
    ASSERT_EQ(set.status, 200u) << set.document;
    EXPECT_EQ(set.document["value"], 9);
    EXPECT_EQ(Read("render:0", "EQ_Slider3"), "9");
    Ask("POST", "/api/effect", Json{{"device", "render:0"}, {"name", "EQ_Slider3"}, {"value", std::stoul(was)}}.dump());

    const struct {
        const char* body;
        const char* hint;  // a part of the refusal's hint
    } kRefused[] = {
        {R"({"device": "render:0", "name": "EQ_Slider99", "value": 1})", "kovractl names"},
        {R"({"device": "render:0", "name": "VolumeControl", "value": 1})", "kovractl names"},
        {R"({"device": "render:0", "name": "EQ_Slider3", "value": -1})", "from 0 to 4294967295"},
        {R"({"device": "render:0", "name": "EQ_Slider3", "value": 4294967296})", "from 0 to 4294967295"},
        {R"({"device": "render:0", "name": "EQ_Slider3", "value": "1"})", "JSON number"},
        {R"({"device": "render:0", "name": "EQ_Slider3", "value": 1, "selector": 0})", "this verb takes"},
    };
    // A parameter takes the full unsigned 32-bit range, so -1 and 4294967296 (2^32) are the
    // nearest values outside it. Unknown names and names that are no effect parameters, such as
    // VolumeControl, get the same hint.
    for (const auto& r : kRefused) {
        Answered refused = Ask("POST", "/api/effect", r.body);
        EXPECT_EQ(refused.status, 400u) << r.body << " -> " << refused.document;
        EXPECT_NE(refused.document["error"]["hint"].get<std::string>().find(r.hint), std::string::npos) << refused.document;
    }
    EXPECT_EQ(Ask("POST", "/api/get", R"({"device": "render:0", "command": "EQ_Slider3", "selector": [0]})").status, 400u);
    // The old value was written back before the refusals, so this shows both that it was restored
    // and that none of the refused requests changed it.
    EXPECT_EQ(Read("render:0", "EQ_Slider3"), was);
}

TEST(PanelApi, EveryChangeIsToldToEveryEventStream)
{
    // Two positions in the log: stream is passed by pointer to StreamEvents as the reader's place,
    // while mark stays put for EntriesAfter. They begin equal, so both see the mute that follows.
    uint64_t stream = PanelEnvironment::api->Bus().Last();
    uint64_t mark = stream;
    ASSERT_EQ(Ask("POST", "/api/mute", R"({"device": "render:1", "muted": true})").status, 200u);
    std::vector<LogEntry> changes = EntriesAfter(mark, "change");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].document["verb"], "/api/mute");
    EXPECT_EQ(changes[0].document["body"]["device"], "render:1");
    EXPECT_EQ(changes[0].document["body"]["muted"], true);
    EXPECT_GT(changes[0].at, 0);
    const std::string frames = PanelEnvironment::api->StreamEvents(&stream);
    EXPECT_NE(frames.find("event: change\ndata: {"), std::string::npos) << frames;
    EXPECT_NE(frames.find("\"time\":"), std::string::npos) << "stream entries carry their time";

    // Reads, refusals and the read verb change nothing and tell nothing.
    mark = PanelEnvironment::api->Bus().Last();
    Ask("GET", "/api/device?device=render:1");
    Ask("POST", "/api/get", R"({"device": "render:1", "command": "MuteControl"})");
    // These two are refused at different points: muted as a number is a malformed request and
    // gives 400, while the format is well formed and is turned down by the library with 422.
    // Neither may be announced as a change.
    EXPECT_EQ(Ask("POST", "/api/mute", R"({"device": "render:1", "muted": 1})").status, 400u);
    EXPECT_EQ(Ask("POST", "/api/format", R"({"device": "render:0", "sampleRate": 192000, "bits": 24, "channels": 8})").status, 422u);
    EXPECT_TRUE(EntriesAfter(mark, "change").empty());
    // Undoes the mute. It comes after the check for silence because it posts a change of its own.
    ASSERT_EQ(Ask("POST", "/api/mute", R"({"device": "render:1", "muted": false})").status, 200u);
}

TEST(PanelApi, RefusalsCarryTheirHint)
{
    // 200 lies outside the range of this control, so the panel answers 400 itself and the hint
    // spells out the limits.
    Answered bass = Ask("POST", "/api/feature", R"({"device": "render:0", "command": "HWEQBassControl", "value": 200})");
    EXPECT_EQ(bass.status, 400u);
    EXPECT_EQ(bass.document["error"]["hint"], "from -96 to 96") << bass.document;
    // A refusal of the library's says its code in words, and what to try.
    Answered format = Ask("POST", "/api/format", R"({"device": "render:0", "sampleRate": 192000, "bits": 24, "channels": 8})");
    ASSERT_EQ(format.status, 422u) << format.document;
    const std::string message = format.document["error"]["message"];
    EXPECT_NE(message.find("KOVRA_WRITE_FAILED"), std::string::npos) << message;
    EXPECT_FALSE(format.document["error"]["hint"].get<std::string>().empty());
}

TEST(PanelApi, SpectrumSwitchShowsWhatThePanelSet)
{
    // Asks the panel anew at each call, so every check sees the current state. The first check
    // expects the analyser to be off, which holds as long as tests that switch it on also switch
    // it off.
    auto on = [] {
        Answered f = Ask("GET", "/api/features?device=render:0");
        EXPECT_EQ(f.status, 200u);
        return f.document["spectrum"]["on"].get<bool>();
    };
    EXPECT_FALSE(on());
    ASSERT_EQ(Ask("POST", "/api/spectrum", R"({"device": "render:0", "on": true})").status, 200u);
    EXPECT_TRUE(on());
    EXPECT_FALSE(Ask("GET", "/api/features?device=render:1").document["spectrum"]["on"].get<bool>()) << "only that device";
    ASSERT_EQ(Ask("POST", "/api/spectrum", R"({"device": "render:0", "on": false})").status, 200u);
    EXPECT_FALSE(on());
}

TEST(PanelApi, DtsApoModeAndSpeakerShifterAreSettable)
{
    const std::string mode = Read("render:0", "DTSAPO4_OpModeControl");
    ASSERT_EQ(Ask("POST", "/api/feature", R"({"device": "render:0", "command": "DTSAPO4_OpModeControl", "value": "Game"})").status, 200u);
    EXPECT_EQ(Read("render:0", "DTSAPO4_OpModeControl"), "Game");
    // "Gam" is the start of a valid mode. Names have to match in full, and the hint lists the ones
    // that are accepted. A number in place of the name is refused as well.
    Answered unknown = Ask("POST", "/api/feature", R"({"device": "render:0", "command": "DTSAPO4_OpModeControl", "value": "Gam"})");
    EXPECT_EQ(unknown.status, 400u);
    EXPECT_NE(unknown.document["error"]["hint"].get<std::string>().find("Music,Movie,Game,Voice"), std::string::npos) << unknown.document;
    EXPECT_EQ(Ask("POST", "/api/feature", R"({"device": "render:0", "command": "DTSAPO4_OpModeControl", "value": 1})").status, 400u);
    Ask("POST", "/api/feature", Json{{"device", "render:0"}, {"command", "DTSAPO4_OpModeControl"}, {"value", mode}}.dump());

    // The answer is kept in a local because the loop runs over a part of it. Without a match the
    // function returns a null Json, whose size is 0, and the ASSERT on 17 words stops the test
    // there.
    auto shifter = [] {
        const Answered features = Ask("GET", "/api/features?device=render:0");
        for (const Json& v : features.document["values"])
            if (v["command"] == "SpeakerShifterControl") return v["words"];
        return Json();
    };
    const Json was = shifter();
    ASSERT_EQ(was.size(), 17u);
    Json changed = was;
    // Only the first word is altered, but the whole array is compared afterwards, so a set that
    // disturbed one of the other 16 words would fail too. A list of two words is refused, because
    // the record is written as a whole.
    changed[0] = was[0].get<uint32_t>() + 10;
    ASSERT_EQ(Ask("POST", "/api/feature", Json{{"device", "render:0"}, {"command", "SpeakerShifterControl"}, {"value", changed}}.dump()).status, 200u);
    EXPECT_EQ(shifter(), changed);
    EXPECT_EQ(Ask("POST", "/api/feature", R"({"device": "render:0", "command": "SpeakerShifterControl", "value": [1, 2]})").status, 400u);
    ASSERT_EQ(Ask("POST", "/api/feature", Json{{"device", "render:0"}, {"command", "SpeakerShifterControl"}, {"value", was}}.dump()).status, 200u);
}

TEST(PanelApi, DevicesSayWhatTheyCannotDo)
{
    // The two flags are independent and follow from type, direction and state. In these rows an
    // own wave output goes with an active render device, and a listen source with certain capture
    // types.
    const struct {
        const char* device;
        bool listenSource, ownWaveOut;
    } kCases[] = {
        {"render:0", false, true},    // active speakers
        {"render:2", false, false},   // unplugged line out
        {"render:3", false, false},   // disabled digital output
        {"capture:0", true, false},   // microphone
        {"capture:1", false, false},  // front microphone: not a type the listen server hears
        {"capture:2", true, false},   // line in
        {"capture:3", false, false},  // stereo mix
    };
    for (const auto& c : kCases) {
        const Json d = ListedDevice(c.device);
        EXPECT_EQ(d["listenSource"], c.listenSource) << c.device;
        EXPECT_EQ(d["ownWaveOut"], c.ownWaveOut) << c.device;
    }
    // The listen server refuses what the page marks as no listen source.
    EXPECT_NE(Ask("POST", "/api/listen", R"({"device": "capture:3", "on": true})").status, 200u);
}

TEST(PanelApi, AnyCommandOfTheReferenceIsReachable)
{
    Answered list = Ask("GET", "/api/commands?device=capture:0");
    ASSERT_EQ(list.status, 200u) << list.document;
    // Indexed by name so that presence and absence can be tested in any order. The list depends on
    // the device asked for: with capture:0, render commands such as SpeakerShifterControl are
    // missing.
    std::map<std::string, Json> byName;
    for (const Json& c : list.document["commands"]) byName[c["name"]] = c;
    EXPECT_TRUE(byName.count("GetDriverVer"));
    EXPECT_TRUE(byName.count("StereoMixControl")) << "a capture command";
    EXPECT_FALSE(byName.count("SpeakerShifterControl")) << "a render command with a raw record";
    EXPECT_FALSE(byName.count("IsSupportFormat")) << "a structured argument";
    EXPECT_TRUE(byName.at("VolumeControl")["selector"].get<bool>());

    // /api/property is the general way to reach a command: it takes "name" and a plain number as
    // selector, where /api/get takes "command" and an array. Without "set" it reads.
    Answered version = Ask("POST", "/api/property", R"({"device": "render:0", "name": "GetDriverVer"})");
    ASSERT_EQ(version.status, 200u) << version.document;
    EXPECT_EQ(version.document["value"], "6.0.9366.1");
    Answered level = Ask("POST", "/api/property", R"({"device": "render:0", "name": "VolumeControl", "selector": 4294967295})");
    ASSERT_EQ(level.status, 200u) << level.document;
    EXPECT_EQ(std::stod(level.document["value"].get<std::string>()), MasterDb("render:0"));

    // A set is a change every page hears of; a read is not.
    const std::string mute = Read("render:1", "MuteControl");
    uint64_t mark = PanelEnvironment::api->Bus().Last();
    ASSERT_EQ(Ask("POST", "/api/property", R"({"device": "render:1", "name": "MuteControl", "set": true, "value": 1})").status, 200u);
    EXPECT_EQ(Read("render:1", "MuteControl"), "1");
    EXPECT_EQ(EntriesAfter(mark, "change").size(), 1u);
    mark = PanelEnvironment::api->Bus().Last();
    Ask("POST", "/api/property", R"({"device": "render:1", "name": "MuteControl"})");
    EXPECT_TRUE(EntriesAfter(mark, "change").empty());
    Ask("POST", "/api/property", Json{{"device", "render:1"}, {"name", "MuteControl"}, {"set", true}, {"value", std::stoul(mute)}}.dump());

    // The hint must tell the user where to go next, so each row names a part of it: another verb
    // for effect parameters, the kind of device a command belongs to, the field to leave out, or
    // the range. DevChannelNumControl stops at 65535, the 16-bit limit, so 70000 is refused
    // although it fits in 32 bits.
    const struct {
        const char* body;
        const char* hint;  // a part of the refusal's hint
    } kRefused[] = {
        {R"({"device": "render:0", "name": "NoSuchCommand"})", "kovractl names"},
        {R"({"device": "render:0", "name": "EQ_Slider3"})", "POST /api/effect"},
        {R"({"device": "render:0", "name": "IsSupportFormat"})", "own control"},
        {R"({"device": "render:0", "name": "StereoMixControl"})", "capture"},
        {R"({"device": "render:0", "name": "GetDriverVer", "set": true})", "leave \"set\" out"},
        {R"({"device": "render:0", "name": "VolumeControl"})", "whole number"},
        {R"({"device": "render:0", "name": "GetDriverVer", "selector": 1})", "leave \"selector\" out"},
        {R"({"device": "render:0", "name": "GetDriverVer", "value": 1})", "leave \"value\" out"},
        {R"({"device": "render:0", "name": "DevChannelNumControl", "set": true, "value": 70000})", "from 0 to 65535"},
    };
    for (const auto& r : kRefused) {
        Answered refused = Ask("POST", "/api/property", r.body);
        EXPECT_EQ(refused.status, 400u) << r.body << " -> " << refused.document;
        EXPECT_NE(refused.document["error"]["hint"].get<std::string>().find(r.hint), std::string::npos) << r.body << " -> " << refused.document;
    }
}

}  // namespace
}  // namespace kovractl::panel
