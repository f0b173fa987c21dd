// A device's settings that can be read and written back (levels per channel and mute,
// format, default roles, enable state, analog paths, feature switches, effect parameters the
// library persists), each named by its profile key (host/profile_format.h); and a profile
// compared with the devices of the lists, found again by endpoint id.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/device.h"
#include "host/device_lists.h"
#include "host/profile_format.h"

namespace kovra::host {

class DeviceSettings {
public:
    explicit DeviceSettings(const Device& device) : device_(device) {}

    // Every setting the device answers, in the order they are written back (each read a probe).
    Json ReadAll() const;
    // The setting's value now; null when the device does not answer it.
    Json Read(const SettingKey& key) const;
    // Writes one setting (its value checked by the profile's reader); the call's result, or
    // false with why in `why` when the setting cannot be written as such.
    bool Write(const SettingKey& key, const Json& value, uint32_t* rc, std::string* why) const;

private:
    std::vector<SettingKey> Paths() const;
    Reply Get(const char* name, uint64_t argument) const { return device_.Probe(name, argument); }
    uint32_t Set(const char* name, const void* value, size_t size, uint64_t argument) const
    {
        return device_.Set(name, value, size, argument);
    }
    uint32_t SetFloat(const char* name, double value, uint64_t argument) const;
    uint32_t SetWord(const char* name, uint32_t value, uint64_t argument) const { return Set(name, &value, sizeof value, argument); }

    const Device& device_;
};

// The device of the lists with that endpoint id (exact first, then case folded); null.
const ListedDevice* FindByEndpoint(const std::vector<ListedDevice>& devices, const std::string& endpointId);

// A setting whose value on the machine differs from the profile's.
struct ProfileDifference {
    const ListedDevice* device;
    const ProfileDevice* saved;
    SettingKey key;
    Json machine, profile;
};
// What differs between the profile and the devices (each opened by `open`, so that its calls
// go where the host keeps them); the profile's devices the lists do not have go to `missing`.
using DeviceOpener = std::function<Device(const ListedDevice&)>;
std::vector<ProfileDifference> CompareProfile(const Profile& profile, const std::vector<ListedDevice>& devices,
                                              const DeviceOpener& open, std::vector<const ProfileDevice*>* missing);
// The order of writes back: an endpoint is shown first and hidden last, and the defaults come
// after the device's other settings (a smaller number first).
int WriteOrder(const ProfileDifference& difference);

}  // namespace kovra::host
