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

#include "host/device.h"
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

// The host model's words and reply (tools/host): the master channel, the test sound's
// callback kind, the roles, and PropertyControl's answer with its result code.
using kovra::host::kKindTestSound;
using kovra::host::kMaster;
using kovra::host::kRoleNames;
using Reply = kovra::host::Reply;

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
    static Json DeviceDocument(Context& c, const tDeviceIdentifier& d, const std::string& endpointId,
                               const std::string& friendlyName);
    // RunListen2Device hears only analog inputs: a capture device whose type is a
    // microphone (2), line (3), analog connector (5) or desktop microphone (10).
    static bool IsListenSource(const tDeviceIdentifier& d);
    static Json DefaultRoles(Context& c, const tDeviceIdentifier& d);
    // The host model's device over the listed device, each of its calls recorded.
    static kovra::host::Device Model(Context& c, const tDeviceIdentifier& d);
    static Json Level(Context& c, const tDeviceIdentifier& d, uint32_t channel);
    static Json AnalogPaths(Context& c, const tDeviceIdentifier& d);
    static Json Answer(Context& c, Json document);
    // Compares `lists` with the lists the panel read last and posts what moved, if anything,
    // as a "moved" entry of the event log: {"moved": [ChangeJson's change, ...]}.
    static void PostMoved(Context& c, std::vector<kovra::host::ListedDevice> lists);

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
