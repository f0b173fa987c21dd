// Capture of adapters' topologies: every part of a filter with its control interfaces and
// jack descriptions, the links inside the filter, and the software-fixed connections
// between filters, found from the connectors the endpoints are joined to.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "capture/capture_notes.h"
#include "platform/owners.h"
#include "platform/platform.h"
#include "platform/wide.h"

namespace kovra::capture {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
using platform::GuidText;

class TopologyCapture {
public:
    using IdMapper = std::function<std::string(const std::string&)>;
    TopologyCapture(Notes& notes, IdMapper id) : notes_(notes), id_(std::move(id)) {}

    // The adapter (its name in the file) and local id of `connector`, a connector of an
    // adapter's filter; the adapter is captured the first time it is met. False when the
    // connector's filter cannot be read.
    bool AdapterOf(IConnector* connector, std::string* adapter, uint32_t* localId);

    // The adapters and connections met so far.
    void Write(nlohmann::json* adapters, nlohmann::json* connections) const;

private:
    // Captures the filter of `topology` unless already done; its name in the file.
    std::string Adapter(IDeviceTopology* topology, const std::string& deviceId);
    nlohmann::json Part(IPart* part, const std::string& where);
    void Controls(IPart* part, const std::string& where, nlohmann::json* out);
    void Jacks(IPart* part, const std::string& where, nlohmann::json* out);
    void Driver(const std::string& deviceId, const std::string& where, nlohmann::json* adapter);
    void Connection(IConnector* connector, const std::string& adapter, uint32_t localId, const std::string& where);

    Notes& notes_;
    platform::ComPtr<IMMDeviceEnumerator> enumerator_;
    IdMapper id_;
    std::map<std::string, std::string> names_;  // device id -> adapter name
    nlohmann::json adapters_ = nlohmann::json::array();
    std::set<std::pair<std::pair<std::string, uint32_t>, std::pair<std::string, uint32_t>>> connections_;
};

}  // namespace kovra::capture
