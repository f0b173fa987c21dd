// kovractl demo (the verb when none is given): the library's life on the simulated machine
// told for people.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "host/sim_endpoints.h"

// The demo makes the start and teardown calls itself instead of going through StartLibrary and
// EndLibrary, so it can print their results. That is why it is refused inside a script, whose
// session keeps one library started across its lines.
int kovractl::RunDemo(KovraLibrary& kovra, const Options& options)
{
    if (Out().IsJson()) return Out().Error("demo has no JSON form", "use devices, watch or script with --json", 2);
    if (CurrentSession().script) return Out().Usage("demo runs a library of its own", "run it outside a script");
    if (!options.arguments.empty()) return Out().Usage("demo takes no \"" + options.arguments[0] + "\"", "kovractl demo");
    const std::string logPath = options.logPath.empty() ? "kovra.log" : options.logPath;
    const KovraString path = KovraText(logPath);
    // A log left by an earlier run is deleted so that its lines are not counted and shown at the
    // end. The result is ignored because the file is often absent.
    std::remove(logPath.c_str());
    // Logging is switched on before KovraInit so that the start itself can be logged.
    uint32_t rc = Out().Call("EnableLogFile", kovra.EnableLogFile(1, path.c_str()));
    Out().Line("EnableLogFile(%s) = 0x%08x", logPath.c_str(), rc);
    rc = Out().Call("KovraInit", kovra.KovraInit());
    Out().Line("KovraInit() = 0x%08x", rc);
    if (rc != KOVRA_OK) return 1;

    rc = Out().Call("CreateDeviceList", kovra.CreateDeviceList());
    Out().Line("CreateDeviceList() = 0x%08x", rc);
    Out().Line("-- device lists");
    for (uint32_t flow : {0u, 1u}) {
        // Starting at 0 leaves the loop below with nothing to do if GetDeviceCount fails without
        // setting it.
        uint32_t count = 0;
        kovra.GetDeviceCount(flow, &count);
        for (uint32_t id = 0; id < count; ++id) {
            tDeviceIdentifier device{};
            if (kovra.GetDeviceById(flow, id, &device) != KOVRA_OK) continue;
            std::string endpointId, name;
            DeviceEndpoint(kovra, device, &endpointId, &name);
            Out().Line("%-12s %-22s %-10s %s", DeviceWord(device).c_str(), DeviceTypeName(device.Type),
                       DeviceStateName(device.State), name.c_str());
        }
    }
    // Building the lists stores each device's feature words as endpoint properties; let
    // those notifications pass before the host starts listening.
    kovra.KovraSimFlush();
    // Streaming is on before the callback is registered, so the first event is printed at once and
    // not queued.
    StreamEvents(kovra, true);
    kovra.RegisterCallbackFunction(SessionCallback, nullptr);

    const std::vector<std::string> ids = kovra::host::SimulatedEndpoints(kovra);
    Out().Line("simulated machine: %zu endpoints", ids.size());
    for (const std::string& id : ids) Out().Line("  %s", id.c_str());

    // The steps below act on the second endpoint; with fewer than two they are skipped and the
    // demo goes on to its teardown.
    if (ids.size() >= 2) {
        Out().Line("-- unplug and replug %s", ids[1].c_str());
        kovra.KovraSimSetEndpointState(ids[1].c_str(), 8);
        kovra.KovraSimSetEndpointState(ids[1].c_str(), 1);
        // The flush after each group of changes delivers their events before the next heading is
        // printed, so they appear under the step that caused them.
        kovra.KovraSimFlush();
        Out().Line("-- make it the default device for every role");
        for (uint32_t role = 0; role < 3; ++role) kovra.KovraSimSetDefaultEndpoint(0, role, ids[1].c_str());
        kovra.KovraSimFlush();
        Out().Line("-- change its format, then another property");
        kovra.KovraSimTouchEndpointProperty(ids[1].c_str(), 1);
        kovra.KovraSimTouchEndpointProperty(ids[1].c_str(), 0);
        kovra.KovraSimFlush();
    }

    // Undone in reverse order: the callback goes first, then streaming, then the library.
    kovra.RegisterCallbackFunction(nullptr, nullptr);
    StreamEvents(kovra, false);
    rc = Out().Call("KovraUnInit", kovra.KovraUnInit());
    Out().Line("KovraUnInit() = 0x%08x", rc);
    // The log holds two lines a record; show its start and its end.
    std::ifstream log(FilePath(logPath));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    Out().Line("-- log file %s (%zu lines):", logPath.c_str(), lines.size());
    const size_t head = 16, tail = 10;
    for (size_t i = 0; i < lines.size(); ++i) {
        // With 100 lines, 0 to 15 are printed, the note says 74, and i jumps to 90, which this
        // same pass prints before the loop runs on to 99. Up to 26 lines are shown whole.
        if (i == head && lines.size() > head + tail) {
            Out().Line("   [... %zu lines ...]", lines.size() - head - tail);
            i = lines.size() - tail;
        }
        Out().Line("%s", lines[i].c_str());
    }
    return Out().Status();
}
