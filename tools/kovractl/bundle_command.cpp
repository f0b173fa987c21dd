// kovractl bundle [--out FILE]: the one file a support engineer asks for: the machine's
// capture, redacted, the host's call trace (KOVRA_TRACE) and the library's log (--log)
// when they exist, redacted with the same mapping as the capture, the versions of tool
// and library, the operating system and its build, and the doctor's check-up. One JSON
// document (docs/bundle-format.md); `kovractl replay BUNDLE` replays its trace on its capture.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "capture/redact.h"
#include "commands.h"
#include "support_commands.h"
#ifdef _WIN32
#include <windows.h>

#include "capture/machine_capture.h"
#include "platform/api.h"
#else
#include <sys/utsname.h>
#endif

namespace kovractl {
namespace {

void KeepBundleCapture(const char* text, size_t length, void* context) { static_cast<std::string*>(context)->assign(text, length); }

// The machine, unredacted, as the library over the simulated system or the win32 backend
// reads it; the bundle redacts it itself, so that it keeps the mapping for the trace.
bool CaptureForBundle(KovraLibrary& kovra, nlohmann::json* machine, nlohmann::json* mapping)
{
    const std::string about = "Captured by kovractl bundle.";
#ifdef _WIN32
    if (!kovra.KovraSimCaptureMachine) {
        kovra::capture::CaptureOptions options;
        options.redact = true;
        options.about = about + " On a Windows machine.";
        const bool com = SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        *machine = kovra::capture::CaptureMachine(options, mapping);
        if (com) platform::CoUninitialize();
        return true;
    }
#endif
    if (!kovra.KovraSimCaptureMachine)
        return Out().Error("this library cannot capture its machine (no KovraSimCaptureMachine)",
                           "use the libkovra.so built with this kovractl"),
               false;
    std::string text;
    if (Out().Call("KovraSimCaptureMachine", kovra.KovraSimCaptureMachine(0, (about + " From the simulated machine.").c_str(),
                                                                         KeepBundleCapture, &text)) != 0)
        return false;
    *machine = nlohmann::json::parse(text, nullptr, false);
    if (machine->is_discarded()) return Out().Error("the capture is no JSON document", "report this as a defect"), false;
    *mapping = kovra::capture::RedactMachine(machine);
    return true;
}

std::vector<std::string> FileLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

Json OperatingSystem()
{
#ifdef _WIN32
    // RtlGetVersion tells the real version, whatever the program's manifest says.
    using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto call = ntdll ? reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
    if (call) call(&info);
    return {{"system", "Windows"}, {"major", info.dwMajorVersion}, {"minor", info.dwMinorVersion},
            {"build", info.dwBuildNumber}, {"detail", Narrow(reinterpret_cast<const KovraChar*>(info.szCSDVersion))}};
#else
    utsname name{};
    uname(&name);
    return {{"system", name.sysname}, {"release", name.release}, {"build", name.version}, {"machine", name.machine}};
#endif
}

std::string UtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The trace the library writes, as it reads the switch: KOVRA_TRACE, else on Windows the
// per-user registry value HKCU\Software\kovra\Trace, File; UTF-8, empty when off.
std::string TracePath()
{
#ifdef _WIN32
    const wchar_t* variable = _wgetenv(L"KOVRA_TRACE");
    if (variable && *variable) return Narrow(reinterpret_cast<const KovraChar*>(variable));
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\kovra\\Trace", L"File", RRF_RT_REG_SZ, nullptr, value, &size) ==
        ERROR_SUCCESS)
        return Narrow(reinterpret_cast<const KovraChar*>(value));
    return {};
#else
    const char* variable = std::getenv("KOVRA_TRACE");
    return variable ? variable : "";
#endif
}

// Every text of a record, its user and computer names learned.
void LearnNamesIn(kovra::capture::Redactor& redactor, const nlohmann::json& value)
{
    if (value.is_string()) redactor.LearnNames(value.get<std::string>());
    if (value.is_structured())
        for (const auto& item : value) LearnNamesIn(redactor, item);
}

// The vocabulary's ordered JSON as nlohmann's plain one, which the redactor walks.
nlohmann::json Plain(const Json& value) { return nlohmann::json::parse(value.dump()); }

}  // namespace

int RunBundle(KovraLibrary& kovra, const Options& options)
{
    std::string out = "kovra-bundle.json";
    for (size_t i = 0; i < options.arguments.size(); ++i) {
        const std::string& arg = options.arguments[i];
        if (arg == "--out" && i + 1 < options.arguments.size()) out = options.arguments[++i];
        else
            return Out().Usage(arg == "--out" ? "--out needs a FILE" : "bundle takes no \"" + arg + "\"",
                               "bundle --out for-support.json");
    }
    if (CurrentSession().started)
        return Out().Usage("bundle starts the library itself, and this script has started it", "run kovractl bundle on its own");

    nlohmann::json machine, mapping;
    if (!CaptureForBundle(kovra, &machine, &mapping)) return Out().Status();
    // The capture's mapping, and the user and computer names of the trace's and the log's own
    // paths (the host's image, the files it named) learned on top: what the capture knows is
    // replaced as the capture replaced it.
    kovra::capture::Redactor redactor = kovra::capture::Redactor::FromMapping(mapping);

    nlohmann::json bundle = {{"format", kBundleFormat}, {"formatVersion", kBundleFormatVersion}, {"created", UtcNow()}};
    bundle["tool"] = {{"name", "kovractl"}, {"version", std::string(kToolVersion)}};
    bundle["library"] = {{"version", LibraryVersion(kovra)}, {"simulated", kovra.simulated}};
    bundle["os"] = Plain(OperatingSystem());

    // The trace of the host's run: KOVRA_TRACE's file, the one it rolled over into first; read
    // before the check-up, whose own calls the library traces too when KOVRA_TRACE is set.
    const std::string tracePath = TracePath();
    bundle["trace"] = nullptr;
    if (!tracePath.empty()) {
        redactor.LearnNames(tracePath);
        nlohmann::json records = nlohmann::json::array();
        size_t unreadable = 0;
        for (const std::string suffix : {".1", ""})
            for (const std::string& line : FileLines(FilePath(tracePath + suffix))) {
                if (line.empty()) continue;
                nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
                if (record.is_discarded()) {
                    ++unreadable;
                    continue;
                }
                LearnNamesIn(redactor, record);
                redactor.Apply(&record);
                records.push_back(record);
            }
        bundle["trace"] = {{"file", redactor.Apply(tracePath)}, {"records", records}, {"unreadableLines", unreadable}};
        Out().Line("trace: %zu records of %s", records.size(), tracePath.c_str());
    }
    // The check-up runs the library on this machine: KovraInit, the lists, the endpoints.
    Out().Line("-- the check-up");
    Json doctor = CheckUp(kovra);
    nlohmann::json check = Plain(doctor);
    LearnNamesIn(redactor, check);  // the library's path: the folder kovractl runs from
    redactor.Apply(&check);
    bundle["doctor"] = check;

    bundle["log"] = nullptr;
    const std::string& logPath = CurrentSession().logPath;
    if (!logPath.empty()) {
        nlohmann::json lines = nlohmann::json::array();
        redactor.LearnNames(logPath);
        const std::vector<std::string> text = LogLines(logPath);
        for (const std::string& line : text) redactor.LearnNames(line);
        for (const std::string& line : text) lines.push_back(redactor.Apply(line));
        bundle["log"] = {{"file", redactor.Apply(logPath)}, {"lines", lines}};
    }
    bundle["machine"] = machine;

    std::ofstream stream(FilePath(out), std::ios::binary);
    stream << bundle.dump(1) << "\n";
    stream.close();
    if (!stream) return Out().Error("cannot write " + out, "give --out a path in a folder you can write");
    Out().Set("file", out);
    Out().Set("trace", bundle["trace"].is_null() ? Json(nullptr) : Json(bundle["trace"]["records"].size()));
    Out().Set("log", !bundle["log"].is_null());
    Out().Set("summary", doctor["summary"]);
    Out().Line("bundle written to %s: the redacted capture, %s, %s, the versions and the check-up", out.c_str(),
               bundle["trace"].is_null() ? "no trace (KOVRA_TRACE was not set)" : "the trace",
               bundle["log"].is_null() ? "no log (--log FILE adds it)" : "the log");
    // The check-up's own verdict is in the file; the bundle succeeded when it was written.
    return 0;
}

}  // namespace kovractl
