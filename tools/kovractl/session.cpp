// What the verbs share: the session's library lifecycle, Ctrl-C, device words and text.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "commands.h"
#include "host/text.h"

namespace kovractl {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// The line of the library's log that says which step of KovraInit failed, without its time.
std::string InitFailureLine(const std::string& path)
{
    std::string found;
    for (const std::string& ascii : LogLines(path)) {
        if (ascii.find("KovraInit::") != std::string::npos && ascii.find("failed") != std::string::npos) {
            const size_t at = ascii.find("Vantor=>");
            found = at == std::string::npos ? ascii : ascii.substr(at);
        }
    }
    return found;
}

// KovraInit failed: which step, read from the library's log (the one --log names, or a
// second attempt written to a temporary log).
std::string InitFailureStep(KovraLibrary& kovra, const std::string& logPath)
{
    kovra.KovraUnInit();  // closes the log
    if (!logPath.empty()) return InitFailureLine(logPath);
    const std::filesystem::path temp = TemporaryLogPath("init");
    if (temp.empty()) return {};
    const KovraString path = KovraText(PathText(temp));
    if (kovra.EnableLogFile(1, path.c_str()) != KOVRA_OK) return {};
    kovra.KovraInit();
    kovra.KovraUnInit();
    kovra.EnableLogFile(0, nullptr);
    std::string line = InitFailureLine(PathText(temp));
    std::error_code error;
    std::filesystem::remove(temp, error);
    return line;
}

struct Listed {
    tDeviceIdentifier device;
    std::string endpointId, friendlyName;
};

std::vector<Listed> ListedDevices(KovraLibrary& kovra)
{
    std::vector<Listed> all;
    for (uint32_t flow : {0u, 1u}) {
        uint32_t count = 0;
        kovra.GetDeviceCount(flow, &count);
        for (uint32_t id = 0; id < count; ++id) {
            Listed l{};
            if (kovra.GetDeviceById(flow, id, &l.device) != KOVRA_OK) continue;
            DeviceEndpoint(kovra, l.device, &l.endpointId, &l.friendlyName);
            all.push_back(l);
        }
    }
    return all;
}

std::string Candidates(const std::vector<Listed>& devices)
{
    std::string text;
    for (const Listed& l : devices)
        text += (text.empty() ? "" : ", ") + DeviceWord(l.device) + " \"" + l.friendlyName + "\"";
    return text.empty() ? "none" : text;
}

const char* const kRoles[] = {"console", "multimedia", "communications"};

// Whether the library reports `device` as the default of `role` (DefaultDeviceControl).
bool IsDefault(KovraLibrary& kovra, const tDeviceIdentifier& device, uint32_t role)
{
    alignas(8) KovraChar buffer[512] = {};
    KovraChar* pointer = buffer;
    uint32_t value = role;
    uint32_t* selector = &value;
    static const KovraString kName = KovraText("DefaultDeviceControl");
    const uint32_t rc =
        kovra.PropertyControl(&device, kName.c_str(), &pointer, reinterpret_cast<uintptr_t>(&selector), 0);
    return rc == KOVRA_OK && Narrow(buffer) == "1";
}

}  // namespace

std::vector<kovra::host::ListedDevice> ReadListedDevices(KovraLibrary& kovra)
{
    std::vector<kovra::host::ListedDevice> all;
    for (const Listed& l : ListedDevices(kovra)) {
        kovra::host::ListedDevice d;
        d.flow = l.device.DataFlow;
        d.id = l.device.Id;
        d.type = l.device.Type;
        d.state = l.device.State;
        d.endpointId = l.endpointId;
        d.friendlyName = l.friendlyName;
        for (uint32_t role = 0; role < kovra::host::kRoleCount; ++role)
            if (IsDefault(kovra, l.device, role)) d.defaultRoles |= 1u << role;
        all.push_back(std::move(d));
    }
    return all;
}

Session& CurrentSession()
{
    static Session session;
    return session;
}

bool Interrupted() { return g_interrupted != 0; }
void ClearInterrupt() { g_interrupted = 0; }
void OnInterruptSignal(int) { g_interrupted = 1; }

bool StartLibrary(KovraLibrary& kovra)
{
    Session& session = CurrentSession();
    if (session.started) return true;
    if (!session.logPath.empty()) {
        const KovraString path = KovraText(session.logPath);
        if (Out().Call("EnableLogFile", kovra.EnableLogFile(1, path.c_str())) != KOVRA_OK) return false;
    }
    uint32_t rc = kovra.KovraInit();
    if (rc != KOVRA_OK) {
        const std::string step = InitFailureStep(kovra, session.logPath);
        Out().Fail("KovraInit", rc, step.empty() ? "KovraInit failed" : "KovraInit failed at: " + step, "",
                   step.empty() ? "" : session.logPath.empty() ? "that is the library's log line; --log FILE keeps the whole log"
                                                               : "the whole log is in " + session.logPath);
        return false;
    }
    Out().Call("KovraInit", rc);
    rc = kovra.CreateDeviceList();
    if (Out().Call("CreateDeviceList", rc) != KOVRA_OK) {
        kovra.KovraUnInit();
        return false;
    }
    // Building the lists stores each device's feature words as endpoint properties; those
    // notifications pass before the session's callback hears the machine.
    if (kovra.simulated) kovra.KovraSimFlush();
    kovra.RegisterCallbackFunction(SessionCallback, nullptr);
    session.started = true;
    return true;
}

void EndSession(KovraLibrary& kovra)
{
    Session& session = CurrentSession();
    if (!session.started) return;
    // What came since the last line, then what a script left running is stopped, and said
    // so as the output of a last step.
    if (session.script) PrintQueuedEvents(kovra);
    const bool tell = session.script && (session.playing || !session.listening.empty());
    if (tell) {
        Out().Begin("end", "", Out().IsJson() ? Output::Mode::JsonLines : Output::Mode::Text);
        Out().Set("verb", "end");
    }
    for (const tDeviceIdentifier& device : session.listening) {
        const uint32_t rc = Out().Call("StopListen2Device", kovra.StopListen2Device(&device));
        Out().Line("-- the script left %s listening: StopListen2Device() = 0x%08x", DeviceWord(device).c_str(), rc);
    }
    session.listening.clear();
    if (session.playing) {
        const uint32_t stop = Out().Call("StopTestSound", kovra.StopTestSound());
        const uint32_t close = Out().Call("CloseTestSound", kovra.CloseTestSound());
        Out().Line("-- the script left the test sound playing: StopTestSound() = 0x%08x, CloseTestSound() = 0x%08x", stop,
                   close);
        session.playing = false;
    }
    if (tell) Out().Finish();
    kovra.RegisterCallbackFunction(nullptr, nullptr);
    kovra.KovraUnInit();
    session.started = false;
}

void EndLibrary(KovraLibrary& kovra)
{
    if (!CurrentSession().script) EndSession(kovra);
}

std::string DeviceWord(const tDeviceIdentifier& device)
{
    return std::string(FlowName(device.DataFlow)) + ":" + std::to_string(device.Id);
}

Json DeviceJson(KovraLibrary& kovra, const tDeviceIdentifier& device)
{
    std::string endpointId, friendlyName;
    DeviceEndpoint(kovra, device, &endpointId, &friendlyName);
    return {{"flow", FlowName(device.DataFlow)}, {"id", device.Id},           {"name", DeviceWord(device)},
            {"endpointId", endpointId},          {"friendlyName", friendlyName}};
}

bool ResolveDevice(KovraLibrary& kovra, const std::string& word, tDeviceIdentifier* device)
{
    const std::vector<Listed> devices = ListedDevices(kovra);
    const size_t colon = word.find(':');
    const std::string head = word.substr(0, colon);
    if (colon != std::string::npos && (head == "render" || head == "capture")) {
        const uint32_t flow = head == "render" ? 0 : 1;
        uint64_t id = 0;
        uint32_t count = 0;
        kovra.GetDeviceCount(flow, &count);
        if (!ParseNumber(word.substr(colon + 1), &id)) {
            Out().Usage("\"" + word + "\" is no device: " + head + ": takes a number",
                        count ? head + ":0 to " + head + ":" + std::to_string(count - 1) : "the " + head + " list is empty");
            return false;
        }
        for (const Listed& l : devices)
            if (l.device.DataFlow == flow && l.device.Id == id) {
                *device = l.device;
                return true;
            }
        std::vector<Listed> sameFlow;
        for (const Listed& l : devices)
            if (l.device.DataFlow == flow) sameFlow.push_back(l);
        Out().Usage("no device " + word + " (the " + head + " list has " + std::to_string(count) + ")",
                    "one of: " + Candidates(sameFlow));
        return false;
    }
    if (head == "default" || head == "default-capture") {
        // default[:ROLE] is the render default of the role, default-capture[:ROLE] the capture one.
        const uint32_t flow = head == "default" ? 0 : 1;
        uint32_t role = 0;
        if (colon != std::string::npos) {
            const std::string name = word.substr(colon + 1);
            role = 3;
            for (uint32_t r = 0; r < 3; ++r)
                if (name == kRoles[r]) role = r;
            if (role == 3) {
                Out().Usage("no role \"" + name + "\" in \"" + word + "\"",
                            head + ", " + head + ":console, " + head + ":multimedia or " + head + ":communications");
                return false;
            }
        }
        for (const Listed& l : devices) {
            if (l.device.DataFlow != flow) continue;
            if (IsDefault(kovra, l.device, role)) {
                *device = l.device;
                return true;
            }
        }
        Out().Usage("no " + std::string(FlowName(flow)) + " device is the default for " + kRoles[role],
                    "one of: " + Candidates(devices));
        return false;
    }
    for (const Listed& l : devices)
        if (!l.endpointId.empty() && kovra::host::EqualsFolded(l.endpointId, word)) {
            *device = l.device;
            return true;
        }
    std::vector<const Listed*> matches;
    for (const Listed& l : devices) {
        if (kovra::host::EqualsFolded(l.friendlyName, word)) {
            *device = l.device;
            return true;
        }
        if (!word.empty() && kovra::host::StartsWithFolded(l.friendlyName, word)) matches.push_back(&l);
    }
    if (matches.size() == 1) {
        *device = matches[0]->device;
        return true;
    }
    if (matches.size() > 1) {
        std::vector<Listed> named;
        for (const Listed* l : matches) named.push_back(*l);
        Out().Usage("\"" + word + "\" names " + std::to_string(matches.size()) + " devices", "one of: " + Candidates(named));
        return false;
    }
    Out().Usage("no device \"" + word + "\"",
                "render:N, capture:N, an endpoint id, the start of a name, default or default-capture; one of: " + Candidates(devices));
    return false;
}

}  // namespace kovractl
