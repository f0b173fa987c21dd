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

// Size of the player's sample buffer.
inline constexpr size_t kTestSoundBufferSize = 33554432;

// The sample buffer, owned by the player: KovraInit reserves it (when it is not there yet;
// without it nothing plays), KovraUnInit releases it once no output may read it any more
// (ShutDownTestSound); an output that cannot be closed keeps it for a later KovraInit or
// KovraUnInit rather than read freed memory.
void ReserveTestSoundBuffer();
void ReleaseTestSoundBuffer();
bool HasTestSoundBuffer();

// Stops and closes an open output, so that nothing plays from the sample buffer any more
// and no playback callback follows (KovraUnInit, before the buffer goes). An output that
// cannot be closed is kept and tried again at the next call. True when no output is open
// any more; false while one may still read the sample buffer, which must then stay.
bool ShutDownTestSound();

// The waveOut device that plays `endpointId`: the first whose function-instance id is
// that id, else WAVE_MAPPER.
UINT ChooseWaveOutDevice(const platform::WString& endpointId);

}  // namespace kovra
