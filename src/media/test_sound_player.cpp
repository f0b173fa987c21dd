#include "media/test_sound_player.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "devices/device_list.h"
#include "frame/library_state.h"
#include "media/channel_expansion.h"
#include "media/output_format.h"
#include "media/wave_reader.h"
#include "notify/client_callback.h"

namespace kovra {
namespace {

// Driver messages of waveOutMessage: the size in bytes of a device's function-instance id
// (its endpoint id, with the terminator), and the id itself.
constexpr UINT kQueryFunctionInstanceId = 0x811;
constexpr UINT kQueryFunctionInstanceIdSize = 0x812;
// The buffer the id is read into.
constexpr size_t kInstanceIdBufferSize = 512;

// The player's process-wide state: one format, one header, one output.
struct TestSoundState {
    WAVEFORMATEXTENSIBLE TestSoundFormat{};
    WAVEHDR TestSoundHeader{};
    // Read by the playback callback on the service's thread.
    std::atomic<HWAVEOUT> TestSoundOutput{nullptr};
    // An output that was forgotten by the callback but could not be closed: it may still
    // read the header and the buffer, so it is kept (with both) and closed again at
    // the next close, play or KovraUnInit.
    HWAVEOUT unclosedOutput = nullptr;
    bool headerPrepared = false;
    // The samples the output plays, kTestSoundBufferSize bytes.
    std::unique_ptr<uint8_t[]> buffer;
};

TestSoundState& TestSound()
{
    static TestSoundState* state = new TestSoundState;
    return *state;
}

// WOM_DONE of the output that is open now reaches the host; messages of an output that
// was closed meanwhile, WOM_OPEN and WOM_CLOSE cause nothing.
void CALLBACK PlaybackCallback(HWAVEOUT output, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    if (message != WOM_DONE || !output || output != TestSound().TestSoundOutput.load()) return;
    NotifyClient(0, 0, kKindTestSound, 0);
}

// The device format's channel layout through the policy configuration; false when it
// cannot be read.
bool ReadEndpointLayout(const platform::WString& endpointId, DeviceLayout* layout)
{
    IPolicyConfigVista* policy = Library().PolicyConfig.Get();
    if (!policy) return false;
    platform::CoTaskMem<WAVEFORMATEX> format;
    if (FAILED(policy->GetDeviceFormat(endpointId.c_str(), FALSE, format.Receive())) || !format) return false;
    *layout = ReadDeviceLayout(*format.Get());
    return true;
}

}  // namespace

UINT ChooseWaveOutDevice(const platform::WString& endpointId)
{
    const UINT count = platform::waveOutGetNumDevs();
    for (UINT device = 0; device < count; ++device) {
        // The size comes back pointer-sized on 64-bit systems.
        ULONG_PTR size = 0;
        auto handle = reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(device));
        if (platform::waveOutMessage(handle, kQueryFunctionInstanceIdSize, reinterpret_cast<DWORD_PTR>(&size), 0) !=
                MMSYSERR_NOERROR ||
            size == 0)
            continue;
        WCHAR id[kInstanceIdBufferSize / sizeof(WCHAR)] = {};
        // The last unit stays a terminator whatever the device writes.
        const ULONG_PTR room = std::min<ULONG_PTR>(size, sizeof id - sizeof(WCHAR));
        if (platform::waveOutMessage(handle, kQueryFunctionInstanceId, reinterpret_cast<DWORD_PTR>(id), room) !=
            MMSYSERR_NOERROR)
            continue;
        if (endpointId == id) return device;
    }
    return WAVE_MAPPER;
}

uint32_t PlayTestSoundLoopImpl(const WCHAR* path, uint32_t channelMask, const tDeviceIdentifier* device,
                               uint32_t loopCount)
{
    TestSoundState& state = TestSound();
    if (!device || device->DataFlow > 1) return KOVRA_NOT_FOUND;
    tDeviceRecord* record = GetDevListPosById(device->DataFlow, device->Id);
    if (!record || !state.buffer) return KOVRA_NOT_FOUND;
    // One output, one header, one buffer: a sound still open is stopped and closed before
    // the buffer is filled again. While an earlier output cannot be closed, the buffer and
    // the header are still its own and nothing new plays.
    if (!ShutDownTestSound()) return KOVRA_NOT_FOUND;

    DWORD dataSize = 0;
    platform::ScopedHandle file(WaveOpenFile(path, &state.TestSoundFormat, &dataSize));
    if (!file.IsValid()) return KOVRA_NOT_FOUND;
    WAVEFORMATEXTENSIBLE& format = state.TestSoundFormat;
    if (!SourceFormatUsable(format.Format)) return KOVRA_NOT_FOUND;
    const uint32_t bytesPerSample = format.Format.wBitsPerSample / 8u;
    // Frames are counted by the file's block alignment; the source never reads past the
    // samples the file holds.
    const size_t frames = std::min<size_t>(dataSize / format.Format.nBlockAlign, dataSize / bytesPerSample);

    DeviceLayout endpoint;
    if (!ReadEndpointLayout(record->EndpointId, &endpoint)) return KOVRA_NOT_FOUND;
    const OutputLayout layout = ChooseOutputLayout(channelMask, endpoint);
    const uint64_t bufferLength = uint64_t(layout.channels) * dataSize;
    if (layout.channels == 0 || bufferLength > kTestSoundBufferSize) return KOVRA_NOT_FOUND;
    if (!BuildOutputFormat(&format, layout.channels, channelMask)) return KOVRA_NOT_FOUND;

    std::unique_ptr<uint8_t[]> samples(new (std::nothrow) uint8_t[dataSize]);
    if (!samples) return KOVRA_NOT_FOUND;
    // What the file does not hold (a data chunk cut short) plays as silence.
    std::memset(samples.get(), SilenceByte(format.Format.wBitsPerSample), dataSize);
    DWORD read = 0;
    platform::ReadFile(file.Get(), samples.get(), dataSize, &read, nullptr);
    uint8_t* buffer = state.buffer.get();
    std::memset(buffer, 0x80, kTestSoundBufferSize);
    ExpandMono(samples.get(), frames, bytesPerSample, layout.channels,
               IsAllSpeakerMask(channelMask) ? kEveryChannel : layout.target, buffer);

    const UINT waveDevice = ChooseWaveOutDevice(record->EndpointId);
    HWAVEOUT output = nullptr;
    const MMRESULT opened = platform::waveOutOpen(&output, waveDevice, &format.Format,
                                                  reinterpret_cast<DWORD_PTR>(&PlaybackCallback), 0, CALLBACK_FUNCTION);
    WAVEHDR& header = state.TestSoundHeader;
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<LPSTR>(buffer);
    header.dwBufferLength = DWORD(bufferLength);
    if (opened == MMSYSERR_NOERROR && output) {
        state.TestSoundOutput.store(output);
        if (loopCount > 1) {
            header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
            header.dwLoops = loopCount;
        }
        if (platform::waveOutPrepareHeader(output, &header, sizeof header) == MMSYSERR_NOERROR) {
            state.headerPrepared = true;
            platform::waveOutWrite(output, &header, sizeof header);
        }
    }
    return KOVRA_OK;
}

uint32_t StopTestSoundImpl()
{
    if (HWAVEOUT output = TestSound().TestSoundOutput.load()) platform::waveOutReset(output);
    return KOVRA_OK;
}

uint32_t CloseTestSoundImpl()
{
    ShutDownTestSound();
    return KOVRA_OK;
}

bool ShutDownTestSound()
{
    TestSoundState& state = TestSound();
    // Forgotten first, so that the buffers the reset returns reach no one; kept until it
    // is closed.
    if (HWAVEOUT output = state.TestSoundOutput.exchange(nullptr)) state.unclosedOutput = output;
    const HWAVEOUT output = state.unclosedOutput;
    if (!output) return true;
    // A close that is refused (after a failed reset the buffer is still queued and the
    // device answers WAVERR_STILLPLAYING) is tried once more after another reset. One that
    // fails both times leaves the output open: it is kept for the next attempt instead of
    // being forgotten while it may still play from the buffer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        platform::waveOutReset(output);
        if (state.headerPrepared &&
            platform::waveOutUnprepareHeader(output, &state.TestSoundHeader, sizeof state.TestSoundHeader) ==
                MMSYSERR_NOERROR)
            state.headerPrepared = false;
        if (platform::waveOutClose(output) == MMSYSERR_NOERROR) {
            state.unclosedOutput = nullptr;
            state.headerPrepared = false;  // the header goes with its output
            return true;
        }
    }
    return false;
}

void ReserveTestSoundBuffer()
{
    TestSoundState& state = TestSound();
    if (!state.buffer) state.buffer.reset(new (std::nothrow) uint8_t[kTestSoundBufferSize]);
}

void ReleaseTestSoundBuffer()
{
    if (ShutDownTestSound()) TestSound().buffer.reset();
}

bool HasTestSoundBuffer() { return TestSound().buffer != nullptr; }

uint32_t PlayTestSoundImpl(const WCHAR* path, uint32_t channelMask, const tDeviceIdentifier* device)
{
    if (!device) return KOVRA_NOT_FOUND;
    const tDeviceIdentifier copy = *device;
    return PlayTestSoundLoopImpl(path, channelMask, &copy, 1);
}

}  // namespace kovra
