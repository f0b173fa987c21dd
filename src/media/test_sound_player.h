// The test-sound player: one WAVE file spread over an endpoint's channels and handed to
// waveOut as one buffer, optionally looped. The exports PlayTestSound, PlayTestSoundLoop,
// StopTestSound and CloseTestSound are its entry points.
#pragma once
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

uint32_t PlayTestSoundLoopImpl(const WCHAR* path, uint32_t channelMask, const tDeviceIdentifier* device,
                               uint32_t loopCount);
uint32_t StopTestSoundImpl();
uint32_t CloseTestSoundImpl();

// Stops and closes an open output, so that nothing plays from the sample buffer any more
// and no playback callback follows (KovraUnInit, before the buffer goes).
void ShutDownTestSound();

// The waveOut device that plays `endpointId`: the first whose function-instance id is
// that id, else WAVE_MAPPER.
UINT ChooseWaveOutDevice(const platform::WString& endpointId);

}  // namespace kovra
