/*
 * Gathers what a running verb reports and turns it into printed lines or a JSON document, with an
 * exit status. Begin clears the state of the verb before; the verb then prints lines, sets fields
 * and records its library calls, and Finish writes the document or, in text mode, the failure
 * summary. The document, the results and the error are changed under the object's own lock, while
 * a second lock covers the writing itself. Finish holds the first while it takes the second, so
 * code that holds the write lock must not ask for the other.
 */
#include "output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace kovractl {
namespace {

// One lock for both streams, so a line on standard error cannot land inside one on standard
// output.
std::mutex g_writeLock;

}  // namespace

// Works byte by byte: an escape byte 1B becomes \x1b, and the pair C2 85 becomes the single \x85.
// Line feeds are escaped too, so a caller adds its own line end after this call, as WriteLine
// does.
std::string EscapeControls(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a byte such as C3 would be negative without the cast and would
        // count as a control below 0x20.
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
            // For a C1 control the second byte holds the value, and ++i also steps over it so that
            // the loop does not copy it again.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c1 ? static_cast<unsigned char>(text[++i]) : c);
            out += escaped;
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
    // GetConsoleMode succeeds only for a console, so output sent to a file or pipe falls through
    // to the plain UTF-8 bytes below.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // WriteConsoleW goes round the stdio buffer, so text still waiting there must go out first
        // to keep the order.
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

// Formats into the fixed buffer first and again into a larger string if that was too small. A line
// of 3000 characters returns n = 3000, so the second pass uses 3001 bytes, and pop_back drops the
// terminator. The arguments are started anew because the first vsnprintf used them up. A
// formatting error (negative n) prints an empty line.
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

// The key must be new or already hold an array; push_back throws on a string or number put there
// by Set.
void Output::Append(const std::string& key, Json value)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!doc_.contains(key)) doc_[key] = Json::array();
    doc_[key].push_back(std::move(value));
}

void Output::Stream(const Json& line)
{
    if (!IsJson()) return;
    // Finish reads this flag to write the document on one line.
    streamed_ = true;
    // The replace handler puts U+FFFD for invalid UTF-8, where dump would otherwise throw.
    WriteText(stdout, line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

uint32_t Output::Call(const std::string& call, uint32_t code, const std::string& command, bool probe)
{
    std::lock_guard<std::mutex> hold(lock_);
    results_.push_back(ResultJson(call, code, command));
    // Only the first failure fills the error; later ones are still listed in the results but leave
    // it alone.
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
    // Must come before the lock: Call takes the same mutex, which is not recursive.
    Call(call, code, command);
    std::lock_guard<std::mutex> hold(lock_);
    status_ = 1;
    // With code 0 Call may leave the error null, and indexing a null value would turn it into an
    // object.
    if (!message.empty() && error_.is_object()) error_["message"] = message;
    if (!hint.empty() && error_.is_object()) error_["hint"] = hint;
    return 1;
}

// A usage error replaces a call failure recorded earlier, but not an error that already set status
// 2.
int Output::Usage(const std::string& message, const std::string& hint)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (status_ != 2) error_ = {{"kind", "usage"}, {"message", message}, {"hint", hint}, {"usage", usage_}};
    status_ = 2;
    return 2;
}

// Takes effect only while the status is 0; otherwise the earlier error stays and its status is
// returned.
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
        // One recorded call appears as the object "result", two or more as the array "results".
        if (results_.size() == 1 && !doc.contains("results")) doc["result"] = results_[0];
        if (results_.size() > 1) doc["results"] = results_;
        if (!error_.is_null()) doc["error"] = error_;
        // After streamed lines the document is one more line, so that a reader reads lines.
        const int indent = mode_ == Mode::Json && !streamed_ ? 2 : -1;
        WriteText(stdout, doc.dump(indent, ' ', false, Json::error_handler_t::replace) + "\n");
    } else if (!error_.is_null()) {
        std::string first = "kovractl: " + (verb_.empty() ? "" : verb_ + ": ") + error_.value("message", std::string());
        if (error_.contains("code")) {
            const std::string hex = kovra::host::Hex(error_["code"].get<uint32_t>());
            const std::string name = error_.value("codeName", std::string());
            // A code whose name is just its hex form is printed once.
            first += " (" + hex + (name == hex ? "" : " " + name) + ")";
        }
        std::string text = EscapeControls(first) + "\n";
        const std::string hint = error_.value("hint", std::string());
        if (!hint.empty()) text += "  try: " + EscapeControls(hint) + "\n";
        // The usage text is not escaped, so line breaks in it stay line breaks.
        if (status_ == 2 && !usage_.empty()) text += "usage: " + usage_ + "\n";
        WriteText(stderr, text);
    }
    return status_;
}

}  // namespace kovractl
