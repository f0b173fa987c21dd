// The panel API's verbs and what they share, split by family over the route files:
//   routes_common.cpp   the library calls every verb makes (recorded in the event log), the
//                       device look-up, the answer and refusal documents, the value checks
//   routes_device.cpp   the lists, a device's whole state, levels, mute, format, defaults,
//                       enable, analog paths and the read verb
//   routes_driver.cpp   the driver's features and switches, the DTS APO4 mode, the speaker
//                       shifter, the spectrum and the effect parameters
//   routes_media.cpp    the test sound, listen and ASIO
//   routes_sim.cpp      the simulated machine's own actions and the event log
// panel_api.cpp holds the route table, the guard and the event stream.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panel_api.h"

namespace kovractl::panel {

// Where a request is refused: the HTTP status and the error document.
struct Refusal {
    unsigned status;
    Json document;
};

struct PanelApi::Context {
    PanelApi& api;
    std::map<std::string, std::string> query;
    Json body;
    Json results = Json::array();
    // The log entry kind of each call: "read" for the verbs that show state, "call" for the
    // rest (the page shows the reads on request).
    const char* logKind = "call";
};

namespace routes {

inline constexpr uint32_t kMaster = 0xFFFFFFFFu;
inline constexpr uint32_t kKindTestSound = 8;
// DEVICE_STATE_ACTIVE: only an active render endpoint has a waveOut device of its own; a
// test sound on any other goes through the wave mapper to the default device.
inline constexpr uint32_t kStateActive = 1;
inline constexpr const char* kRoleWords[] = {"console", "multimedia", "communications"};

// A reply of PropertyControl: its result and the 512 wide characters of its buffer.
struct Reply {
    uint32_t rc = KOVRA_UNSUPPORTED;
    alignas(8) KovraChar buffer[512] = {};
    bool Ok() const { return rc == KOVRA_OK; }
    std::string Text() const
    {
        KovraChar copy[513];
        std::memcpy(copy, buffer, sizeof buffer);
        copy[512] = 0;
        return Narrow(copy);
    }
    uint32_t Word(size_t index) const
    {
        uint32_t w = 0;
        if (index < sizeof buffer / 4) std::memcpy(&w, reinterpret_cast<const unsigned char*>(buffer) + 4 * index, 4);
        return w;
    }
    std::optional<double> Number() const
    {
        if (!Ok()) return std::nullopt;
        const std::string text = Text();
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || *end || !std::isfinite(v)) return std::nullopt;
        return v;
    }
};

// The refusal of a request: throws a usage error (status 400 unless told).
[[noreturn]] void Usage(const std::string& message, const std::string& hint, unsigned status = 400);

// Checks of request values; each refuses with a usage error naming the field.
const Json& Field(const Json& body, const char* key);
void OnlyFields(const Json& body, std::initializer_list<const char*> allowed);
bool Present(const Json& body, const char* key);
uint32_t Integer(const Json& body, const char* key, uint64_t low, uint64_t high);
double Real(const Json& body, const char* key, double low, double high);
bool Boolean(const Json& body, const char* key);
std::string Text(const Json& body, const char* key, size_t longest);
uint32_t Role(const Json& body);

// "render:0"
std::string DeviceName(uint32_t flow, uint32_t id);
// "{4B6F7672-4153-494F-8000-000000000001}" -> the GUID's 16 bytes in memory order.
bool ParseClassId(const std::string& text, unsigned char out[16]);

}  // namespace routes

// The verbs, each a function of a request's context that returns the answer's document.
struct Handlers {
    using Context = PanelApi::Context;


    // ---- library calls, each recorded as a result (and in the event log) ----
    static void Record(Context& c, Json result);
    static uint32_t Export(Context& c, const char* call, uint32_t rc);
    // PropertyControl with up to eight selector words (the argument points to a pointer to
    // them) and a raw set value.
    static routes::Reply Property(Context& c, const tDeviceIdentifier& device, const char* command,
                          std::initializer_list<uint32_t> selector = {}, bool set = false, const void* value = nullptr,
                          size_t size = 0);
    // The same call without its own log entry (a verb that makes many logs a summary).
    static routes::Reply Unrecorded(Context& c, const tDeviceIdentifier& device, const char* command,
                            std::initializer_list<uint32_t> selector = {}, bool set = false, const void* value = nullptr,
                            size_t size = 0);
    static uint32_t Sim(Context& c, const char* call, uint32_t rc);
    static void NeedLibrary(Context& c);
    static void NeedSimulation(Context& c);
    // The listed device the body's (or query's) "device" names; refused when there is none.
    static tDeviceIdentifier Device(Context& c, std::optional<std::string> word = std::nullopt);
    static std::vector<std::string> SimEndpoints(Context& c);
    // The body's "endpointId", one of the simulated machine's endpoints.
    static std::string Endpoint(Context& c);
    static void DeviceEndpoint(Context& c, const tDeviceIdentifier& d, std::string* endpointId, std::string* name);
    static Json DeviceDocument(Context& c, const tDeviceIdentifier& d);
    // RunListen2Device hears only analog inputs: a capture device whose type is a
    // microphone (2), line (3), analog connector (5) or desktop microphone (10).
    static bool IsListenSource(const tDeviceIdentifier& d);
    static Json DefaultRoles(Context& c, const tDeviceIdentifier& d);
    static Json Level(Context& c, const tDeviceIdentifier& d, uint32_t channel);
    static uint32_t ChannelCount(Context& c, const tDeviceIdentifier& d);
    static std::vector<std::array<uint32_t, 2>> AnalogPathList(Context& c, const tDeviceIdentifier& d);
    static Json AnalogPaths(Context& c, const tDeviceIdentifier& d);
    static Json Answer(Context& c, Json document);

    // ---- the verbs ----
    static Json State(Context& c);
    static Json DeviceState(Context& c);
    static Json Formats(Context& c);
    static Json Refresh(Context& c);
    static Json Get(Context& c);
    // A set verb's answer: the result, or a call error when the library refused.
    static Json SetAnswer(Context& c, const routes::Reply& r, const std::string& what, Json doc = Json::object());
    static Json SetLevel(Context& c);
    static Json SetMute(Context& c);
    static Json SetFormat(Context& c);
    static Json SetDefault(Context& c);
    static Json SetEnable(Context& c);
    static Json SetAnalog(Context& c);
    static routes::Reply Feature(Context& c, const tDeviceIdentifier& d, const char* command, const std::array<uint32_t, 3>& s,
                         unsigned words, bool set = false, const void* value = nullptr, size_t size = 0);
    static Json Features(Context& c);
    static Json SetFeature(Context& c);
    // The DTS APO4 mode: one of the names DTSAPO4_GetOpModeList offers, sent as text.
    static Json SetApoMode(Context& c, const tDeviceIdentifier& d);
    // The speaker shifter: the driver's seventeen values, all sent at once.
    static Json SetSpeakerShifter(Context& c, const tDeviceIdentifier& d);

    // ---- effect parameters ----
    // Every effect parameter of the command reference with its store (category) and value, in
    // the reference's order, grouped by property set. One log entry sums up the reads.
    static Json Effects(Context& c);
    static Json SetEffect(Context& c);
    static Json Spectrum(Context& c);
    // The commands of the reference that POST /api/property reaches on this device.
    static Json Commands(Context& c);
    // Any reachable command of the reference: a get, or a set with its value.
    static Json AnyCommand(Context& c);

    // ---- test sound ----
    static Json Play(Context& c);
    static Json Stop(Context& c);

    // ---- listen ----
    static Json ListenState(Context& c, const tDeviceIdentifier& d);
    static Json Listen(Context& c);
    static Json ListenInfo(Context& c);

    // ---- ASIO ----
    static Json Asio(Context& c);
    static Json AsioOpen(Context& c);

    // ---- the simulated machine ----
    static Json SimState(Context& c, uint32_t state, const char* what);
    static Json SimUnplug(Context& c);
    static Json SimPlug(Context& c);
    static Json SimDefault(Context& c);
    static Json SimPeak(Context& c);
    static Json SimTakeover(Context& c);
    static Json Log(Context& c);
};

}  // namespace kovractl::panel
