// kovractl: a command-line host for kovra. It loads the library through its exported C
// interface, as a control panel would: libkovra.so over the simulated Windows audio system,
// or, as kovractl.exe in the Windows build, kovra.dll on the real machine, where the
// commands that drive the simulated machine are refused.
//
//   kovractl [--machine FILE] [--log FILE] [--lib PATH] [--json] COMMAND
//
//   demo       (the default) switch the log on, initialise, let the simulated machine unplug
//              a jack, change the default device and a format, print every event that
//              reaches the host's callback, tear down and print the log
//   devices    both device lists: id, type, state, endpoint id, friendly name (--json)
//   features [DEVICE]                the feature words of every device; with DEVICE, its
//                                    features by name and every feature command's value (--json)
//   get DEVICE NAME [--arg N]        read a PropertyControl setting (DEVICE: render:0, capture:2)
//   set DEVICE NAME VALUE [--arg N]  write one (VALUE: 12, 0x1f, 0.5 or bytes:01,02)
//   names [NAME]  every PropertyControl name with its argument, values and result codes (--json)
//   info DEVICE                      names, ids, driver, format, volume, meter, default roles
//                                    and analog paths of one device (--json)
//   volume DEVICE [DB | --scalar X] [--channel N]   show or set the level
//   mute DEVICE [on|off]             show or set the mute state
//   format DEVICE [RATE BITS CHANNELS]              show or set the device format
//   default DEVICE [ROLE]            make it the default (console, multimedia, communications)
//   enable DEVICE, disable DEVICE    show or hide the endpoint
//   watch [DEVICE] [--seconds N] [--unplug ENDPOINT] [--plug ENDPOINT] [--jack-events N]
//              print every notification as it arrives, the driver's jack events of DEVICE
//              (render:0 if omitted) included, until interrupted, N seconds have passed or
//              N jack events have come; the simulated machine first unplugs and plugs what
//              the options name, in their order (ENDPOINT: a DEVICE or an endpoint id)
//   play FILE DEVICE [--mask M] [--loops N] [--out PLAYED.wav]
//                                    play a WAVE file as a test sound: the format, target
//                                    channel and device chosen, and when the callback came
//   stop                             stop and close the test sound
//   asio [CLSID]                     the installed ASIO drivers; with a class id, open that
//                                    driver's control panel and show its result
//   spectrum DEVICE [--once]         the driver's ten spectrum values as live bars
//   listen CAPTURE [--seconds S] [--takeover]
//                                    hear a capture device through the default render
//                                    device for S seconds: the listen session, the session
//                                    monitors' clients and, with --takeover, their renewal
//                                    after an exclusive-mode takeover of both devices
//   capture [--out FILE] [--redact]  describe the machine as a machine file (standard output
//                                    without --out); --redact replaces serial-like parts of ids
//
// --machine FILE runs on the machine described in FILE instead of the default one.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "commands.h"
#include "panel/panel.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kovractl [--machine FILE] [--log FILE] [--lib PATH] [--json] COMMAND ...\n"
                         "commands: demo devices features get set names info volume mute meter format default enable disable\n"
                         "          watch spectrum play stop asio listen capture\n");
    return 2;
}

}  // namespace

int kovractl::RunDemo(KovraLibrary& kovra, const Options& options)
{
    const std::string& logPath = options.logPath;
    kovractl::KovraString path = kovractl::KovraText(logPath);
    std::remove(logPath.c_str());
    uint32_t rc = kovra.EnableLogFile(1, path.c_str());
    std::printf("EnableLogFile(%s) = 0x%08x\n", logPath.c_str(), rc);
    rc = kovra.KovraInit();
    std::printf("KovraInit() = 0x%08x\n", rc);
    if (rc != KOVRA_OK) return 1;

    rc = kovra.CreateDeviceList();
    std::printf("CreateDeviceList() = 0x%08x\n-- device lists\n", rc);
    PrintDeviceLists(kovra, false);
    // Building the lists stores each device's feature words as endpoint properties; let
    // those notifications pass before the host starts listening.
    kovra.KovraSimFlush();
    kovra.RegisterCallbackFunction(kovractl::PrintEvent, nullptr);

    std::vector<std::string> ids;
    for (uint32_t i = 0; i < kovra.KovraSimEndpointCount(); ++i) {
        char id[256];
        if (kovra.KovraSimEndpointId(i, id, sizeof id) == 0) ids.push_back(id);
    }
    std::printf("simulated machine: %zu endpoints\n", ids.size());
    for (const std::string& id : ids) std::printf("  %s\n", id.c_str());

    if (ids.size() >= 2) {
        std::printf("-- unplug and replug %s\n", ids[1].c_str());
        kovra.KovraSimSetEndpointState(ids[1].c_str(), 8);
        kovra.KovraSimSetEndpointState(ids[1].c_str(), 1);
        kovra.KovraSimFlush();
        std::printf("-- make it the default device for every role\n");
        for (uint32_t role = 0; role < 3; ++role) kovra.KovraSimSetDefaultEndpoint(0, role, ids[1].c_str());
        kovra.KovraSimFlush();
        std::printf("-- change its format, then another property\n");
        kovra.KovraSimTouchEndpointProperty(ids[1].c_str(), 1);
        kovra.KovraSimTouchEndpointProperty(ids[1].c_str(), 0);
        kovra.KovraSimFlush();
    }

    rc = kovra.KovraUnInit();
    std::printf("KovraUnInit() = 0x%08x\n", rc);
    // The log holds two lines a record; show its start and its end.
    std::ifstream log(logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    std::printf("-- log file %s (%zu lines):\n", logPath.c_str(), lines.size());
    const size_t head = 16, tail = 10;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == head && lines.size() > head + tail) {
            std::printf("   [... %zu lines ...]\n", lines.size() - head - tail);
            i = lines.size() - tail;
        }
        std::printf("%s\n", lines[i].c_str());
    }
    return 0;
}

int main(int argc, char** argv)
{
    kovractl::Options options;
    std::string libPath;
    std::string command = "demo";
    bool commandSeen = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--log" && i + 1 < argc) {
            options.logPath = argv[++i];
        } else if (arg == "--lib" && i + 1 < argc) {
            libPath = argv[++i];
        } else if (arg == "--machine" && i + 1 < argc) {
            // Read by the library when it loads.
#ifdef _WIN32
            _putenv_s("KOVRA_MACHINE", argv[++i]);
#else
            setenv("KOVRA_MACHINE", argv[++i], 1);
#endif
        } else if (arg == "--json") {
            options.json = true;
        } else if (!commandSeen && arg.rfind("--", 0) != 0) {
            command = arg;
            commandSeen = true;
        } else if (commandSeen) {
            options.arguments.push_back(arg);
        } else {
            return Usage();
        }
    }

    using Runner = int (*)(kovractl::KovraLibrary&, const kovractl::Options&);
    // Commands that drive the simulated machine (plug a jack, set a peak, record what was
    // played, list the simulated ASIO drivers) need the simulation's controls; kovra.dll on a
    // real machine has none.
    enum Needs { kLibrary, kSimulation };
    static const struct {
        const char* name;
        Runner run;
        Needs needs;
    } kCommands[] = {
        {"demo", kovractl::RunDemo, kSimulation},
        {"devices", kovractl::RunDevices, kLibrary},
        {"features", kovractl::RunFeatures, kLibrary},
        {"get", kovractl::RunGet, kLibrary},
        {"set", kovractl::RunSet, kLibrary},
        {"names", kovractl::RunNames, kLibrary},
        {"info", kovractl::RunInfo, kLibrary},
        {"volume", kovractl::RunVolume, kLibrary},
        {"mute", kovractl::RunMute, kLibrary},
        {"meter", kovractl::RunMeter, kSimulation},
        {"format", kovractl::RunFormat, kLibrary},
        {"default", kovractl::RunDefault, kLibrary},
        {"enable", kovractl::RunEnable, kLibrary},
        {"disable", kovractl::RunDisable, kLibrary},
        {"watch", kovractl::RunWatch, kSimulation},
        {"play", kovractl::RunPlay, kSimulation},
        {"stop", kovractl::RunStop, kLibrary},
        {"asio", kovractl::RunAsio, kSimulation},
        {"listen", kovractl::RunListen, kSimulation},
        {"spectrum", kovractl::RunSpectrum, kSimulation},
        {"capture", kovractl::RunCapture, kLibrary},
        {"panel", kovractl::RunPanel, kLibrary},
    };
    const auto* entry = &kCommands[0];
    for (; entry != std::end(kCommands) && command != entry->name; ++entry) {
    }
    if (entry == std::end(kCommands)) return Usage();

    kovractl::KovraLibrary kovra;
    std::string error;
    if (!kovractl::LoadKovra(libPath, &kovra, &error)) {
        std::fprintf(stderr, "kovractl: cannot load the library: %s\n", error.c_str());
        return 1;
    }
    if (entry->needs == kSimulation && !kovra.simulated) {
        std::fprintf(stderr, "kovractl: %s drives the simulated machine; this library runs on a real one\n",
                     command.c_str());
        kovractl::UnloadKovra(&kovra);
        return 2;
    }
    int rc = entry->run(kovra, options);
    kovractl::UnloadKovra(&kovra);
    return rc;
}
