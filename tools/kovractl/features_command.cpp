// kovractl features DEVICE: one device's feature words, the features they announce, and
// the current value of every feature command that answers for the device.
//
//   kovractl features render:0
//   kovractl --json features capture:0
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "host/features.h"

namespace kovractl {

// The features are the host model's (host/features.h).
using kovra::host::FeatureNames;
using kovra::host::FeatureValue;

int RunDeviceFeatures(KovraLibrary& kovra, const Options& options)
{
    if (options.arguments.size() != 1)
        return Out().Usage("\"" + options.arguments[1] + "\" is one word too many", "features, or features render:0");
    if (!StartLibrary(kovra)) return 1;
    tDeviceIdentifier device{};
    if (!ResolveDevice(kovra, options.arguments[0], &device)) {
        EndLibrary(kovra);
        return 2;
    }
    Out().Set("device", DeviceJson(kovra, device));

    const kovra::host::Device reader = RecordedDevice(kovra, device);
    const kovra::host::FeatureWords words = kovra::host::ReadFeatureWords(reader);
    std::vector<std::string> names = words.known ? FeatureNames(words.words) : std::vector<std::string>{};
    std::vector<FeatureValue> answers = kovra::host::ReadFeatureValues(reader);
    EndLibrary(kovra);

    Out().Set("featureWords", words.known ? Json(std::vector<uint32_t>(words.words, words.words + 8)) : Json(nullptr));
    Out().Set("features", names);
    Json values = Json::array();
    for (const FeatureValue& a : answers)
        values.push_back({{"command", a.label}, {"meaning", a.meaning}, {"value", TypedText(a.value)}});
    Out().Set("values", values);

    Out().Line("%s  feature words: %s", DeviceWord(device).c_str(), words.known ? words.text.c_str() : "(none)");
    for (const std::string& name : names) Out().Line("  + %s", name.c_str());
    Out().Line("%-38s %-40s %s", "COMMAND", "MEANING", "VALUE");
    for (const FeatureValue& a : answers) Out().Line("%-38s %-40s %s", a.label.c_str(), a.meaning.c_str(), a.value.c_str());
    return Out().Status();
}

}  // namespace kovractl
