#include "features/dummy_capture_stream.h"

#include "features/driver_answer.h"
#include "handler/handler_kit.h"

namespace kovra {

using namespace driver_answer;

uint32_t StartDummyCaptureStream(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (device.DataFlow == 0 || !IsSet(flag)) return KOVRA_UNSUPPORTED;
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
