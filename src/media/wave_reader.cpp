#include "media/wave_reader.h"

#include <cstring>

namespace kovra {
namespace {

using platform::WString;

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
// The fixed fields every format chunk has (format tag to bits per sample).
constexpr DWORD kShortestFormat = 16;

HANDLE Refuse(platform::ScopedMmioFile& file, const char* message)
{
    platform::MessageBoxA(nullptr, message, kWaveErrorCaption, MB_OK | MB_ICONEXCLAMATION);
    file.Reset();
    return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE WaveOpenFile(const WCHAR* path, WAVEFORMATEXTENSIBLE* format, DWORD* dataSize)
{
    if (!path || !format || !dataSize) return INVALID_HANDLE_VALUE;
    std::memset(format, 0, sizeof *format);
    *dataSize = 0;
    WString name(path);  // mmioOpenW takes a writable path
    platform::ScopedMmioFile owner(platform::mmioOpenW(name.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF));
    if (!owner) return INVALID_HANDLE_VALUE;
    HMMIO file = owner.Get();

    MMCKINFO riff{};
    riff.fccType = kWave;
    if (platform::mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return Refuse(owner, "WaveOpenFile:  Missing 'WAVE' chunk.This does not appear to be a wave file.");

    MMCKINFO chunk{};
    chunk.ckid = kFmt;
    if (platform::mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return Refuse(owner, "WaveOpenFile:  Missing 'fmt ' chunk");
    // The chunk is read whole into the 40-byte format; a longer one would not fit and a
    // shorter one than the fixed fields leaves the format undefined.
    if (chunk.cksize < kShortestFormat || chunk.cksize > sizeof *format ||
        platform::mmioRead(file, reinterpret_cast<HPSTR>(format), LONG(chunk.cksize)) != LONG(chunk.cksize))
        return Refuse(owner, "WaveOpenFile:  Error reading 'fmt ' chunk");
    platform::mmioAscend(file, &chunk, 0);

    chunk = MMCKINFO{};
    chunk.ckid = kData;
    if (platform::mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return Refuse(owner, "WaveOpenFile:  Missing 'data' chunk");
    const LONG samplesAt = platform::mmioSeek(file, 0, SEEK_CUR);
    // A chunk that claims more bytes than the file holds (a recording cut short) is
    // accepted with the size it claims: the player reads what is there into a buffer
    // that holds silence beforehand.
    if (chunk.cksize == 0 || samplesAt < 0) return Refuse(owner, "WaveOpenFile:  Error reading 'data' chunk");
    *dataSize = chunk.cksize;
    owner.Reset();

    platform::ScopedHandle handle(platform::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsValid()) return INVALID_HANDLE_VALUE;
    if (platform::SetFilePointer(handle.Get(), samplesAt, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        platform::MessageBoxA(nullptr, "WaveOpenFile : Handling exception thrown by CreateFile!", kWaveErrorCaption,
                              MB_OK | MB_ICONEXCLAMATION);
        return INVALID_HANDLE_VALUE;
    }
    return handle.Detach();
}

}  // namespace kovra
