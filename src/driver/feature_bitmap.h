// Recognising the vendor's endpoints and reading the driver's feature words.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

using FeatureWords = std::array<uint32_t, 8>;

// The first software-fixed connector reachable from `part`: direction 0 follows the
// outgoing parts, 1 the incoming ones; null for any other direction or when none is found.
platform::ComPtr<IConnector> FindSoftwareConnector(IPart* part, uint32_t direction);

// Reads the V3 feature words at the filter that owns `part`: 0, or KOVRA_UNSUPPORTED on any
// failure. `out` may be null.
uint32_t GetSupportFeatureV3(IPart* part, IMMDeviceEnumerator* enumerator, FeatureWords* out);

// 0 when the endpoint belongs to the vendor's driver, KOVRA_UNSUPPORTED when it does not,
// KOVRA_NOT_FOUND for missing arguments or an unreachable topology.
uint32_t IsNorvaneDevice(IMMDeviceEnumerator* enumerator, const WCHAR* endpointId);

// The endpoint properties that keep feature words 0 and 4.
inline constexpr PROPERTYKEY kFeatureWord0Key{{0x2c6e2b76, 0x562d, 0x4584, {0xb8, 0x29, 0x19, 0xa5, 0xbc, 0xc0, 0xd5, 0xb9}}, 0};
inline constexpr PROPERTYKEY kFeatureWord4Key{{0x2c6e2b76, 0x562d, 0x4584, {0xb8, 0x29, 0x19, 0xa5, 0xbc, 0xc0, 0xd5, 0xb9}}, 1};

// What reading a listed device's feature words came to: the result code of the
// GetSupportFeature command (features/support_feature.cpp) and the words it answers.
struct FeatureBitmapReading {
    // 0; 3 when the driver is not ready (the words are all 0); KOVRA_NOT_FOUND when the device is
    // not listed or a step towards its filter failed; KOVRA_UNSUPPORTED when no filter answers the
    // bitmap. 0 also for an endpoint whose topology cannot be activated (taken as the
    // vendor's), with no words.
    uint32_t result = KOVRA_OK;
    // None when the filter was not reached or did not answer.
    std::optional<FeatureWords> words;
};

// Reads the eight feature words of the listed device whose endpoint is `endpointId` from its
// driver (the caller finds the device in its list; null when the list has none, which is
// logged and answered as not found): the V3 node query when the driver's interface is version 3 or later,
// else the filter's bitmap, else the bitmap of the filter behind the software-fixed
// connector. Logs the steps as "Vantor=>GetSupportFeature:: ..." and, when there are words,
// keeps words 0 and 4 in the endpoint's properties (kFeatureWord0Key, kFeatureWord4Key).
// CreateDeviceList reads every listed device this way.
FeatureBitmapReading ReadFeatureBitmap(const WCHAR* endpointId);

}  // namespace kovra
