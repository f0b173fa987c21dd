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
// PlayTestSoundLoopImpl once, on a copy of the identifier.
uint32_t PlayTestSoundImpl(const WCHAR* path, uint32_t channelMask, const tDeviceIdentifier* device);
uint32_t StopTestSoundImpl();
uint32_t CloseTestSoundImpl();

// Stops and closes an open output, so that nothing plays from the sample buffer any more
// and no playback callback follows (KovraUnInit, before the buffer goes). An output that
// cannot be closed is kept and tried again at the next call. True when no output is open
// any more; false while one may still read the sample buffer, which must then stay.
bool ShutDownTestSound();

// The waveOut device that plays `endpointId`: the first whose function-instance id is
// that id, else WAVE_MAPPER.
UINT ChooseWaveOutDevice(const platform::WString& endpointId);

}  // namespace kovra
