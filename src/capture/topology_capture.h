// Capture of adapters' topologies: every part of a filter with its control interfaces and
// jack descriptions, the links inside the filter, and the software-fixed connections
// between filters, found from the connectors the endpoints are joined to.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture_notes.h"
#include "machine_format/machine_description.h"
#include "platform/owners.h"
#include "platform/platform.h"
#include "platform/wide.h"

namespace kovra::capture {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
using platform::GuidText;

class TopologyCapture {
public:
    explicit TopologyCapture(Notes& notes) : notes_(notes) {}

    // The adapter (its device id) and local id of `connector`, a connector of an adapter's
    // filter; the adapter is captured the first time it is met. False when the connector's
    // filter cannot be read.
    bool AdapterOf(IConnector* connector, platform::WString* adapter, uint32_t* localId);

    // Gives the adapters met, in the order they were met, and the connections between them.
    // A connector whose data flow was refused takes the flow of the endpoint bound to it
    // (`endpoints`), the one flow Windows binds such an endpoint to.
    void Write(const std::vector<sim::EndpointDescription>& endpoints, std::vector<sim::AdapterDescription>* adapters,
               std::vector<sim::ConnectionDescription>* connections);

private:
    // Captures the filter of `topology` unless already done.
    void Adapter(IDeviceTopology* topology, const std::string& deviceId);
    bool Part(IPart* part, const std::string& where, sim::PartDescription* out);
    void Controls(IPart* part, const std::string& where, sim::PartDescription* out);
    void Jacks(IPart* part, const std::string& where, sim::PartDescription* out);
    void Driver(const platform::WString& deviceId, const std::string& where, sim::AdapterDescription* adapter);
    void Connection(IConnector* connector, const platform::WString& adapter, uint32_t localId, const std::string& where);
    // `what` of part `localId` of the adapter being read was not read because `call` of the
    // part failed with `hr`: a note, and a failure of that part for the machine that loads
    // the file.
    void PartFailed(const std::string& what, const std::string& where, HRESULT hr, const std::string& call,
                    uint32_t localId);
    // The parts part `localId` lists downstream (or upstream), in its order.
    std::vector<uint32_t> Neighbours(IPart* part, uint32_t localId, bool upstream, const std::string& where);

    Notes& notes_;
    platform::ComPtr<IMMDeviceEnumerator> enumerator_;
    std::set<std::string> met_;  // device ids of the adapters captured
    platform::WString reading_;  // the device id of the adapter whose parts are being read
    std::set<std::pair<std::string, uint32_t>> flowUnknown_;  // connectors (device id, local id) whose flow was refused
    std::vector<sim::AdapterDescription> adapters_;
    // Both ends of each connection, the lesser first: (position in adapters_, local id).
    std::set<std::pair<std::pair<size_t, uint32_t>, std::pair<size_t, uint32_t>>> connections_;
};

}  // namespace kovra::capture
