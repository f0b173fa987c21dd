// The host's one event callback and the event contexts of the library's own changes.
#pragma once
#include <atomic>
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// Which notification object or subsystem reports an event (third callback value).
enum ControlKind : uint32_t {
    kKindEndpointVolume = KOVRA_KIND_ENDPOINT_VOLUME,
    kKindAnalogVolume = KOVRA_KIND_ANALOG_VOLUME,
    kKindAnalogMute = KOVRA_KIND_ANALOG_MUTE,
    kKindAnalogAgc = KOVRA_KIND_ANALOG_AGC,
    kKindAnalogLoudness = KOVRA_KIND_ANALOG_LOUDNESS,
    kKindCaptureLoudness = KOVRA_KIND_CAPTURE_LOUDNESS,
    kKindSystem = KOVRA_KIND_SYSTEM,
    kKindTestSound = KOVRA_KIND_TEST_SOUND,
    kKindFeatureSwitch = KOVRA_KIND_FEATURE_SWITCH,
    kKindBass = KOVRA_KIND_BASS,
    kKindTreble = KOVRA_KIND_TREBLE,
    kKindCaptureAgc = KOVRA_KIND_CAPTURE_AGC,
    kKindHeadphoneAmplifier = KOVRA_KIND_HEADPHONE_AMPLIFIER,
    kKindAudioSession = KOVRA_KIND_AUDIO_SESSION,
    kKindDriverNode = KOVRA_KIND_DRIVER_NODE,
    kKindJackDetection = KOVRA_KIND_JACK_DETECTION,
};

// Event codes (fourth callback value).
enum : uint32_t {
    kEventChanged = KOVRA_EVENT_CHANGED,
    kEventDefaultMultimedia = KOVRA_EVENT_DEFAULT_MULTIMEDIA,
    kEventPropertyChanged = KOVRA_EVENT_PROPERTY_CHANGED,
    kEventDeviceFormatChanged = KOVRA_EVENT_DEVICE_FORMAT_CHANGED,
    kEventExclusiveModeOverride = KOVRA_EVENT_EXCLUSIVE_TAKEOVER,
    kEventDefaultCommunications = KOVRA_EVENT_DEFAULT_COMMUNICATIONS,
};

// The event context of every change the library makes itself through endpoint-volume and
// topology-control interfaces, so that its own notification objects can tell those changes
// from other applications'. {4B6F7672-612D-4C69-6272-617279457674}
inline constexpr GUID LibraryEventContext{0x4b6f7672, 0x612d, 0x4c69, {0x62, 0x72, 0x61, 0x72, 0x79, 0x45, 0x76, 0x74}};

// The event context of the changes the driver's level commands (amplifier, equaliser,
// boost, automatic gain) and the capture input selection make. It is not
// LibraryEventContext: the library's notification objects report these changes to the host
// as they would another application's. {C54782E0-34FA-45C7-8B5B-CB26ADD0F269}
inline constexpr GUID kFeatureLevelContext{0xc54782e0, 0x34fa, 0x45c7, {0x8b, 0x5b, 0xcb, 0x26, 0xad, 0xd0, 0xf2, 0x69}};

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
