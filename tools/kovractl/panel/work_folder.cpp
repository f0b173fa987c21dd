#include "work_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "request_guard.h"

namespace kovractl::panel {

bool MakeWorkFolder(std::string* path, std::string* error)
{
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        *error = "no temporary folder: " + ec.message() + " (set TMPDIR to a folder you can write)";
        return false;
    }
#ifndef _WIN32
    std::string pattern = (temp / "kovra-panel-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        *error = "cannot make a folder in " + temp.string() + ": " + std::strerror(errno) + " (set TMPDIR to a folder you can write)";
        return false;
    }
    *path = name.data();
    // mkdtemp asks for 0700; a umask can only take bits away, and a folder without them
    // all is of no use to the panel.
    struct stat made {};
    if (lstat(path->c_str(), &made) != 0 || !S_ISDIR(made.st_mode) || made.st_uid != geteuid() ||
        (made.st_mode & 0777) != 0700) {
        rmdir(path->c_str());
        *error = "the folder " + *path + " is not one only this user can use (check the umask and TMPDIR)";
        return false;
    }
    return true;
#else
    // The user's own temporary folder, under the profile and its access rights; a random
    // name of its own, never drawn from the token.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::filesystem::path folder = temp / ("kovra-panel-" + NewToken().substr(0, 12));
        if (std::filesystem::create_directory(folder, ec)) {
            *path = folder.string();
            return true;
        }
        if (ec) break;
    }
    *error = "cannot make a folder in " + temp.string() + (ec ? ": " + ec.message() : std::string()) +
             " (set TMP to a folder you can write)";
    return false;
#endif
}

}  // namespace kovractl::panel
