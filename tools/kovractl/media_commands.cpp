// kovractl play, stop and asio: the test-sound player and the ASIO control panel, driven
// through the library's exports; what the simulated waveOut played is read back through
// the simulation's controls.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "commands.h"
#include "host/asio.h"

namespace kovractl {
namespace {

using Clock = std::chrono::steady_clock;

// Raised by the event hook and polled by RunPlay; the atomics allow the two to be on different
// threads.
std::atomic<bool> g_callback{false};
// Taken from the same clock as the start time in RunPlay, so the two can be subtracted.
std::atomic<int64_t> g_callbackAt{0};  // microseconds on the steady clock
// Data flow, device id, control kind and code, in that order; they belong to the current sound
// only once g_callback is true.
std::atomic<uint32_t> g_event[4];

void OnPlaybackEvent(const kovra::host::Event& e)
{
    if (e.controlKind != kovra::host::kKindTestSound) return;  // only the test sound's
    g_event[0] = e.dataFlow;
    g_event[1] = e.deviceId;
    g_event[2] = e.controlKind;
    g_event[3] = e.code;
    g_callbackAt = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    // Stored last, so a thread that sees true also sees the event words and the time written
    // above. Raised earlier, it could let RunPlay print values left from a previous sound.
    g_callback = true;
}

// Puts a channel bit mask into words, bit 0 being channel 0. Bits 0x5 of 6 channels do not equal
// 0x3F, so the result is "channel 0, 2".
std::string ChannelList(uint32_t bits, uint32_t channels)
{
    // Must come before the next test, which a mono sound would also pass, as (1 << 1) - 1 is 1.
    if (channels == 1 && bits == 1) return "channel 0, the only one,";
    // Shifting a 32-bit value by 32 is undefined, hence the separate all-ones case. Without the
    // check for zero channels, a silent result would read as "every channel", since (1 << 0) - 1
    // is 0.
    if (channels > 0 && bits == (channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1)) return "every channel";
    std::string out;
    // All 32 bits are looked at, whatever channels says, so a bit beyond the channel count is
    // still named.
    for (uint32_t c = 0; c < 32; ++c) {
        if (!(bits & (1u << c))) continue;
        out += (out.empty() ? "channel " : ", ") + std::to_string(c);
    }
    return out.empty() ? "none (silent)" : out;
}

// The words for a result of ShowAsioPanel.
std::string AsioResultText(uint32_t rc)
{
    // The codes are signed while the library returns them unsigned: -1000 arrives as 0xFFFFFC18
    // and matches after the cast below.
    static const struct {
        int32_t code;
        const char* text;
    } kErrors[] = {
        {0, "ASE_OK: the driver showed its control panel"},
        {0x3f4847a0, "ASE_SUCCESS: the driver showed its control panel"},
        {-1000, "ASE_NotPresent: no ASIO driver is installed, or the driver's init failed"},
        {-999, "ASE_HWMalfunction: the driver reports a hardware malfunction"},
        {-998, "ASE_InvalidParameter: the driver refused a parameter"},
        {-997, "ASE_InvalidMode: the driver is in the wrong mode"},
        {-996, "ASE_SPNotAdvancing: the driver's sample position does not advance"},
        {-995, "ASE_NoClock: the driver has no clock"},
        {-994, "ASE_NoMemory: the driver is out of memory"},
    };
    // This value is -1 as a signed number, which no row of the table holds, so without this test
    // it would be described as the driver's own error.
    if (rc == 0xFFFFFFFFu) return "no installed ASIO driver has that class id, or its object could not be created";
    for (const auto& e : kErrors)
        if (int32_t(rc) == e.code) return e.text;
    return "an ASIO error of the driver's own";
}

// What the simulated waveOut played, once the sound has gone on for a while.
void ReportPlayed(KovraLibrary& kovra)
{
    if (!kovra.simulated) return;
    KovraSimWaveOut played{};
    // A nonzero result means there is no output to describe, and the report is left out without an
    // error.
    if (kovra.KovraSimLastWaveOut(&played) != 0) return;
    Json channels = Json::array();
    for (uint32_t c = 0; c < 32; ++c)
        if (played.soundingChannels & (1u << c)) channels.push_back(c);
    Out().Set("soundingChannels", channels);
    Out().Set("playedBytes", played.playedBytes);
    Out().Line("target: %s carried the sound; %llu bytes played", ChannelList(played.soundingChannels, played.channels).c_str(),
               static_cast<unsigned long long>(played.playedBytes));
}

// Stops first, then closes, and makes the second call whatever the first returned. The playing
// flag is cleared in either case, so the next play or stop in a script starts from a known state.
void StopAndClose(KovraLibrary& kovra)
{
    uint32_t rc = Out().Call("StopTestSound", kovra.StopTestSound());
    Out().Line("StopTestSound() = 0x%08x", rc);
    rc = Out().Call("CloseTestSound", kovra.CloseTestSound());
    Out().Line("CloseTestSound() = 0x%08x", rc);
    CurrentSession().playing = false;
}

}  // namespace

// Checks all its words before the first library call, so a usage error leaves the library and any
// sound of a script untouched. After that it starts the sound and either returns with it running,
// in a script, or waits for the callback and closes it.
int RunPlay(KovraLibrary& kovra, const Options& options)
{
    std::vector<std::string> positional;
    uint32_t mask = 0x3, loops = 1;
    std::string out;
    const auto& a = options.arguments;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == "--mask" || a[i] == "--loops") {
            // One branch serves both options; the name picks the variable to fill and the hint to
            // show.
            if (!hasValue || !ParseU32(a[i + 1], a[i] == "--mask" ? &mask : &loops))
                return Out().Usage(a[i] + " takes a 32-bit number" + (hasValue ? ", not \"" + a[i + 1] + "\"" : ""),
                                   a[i] == "--mask" ? "--mask 0x3 (front left and right)" : "--loops 2");
            // Steps over the value, which would otherwise be counted as FILE or DEVICE.
            ++i;
        } else if (a[i] == "--out") {
            if (!hasValue) return Out().Usage("--out needs a FILE", "--out played.wav");
            out = a[++i];
        } else if (a[i].rfind("--", 0) == 0) {
            // Only words starting with two dashes get here; one with a single dash is taken as a
            // positional word.
            return Out().Usage("no option \"" + a[i] + "\"", "--mask M, --loops N or --out PLAYED.wav");
        } else {
            positional.push_back(a[i]);
        }
    }
    // When the count is neither two nor less, there are at least three words, so positional[2]
    // exists.
    if (positional.size() != 2)
        return Out().Usage(positional.size() < 2 ? "play needs FILE DEVICE" : "\"" + positional[2] + "\" is one word too many",
                           "play tone.wav render:0");
    if (!out.empty() && !kovra.simulated)
        return Out().Error("--out records what the simulated waveOut played; this library runs on a real one",
                           "leave out --out", 2);
    // Set on each simulated play, so that a path given to an earlier play in the same script does
    // not carry over.
    if (kovra.simulated) {
        kovra.KovraSimSetWaveOutPath(out.c_str());
        kovra.KovraSimSetPlaybackTimeScale(1.0);
    }
    if (!StartLibrary(kovra)) return 1;
    tDeviceIdentifier device{};
    // An unknown device ends with status 2, the usage error of the manual page, after EndLibrary
    // has balanced StartLibrary.
    if (!ResolveDevice(kovra, positional[1], &device)) {
        EndLibrary(kovra);
        return 2;
    }
    Session& session = CurrentSession();
    if (session.playing) StopAndClose(kovra);  // one test sound at a time
    if (kovra.simulated) kovra.KovraSimFlush();
    // Cleared after the earlier sound is closed and before the new one starts: an event of the old
    // sound up to here is forgotten, and a quick callback of the new one is not lost.
    g_callback = false;
    SetEventHook(OnPlaybackEvent);
    Out().Set("file", positional[0]);
    Out().Set("device", DeviceJson(kovra, device));
    Out().Set("mask", mask);
    Out().Set("loops", loops);

    const KovraString path = KovraText(positional[0]);
    // Taken just before the call, so the reported delay includes the time PlayTestSoundLoop itself
    // needs.
    const auto started = Clock::now();
    const uint32_t rc = Out().Call("PlayTestSoundLoop", kovra.PlayTestSoundLoop(path.c_str(), mask, &device, loops));
    Out().Line("PlayTestSoundLoop(%s, mask 0x%x, %s, loops %u) = 0x%08x (%s)", positional[0].c_str(), mask,
               DeviceWord(device).c_str(), loops, rc, ResultMeaning(rc));
    // Set whatever rc is. A failed play goes on to StopAndClose, which clears it; a play that
    // opened in a script returns with it set, which tells the next play or stop to close the
    // sound.
    session.playing = true;
    // The simulated test comes first so that the simulation's functions are not called on a real
    // library.
    for (uint32_t i = 0; kovra.simulated && i < kovra.KovraSimMessageBoxCount(); ++i) {
        char text[512], caption[256];
        if (kovra.KovraSimMessageBox(i, text, sizeof text, caption, sizeof caption) == 0) {
            Out().Append("messageBoxes", {{"caption", caption}, {"text", text}});
            Out().Line("message box \"%s\": %s", caption, text);
        }
    }
    KovraSimWaveOut played{};
    // On a real library the result alone decides; a simulated one must also have a waveOut record.
    // The record is filled only in that second case, so the lines below read it only when
    // simulated.
    const bool opened = rc == KOVRA_OK && (!kovra.simulated || kovra.KovraSimLastWaveOut(&played) == 0);
    if (rc == KOVRA_OK && !opened) Out().Line("waveOut did not open the output: nothing plays");
    if (opened && kovra.simulated) {
        Out().Set("format", {{"sampleRate", played.sampleRate},
                             {"bits", played.bitsPerSample},
                             {"validBits", played.validBits},
                             {"channels", played.channels},
                             {"channelMask", played.channelMask}});
        // 0xFFFFFFFF is WAVE_MAPPER, the device number -1 in waveOut, and is reported in words
        // instead of as a number.
        Out().Set("waveOutDevice", played.device == 0xFFFFFFFFu ? Json("wave mapper") : Json(played.device));
        Out().Set("endpointId", std::string(played.endpointId));
        Out().Line("format: %u Hz, %u bits (valid %u), %u channel(s), channel mask 0x%x", played.sampleRate,
                   played.bitsPerSample, played.validBits, played.channels, played.channelMask);
        if (played.device == 0xFFFFFFFFu)
            Out().Line("device: the wave mapper (no waveOut device has this endpoint's id), playing on %s", played.endpointId);
        else
            Out().Line("device: waveOut device %u, function-instance id %s", played.device, played.endpointId);
    }
    // In a script the sound goes on under the lines that follow, until stop.
    if (session.script && opened) return Out().Status();
    if (opened) {
        // Wait for the callback (at most ten minutes of sound), or Ctrl-C.
        for (int i = 0; i < 600000 && !g_callback.load() && !Interrupted(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (g_callback.load()) {
            // Both times are in microseconds: a difference of 1234500 is reported as 1234.5 ms.
            const int64_t at = g_callbackAt.load() -
                               std::chrono::duration_cast<std::chrono::microseconds>(started.time_since_epoch()).count();
            Out().Set("callback", {{"dataFlow", g_event[0].load()}, {"deviceId", g_event[1].load()},
                                   {"controlKind", g_event[2].load()}, {"code", g_event[3].load()},
                                   {"afterMs", double(at) / 1000.0}});
            Out().Line("callback (%u, %u, %u, %u) after %.1f ms", g_event[0].load(), g_event[1].load(), g_event[2].load(),
                       g_event[3].load(), double(at) / 1000.0);
        } else {
            // A null keeps the key in the JSON, so a reader can tell that the wait ended without a
            // callback.
            Out().Set("callback", nullptr);
            Out().Line(Interrupted() ? "interrupted before the callback" : "no callback came");
        }
    }
    // Also reached when nothing opened, in a script too.
    StopAndClose(kovra);
    if (opened) {
        // Counted once the output is stopped: a buffer cut short by Ctrl-C counts up to where it stopped.
        ReportPlayed(kovra);
        if (!out.empty()) {
            Out().Set("playedFile", out);
            Out().Line("played sound written to %s", out.c_str());
        }
    }
    // The hook stays in place during stop and close and is removed before the library is ended.
    SetEventHook(nullptr);
    EndLibrary(kovra);
    return Out().Status();
}

int RunStop(KovraLibrary& kovra, const Options& options)
{
    if (!options.arguments.empty()) return Out().Usage("stop takes no \"" + options.arguments[0] + "\"", "stop");
    Session& session = CurrentSession();
    // A single run has no sound of an earlier run to stop (each run is a process of its
    // own); in a script it stops the sound play started.
    const bool wasPlaying = session.playing;
    // The flag was copied because StopAndClose clears it, and the report further down still needs
    // the old value.
    Out().Set("wasPlaying", wasPlaying);
    // On failure KovraUnInit is still called and started stays false; the return then skips stop
    // and close.
    if (!session.started) {
        if (Out().Call("KovraInit", kovra.KovraInit()) != KOVRA_OK) {
            kovra.KovraUnInit();
            return Out().Status();
        }
        session.started = true;
    }
    // Both calls are made even if nothing was playing, so their results are printed either way.
    StopAndClose(kovra);
    // A stopped buffer counts what it played up to the stop.
    if (wasPlaying) ReportPlayed(kovra);
    EndLibrary(kovra);
    return Out().Status();
}

// Lists the installed drivers, and with a class id also asks the library to show that driver's
// panel. The listing alone returns before StartLibrary.
int RunAsio(KovraLibrary& kovra, const Options& options)
{
    if (options.arguments.size() > 1)
        return Out().Usage("\"" + options.arguments[1] + "\" is one word too many", "asio, or asio {CLASS-ID}");
    // Filled only when a class id was given; the early return for an empty argument list keeps it
    // from being read otherwise.
    uint8_t classId[16];
    if (options.arguments.size() == 1 && !kovra::host::ParseClassId(options.arguments[0], classId))
        return Out().Usage("\"" + options.arguments[0] + "\" is no class id", "asio {4B6F7672-4153-494F-8000-000000000001}");
    Json drivers = Json::array();
    for (const kovra::host::AsioDriver& d : kovra::host::AsioDrivers(kovra, kovra.simulated))
        drivers.push_back({{"classId", d.classId}, {"name", d.name}});
    Out().Set("drivers", drivers);
    Out().Line("installed ASIO drivers: %zu", drivers.size());
    for (const Json& d : drivers)
        Out().Line("  %s  %s", d["classId"].get<std::string>().c_str(), d["name"].get<std::string>().c_str());
    if (options.arguments.empty()) return Out().Status();
    if (!StartLibrary(kovra)) return 1;
    // The id is not compared with the list above; one that matches no driver is still passed on,
    // and AsioResultText puts the result into words.
    const uint32_t rc = kovra.ShowAsioPanel(classId);
    Out().Call("ShowAsioPanel", rc);
    Out().Set("panel", {{"classId", options.arguments[0]}, {"code", rc}, {"meaning", AsioResultText(rc)}});
    Out().Line("ShowAsioPanel(%s) = 0x%08x (%s)", options.arguments[0].c_str(), rc, AsioResultText(rc).c_str());
    EndLibrary(kovra);
    return Out().Status();
}

}  // namespace kovractl
