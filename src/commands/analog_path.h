// The analog-path ("AA") controls: the volume and mute nodes on the path along which the
// codec mixes an analog input (microphone, line in, ...) straight into an output. They are
// reached two ways:
// - from a capture device whose input feeds such a path: its AAVolumeNode and AAMuteNode
//   (GetAAMaxVol, GetAAMinVol, GetAAVolStep, AAVolumeControl, AAVolumeScalarControl,
//   AAMuteControl);
// - from a render device, which lists every path mixed into it in AAPath: GetAANum and
//   GetAAInfo enumerate the list, the Ex commands pick one entry by its pair of device
//   types (a tAAPathSelector).
// Each call activates the part's IAudioVolumeLevel or IAudioMute anew and releases it
// before returning; nothing is cached. Levels are dB, written "%f"; mute states "%d". A
// set takes its value raw from the buffer's first four bytes; every write carries
// LibraryEventContext.
//
// Where a level or scalar command needs the part's range it reads it exactly as the range
// commands report it: printed "%f" and scanned back, so -34.5 dB is used as the value of
// "-34.500000".
#pragma once
#include <cstdint>

#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// What the argument of the Ex commands points to (the argument is the address of a pointer
// to it): InputType, e.g. 2 microphone; OutputType, e.g. 1 speaker; Channel, 0-based or
// 0xFFFFFFFF for the master, read only by AAVolumeControlEx and AAVolumeScalarControlEx.
using tAAPathSelector = KovraAAPathSelector;

// One record of GetAAInfo, written raw and little-endian.
using tAAInfoRecord = KovraAAInfoRecord;
static_assert(sizeof(tAAInfoRecord) == 12, "the host reads 12-byte records");

// As many records as fit whole into the host's 1024 bytes; GetAAInfo writes no more.
inline constexpr uint32_t kMaxAAInfoRecords = KOVRA_BUFFER_BYTES / sizeof(tAAInfoRecord);  // 85

// Capture side.
uint32_t GetAAMaxVol(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetAAMinVol(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetAAVolStep(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t AAVolumeControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t AAVolumeScalarControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t AAMuteControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

// Render side.
uint32_t GetAANum(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetAAInfo(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetAAMaxVolEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetAAMinVolEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetAAVolStepEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t AAVolumeControlEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t AAVolumeScalarControlEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t AAMuteControlEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
