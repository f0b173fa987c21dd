// The panel's JSON API over one library instance, reached through the library's exports
// only (the loader's KovraLibrary). Every request passes the Guard first; the API accepts
// only the verbs of its route table and checks every value before it reaches the library;
// bad input gets a JSON error document. All library calls run on one library thread.
//
//   GET  /api/state                      init result, both device lists, other endpoints
//   GET  /api/device?device=render:0     one device's whole state (levels, mute, meter,
//                                        format, default roles, analog paths, information)
//   GET  /api/formats?device=...         which of a table of PCM formats the device takes
//   GET  /api/features?device=...        feature words decoded and the feature commands' values
//   GET  /api/effects?device=...         every effect parameter of the command reference,
//                                        grouped by property set, with its value (one request)
//   GET  /api/listen?device=capture:N    listen state (over the simulation: sessions, monitors)
//   GET  /api/asio                       installed ASIO drivers
//   GET  /api/log?after=N                the event log after entry N
//   GET  /api/commands?device=...        the reference's commands POST /api/property reaches
//   GET  /api/events?device=...          Server-Sent Events: "callback", "call", "read",
//                                        "change" and "moved" entries as they come (each with
//                                        its time; "moved": what differs between the lists
//                                        the panel read last and the lists it reads now),
//                                        "meter" frames (peak, and the spectrum while it is
//                                        on) about 20 times a second
//   POST /api/lists                      CreateDeviceList again (after a system event)
//   POST /api/get      {device, command, selector?}   one PropertyControl read (a command of
//                                        the read table, or an effect parameter)
//   POST /api/level    {device, channel?, db | scalar}
//   POST /api/mute     {device, muted}
//   POST /api/format   {device, sampleRate, bits, channels}
//   POST /api/default  {device, role}
//   POST /api/enable   {device, enabled}
//   POST /api/analog   {device, path, db | muted}
//   POST /api/feature  {device, command, value, selector?}   (selector: retasking property;
//                                        value: text for DTSAPO4_OpModeControl, 17 words for
//                                        SpeakerShifterControl)
//   POST /api/effect   {device, name, value}   one effect parameter (a u32)
//   POST /api/property {device, name, set?, value?, selector?}   any command GET /api/commands
//                                        lists: a get, or a set (u32, u16, float or text)
//   POST /api/spectrum {device, on}
//   POST /api/play     {device, speaker}     speaker: "all" or one SPEAKER_* bit
//   POST /api/stop
//   POST /api/listen   {device, on}
//   POST /api/asio/open {classId}
//   POST /api/sim/unplug {endpointId}, /api/sim/plug {endpointId},
//        /api/sim/default {endpointId, role}, /api/sim/peak {endpointId, peak},
//        /api/sim/takeover {endpointId}       the simulated machine's own actions
//
// Every change a verb made is also posted to the event log as a "change" entry ({verb,
// device or endpointId, body}), so every open page's event stream hears of it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "event_bus.h"
#include "host/device_lists.h"
#include "host/session.h"
#include "json_words.h"
#include "library_loader.h"
#include "library_thread.h"
#include "request_guard.h"

namespace kovractl::panel {

struct HttpRequestView {
    std::string method;  // "GET", "POST", ...
    std::string target;  // "/api/device?device=render:0"
    std::optional<std::string> host, origin, token;  // Host, Origin, X-Kovra-Token
    std::string body;
};

struct HttpAnswer {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    // An event stream: the server keeps the connection open and writes StreamFrames().
    bool stream = false;
    std::optional<DeviceWord> streamDevice;
    uint64_t streamAfter = 0;
};

class PanelApi {
public:
    // `workDirectory` holds the test tone and what the simulated waveOut played.
    PanelApi(KovraLibrary& kovra, std::string workDirectory);
    ~PanelApi();  // Stop()
    PanelApi(const PanelApi&) = delete;
    PanelApi& operator=(const PanelApi&) = delete;

    // KovraInit, CreateDeviceList and the host callback; false when KovraInit refused (the
    // page then shows why, and the device verbs answer a call error).
    bool Start();
    // Unregisters the callback and calls KovraUnInit; again does nothing.
    void Stop();

    // The port and token requests must carry from now on.
    void Allow(uint16_t port, const std::string& token);
    const Guard& Guarding() const { return guard_; }

    HttpAnswer Serve(const HttpRequestView& request);

    // The event-stream frames of entries after *sequence (which moves on), and one meter
    // frame of `device`, in the text/event-stream format.
    std::string StreamEvents(uint64_t* sequence);
    std::string MeterFrame(const std::optional<DeviceWord>& device);

    EventBus& Bus() { return bus_; }

    struct Route;
    struct Context;

private:
    friend struct Handlers;

    KovraLibrary& kovra_;
    kovra::host::LibrarySession session_{kovra_};
    std::string workDirectory_;
    Guard guard_;
    EventBus bus_;
    std::unique_ptr<LibraryThread> thread_;
    bool started_ = false, initialised_ = false;
    Json initResults_ = Json::array();
    std::string initDiagnosis_;
    std::string tonePath_, playedPath_;
    bool listening_ = false;
    // The library's DefaultRenderId as this host's calls left it: 0 when loaded, then the
    // render device DefaultDeviceControl last made default (the listen monitor watches it).
    uint32_t defaultRenderId_ = 0;
    tDeviceIdentifier listenDevice_{};
    // The devices whose spectrum analyser the panel switched on: SpectrumControl's get
    // answers the driver's first data word, not the switch, so the panel remembers it.
    std::vector<DeviceWord> spectrumOn_;
    bool SpectrumOn(uint32_t flow, uint32_t id) const;
    // The lists as the panel read them last: a device event names no device, comparing the
    // lists read after it with these does.
    std::vector<kovra::host::ListedDevice> seenLists_;
};

}  // namespace kovractl::panel
