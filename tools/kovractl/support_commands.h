// The support loop's verbs and what they share: the check-up (doctor), replaying a trace on
// a machine (replay), and the file a support engineer attaches (bundle).
#pragma once
#include <string>
#include <vector>

#include "commands.h"

namespace kovractl {

// The "format" of a bundle's document (docs/bundle-format.md), and its version.
inline constexpr const char kBundleFormat[] = "kovra-bundle";
inline constexpr int kBundleFormatVersion = 1;

// The endpoints of the machine, whatever the library keeps: the simulated machine's, or on
// Windows the real one's as a capture reads it (no KovraInit needed).
struct MachineEndpoint {
    uint32_t flow = 0, state = 0;
    std::string endpointId, friendlyName;
};
std::vector<MachineEndpoint> MachineEndpoints(KovraLibrary& kovra);
// devices --all and doctor when KovraInit fails: every endpoint of the machine under
// "otherEndpoints" (also returned), each with `why` the library keeps none.
Json ListEndpointsWithoutLibrary(KovraLibrary& kovra, const std::string& why);

// The check-up as one JSON value (its lines for people written as it goes): the library,
// KovraInit's steps, the lists, the summary; the devices and other endpoints go into the
// verb's document. Starts and ends the library itself.
Json CheckUp(KovraLibrary& kovra);

int RunDoctor(KovraLibrary& kovra, const Options& options);
int RunReplay(KovraLibrary& kovra, const Options& options);
int RunBundle(KovraLibrary& kovra, const Options& options);

}  // namespace kovractl
