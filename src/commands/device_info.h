// The device-information commands: what a device is (firmware revision, driver version,
// codec name), the system's DirectX version, the endpoint's names and the identity texts
// of its record. All of them are read-only: a set (flag 1) answers 0xFFFFFFFF before
// anything else; any other flag is a get. None reads the 64-bit argument.
#pragma once
#include <cstdint>

#include "kovra.h"

namespace kovra {

// "%04x" of the hardware revision of the endpoint's device, e.g. "1000" (nothing when no
// device of the system matches).
uint32_t GetFirmwareVer(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// The driver key's "DriverVersion" and "DriverDesc" registry values, as stored, e.g.
// "6.0.9366.1" and "Norvane High Definition Audio".
uint32_t GetDriverVer(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetAudioCodecName(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// The DirectX diagnostics' szDirectXVersionLongEnglish, e.g. "DirectX 12"; the device is
// not used.
uint32_t GetDirectXVer(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// The endpoint's friendly name ("Speakers (Norvane High Definition Audio)") and
// description ("Speakers") from its property store.
uint32_t GetDeviceFriendlyName(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetDeviceDesc(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// The record's DeviceInstanceId, EndpointId and SymbolicLink.
uint32_t GetDeviceID(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetExtraInfo(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetSymbolicLink(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
