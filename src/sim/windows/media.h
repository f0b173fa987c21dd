// The simulated system's multimedia side: RIFF file I/O, the waveOut devices, message
// boxes and ASIO drivers, with what tests and hosts need to watch them.
//
// waveOut devices are the active render endpoints of the machine, numbered in the order
// the machine lists them; each answers its endpoint id as its function-instance id. What a
// device plays is not heard: every buffer that has played (each loop included), or the
// part of it played before waveOutReset, is appended to the WAVE file named by
// SetWaveOutPath (or by the environment variable KOVRA_SIM_WAVE_OUT), which is rewritten
// whenever a buffer ends. WOM_DONE comes on the device's own thread after the buffer's play
// time multiplied by the time scale (1 is real time, 0 at once).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine_format/machine_description.h"  // AsioDriverDescription
#include "platform/platform.h"

namespace sim {

// ---- RIFF file I/O --------------------------------------------------------------------
size_t OpenMmioFileCount();

// ---- waveOut --------------------------------------------------------------------------
// "" stops writing the played sound (unless KOVRA_SIM_WAVE_OUT names a file).
void SetWaveOutPath(const std::string& path);
void SetPlaybackTimeScale(double scale);
double PlaybackTimeScale();

// One opened output, as the simulated service saw it.
struct WaveOutRecord {
    platform::WString endpointId;  // of the device it played on ("" when none was left for the mapper)
    UINT device = 0;               // the number given to waveOutOpen (WAVE_MAPPER included)
    WAVEFORMATEXTENSIBLE format{};
    std::vector<uint8_t> played;   // every byte played, loops included
    uint32_t buffersDone = 0;      // WOM_DONE sent
    bool closed = false;
};
// The outputs opened since the last ClearWaveOutRecords, oldest first: the last one of
// each device number (an output that opens forgets the one before it on its device), and
// no more than 16 of those. An output that plays on after being forgotten still plays,
// and writes to the WAVE file, but is no longer listed.
std::vector<WaveOutRecord> WaveOutRecords();
// The output opened last of those listed, copied alone.
std::optional<WaveOutRecord> LastWaveOutRecord();
// The bytes the listed outputs hold (their samples and records).
size_t WaveOutRetainedBytes();
void ClearWaveOutRecords();
// Outputs open now.
size_t OpenWaveOutCount();

// ---- Message boxes --------------------------------------------------------------------
struct MessageBoxRecord {
    std::string text;  // UTF-8
    std::string caption;
    UINT type = 0;
};
// The message boxes shown since the last ClearMessageBoxes, oldest first. Each was
// answered with IDOK at once.
std::vector<MessageBoxRecord> MessageBoxes();
void ClearMessageBoxes();

// ---- ASIO drivers ---------------------------------------------------------------------
// Writes the drivers' keys and class registrations and makes their classes creatable.
// Replaces drivers installed before.
void InstallAsioDrivers(const std::vector<AsioDriverDescription>& drivers);
// What the simulated drivers saw.
struct AsioDriverStats {
    uint32_t created = 0, initCalls = 0, controlPanelCalls = 0, alive = 0;
};
AsioDriverStats AsioStats(REFCLSID classId);
// The drivers installed now, as InstallAsioDrivers completed them (server files filled in).
std::vector<AsioDriverDescription> InstalledAsioDrivers();

}  // namespace sim
