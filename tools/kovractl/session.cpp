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
#include "host/diagnosis.h"
#include "host/text.h"

namespace kovractl {
namespace {

// Written by the signal handler and polled through Interrupted(), hence the volatile sig_atomic_t,
// a type a handler may store to.
volatile std::sig_atomic_t g_interrupted = 0;

// The line of the library's log that says which step of KovraInit failed, without its time.
std::string InitFailureLine(const std::string& path)
{
    std::string found;
    // A later match replaces an earlier one, so the result is the last failure in the log, or
    // empty when there is none.
    for (const std::string& ascii : LogLines(path)) {
        if (ascii.find("KovraInit::") != std::string::npos && ascii.find("failed") != std::string::npos) {
            // Whatever precedes the marker is cut off; a line without the marker is kept whole.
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
    // Run again only so that the failure lands in the temporary log; its result is not needed. The
    // library is then shut down and logging turned off before the file is read.
    kovra.KovraInit();
    kovra.KovraUnInit();
    kovra.EnableLogFile(0, nullptr);
    std::string line = InitFailureLine(PathText(temp));
    std::error_code error;
    // The error_code form does not throw, so a file that cannot be removed does not cost the
    // caller the line found.
    std::filesystem::remove(temp, error);
    return line;
}

}  // namespace

std::vector<kovra::host::ListedDevice> ReadListedDevices(KovraLibrary& kovra) { return kovra::host::ReadLists(kovra, true); }

std::vector<kovra::host::ListedDevice> ReadRecordedLists(KovraLibrary& kovra)
{
    return kovra::host::ReadLists(kovra, false, [](const char* call, uint32_t code) { Out().Call(call, code); });
}

kovra::host::Device RecordedDevice(KovraLibrary& kovra, const tDeviceIdentifier& device)
{
    return kovra::host::Device(kovra, device, [](const std::string& command, uint32_t code, bool probe) {
        Out().Call("PropertyControl", code, command, probe);
    });
}

Session& CurrentSession()
{
    static Session session;
    return session;
}

bool Interrupted() { return g_interrupted != 0; }
void ClearInterrupt() { g_interrupted = 0; }
// Does nothing but set the flag; the code that polls it does the actual stopping.
void OnInterruptSignal(int) { g_interrupted = 1; }

bool StartLibrary(KovraLibrary& kovra)
{
    Session& session = CurrentSession();
    if (session.started) return true;
    if (!session.library) session.library = std::make_unique<kovra::host::LibrarySession>(kovra);
    const auto record = [](const char* call, uint32_t code) { Out().Call(call, code); };
    const kovra::host::LibrarySession::Failure failed = session.library->Start(session.logPath, SessionCallback, record);
    if (failed.call && std::string(failed.call) == "KovraInit") {
        const std::string step = InitFailureStep(kovra, session.logPath);
        const kovra::host::FailureWords words = kovra::host::DecodeInitLogLine(step);
        session.initFailure = words.found ? words.message : step.empty() ? std::string("KovraInit failed") : step;
        const std::string where = session.logPath.empty() ? "kovractl doctor checks every step; --log FILE keeps the whole log"
                                                          : "the whole log is in " + session.logPath;
        Out().Fail("KovraInit", failed.code,
                   step.empty()   ? "KovraInit failed"
                   : words.found ? "KovraInit failed at: " + step + " — " + words.message
                                 : "KovraInit failed at: " + step,
                   "", step.empty() ? "kovractl doctor checks every step" : words.found ? words.hint + "; " + where : where);
    }
    session.started = session.library->Started();
    return session.started;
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
    if (session.library && session.library->Started()) {
        session.library->End();
    } else {  // initialised by stop alone, to stop a sound of no run of its own
        kovra.RegisterCallbackFunction(nullptr, nullptr);
        kovra.KovraUnInit();
    }
    session.started = false;
}

// Verbs call this when they are done. Within a script it leaves the library running for the next
// step, and EndSession itself has to close it.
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
    const kovra::host::Selection selection =
        kovra::host::SelectDevice(kovra::host::ReadLists(kovra, kovra::host::NamesADefault(word)), word);
    if (!selection.found) return Out().Usage(selection.message, selection.hint), false;
    *device = kovra::host::Identifier(selection.device);
    return true;
}

}  // namespace kovractl
