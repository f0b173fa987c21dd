// Text and numbers as the verbs read and write them: the library's UTF-16 and UTF-8, the
// typed form of a driver's answer, numbers read whole.
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "commands.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace kovractl {

// The char8_t string makes the path read its bytes as UTF-8 on every platform; from a plain
// std::string, Windows would read them in its narrow code page and get non-ASCII file names wrong.
std::filesystem::path FilePath(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

std::string PathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Dropping zero bytes and carriage returns turns UTF-16 text in the ASCII range into plain lines.
// A file that cannot be opened gives no lines.
std::vector<std::string> LogLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream log(FilePath(path), std::ios::binary);
    for (std::string raw; std::getline(log, raw);) {
        std::string line;
        for (char c : raw)
            if (c != 0 && c != '\r') line.push_back(c);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::filesystem::path TemporaryLogPath(const std::string& purpose)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return {};
    // The process id keeps two running processes apart, but a second call with the same purpose in
    // one process names the same file.
    return folder / ("kovractl-" + purpose + "-" + std::to_string(static_cast<long>(getpid())) + ".log");
}

bool ParseWaitSeconds(const std::string& option, const std::string& text, uint64_t* seconds)
{
    if (!ParseNumber(text, seconds)) {
        Out().Usage(option + " takes a whole number of seconds, not \"" + text + "\"", option + " 5");
        return false;
    }
    // The limit is taken from the current time because the seconds get added to the steady clock,
    // where a larger count would overflow.
    const uint64_t longest = kovra::host::LongestWaitSeconds(std::chrono::steady_clock::now());
    if (*seconds > longest) {
        Out().Usage(option + " " + text + " is past what the clock can hold (at most " + std::to_string(longest) + ")",
                    "leave " + option + " out to wait until Ctrl-C");
        return false;
    }
    return true;
}

}  // namespace kovractl
