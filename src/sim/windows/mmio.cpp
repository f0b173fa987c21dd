// Multimedia file I/O of the simulated system: RIFF files of the host's file system, read
// as mmio reads them. Descending finds a chunk by its id (and a RIFF or LIST chunk by its
// form type) from the current position, skipping other chunks and their pad bytes, within
// the parent chunk when one is given; ascending moves past the chunk's data and pad byte.
// Only reading is simulated: a file opened for writing is refused.
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/api.h"
#include "platform/wide.h"
#include "sim/machine/faults.h"

namespace sim {
namespace {

struct MmioFile {
    std::FILE* file = nullptr;
    ~MmioFile()
    {
        if (file) std::fclose(file);
    }
};

struct MmioTable {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<MmioFile>> files;
    uintptr_t next = 0x4d4d0000;
};

MmioTable& MmioFiles()
{
    static MmioTable* table = new MmioTable;
    return *table;
}

std::shared_ptr<MmioFile> Find(HMMIO handle)
{
    MmioTable& t = MmioFiles();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.files.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.files.end() ? nullptr : it->second;
}

std::FILE* OpenForReading(const WCHAR* path)
{
#ifdef _WIN32
    return _wfopen(path, L"rb");
#else
    std::string native = platform::ToUtf8(platform::WString(path));
    for (char& c : native)
        if (c == '\\') c = '/';
    return std::fopen(native.c_str(), "rb");
#endif
}

bool ReadWord(std::FILE* file, DWORD* value)
{
    BYTE bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) return false;
    *value = DWORD(bytes[0]) | (DWORD(bytes[1]) << 8) | (DWORD(bytes[2]) << 16) | (DWORD(bytes[3]) << 24);
    return true;
}

long Tell(std::FILE* file) { return std::ftell(file); }

}  // namespace
}  // namespace sim

namespace platform {

HMMIO mmioOpenW(LPWSTR path, LPMMIOINFO info, DWORD flags)
{
    if (info) info->wErrorRet = 0;
    if (sim::Checkpoint("mmioOpenW", 0)) {
        if (info) info->wErrorRet = MMSYSERR_ERROR;
        return nullptr;
    }
    if (!path || !*path || (flags & (MMIO_WRITE | MMIO_READWRITE | MMIO_CREATE))) {
        if (info) info->wErrorRet = MMSYSERR_INVALPARAM;
        return nullptr;
    }
    std::FILE* file = sim::OpenForReading(path);
    if (!file) {
        if (info) info->wErrorRet = MMIOERR_FILENOTFOUND;
        return nullptr;
    }
    auto entry = std::make_shared<sim::MmioFile>();
    entry->file = file;
    sim::MmioTable& t = sim::MmioFiles();
    std::lock_guard<std::mutex> hold(t.lock);
    uintptr_t handle = ++t.next;
    t.files[handle] = std::move(entry);
    return reinterpret_cast<HMMIO>(handle);
}

MMRESULT mmioClose(HMMIO file, UINT)
{
    // A failing close (the flush of a written file) still frees the handle.
    auto fault = sim::Checkpoint("mmioClose", MMSYSERR_ERROR);
    sim::MmioTable& t = sim::MmioFiles();
    std::lock_guard<std::mutex> hold(t.lock);
    if (!t.files.erase(reinterpret_cast<uintptr_t>(file))) return MMSYSERR_INVALHANDLE;
    return fault ? MMRESULT(*fault) : MMRESULT(MMSYSERR_NOERROR);
}

LONG mmioRead(HMMIO file, HPSTR buffer, LONG count)
{
    if (sim::Checkpoint("mmioRead", -1)) return -1;
    auto entry = sim::Find(file);
    if (!entry || count < 0 || (!buffer && count > 0)) return -1;
    return LONG(std::fread(buffer, 1, size_t(count), entry->file));
}

LONG mmioSeek(HMMIO file, LONG offset, int origin)
{
    if (sim::Checkpoint("mmioSeek", -1)) return -1;
    auto entry = sim::Find(file);
    if (!entry || origin < SEEK_SET || origin > SEEK_END) return -1;
    if (std::fseek(entry->file, offset, origin) != 0) return -1;
    return LONG(sim::Tell(entry->file));
}

MMRESULT mmioDescend(HMMIO file, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags)
{
    if (!chunk) return MMSYSERR_INVALPARAM;
    if (auto fault = sim::Checkpoint("mmioDescend", MMIOERR_CHUNKNOTFOUND)) return MMRESULT(*fault);
    auto entry = sim::Find(file);
    if (!entry) return MMSYSERR_INVALHANDLE;
    std::FILE* f = entry->file;

    const FOURCC wantedId = (flags & MMIO_FINDRIFF) ? FOURCC(FOURCC_RIFF)
                            : (flags & MMIO_FINDLIST) ? FOURCC(FOURCC_LIST)
                                                      : chunk->ckid;
    const bool byForm = (flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;
    const bool searching = (flags & (MMIO_FINDRIFF | MMIO_FINDLIST | MMIO_FINDCHUNK)) != 0;
    const FOURCC wantedForm = chunk->fccType;
    // A parent bounds the search: its data ends cksize bytes after its data offset.
    const long end = parent ? long(parent->dwDataOffset) + long(parent->cksize) : -1;

    for (;;) {
        long start = sim::Tell(f);
        if (end >= 0 && start + 8 > end) return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO found{};
        if (!sim::ReadWord(f, &found.ckid) || !sim::ReadWord(f, &found.cksize)) return MMIOERR_CHUNKNOTFOUND;
        found.dwDataOffset = DWORD(start + 8);
        const bool hasForm = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
        if (hasForm && !sim::ReadWord(f, &found.fccType)) return MMIOERR_CHUNKNOTFOUND;
        bool match = !searching || (found.ckid == wantedId && (!byForm || found.fccType == wantedForm));
        if (match) {
            *chunk = found;
            return MMSYSERR_NOERROR;
        }
        // Skip the chunk with its pad byte.
        long next = long(found.dwDataOffset) + long(found.cksize) + long(found.cksize & 1);
        if (next <= start || std::fseek(f, next, SEEK_SET) != 0) return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT)
{
    if (!chunk) return MMSYSERR_INVALPARAM;
    if (auto fault = sim::Checkpoint("mmioAscend", MMIOERR_CANNOTSEEK)) return MMRESULT(*fault);
    auto entry = sim::Find(file);
    if (!entry) return MMSYSERR_INVALHANDLE;
    long next = long(chunk->dwDataOffset) + long(chunk->cksize) + long(chunk->cksize & 1);
    return std::fseek(entry->file, next, SEEK_SET) == 0 ? MMSYSERR_NOERROR : MMRESULT(MMIOERR_CANNOTSEEK);
}

}  // namespace platform

namespace sim {

// Files opened with mmioOpenW and not yet closed.
size_t OpenMmioFileCount()
{
    MmioTable& t = MmioFiles();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.files.size();
}

}  // namespace sim
