// Finding the controls of a device record's topology and registering for their changes.
#pragma once
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "devices/device_list.h"

namespace kovra {

// The capture records by instance path, for the render records' analog-path search, which
// looks for the capture records whose instance path contains the render record's. Built
// once from the capture list before the render list (the capture list does not change
// meanwhile), so that a machine with many devices does not compare every render record
// with every capture record: a record of the same instance path is found by it, and only
// those with a longer path are searched for it.
class CaptureInstanceIndex {
public:
    explicit CaptureInstanceIndex(tDeviceRecord* captureList);

    // In list order: the capture records whose instance path contains `instanceId`, and,
    // last, the first record without an instance path (the search ends at it), if it
    // comes before them.
    std::vector<tDeviceRecord*> Candidates(const platform::WString& instanceId) const;

private:
    struct Entry {
        size_t position;
        tDeviceRecord* record;
    };
    std::unordered_map<platform::WString, std::vector<Entry>> samePath_;
    std::vector<Entry> byLength_;  // every record before `end_`, longest path first
    std::optional<Entry> end_;     // the first record without an instance path
};

// 0, or 1 when the record has no path.
uint32_t GetCaptureInterface(tDeviceRecord& record, IMMDeviceEnumerator* enumerator);

// 0; 1 when the first path is empty; 2 when there is no path; 3 when the record has no
// DeviceInstanceId; 6 when the analog-path search meets a capture record without one.
// `captures`, when given, is the index of the capture list; without it the list is walked.
uint32_t GetRenderInterface(tDeviceRecord& record, IMMDeviceEnumerator* enumerator,
                            const CaptureInstanceIndex* captures = nullptr);

}  // namespace kovra
