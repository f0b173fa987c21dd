// The waveOut service of the simulated system. Devices are the machine's active render
// endpoints; each open output has a thread of its own that "plays" the queued buffers for
// their play time (scaled by the time scale), records what was played and sends WOM_DONE
// to a CALLBACK_FUNCTION callback, as the system's audio thread does. Every function passes
// a checkpoint of its name (fault code MMSYSERR_ERROR; waveOutGetNumDevs answers 0).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "sim/machine/faults.h"
#include "sim/machine/machine.h"
#include "sim/windows/media.h"

namespace sim {
namespace {

using WaveOutProc = void(CALLBACK*)(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

constexpr UINT kQueryFunctionInstanceId = 0x811;
constexpr UINT kQueryFunctionInstanceIdSize = 0x812;
constexpr DWORD kFormatQuery = 0x0001;  // WAVE_FORMAT_QUERY
// What one output keeps of the sound it played; the rest is counted but not kept, so
// that a buffer looped a huge number of times cannot exhaust memory.
constexpr size_t kRecordLimit = 128u << 20;
// How many outputs are remembered at most: the last one of each device number, and of
// those no more than this many (the oldest go first), so that a host that plays for
// days keeps what it can still ask about and nothing more.
constexpr size_t kRememberedOutputs = 16;

// Process-wide state shared by the functions tests call and by the playing threads. The lock
// guards every field and also the contents of the records, so a thread appends sound under this
// lock as well as its output's own. Where locks nest, the order is output table, then output, then
// settings.
struct Settings {
    std::mutex lock;
    std::string path;
    bool pathSet = false;
    double scale = 1.0;
    std::vector<std::shared_ptr<WaveOutRecord>> records;
};

Settings& TheSettings()
{
    // Created on first use and never destroyed, so a playing thread that is still running during
    // static destruction can take the lock. Outputs() does the same.
    static Settings* settings = new Settings;
    return *settings;
}

std::string OutputPath()
{
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> hold(s.lock);
    // An explicitly set path wins even when it is empty, which turns the file off although the
    // environment names one.
    if (s.pathSet) return s.path;
    const char* env = std::getenv("KOVRA_SIM_WAVE_OUT");
    return env ? env : "";
}

void PutWord(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A RIFF/WAVE file of `format` and `data`.
void WriteWaveFile(const std::string& path, const WAVEFORMATEXTENSIBLE& format, const std::vector<uint8_t>& data)
{
    if (path.empty()) return;
    const uint32_t fmtSize =
        format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? uint32_t(sizeof(WAVEFORMATEXTENSIBLE)) : 16u;
    std::string header = "RIFF";
    // The RIFF size counts everything after itself: the WAVE tag, two chunk headers, the format,
    // the data and a pad byte for odd data. With a 16-byte format, 1600 data bytes give 4 + 8 + 16
    // + 8 + 1600 = 1636, and 1601 give 1638. The data chunk's own size leaves the pad out.
    PutWord(header, uint32_t(4 + 8 + fmtSize + 8 + data.size() + (data.size() & 1)));
    header += "WAVEfmt ";
    PutWord(header, fmtSize);
    header.append(reinterpret_cast<const char*>(&format), fmtSize);
    header += "data";
    PutWord(header, uint32_t(data.size()));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (data.size() & 1) out.put('\0');
}

// One open output. waveOutWrite appends headers to the queue, the worker plays the front one, and
// waveOutReset and waveOutClose steer the worker through resetting and closing. The lock guards
// the queue and the three flags. The worker and a waiting reset sleep on the same condition, so
// each wait needs a predicate of its own.
class Output {
public:
    Output(uintptr_t handle, UINT device, std::shared_ptr<WaveOutRecord> record, DWORD_PTR callback,
           DWORD_PTR instance, DWORD flags)
        : handle(handle), device(device), record(std::move(record)), callback(callback), instance(instance), flags(flags)
    {
    }

    HWAVEOUT Handle() const { return reinterpret_cast<HWAVEOUT>(handle); }

    // Must be called without the lock, because the callback may call waveOutWrite or waveOutReset,
    // which take it. It runs on the calling thread: the worker for WOM_DONE, the application's for
    // WOM_OPEN and WOM_CLOSE.
    void Notify(UINT message, DWORD_PTR param)
    {
        if ((flags & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION && callback)
            reinterpret_cast<WaveOutProc>(callback)(Handle(), message, instance, param, 0);
    }

    // The thread keeps the output alive while it runs.
    static void Start(const std::shared_ptr<Output>& self) { self->worker = std::thread([self] { self->Run(); }); }

    void Run()
    {
        workerId = std::this_thread::get_id();
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            changed.wait(l, [&] { return closing || !queue.empty(); });
            if (queue.empty()) break;  // closing
            WAVEHDR* header = queue.front();
            // A header repeats when it carries both loop flags itself, and dwLoops 0 counts as one
            // pass. 1600 bytes with dwLoops 3 make a total of 4800.
            const bool looped = (header->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
            const uint64_t loops = looped ? std::max<DWORD>(header->dwLoops, 1) : 1;
            const uint64_t total = uint64_t(header->dwBufferLength) * loops;
            const double bytesPerSecond = std::max<DWORD>(record->format.Format.nAvgBytesPerSec, 1);
            // Play time is bytes over bytes per second, stretched by the scale: 1600 bytes at
            // 16000 a second take 0.1 s at scale 1 and 0.05 s at 0.5. The cap of a million seconds
            // keeps the conversion to clock ticks in range; scale 0 puts the deadline at the
            // start.
            const double seconds = std::min(double(total) / bytesPerSecond * PlaybackTimeScale(), 1e6);
            const auto started = std::chrono::steady_clock::now();
            const auto deadline = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(seconds));
            // The wait releases the lock, so writes and resets get in while a buffer plays, and
            // the header stays at the front of the queue meanwhile. True means that a reset cut it
            // short, including one raised before this buffer began.
            const bool stopped = changed.wait_until(l, deadline, [&] { return resetting; });
            // A stopped buffer has played what its time so far (scaled back) amounts to.
            uint64_t played = total;
            const double scale = PlaybackTimeScale();
            // At 16000 bytes a second and scale 0.5, a reset after 0.025 s gives 0.025 / 0.5 *
            // 16000 = 800 bytes. Scale 0 leaves nothing to divide by, so a stopped buffer then
            // counts as unplayed.
            if (stopped && scale > 0) {
                double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                played = std::min<double>(double(total), elapsed / scale * bytesPerSecond);
            } else if (stopped) {
                played = 0;
            }
            const uint64_t align = std::max<WORD>(record->format.Format.nBlockAlign, 1);
            // Rounds down to whole blocks, so 803 bytes with block align 4 become 800.
            played -= played % align;
            // Read before the settings lock is taken below, since OutputPath locks the same
            // non-recursive mutex.
            const std::string path = OutputPath();
            {
                std::lock_guard<std::mutex> hold(TheSettings().lock);
                const auto* data = reinterpret_cast<const uint8_t*>(header->lpData);
                // Copies pass by pass: the offset wraps at the buffer length, and a step takes the
                // least of the rest of the pass, the rest of the played bytes and the room left
                // under the limit. A zero-length buffer has played 0, so the modulo is not
                // reached.
                for (uint64_t done = 0; done < played && record->played.size() < kRecordLimit;) {
                    uint64_t at = done % header->dwBufferLength;
                    uint64_t n = std::min<uint64_t>({header->dwBufferLength - at, played - done,
                                                     kRecordLimit - record->played.size()});
                    record->played.insert(record->played.end(), data + at, data + at + n);
                    done += n;
                }
                ++record->buffersDone;
                WriteWaveFile(path, record->format, record->played);
            }
            // The header leaves the queue and its flags change before the callback runs, so the
            // callback may unprepare it or write it again at once. After the unlock only its
            // address is used, as the owner may do anything with it by then.
            queue.pop_front();
            header->dwFlags = (header->dwFlags & ~DWORD(WHDR_INQUEUE)) | WHDR_DONE;
            // Covers the time in which the queue may already be empty but the callback has not
            // returned; a waiting waveOutReset needs both to be over.
            delivering = true;
            l.unlock();
            Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
            l.lock();
            delivering = false;
            // Stays set until the queue is empty, so one reset also cuts short the buffers behind
            // the current one.
            if (queue.empty()) resetting = false;
            changed.notify_all();
        }
    }

    const uintptr_t handle;
    const UINT device;
    const std::shared_ptr<WaveOutRecord> record;
    const DWORD_PTR callback, instance;
    const DWORD flags;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<WAVEHDR*> queue;
    bool resetting = false;
    bool delivering = false;
    bool closing = false;
    std::thread worker;
    std::atomic<std::thread::id> workerId{};
};

struct OutputTable {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<Output>> outputs;
    // Handles count up from here and are not handed out again, so a closed one is no longer found.
    // They lie far above the device numbers, which lets waveOutMessage take either kind in one
    // parameter.
    uintptr_t next = 0x57a00000;
};

OutputTable& Outputs()
{
    static OutputTable* table = new OutputTable;
    return *table;
}

// Gives shared ownership, so the output and its mutex outlive a waveOutClose on another thread
// while the caller uses them. Null for a handle that is unknown or closed.
std::shared_ptr<Output> FindOutput(HWAVEOUT handle)
{
    OutputTable& t = Outputs();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.outputs.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.outputs.end() ? nullptr : it->second;
}

// The device numbers' endpoints: the active render endpoints in the machine's order.
std::vector<platform::WString> DeviceEndpoints()
{
    // Built afresh on each call, so a device number can come to mean another endpoint when one
    // turns active or inactive. An output's record therefore goes by the endpoint id taken at
    // opening.
    std::vector<platform::WString> ids;
    for (Endpoint* e : Machine::Current().Endpoints(eRender, DEVICE_STATE_ACTIVE)) ids.push_back(e->Id());
    return ids;
}

bool FormatPlayable(const WAVEFORMATEX* f)
{
    if (!f || f->nChannels == 0 || f->nSamplesPerSec == 0 || f->nSamplesPerSec > 768000) return false;
    const WORD bits = f->wBitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // The derived fields must agree with the basic ones: 16-bit stereo at 44100 Hz needs a block
    // align of 2 * 2 = 4 and 4 * 44100 = 176400 bytes a second.
    if (f->nBlockAlign != f->nChannels * (bits / 8)) return false;
    if (f->nAvgBytesPerSec != f->nBlockAlign * f->nSamplesPerSec) return false;
    switch (f->wFormatTag) {
    case WAVE_FORMAT_PCM:
        return true;
    case WAVE_FORMAT_IEEE_FLOAT:
        return bits == 32;
    case WAVE_FORMAT_EXTENSIBLE: {
        // SubFormat lies in the 22 bytes that follow WAVEFORMATEX, so their declared presence is
        // checked before it is read.
        if (f->cbSize < 22) return false;
        const auto* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
        const GUID pcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
        GUID floating = pcm;
        floating.Data1 = 3;
        return x->SubFormat == pcm || (x->SubFormat == floating && bits == 32);
    }
    default:
        return false;
    }
}

// Returns from the enclosing function when a fault is set for the name, so it stands first, before
// arguments are checked or state changes.
#define SIM_WAVE_CHECKPOINT(name) \
    if (auto fault = ::sim::Checkpoint(name, MMSYSERR_ERROR)) return MMRESULT(*fault)

}  // namespace

void SetWaveOutPath(const std::string& path)
{
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> hold(s.lock);
    s.path = path;
    s.pathSet = true;
}

void SetPlaybackTimeScale(double scale)
{
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> hold(s.lock);
    s.scale = scale < 0 ? 0 : scale;
}

double PlaybackTimeScale()
{
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.scale;
}

std::vector<WaveOutRecord> WaveOutRecords()
{
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> hold(s.lock);
    std::vector<WaveOutRecord> copy;
    for (const auto& r : s.records) copy.push_back(*r);
    return copy;
}

std::optional<WaveOutRecord> LastWaveOutRecord()
{
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.records.empty()) return std::nullopt;
    return *s.records.back();
}

size_t WaveOutRetainedBytes()
{
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> hold(s.lock);
    size_t bytes = 0;
    for (const auto& r : s.records) bytes += sizeof(WaveOutRecord) + r->played.capacity();
    return bytes;
}

void ClearWaveOutRecords()
{
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> hold(s.lock);
    // An open output has its own reference to its record and goes on filling it, but the record no
    // longer appears in the list.
    s.records.clear();
}

size_t OpenWaveOutCount()
{
    OutputTable& t = Outputs();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.outputs.size();
}

}  // namespace sim

namespace platform {

UINT waveOutGetNumDevs()
{
    if (sim::Checkpoint("waveOutGetNumDevs", 0)) return 0;
    return UINT(sim::DeviceEndpoints().size());
}

MMRESULT waveOutMessage(HWAVEOUT device, UINT message, DWORD_PTR param1, DWORD_PTR param2)
{
    SIM_WAVE_CHECKPOINT("waveOutMessage");
    std::vector<WString> endpoints = sim::DeviceEndpoints();
    WString id;
    const auto number = reinterpret_cast<uintptr_t>(device);
    if (number < endpoints.size()) {
        id = endpoints[number];
    } else if (auto output = sim::FindOutput(device)) {
        id = output->record->endpointId;
    } else {
        return MMSYSERR_BADDEVICEID;
    }
    const size_t bytes = (id.size() + 1) * sizeof(WCHAR);
    switch (message) {
    case sim::kQueryFunctionInstanceIdSize:
        // The size is written as a pointer-sized value, as the 64-bit system does.
        if (!param1) return MMSYSERR_INVALPARAM;
        *reinterpret_cast<ULONG_PTR*>(param1) = ULONG_PTR(bytes);
        return MMSYSERR_NOERROR;
    case sim::kQueryFunctionInstanceId:
        // param2 is the size of the caller's buffer in bytes and must cover the terminator: a
        // 55-character id needs 56 * 2 = 112.
        if (!param1 || param2 < bytes) return MMSYSERR_INVALPARAM;
        std::memcpy(reinterpret_cast<void*>(param1), id.c_str(), bytes);
        return MMSYSERR_NOERROR;
    default:
        return MMSYSERR_NOTSUPPORTED;
    }
}

MMRESULT waveOutOpen(LPHWAVEOUT output, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags)
{
    SIM_WAVE_CHECKPOINT("waveOutOpen");
    const bool query = (flags & sim::kFormatQuery) != 0;
    if (!query && !output) return MMSYSERR_INVALPARAM;
    // Cleared before the remaining checks, so a failure further down leaves a null handle.
    if (output) *output = nullptr;
    const DWORD kind = flags & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) return MMSYSERR_NOTSUPPORTED;
    std::vector<WString> endpoints = sim::DeviceEndpoints();
    WString endpointId;
    if (device == WAVE_MAPPER) {
        // The mapper plays on the default device, else on the first one.
        if (endpoints.empty()) return MMSYSERR_BADDEVICEID;
        endpointId = endpoints.front();
        if (sim::Endpoint* d = sim::Machine::Current().DefaultEndpoint(eRender, eConsole))
            if (std::find(endpoints.begin(), endpoints.end(), d->Id()) != endpoints.end()) endpointId = d->Id();
    } else if (device < endpoints.size()) {
        endpointId = endpoints[device];
    } else {
        return MMSYSERR_BADDEVICEID;
    }
    if (!sim::FormatPlayable(format)) return WAVERR_BADFORMAT;
    if (query) return MMSYSERR_NOERROR;

    auto record = std::make_shared<sim::WaveOutRecord>();
    record->endpointId = endpointId;
    // For the mapper this is WAVE_MAPPER itself, so its outputs are remembered apart from those
    // opened by the number of the same endpoint.
    record->device = device;
    std::memcpy(&record->format, format,
                format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX));
    if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) record->format.Format.cbSize = 0;
    std::shared_ptr<sim::Output> opened;
    {
        sim::OutputTable& t = sim::Outputs();
        std::lock_guard<std::mutex> hold(t.lock);
        uintptr_t handle = ++t.next;
        opened = std::make_shared<sim::Output>(handle, device, record, callback, instance, flags);
        t.outputs[handle] = opened;
    }
    {
        // The new output takes the place of the last one of its device number.
        sim::Settings& s = sim::TheSettings();
        std::lock_guard<std::mutex> hold(s.lock);
        s.records.erase(std::remove_if(s.records.begin(), s.records.end(),
                                       [&](const std::shared_ptr<sim::WaveOutRecord>& r) { return r->device == device; }),
                        s.records.end());
        if (s.records.size() >= sim::kRememberedOutputs) s.records.erase(s.records.begin());
        s.records.push_back(record);
    }
    // Started once the table and the record list hold the output. The handle is stored before
    // WOM_OPEN goes out, so the callback can already use it.
    sim::Output::Start(opened);
    *output = opened->Handle();
    opened->Notify(WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT output, LPWAVEHDR header, UINT headerSize)
{
    SIM_WAVE_CHECKPOINT("waveOutPrepareHeader");
    if (!sim::FindOutput(output)) return MMSYSERR_INVALHANDLE;
    if (!header || headerSize < sizeof(WAVEHDR) || (!header->lpData && header->dwBufferLength)) return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT output, LPWAVEHDR header, UINT headerSize)
{
    SIM_WAVE_CHECKPOINT("waveOutUnprepareHeader");
    if (!sim::FindOutput(output)) return MMSYSERR_INVALHANDLE;
    if (!header || headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~DWORD(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT output, LPWAVEHDR header, UINT headerSize)
{
    SIM_WAVE_CHECKPOINT("waveOutWrite");
    auto o = sim::FindOutput(output);
    if (!o) return MMSYSERR_INVALHANDLE;
    if (!header || headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    std::lock_guard<std::mutex> hold(o->lock);
    // Tested under the output's lock, because the worker clears the flag under it; two
    // simultaneous writes of one header to this output cannot both pass.
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~DWORD(WHDR_DONE)) | WHDR_INQUEUE;
    o->queue.push_back(header);
    o->changed.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT output)
{
    SIM_WAVE_CHECKPOINT("waveOutReset");
    auto o = sim::FindOutput(output);
    if (!o) return MMSYSERR_INVALHANDLE;
    std::unique_lock<std::mutex> l(o->lock);
    // With nothing queued the flag must stay clear: the worker clears it only after a delivery, so
    // the next buffer written would be stopped at once.
    if (o->queue.empty()) return MMSYSERR_NOERROR;
    o->resetting = true;
    o->changed.notify_all();
    // Every queued buffer comes back (with its WOM_DONE) before the reset returns; from the
    // callback itself that cannot be waited for.
    if (o->workerId.load() != std::this_thread::get_id())
        o->changed.wait(l, [&] { return o->queue.empty() && !o->delivering; });
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT output)
{
    SIM_WAVE_CHECKPOINT("waveOutClose");
    std::shared_ptr<sim::Output> o;
    {
        sim::OutputTable& t = sim::Outputs();
        std::lock_guard<std::mutex> hold(t.lock);
        auto it = t.outputs.find(reinterpret_cast<uintptr_t>(output));
        if (it == t.outputs.end()) return MMSYSERR_INVALHANDLE;
        std::lock_guard<std::mutex> queueHold(it->second->lock);
        if (!it->second->queue.empty()) return WAVERR_STILLPLAYING;
        // The reference is taken before the erase, because the mutex locked just above lives in
        // the output and must outlast its guard.
        o = it->second;
        t.outputs.erase(it);
    }
    {
        std::lock_guard<std::mutex> hold(o->lock);
        o->closing = true;
        o->changed.notify_all();
    }
    // Joined with no lock held, since the worker needs the output's lock to see closing. A close
    // from inside the callback runs on the worker, which cannot join itself; it is detached and
    // ends after the callback returns, with its own reference keeping the output alive.
    if (o->worker.joinable()) {
        if (o->worker.get_id() == std::this_thread::get_id())
            o->worker.detach();
        else
            o->worker.join();
    }
    {
        std::lock_guard<std::mutex> hold(sim::TheSettings().lock);
        o->record->closed = true;
    }
    o->Notify(WOM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

}  // namespace platform
