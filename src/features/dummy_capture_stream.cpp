// A silent shared-mode capture stream that keeps a capture endpoint active. Its audio
// client lives in the device's interface record until the next set of the command or the
// device list's teardown.
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {
namespace {

// 50 ms in 100-ns units.
constexpr int64_t kDummyStreamBufferDuration = 500000;

}  // namespace

// Capture devices, set only. Stops and releases the record's stream, then starts a new one
// when the buffer's first 32-bit word is not 0. Answers 0 whatever the stream's outcome.
uint32_t StartDummyCaptureStream(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == kRender || !IsSet(flag)) return KOVRA_UNSUPPORTED;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    tCaptureDeviceInterface* capture = record->CaptureInterface.get();
    if (!capture || !capture->Device) return KOVRA_OK;

    if (capture->AudioClient) {
        capture->AudioClient->Stop();
        capture->AudioClient.Reset();
    }
    if (BufferValue<uint32_t>(buffer) == 0) return KOVRA_OK;

    if (FAILED(capture->Device->Activate(platform::IidOf<IAudioClient>(), CLSCTX_ALL, nullptr,
                                         capture->AudioClient.ReceiveVoid())) ||
        !capture->AudioClient)
        return KOVRA_OK;
    platform::CoTaskMem<WAVEFORMATEX> mixFormat;
    if (FAILED(capture->AudioClient->GetMixFormat(mixFormat.Receive())) || !mixFormat) return KOVRA_OK;
    if (capture->AudioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kDummyStreamBufferDuration, 0, mixFormat.Get(),
                                         nullptr) == S_OK)
        capture->AudioClient->Start();
    return KOVRA_OK;
}

}  // namespace kovra
