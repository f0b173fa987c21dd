// Recognising the vendor's endpoints and reading the driver's feature words.
#pragma once
#include <array>
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

using FeatureWords = std::array<uint32_t, 8>;

// The first software-fixed connector reachable from `part`: direction 0 follows the
// outgoing parts, 1 the incoming ones; null for any other direction or when none is found.
platform::ComPtr<IConnector> FindSoftwareConnector(IPart* part, uint32_t direction);

// Reads the V3 feature words at the filter that owns `part`: 0, or 0xFFFFFFFF on any
// failure. `out` may be null.
uint32_t GetSupportFeatureV3(IPart* part, IMMDeviceEnumerator* enumerator, FeatureWords* out);

// 0 when the endpoint belongs to the vendor's driver, 0xFFFFFFFF when it does not,
// 0x00010001 for missing arguments or an unreachable topology.
uint32_t IsNorvaneDevice(IMMDeviceEnumerator* enumerator, const WCHAR* endpointId);

// Command handler: the device's eight feature words as "%u,%u,%u,%u,%u,%u,%u,%u"; word 0
// and word 4 are also stored as endpoint properties.
uint32_t GetSupportFeature(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

// The endpoint properties that keep feature words 0 and 4.
inline constexpr PROPERTYKEY kFeatureWord0Key{{0x2c6e2b76, 0x562d, 0x4584, {0xb8, 0x29, 0x19, 0xa5, 0xbc, 0xc0, 0xd5, 0xb9}}, 0};
inline constexpr PROPERTYKEY kFeatureWord4Key{{0x2c6e2b76, 0x562d, 0x4584, {0xb8, 0x29, 0x19, 0xa5, 0xbc, 0xc0, 0xd5, 0xb9}}, 1};

}  // namespace kovra
