// The test sound, listen and the ASIO drivers.
#include "panel_routes.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/asio.h"
#include "wave_files.h"

namespace kovractl::panel {

using namespace routes;

// ---- test sound ----
Json Handlers::Play(Context& c)
{
    OnlyFields(c.body, {"device", "speaker"});
    const tDeviceIdentifier d = Device(c);
    PanelApi& api = c.api;
    // Masks that "all" may send as they stand. A device mask of 0x3F is found here and used whole;
    // a mask such as 0x4, or no answer from the device, falls back to 0x3, the front pair.
    static const uint32_t kAllSpeakerMasks[] = {0x3, 0x33, 0x3F, 0x107, 0xFF, 0x60F, 0x63F};
    uint32_t mask = 0;
    const Json& speaker = Field(c.body, "speaker");
    if (speaker.is_string() && speaker.get<std::string>() == "all") {
        auto deviceMask = Property(c, d, "DevChanMaskControl").Number();
        mask = 0x3;
        for (uint32_t m : kAllSpeakerMasks)
            if (deviceMask && uint32_t(*deviceMask) == m) mask = m;
    } else {
        mask = Integer(c.body, "speaker", 1, 0x20000);
        // A single bit has nothing in common with the number one below it: 16 & 15 is 0 and
        // passes, 3 & 2 is 2 and is refused. Zero would pass as well, so it is left to the lower
        // bound of 1 given to Integer.
        if (mask & (mask - 1)) Usage("\"speaker\" must be one speaker's bit or \"all\"", "e.g. 1 front left, 2 front right, 16 back left");
    }
    // One sound at a time: what an earlier play left open is stopped and closed first.
    api.thread_->Run([&] { Export(c, "StopTestSound", api.kovra_.StopTestSound()); });
    // The lambdas here capture locals by reference and their results are read on the next lines,
    // so this code relies on Run returning only after the call has finished.
    api.thread_->Run([&] { Export(c, "CloseTestSound", api.kovra_.CloseTestSound()); });
    if (api.kovra_.simulated) {
        // An earlier sound's file must not be read below as this one's. Removing a file that is
        // not there is no error.
        std::filesystem::remove(api.playedPath_);
        api.thread_->Run([&] {
            api.kovra_.KovraSimSetWaveOutPath(api.playedPath_.c_str());
            api.kovra_.KovraSimSetPlaybackTimeScale(0.0);
        });
    }
    // Taken before the play starts: a later reading could already include this play's callback,
    // and the wait below would miss it, while an earlier play's callback must not count.
    const uint64_t before = api.bus_.Last();
    const std::basic_string<KovraChar> path = KovraText(api.tonePath_);
    uint32_t rc = 0;
    api.thread_->Run([&] { rc = api.kovra_.PlayTestSoundLoop(path.c_str(), mask, &d, 1); });
    Export(c, "PlayTestSoundLoop", rc);
    // throughDefaultDevice is false only for an active render device (data flow 0); a capture
    // device, or a render device in another state, gives true.
    Json doc = {{"device", kovra::host::DeviceWord(d.DataFlow, d.Id)}, {"channelMask", mask},
                {"throughDefaultDevice", !(d.DataFlow == 0 && d.State == KOVRA_STATE_ACTIVE)}};
    // A failed call ends here, and so does a play on the real library, whose sound stays open
    // until Stop or the next Play closes it. What follows needs the simulation.
    if (rc != KOVRA_OK || !api.kovra_.simulated) {
        Reply r;
        r.rc = rc;
        return SetAnswer(c, r, "the test sound", doc);
    }
    // Over the simulation the sound plays at once; wait for its callback (at most 5 s).
    bool done = false;
    // Each round reads the log again from the same mark. Running out of rounds is not an error:
    // the answer then carries "callback" false and goes on to what was played.
    for (int i = 0; i < 500 && !done; ++i) {
        for (const LogEntry& e : api.bus_.After(before))
            done = done || (e.kind == "callback" && e.document["event"]["controlKind"] == kKindTestSound);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    doc["callback"] = done;
    KovraSimWaveOut played{};
    // Starts nonzero, so "played" joins the answer only when the call itself reports 0.
    uint32_t got = 1;
    api.thread_->Run([&] { got = api.kovra_.KovraSimLastWaveOut(&played); });
    api.thread_->Run([&] { Export(c, "StopTestSound", api.kovra_.StopTestSound()); });
    api.thread_->Run([&] { Export(c, "CloseTestSound", api.kovra_.CloseTestSound()); });
    if (got == 0) {
        Json channels = Json::array();
        PlayedChannels wave;
        // At most 96 values per channel for each of the two curves. When the file cannot be read,
        // the channels are still listed, with "sounding" but without "envelope" and "start".
        const bool read = ReadPlayedChannels(api.playedPath_, 96, &wave);
        for (uint32_t ch = 0; ch < played.channels && ch < 32; ++ch) {
            // One bit per channel: soundingChannels 0x5 marks channels 0 and 2. The loop's limit
            // of 32 keeps the shift inside a 32-bit mask.
            Json one = {{"channel", ch}, {"sounding", ((played.soundingChannels >> ch) & 1) != 0}};
            // The file may hold fewer channels than the simulation reports. This one check covers
            // both lists, so envelope and start must have the same length.
            if (read && ch < wave.envelope.size()) {
                one["envelope"] = wave.envelope[ch];
                one["start"] = wave.start[ch];
            }
            channels.push_back(one);
        }
        doc["played"] = {{"endpointId", played.endpointId},
                         {"waveOutDevice", played.device},
                         {"sampleRate", played.sampleRate},
                         {"bitsPerSample", played.bitsPerSample},
                         {"channelMask", played.channelMask},
                         {"playedBytes", played.playedBytes},
                         {"soundingChannels", played.soundingChannels},
                         {"channels", channels}};
    }
    return Answer(c, doc);
}

Json Handlers::Stop(Context& c)
{
    NeedLibrary(c);
    OnlyFields(c.body, {});
    // Stop comes before close, as in Play. Nothing here asks first whether a sound is open.
    c.api.thread_->Run([&] { Export(c, "StopTestSound", c.api.kovra_.StopTestSound()); });
    c.api.thread_->Run([&] { Export(c, "CloseTestSound", c.api.kovra_.CloseTestSound()); });
    return Answer(c, Json::object());
}

// ---- listen ----
Json Handlers::ListenState(Context& c, const tDeviceIdentifier& d)
{
    // "listening" is the panel's own flag, which Listen sets after a successful call; the library
    // is not asked for it.
    Json doc = {{"device", kovra::host::DeviceWord(d.DataFlow, d.Id)}, {"listening", c.api.listening_},
                {"monitoredRender", kovra::host::DeviceWord(0, c.api.defaultRenderId_)}};
    if (!c.api.kovra_.simulated) return doc;
    std::string endpoint, name;
    DeviceEndpoint(c, d, &endpoint, &name);
    uint32_t running = 0, open = 0, live = 0, initialisations = 0;
    // Both calls share one Run, so the session and client counts are taken together. They exist
    // only in the simulation, hence the early return above.
    c.api.thread_->Run([&] {
        open = c.api.kovra_.KovraSimListenSessionCount(&running);
        live = c.api.kovra_.KovraSimInitialisedClientCount(endpoint.c_str(), &initialisations);
    });
    doc["sessions"] = {{"open", open}, {"running", running}};
    doc["captureMonitor"] = {{"endpointId", endpoint}, {"initialisedClients", live}, {"initialisations", initialisations}};
    return doc;
}

Json Handlers::Listen(Context& c)
{
    OnlyFields(c.body, {"device", "on"});
    const tDeviceIdentifier d = Device(c);
    if (d.DataFlow != 1) Usage("only a capture device can be heard", "name a capture:N device");
    const bool on = Boolean(c.body, "on");
    uint32_t rc = 0;
    c.api.thread_->Run([&] { rc = on ? c.api.kovra_.RunListen2Device(&d) : c.api.kovra_.StopListen2Device(&d); });
    Export(c, on ? "RunListen2Device" : "StopListen2Device", rc);
    // A refused call leaves the flag and the device as they were, so the state keeps describing
    // the last request that worked.
    if (rc == KOVRA_OK) {
        c.api.listening_ = on;
        c.api.listenDevice_ = d;
    }
    // Flushed before ListenState runs below, so that its counts are read after the flush.
    if (c.api.kovra_.simulated) c.api.thread_->Run([&] { c.api.kovra_.KovraSimFlush(); });
    Reply r;
    r.rc = rc;
    // The state goes into the answer for a failed call too, next to its result code.
    return SetAnswer(c, r, on ? "listening" : "stopping listening", ListenState(c, d));
}

Json Handlers::ListenInfo(Context& c) { return Answer(c, ListenState(c, Device(c))); }

// ---- ASIO ----
Json Handlers::Asio(Context& c)
{
    Json drivers = Json::array();
    c.api.thread_->Run([&] {
        for (const kovra::host::AsioDriver& d : kovra::host::AsioDrivers(c.api.kovra_, c.api.kovra_.simulated))
            drivers.push_back({{"name", d.name}, {"classId", d.classId}});
    });
    return {{"drivers", drivers}};
}

Json Handlers::AsioOpen(Context& c)
{
    NeedLibrary(c);
    OnlyFields(c.body, {"classId"});
    // 38 is the full length of the braced form: 32 hexadecimal digits, 4 hyphens and 2 braces.
    const std::string text = Text(c.body, "classId", 38);
    uint8_t id[16];
    // id has no value until a parse succeeds, so the code depends on Usage not returning.
    if (!kovra::host::ParseClassId(text, id)) Usage("not a class id: \"" + text + "\"", "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    uint32_t rc = 0, boxesBefore = 0;
    c.api.thread_->Run([&] {
        // Counted in the same Run as the call, just before it. With 2 boxes before and 3 after,
        // the loop below reports index 2 alone.
        if (c.api.kovra_.simulated) boxesBefore = c.api.kovra_.KovraSimMessageBoxCount();
        rc = c.api.kovra_.ShowAsioPanel(id);
    });
    Export(c, "ShowAsioPanel", rc);
    // Shown signed, so a result of 0xFFFFFFFF appears as -1.
    Json doc = {{"classId", text}, {"asioResult", int32_t(rc)}};
    if (c.api.kovra_.simulated) {
        Json boxes = Json::array();
        c.api.thread_->Run([&] {
            for (uint32_t i = boxesBefore; i < c.api.kovra_.KovraSimMessageBoxCount(); ++i) {
                char boxText[512] = {}, caption[256] = {};
                // A box whose text cannot be fetched is left out of the list and does not fail the
                // request.
                if (c.api.kovra_.KovraSimMessageBox(i, boxText, sizeof boxText, caption, sizeof caption) == 0)
                    boxes.push_back({{"caption", caption}, {"text", boxText}});
            }
        });
        doc["messageBoxes"] = boxes;
    }
    return Answer(c, doc);
}

}  // namespace kovractl::panel
