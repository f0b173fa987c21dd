#include "machine_format/references.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace machine_format {
namespace {

using nlohmann::json;

bool InRange(const json& object, const char* value, const char* minimum, const char* maximum)
{
    if (!object.contains(minimum) || !object.contains(maximum)) return false;
    double v = object[value].get<double>();
    return v >= object[minimum].get<double>() && v <= object[maximum].get<double>();
}

// Levels only with the range they lie in; a 32-bit value only inside its range.
void CheckRanges(const LeftOut& leftOut, const std::string& where, json* object)
{
    if (object->contains("levelsDb")) {
        bool inside = object->contains("minDb") && object->contains("maxDb");
        for (const json& level : (*object)["levelsDb"])
            inside = inside && level.get<double>() >= (*object)["minDb"].get<double>() &&
                     level.get<double>() <= (*object)["maxDb"].get<double>();
        if (!inside) {
            object->erase("levelsDb");
            leftOut("levels (their range was not read)", where);
        }
    }
    if (object->contains("value") && !InRange(*object, "value", "minimum", "maximum")) {
        for (const char* key : {"value", "minimum", "maximum", "stepping"}) object->erase(key);
        leftOut("value and range (the value was not read, or lies outside the range)", where);
    } else if (!object->contains("value") && (object->contains("minimum") || object->contains("maximum"))) {
        for (const char* key : {"minimum", "maximum", "stepping"}) object->erase(key);
        leftOut("range (its value was not read)", where);
    }
}

}  // namespace

void KeepReferencesWhole(json* machine, const LeftOut& leftOut)
{
    std::map<std::string, std::set<uint32_t>> parts;      // adapter name -> local ids
    // Adapter name -> connector id -> its part (data flow and type, where read).
    std::map<std::string, std::map<uint32_t, json>> connectors;
    if (machine->contains("adapters")) {
        for (json& adapter : (*machine)["adapters"]) {
            const std::string name = adapter["name"];
            const std::string where = "adapter " + adapter["deviceId"].get<std::string>();
            for (json& part : adapter["parts"]) {
                parts[name].insert(part["id"].get<uint32_t>());
                if (part.value("kind", "") == "connector")
                    connectors[name][part["id"].get<uint32_t>()] = part;
            }
            if (adapter.contains("links")) {
                json kept = json::array();
                for (const json& link : adapter["links"]) {
                    if (parts[name].count(link[0].get<uint32_t>()) && parts[name].count(link[1].get<uint32_t>()))
                        kept.push_back(link);
                    else
                        leftOut("link " + link.dump() + " (a part it joins was not read)", where);
                }
                adapter["links"] = std::move(kept);
            }
            for (json& part : adapter["parts"]) {
                const std::string partWhere = where + " part " + std::to_string(part["id"].get<uint32_t>());
                if (part.contains("driver")) CheckRanges(leftOut, partWhere + " driver", &part["driver"]);
                if (!part.contains("controls")) continue;
                // An input selector names one of the part's linked inputs; one whose selection
                // or link was not read is left out.
                json kept = json::array();
                for (json& control : part["controls"]) {
                    CheckRanges(leftOut, partWhere, &control);
                    if (control["kind"] == "input_selector") {
                        bool linked = false;
                        for (const json& link : adapter.value("links", json::array()))
                            linked = linked || (control.contains("selection") && link[0] == control["selection"] &&
                                                link[1] == part["id"]);
                        if (!linked) {
                            leftOut("input selector (its selection or the selected input's link was not read)",
                                          partWhere);
                            continue;
                        }
                    }
                    kept.push_back(std::move(control));
                }
                part["controls"] = std::move(kept);
            }
        }
    }
    if (machine->contains("connections")) {
        json kept = json::array();
        for (const json& c : (*machine)["connections"]) {
            // Only software-fixed connectors are joined.
            bool known = true;
            for (const char* end : {"a", "b"}) {
                auto& ofAdapter = connectors[c[end]["adapter"].get<std::string>()];
                auto connector = ofAdapter.find(c[end]["connector"].get<uint32_t>());
                known = known && connector != ofAdapter.end() &&
                        connector->second.value("connectorType", "") == "software_fixed";
            }
            if (known) kept.push_back(c);
            else leftOut("connection " + c.dump() + " (a connector it joins or its type was not read)", "connections");
        }
        (*machine)["connections"] = std::move(kept);
    }

    std::map<std::string, std::pair<std::string, std::string>> endpoints;  // id -> flow, state
    for (json& e : (*machine)["endpoints"]) {
        const std::string id = e["id"];
        endpoints[id] = {e["flow"], e.value("state", "active")};
        if (e.contains("adapter")) {
            const std::string adapter = e["adapter"];
            // A render endpoint is bound to a connector whose data flows out of the adapter,
            // a capture endpoint to one whose data flows in.
            auto connector = connectors[adapter].find(e["connector"].get<uint32_t>());
            if (connector == connectors[adapter].end() ||
                connector->second.value("dataFlow", "") != (e["flow"] == "render" ? "out" : "in")) {
                e.erase("adapter");
                e.erase("connector");
                e["topology"] = false;
                leftOut("binding to its adapter connector (the connector or its data flow was not read)",
                              "endpoint " + id);
            }
        }
        if (e.contains("volume")) CheckRanges(leftOut, "endpoint " + id + " volume", &e["volume"]);
    }
    if (machine->contains("defaults")) {
        json& defaults = (*machine)["defaults"];
        for (const char* flow : {"render", "capture"}) {
            if (!defaults.contains(flow)) continue;
            auto found = endpoints.find(defaults[flow].get<std::string>());
            if (found == endpoints.end() || found->second.first != flow || found->second.second != "active") {
                leftOut(std::string("default ") + flow + " endpoint (not listed as an active " + flow + " endpoint)",
                              "defaults");
                defaults.erase(flow);
            }
        }
        if (defaults.empty()) machine->erase("defaults");
    }
}

}  // namespace machine_format
