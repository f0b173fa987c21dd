// Runs kovractl as a user or a script does: a command line, standard input, the exit status,
// standard output and standard error.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#else
#include <process.h>
#include <windows.h>
#endif

namespace kovractl_test {

struct Outcome {
    int status = -1;
    std::string out, err;
};

inline std::filesystem::path ScratchDirectory()
{
#ifdef _WIN32
    const long pid = _getpid();
#else
    const long pid = getpid();
#endif
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kovractl-tests-" + std::to_string(pid));
    std::filesystem::create_directories(dir);
    return dir;
}

// The kovractl of the tree this test program was built in: it lies beside the program.
inline std::string KovractlProgram()
{
#ifdef _WIN32
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path() / "kovractl.exe").string();
#else
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kovractl").string();
#endif
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// One run of `program` with `args`; `input` is its standard input.
inline Outcome RunOnce(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                       const std::filesystem::path& workingDirectory)
{
    static int counter = 0;
    const std::filesystem::path dir = ScratchDirectory();
    const std::filesystem::path err = dir / ("err-" + std::to_string(++counter));
    const std::filesystem::path in = dir / ("in-" + std::to_string(counter));
    WriteFile(in, input);
    Outcome run;
#ifdef _WIN32
    auto quote = [](const std::string& s) { return "\"" + s + "\""; };
    std::string command = "\"" + (workingDirectory.empty() ? "" : "cd /d " + quote(workingDirectory.string()) + " && ") +
                          quote(program);
    for (const std::string& a : args) command += " " + quote(a);
    command += " <" + quote(in.string()) + " 2>" + quote(err.string()) + "\"";
    const int n = MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, wide.data(), n);
    FILE* pipe = _wpopen(wide.c_str(), L"rb");
#else
    auto quote = [](const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string command = (workingDirectory.empty() ? "" : "cd " + quote(workingDirectory.string()) + " && ") + quote(program);
    for (const std::string& a : args) command += " " + quote(a);
    command += " <" + quote(in.string()) + " 2>" + quote(err.string());
    FILE* pipe = popen(command.c_str(), "r");
#endif
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
#ifdef _WIN32
    run.status = _pclose(pipe);
#else
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    run.err = ReadFile(err);
#ifdef _WIN32
    // A Windows program's text output ends its lines in CR LF.
    for (std::string* text : {&run.out, &run.err})
        for (size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at)) text->erase(at, 1);
#endif
    std::filesystem::remove(err);
    std::filesystem::remove(in);
    return run;
}

// `program` with `args`; `input` is its standard input.
inline Outcome Kovractl(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                        const std::filesystem::path& workingDirectory = {})
{
    Outcome run = RunOnce(program, args, input, workingDirectory);
#ifdef _WIN32
    // Under a busy Wine the command processor now and then starts no program at all: no
    // output, no message, a failed status. kovractl itself always writes something (a
    // result, a document or an error), so that run is made again, once.
    if (run.out.empty() && run.err.empty() && run.status != 0) run = RunOnce(program, args, input, workingDirectory);
#endif
    return run;
}

// A path of the build as a Windows program names it (Wine maps / to drive Z:).
inline std::string WindowsPath(std::string path)
{
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Standard output as one JSON document; a parse error fails the test that asks.
inline nlohmann::json Document(const Outcome& run) { return nlohmann::json::parse(run.out); }

// Standard output as JSON lines.
inline std::vector<nlohmann::json> Lines(const Outcome& run)
{
    std::vector<nlohmann::json> lines;
    std::stringstream in(run.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// The JSON lines but the callback's event lines: a script's documents, one a line.
inline std::vector<nlohmann::json> Documents(const Outcome& run)
{
    std::vector<nlohmann::json> docs;
    for (nlohmann::json& line : Lines(run))
        if (!line.contains("event") && !line.contains("change")) docs.push_back(std::move(line));
    return docs;
}

// The default machine with other friendly names: one in German and Chinese, one with
// control characters, so that the two line devices still share the prefix "Line".
inline std::string LanguagesMachine()
{
    static const std::string path = [] {
        std::string text = ReadFile(std::filesystem::path(KOVRA_MACHINES_DIR) / "default.json");
        auto replace = [&](const std::string& from, const std::string& to) {
            const size_t at = text.find(from);
            if (at != std::string::npos) text.replace(at, from.size(), to);
        };
        replace("\"Speakers (Norvane High Definition Audio)\"", "\"Lautsprecher (H\xc3\xb6hen) \xe6\x89\xac\xe5\xa3\xb0\xe5\x99\xa8\"");
        replace("\"Line Out (Norvane High Definition Audio)\"", "\"Line Out\\u0007\\u001b[31m\"");
        const std::filesystem::path file = ScratchDirectory() / "languages.json";
        WriteFile(file, text);
        return file.string();
    }();
    return path;
}

inline const std::string kSpeaker = "Lautsprecher (H\xc3\xb6hen) \xe6\x89\xac\xe5\xa3\xb0\xe5\x99\xa8";

}  // namespace kovractl_test
