#include "output.h"

#include "reference/command_reference.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace kovractl {
namespace {

struct CodeRow {
    const char* call;  // nullptr: every call
    uint32_t code;
    CodeWords words;
};

// Call-specific rows come before the general ones of the same code.
const CodeRow kCodes[] = {
    {nullptr, 0x00000000, {"KOVRA_OK", "success", ""}},
    {"GetDeviceById", 0x00000001, {"KOVRA_LIST_EMPTY", "the list is empty", "run devices --all to see why no endpoint was kept"}},
    {"GetDeviceById", 0x00000002, {"KOVRA_NO_DEVICE", "no device with that id", "run devices for the ids"}},
    {"CreateDeviceList", 0x00000001, {"KOVRA_ENUM_NOT_STARTED", "enumeration did not start", "run with --log FILE and read the CreateDeviceList lines"}},
    {"CreateDeviceList", 0x00000002, {"KOVRA_ENUM_FAILED", "endpoint enumeration failed", "run with --log FILE and read the CreateDeviceList lines"}},
    {nullptr, 0x00000001, {"0x00000001", "not written, or unknown profile", "check the value against the command's form (help set)"}},
    {nullptr, 0x00000002, {"0x00000002", "no such device, or the stored value could not be read", "run devices for the ids"}},
    {nullptr, 0x00000003, {"0x00000003", "the driver is not ready", "try again once the device is active"}},
    {nullptr, 0x00010001, {"KOVRA_NOT_FOUND", "no such device, or a platform query failed", "check the device with devices, or run with --log FILE"}},
    {nullptr, 0x00010002, {"KOVRA_NULL_ARGUMENT", "missing input", "this verb needs an argument (--arg, or a selector's fields)"}},
    {nullptr, 0x00010003, {"KOVRA_WRITE_FAILED", "writing the value failed", "check the value's range (get the current value first)"}},
    {nullptr, 0x00010004, {"KOVRA_READ_FAILED", "reading the value failed", "the device may not have this control; run info DEVICE"}},
    {"KovraInit", 0x00020001, {"KOVRA_INIT_FAILED", "initialisation failed or was refused", "run with --log FILE: the log names the step that failed"}},
    {"EnableLogFile", 0x00020001, {"KOVRA_INIT_FAILED", "the log file could not be opened", "give --log a path you can write"}},
    {nullptr, 0x00020001, {"KOVRA_INIT_FAILED", "initialisation failed or was refused", "run with --log FILE"}},
    {nullptr, 0x00020003, {"KOVRA_RENDER_LIST_EMPTY", "the render device list is empty", "run devices --all to see why no render endpoint was kept"}},
    {nullptr, 0x00020004, {"KOVRA_CAPTURE_LIST_EMPTY", "the capture device list is empty", "run devices --all to see why no capture endpoint was kept"}},
    {"PropertyControl", 0xFFFFFFFF, {"KOVRA_UNSUPPORTED", "unknown name, or not supported by this device", "run names for the names, info DEVICE for what the device has"}},
    {nullptr, 0xFFFFFFFF, {"KOVRA_UNSUPPORTED", "unknown or unsupported", "check the device's type (devices) and the verb's help"}},
};

// The simulation's controls answer 0 or 1.
const CodeWords kSimulationRefused = {"KOVRA_SIM_REFUSED", "the simulated machine has no such endpoint or refused the value",
                                      "run devices --all for the endpoints"};

std::mutex g_writeLock;

}  // namespace

CodeWords DescribeCode(const std::string& call, uint32_t code)
{
    if (call.rfind("KovraSim", 0) == 0 && code == 1) return kSimulationRefused;
    for (const CodeRow& row : kCodes) {
        if (row.code != code || (row.call && call != row.call)) continue;
        CodeWords words = row.words;
        // PropertyControl's codes have the names the command reference gives them.
        if (call == "PropertyControl")
            if (const auto* known = kovra::reference::FindResultCode(code)) words.name = known->name;
        return words;
    }
    return {"", "a code of the command's own", "see the command's documentation"};
}

Json ResultJson(const std::string& call, uint32_t code, const std::string& command)
{
    Json r = {{"call", call}};
    if (!command.empty()) r["command"] = command;
    r["code"] = code;
    const CodeWords words = DescribeCode(call, code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", code);
    r["codeName"] = *words.name ? words.name : hex;
    r["ok"] = code == 0;
    return r;
}

std::string EscapeControls(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // C1 controls are the two bytes C2 80..9F in UTF-8.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += '\t';  // a tab only moves the cursor
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F || c1) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c1 ? static_cast<unsigned char>(text[++i]) : c);
            out += escaped;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void WriteText(std::FILE* stream, const std::string& utf8)
{
    std::lock_guard<std::mutex> hold(g_writeLock);
#ifdef _WIN32
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

Output& Out()
{
    static Output output;
    return output;
}

void Output::Begin(const std::string& verb, const std::string& usage, Mode mode)
{
    std::lock_guard<std::mutex> hold(lock_);
    verb_ = verb;
    usage_ = usage;
    mode_ = mode;
    doc_ = Json::object();
    results_ = Json::array();
    error_ = nullptr;
    status_ = 0;
    streamed_ = false;
}

void Output::WriteLine(const std::string& line) { WriteText(stdout, EscapeControls(line) + "\n"); }

void Output::Line(const char* format, ...)
{
    if (IsJson()) return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string line(buffer, n < 0 ? 0 : (static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1));
    if (n >= static_cast<int>(sizeof buffer)) {
        std::string longer(static_cast<size_t>(n) + 1, '\0');
        va_start(args, format);
        std::vsnprintf(longer.data(), longer.size(), format, args);
        va_end(args);
        longer.pop_back();
        line = longer;
    }
    WriteLine(line);
}

void Output::Raw(const std::string& text)
{
    if (!IsJson()) WriteText(stdout, text);
}

void Output::Set(const std::string& key, Json value)
{
    std::lock_guard<std::mutex> hold(lock_);
    doc_[key] = std::move(value);
}

void Output::Append(const std::string& key, Json value)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!doc_.contains(key)) doc_[key] = Json::array();
    doc_[key].push_back(std::move(value));
}

void Output::Stream(const Json& line)
{
    if (!IsJson()) return;
    streamed_ = true;
    WriteText(stdout, line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

uint32_t Output::Call(const std::string& call, uint32_t code, const std::string& command, bool probe)
{
    std::lock_guard<std::mutex> hold(lock_);
    results_.push_back(ResultJson(call, code, command));
    if (code != 0 && !probe && status_ == 0) {
        status_ = 1;
        const CodeWords words = DescribeCode(call, code);
        error_ = {{"kind", "call"},
                  {"message", call + (command.empty() ? "" : "(" + command + ")") + " failed: " + words.meaning},
                  {"hint", words.hint}};
        error_.update(ResultJson(call, code, command));
    }
    return code;
}

int Output::Fail(const std::string& call, uint32_t code, const std::string& message, const std::string& command,
                 const std::string& hint)
{
    Call(call, code, command);
    std::lock_guard<std::mutex> hold(lock_);
    status_ = 1;
    if (!message.empty() && error_.is_object()) error_["message"] = message;
    if (!hint.empty() && error_.is_object()) error_["hint"] = hint;
    return 1;
}

int Output::Usage(const std::string& message, const std::string& hint)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (status_ != 2) error_ = {{"kind", "usage"}, {"message", message}, {"hint", hint}, {"usage", usage_}};
    status_ = 2;
    return 2;
}

int Output::Error(const std::string& message, const std::string& hint, int status)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (status_ == 0) {
        error_ = {{"kind", status == 2 ? "usage" : "call"}, {"message", message}, {"hint", hint}};
        status_ = status;
    }
    return status_;
}

int Output::Finish()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (IsJson()) {
        Json doc = doc_;
        if (results_.size() == 1 && !doc.contains("results")) doc["result"] = results_[0];
        if (results_.size() > 1) doc["results"] = results_;
        if (!error_.is_null()) doc["error"] = error_;
        // After streamed lines the document is one more line, so that a reader reads lines.
        const int indent = mode_ == Mode::Json && !streamed_ ? 2 : -1;
        WriteText(stdout, doc.dump(indent, ' ', false, Json::error_handler_t::replace) + "\n");
    } else if (!error_.is_null()) {
        std::string first = "kovractl: " + (verb_.empty() ? "" : verb_ + ": ") + error_.value("message", std::string());
        if (error_.contains("code")) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", error_["code"].get<uint32_t>());
            const std::string name = error_.value("codeName", std::string());
            first += " (" + std::string(hex) + (name == hex ? "" : " " + name) + ")";
        }
        std::string text = EscapeControls(first) + "\n";
        const std::string hint = error_.value("hint", std::string());
        if (!hint.empty()) text += "  try: " + EscapeControls(hint) + "\n";
        if (status_ == 2 && !usage_.empty()) text += "usage: " + usage_ + "\n";
        WriteText(stderr, text);
    }
    return status_;
}

}  // namespace kovractl
