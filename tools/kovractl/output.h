// The output of a verb: lines for people, or with --json one JSON document, plus the exit
// status. Every verb writes through one Output, which also records each library call's
// result, so the exit status and the "results" of the document follow from the calls made.
//
//   exit 0  every library call the verb made succeeded
//   exit 1  a library call failed (the first failure is named on standard error)
//   exit 2  a usage error (the bad word, a suggestion and the verb's usage)
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "words.h"

namespace kovractl {

// Text for a terminal: control characters (C0 but the tab, DEL, C1) written as \n, \r or \xNN, the
// rest of the UTF-8 text kept as it is (a backslash of a path too).
std::string EscapeControls(const std::string& text);

// Writes UTF-8 text to standard output or error: through the console's wide-character
// output when the stream is a Windows console, as bytes otherwise.
void WriteText(std::FILE* stream, const std::string& utf8);

class Output {
public:
    enum class Mode { Text, Json, JsonLines };

    // Starts the document of one verb; `usage` is shown with a usage error.
    void Begin(const std::string& verb, const std::string& usage, Mode mode);
    bool IsJson() const { return mode_ != Mode::Text; }

    // One line for people (printf format, no trailing newline), control characters escaped;
    // nothing with --json. Safe from any thread.
    void Line(const char* format, ...)
#if defined(__MINGW32__)
        __attribute__((format(gnu_printf, 2, 3)))  // mingw-w64's own printf, which has %zu
#elif defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Text written as it is (terminal controls); nothing with --json.
    void Raw(const std::string& text);

    // Fields of the document. Safe from any thread.
    void Set(const std::string& key, Json value);
    void Append(const std::string& key, Json value);
    // One JSON line written at once (the events of a watcher); with --json only. The
    // document then follows as one line too.
    void Stream(const Json& line);

    // Records a library call's result and returns `code`. A failure makes the verb exit 1
    // unless `probe`: a read that asks whether the device answers a command at all, whose
    // failure is an answer (it is still listed in the results).
    uint32_t Call(const std::string& call, uint32_t code, const std::string& command = "", bool probe = false);
    // A call that failed in a way the verb cannot go on from, with what to try.
    int Fail(const std::string& call, uint32_t code, const std::string& message, const std::string& command = "",
             const std::string& hint = "");
    // A usage error: the bad word named in `message`, `hint` what to type instead.
    int Usage(const std::string& message, const std::string& hint = "");
    // A failure that is no library call (a file that cannot be written, nothing to say in JSON).
    int Error(const std::string& message, const std::string& hint, int status = 1);

    // Writes the document (with --json) and the failure summary; the verb's exit status.
    int Finish();
    int Status() const { return status_; }

private:
    void WriteLine(const std::string& line);

    std::mutex lock_;
    Mode mode_ = Mode::Text;
    std::string verb_;
    std::string usage_;
    Json doc_ = Json::object();
    Json results_ = Json::array();
    Json error_;
    int status_ = 0;
    std::atomic<bool> streamed_{false};
};

// The output of the verb that runs now.
Output& Out();

}  // namespace kovractl
