// The simulated system's controls for the test sound and the ASIO panel, exported by
// libkovra.so.
#include <cstring>
#include <string>

#include "kovra_sim.h"
#include "platform/platform.h"
#include "platform/wide.h"
#include "sim/controls/control_text.h"
#include "sim/machine/machine.h"
#include "sim/windows/audio_client.h"
#include "sim/windows/listen_server.h"
#include "sim/windows/media.h"

extern "C" void KovraSimSetWaveOutPath(const char* path) { sim::SetWaveOutPath(path ? path : ""); }

extern "C" void KovraSimSetPlaybackTimeScale(double scale) { sim::SetPlaybackTimeScale(scale); }

// Returns 1 both for a null `out` and when nothing is recorded; in the second case `out` is left
// as it was.
extern "C" uint32_t KovraSimLastWaveOut(KovraSimWaveOut* out)
{
    if (!out) return 1;
    std::optional<sim::WaveOutRecord> last = sim::LastWaveOutRecord();
    if (!last) return 1;
    const sim::WaveOutRecord& r = *last;
    *out = KovraSimWaveOut{};
    // The structure was zeroed just above, so soundingChannels starts without a bit set and the
    // scan below can OR into it.
    out->device = r.device;
    sim::CopyControlText(platform::ToUtf8(r.endpointId), out->endpointId, sizeof out->endpointId);
    out->channels = r.format.Format.nChannels;
    out->sampleRate = r.format.Format.nSamplesPerSec;
    out->bitsPerSample = r.format.Format.wBitsPerSample;
    // Only the extensible form carries valid bits and a channel mask. For a plain format the valid
    // bits equal the container size and the mask is 0.
    const bool extensible = r.format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    out->validBits = extensible ? r.format.Samples.wValidBitsPerSample : r.format.Format.wBitsPerSample;
    out->channelMask = extensible ? r.format.dwChannelMask : 0;
    out->playedBytes = r.played.size();
    out->buffersDone = r.buffersDone;
    out->closed = r.closed ? 1 : 0;
    // Both sizes are in bytes: 16-bit stereo normally gives a sample of 2 and a frame of 4. Fewer
    // than 8 bits give a sample of 0, which skips the scan.
    const size_t sample = r.format.Format.wBitsPerSample / 8u, frame = r.format.Format.nBlockAlign;
    // A frame of 0 would never advance the loop, and soundingChannels is built by shifting a
    // 32-bit one, so channel 31 is the last it can hold.
    if (sample && frame && out->channels <= 32) {
        // A channel is marked once one of its bytes is non-zero. With a frame of 4 and a sample of
        // 2, a non-zero byte 6 lies in the second frame at channel 1 and sets bit 1 (value 2). An
        // incomplete frame at the end is not looked at.
        for (size_t at = 0; at + frame <= r.played.size(); at += frame)
            for (uint32_t c = 0; c < out->channels; ++c)
                for (size_t b = 0; b < sample; ++b)
                    if (r.played[at + c * sample + b] != 0) out->soundingChannels |= 1u << c;
    }
    return 0;
}

extern "C" void KovraSimClearWaveOut(void) { sim::ClearWaveOutRecords(); }

extern "C" uint32_t KovraSimMessageBoxCount(void) { return uint32_t(sim::MessageBoxes().size()); }

extern "C" uint32_t KovraSimMessageBox(uint32_t index, char* text, uint32_t textCapacity, char* caption,
                                       uint32_t captionCapacity)
{
    std::vector<sim::MessageBoxRecord> boxes = sim::MessageBoxes();
    if (index >= boxes.size()) return 1;
    // Text and caption are independent: a null buffer or zero capacity skips that one, and the
    // call still returns 0.
    sim::CopyControlText(boxes[index].text, text, textCapacity);
    sim::CopyControlText(boxes[index].caption, caption, captionCapacity);
    return 0;
}

extern "C" uint32_t KovraSimAsioDriverCount(void) { return uint32_t(sim::InstalledAsioDrivers().size()); }

extern "C" uint32_t KovraSimAsioDriver(uint32_t index, char* name, uint32_t nameCapacity, char* classId,
                                       uint32_t classIdCapacity)
{
    std::vector<sim::AsioDriverDescription> drivers = sim::InstalledAsioDrivers();
    if (index >= drivers.size()) return 1;
    sim::CopyControlText(platform::ToUtf8(drivers[index].name), name, nameCapacity);
    sim::CopyControlText(platform::GuidText(drivers[index].classId), classId, classIdCapacity);
    return 0;
}

extern "C" uint32_t KovraSimTakeOverExclusively(const char* endpointId)
{
    if (!endpointId) return 1;
    return sim::Machine::Current().TakeOverExclusively(platform::FromUtf8(endpointId)) ? 0 : 1;
}

extern "C" uint32_t KovraSimListenSessionCount(uint32_t* running)
{
    std::vector<sim::ListenSession> sessions = sim::ListenSessions();
    // The running sessions are counted from the same list as the total, so they can't exceed it.
    // The return value includes sessions that are not running.
    if (running) {
        *running = 0;
        for (const sim::ListenSession& s : sessions) *running += s.running ? 1 : 0;
    }
    return static_cast<uint32_t>(sessions.size());
}

extern "C" uint32_t KovraSimInitialisedClientCount(const char* endpointId, uint32_t* initialisations)
{
    // Cleared before the id is tested, so a null id leaves 0 rather than the caller's old value.
    if (initialisations) *initialisations = 0;
    if (!endpointId) return 0;
    platform::WString id = platform::FromUtf8(endpointId);
    if (initialisations) *initialisations = static_cast<uint32_t>(sim::ClientInitialisationCount(id));
    return sim::InitialisedClientCount(id);
}
