// The host's one event callback and the library's own event context.
#pragma once
#include <atomic>
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// Which notification object or subsystem reports an event (third callback value).
enum ControlKind : uint32_t {
    kKindEndpointVolume = 0,
    kKindAnalogVolume = 1,
    kKindAnalogMute = 2,
    kKindAnalogAgc = 3,
    kKindAnalogLoudness = 4,
    kKindCaptureLoudness = 6,
    kKindSystem = 7,
    kKindTestSound = 8,
    kKindFeatureSwitch = 10,
    kKindBass = 12,
    kKindTreble = 13,
    kKindCaptureAgc = 14,
    kKindHeadphoneAmplifier = 15,
    kKindAudioSession = 16,
    kKindDriverNode = 17,
    kKindJackDetection = 18,
};

// Event codes (fourth callback value).
enum : uint32_t {
    kEventChanged = 0,
    kEventDefaultMultimedia = 64,
    kEventPropertyChanged = 128,
    kEventDeviceFormatChanged = 256,
    kEventExclusiveModeOverride = 512,
    kEventDefaultCommunications = 1024,
};

// The event context of every change the library makes itself through endpoint-volume and
// topology-control interfaces, so that its own notification objects can tell those changes
// from other applications'. {4B6F7672-612D-4C69-6272-617279457674}
inline constexpr GUID LibraryEventContext{0x4b6f7672, 0x612d, 0x4c69, {0x62, 0x72, 0x61, 0x72, 0x79, 0x45, 0x76, 0x74}};

// The registration of RegisterCallbackFunction. Reads and writes are atomic so that a
// notification thread sees either the old or the new pointer, never a torn one.
struct ClientRegistration {
    std::atomic<KovraCallback> callback{nullptr};
    std::atomic<void*> context{nullptr};
};
ClientRegistration& ClientCallback();

// Calls the host's callback, if one is registered, on the calling thread.
void NotifyClient(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event);

}  // namespace kovra
