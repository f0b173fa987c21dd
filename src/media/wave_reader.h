// Opens a WAVE file for the test-sound player.
#pragma once
#include "platform/platform.h"

namespace kovra {

// The caption of every message the reader shows.
inline constexpr const char* kWaveErrorCaption = "DozovOvid : Error opening wave file!";

// Reads the "fmt " chunk of the RIFF/WAVE file at `path` into `format` (zeroed first) and
// the size of its "data" chunk into `dataSize`, and returns a file handle (CreateFileW,
// read access) positioned at the first byte of the samples; the caller closes it.
// INVALID_HANDLE_VALUE when the file cannot be opened (no message), or after a message
// box for a file that is not a usable WAVE file: no RIFF "WAVE" form, no "fmt " chunk, a
// format chunk shorter than 16 bytes, longer than `format` or cut short, no "data" chunk
// or an empty one. A data chunk that claims more bytes than the file holds keeps the size
// it claims; reads from the handle end where the file ends.
HANDLE WaveOpenFile(const WCHAR* path, WAVEFORMATEXTENSIBLE* format, DWORD* dataSize);

}  // namespace kovra
