/*
 * Runs the panel command from its arguments to its shutdown: it makes a work folder, binds the
 * port, starts the library, prints the URL and serves until stopped. The port is bound before the
 * library starts, so a port that cannot be used ends the command without a library call. The exit
 * code is 2 for bad arguments, 1 when the folder or port fails, and 0 after serving, even if
 * KovraInit refused.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "commands.h"
#include "http_server.h"
#include "panel.h"
#include "panel_api.h"
#include "work_folder.h"

namespace kovractl {
namespace {

int PanelUsage()
{
    std::fprintf(stderr, "usage: kovractl panel [--port N] [--machine FILE] [--open]\n");
    return 2;
}

void OpenInBrowser(const std::string& url)
{
#ifdef _WIN32
    ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
    // The URL holds only the address, digits and the token's hexadecimal digits.
    const std::string command = "xdg-open '" + url + "' >/dev/null 2>&1 &";
    // The trailing & in the command lets system() return without waiting for the browser.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "kovractl: could not start a browser\n");
#endif
}

}  // namespace

int RunPanel(KovraLibrary& kovra, const Options& options)
{
    unsigned long port = 0;
    bool open = false;
    const auto& a = options.arguments;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--port" && i + 1 < a.size()) {
            char* end = nullptr;
            port = std::strtoul(a[i + 1].c_str(), &end, 10);
            // *end must be the terminator, so "80x" is refused, as is 70000. A port of 0 is
            // accepted and leaves the choice to the system.
            if (a[i + 1].empty() || *end || port > 65535) return PanelUsage();
            ++i;
        } else if (a[i] == "--open") {
            open = true;
        } else {
            return PanelUsage();
        }
    }
    const std::string token = panel::NewToken();
    std::string work, error;
    if (!panel::MakeWorkFolder(&work, &error)) {
        std::fprintf(stderr, "kovractl: %s\n", error.c_str());
        return 1;
    }
    panel::PanelApi api(kovra, work);
    panel::HttpServer server(api);
    if (!server.Listen(static_cast<uint16_t>(port), &error)) {
        std::fprintf(stderr, "kovractl: %s\n", error.c_str());
        std::error_code ignored;
        // A plain remove is enough, as Start has not yet written to the folder; the API's
        // destructor leaves it alone because nothing was started.
        std::filesystem::remove(work, ignored);
        return 1;
    }
    server.CatchStopSignals();
    // Uses the port actually bound, which differs from the requested one when that was 0.
    api.Allow(server.Port(), token);
    if (!api.Start())
        std::fprintf(stderr, "kovractl: KovraInit refused; the panel shows why\n");
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/?token=" + token;
    std::printf("kovractl panel: %s\n", url.c_str());
    std::printf("(serving on 127.0.0.1 only; Ctrl-C stops)\n");
    // Output sent to a pipe or file is buffered, and without the flush the URL could stay unseen
    // while the server runs.
    std::fflush(stdout);
    if (open) OpenInBrowser(url);
    server.Run(true);
    // The server stops first, because api.Stop() releases the library thread that requests use.
    server.Stop();
    api.Stop();
    std::printf("kovractl panel: stopped\n");
    return 0;
}

}  // namespace kovractl
