// Device formats as the simulated driver judges them: which formats are well formed, and
// which an endpoint's driver takes (its accepted-format list), as SetDeviceFormat, the
// audio client's exclusive-mode IsFormatSupported and the driver's own check ask.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/platform.h"

namespace sim {

class Endpoint;

// What a driver without a list of its own takes: mono (front centre) and stereo (front
// left and right) at 44.1, 48 and 96 kHz, as 16-in-16, 24-in-24, 24-in-32 and 32-in-32
// bit PCM.
std::vector<WAVEFORMATEXTENSIBLE> DefaultAcceptedFormats();

// A format read from a caller's buffer: the extensible fields only when the tag is
// WAVE_FORMAT_EXTENSIBLE and cbSize covers them (a plain PCM format carries its container
// size as its valid bits, any channel mask and the PCM subformat).
struct FormatFacts {
    bool extensible = false;
    WORD tag = 0, channels = 0, bits = 0, validBits = 0, blockAlign = 0;
    DWORD rate = 0, avgBytes = 0, mask = 0;
    GUID subFormat{};
};
FormatFacts FactsOf(const WAVEFORMATEX& format);

// Whether a format is well-formed integer PCM: channels, rate and a byte-sized container
// present, valid bits within the container, block alignment and byte rate consistent.
bool IsWellFormedPcm(const FormatFacts& facts);

// Whether `accepted` lists the format (a plain PCM format matches any channel mask).
bool IsListed(const std::vector<WAVEFORMATEXTENSIBLE>& accepted, const FormatFacts& facts);

// A copy of a device format in task memory, as long as its cbSize says (a plain PCM
// format: 18 bytes, an extensible one: 40), as the audio service hands formats out.
WAVEFORMATEX* CopyFormatToTaskMemory(const WAVEFORMATEXTENSIBLE& format);

}  // namespace sim
