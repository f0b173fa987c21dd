#include "capture/driver_capture.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "capture/topology_capture.h"
#include "ks/ks_request.h"

namespace kovra::capture {
namespace {

using nlohmann::json;

// KSNODETYPE_DEV_SPECIFIC, the nodes the driver answers for.
constexpr GUID kDevSpecific{0x941c7ac0, 0xc559, 0x11d0, {0x8a, 0x2b, 0x00, 0xa0, 0xc9, 0x25, 0x5a, 0xc1}};

// HRESULTs that say the driver does not have the property at all (not a refusal worth a
// note): the set or the id is unknown, or the element is not found.
bool NotAnswered(HRESULT hr)
{
    return hr == static_cast<HRESULT>(0x80070492) || hr == static_cast<HRESULT>(0x80070490) ||
           hr == static_cast<HRESULT>(0x80070032) || hr == static_cast<HRESULT>(0x80070001);
}

json Words(const std::array<uint32_t, 8>& words)
{
    json out = json::array();
    for (uint32_t w : words) {
        char text[12];
        std::snprintf(text, sizeof text, "0x%08x", w);
        out.push_back(text);
    }
    return out;
}

void Refusal(Notes& notes, const std::string& what, const std::string& where, HRESULT hr)
{
    if (!NotAnswered(hr)) notes.Refused(what, where, hr);
}

void CaptureNode(IKsControl* control, uint32_t localId, const std::string& where, Notes& notes, json* part)
{
    json driver = json::object();
    GUID guid{};
    HRESULT hr = SendNodeProperty(control, kNodeTypeQuery, kKsGet | kKsTopology, localId, &guid, sizeof guid);
    if (SUCCEEDED(hr)) driver["nodeType"] = GuidText(guid);
    else Refusal(notes, "driver node type", where, hr);
    hr = SendNodeProperty(control, kNodeFeatureQuery, kKsGet | kKsTopology, localId, &guid, sizeof guid);
    if (SUCCEEDED(hr)) driver["feature"] = GuidText(guid);
    else Refusal(notes, "driver node feature", where, hr);

    uint8_t reply[92] = {};
    ULONG returned = 0;
    hr = SendNodeProperty(control, kAudioDevSpecific, kKsBasicSupport | kKsTopology, localId, reply, sizeof reply,
                          &returned);
    if (SUCCEEDED(hr) && returned == 92) {
        std::memcpy(&guid, reply + 60, sizeof guid);
        driver["basicSupport"] = GuidText(guid);
    } else if (SUCCEEDED(hr) && returned == 72) {
        driver["range"] = "stepping";
    } else if (SUCCEEDED(hr) && returned == 64) {
        driver["range"] = "bounds";
    } else if (FAILED(hr)) {
        Refusal(notes, "driver basic support", where, hr);
    }

    uint32_t terminals[64] = {};
    hr = SendNodeProperty(control, kOutputTerminalList, kKsGet | kKsTopology, localId, terminals, sizeof terminals,
                          &returned);
    if (SUCCEEDED(hr) && returned >= 4 && returned <= sizeof terminals) {
        json list = json::array();
        for (ULONG i = 0; i < returned / 4; ++i) list.push_back(terminals[i]);
        driver["terminals"] = std::move(list);
    }
    // Values addressed by index: the third-party set or the
    // virtual-surround set, both read with id 4; id 2 of the set answers their number.
    constexpr uint32_t kReadIndexed = 4;
    const GUID* const kIndexedSets[] = {&kThirdPartySet, &kVirtualSurroundSet};
    for (const GUID* set : kIndexedSets) {
        uint32_t count = 0;
        hr = SendNodeProperty(control, {*set, 2}, kKsGet | kKsTopology, localId, &count, sizeof count);
        if (FAILED(hr) || count == 0) continue;
        if (count > 4096) {
            notes.Refused("driver indexed values (a count of " + std::to_string(count) + ")", where, E_UNEXPECTED);
            break;
        }
        json values = json::array();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t reply[3] = {};
            hr = SendIndexedProperty(control, {*set, kReadIndexed}, kKsGet | kKsTopology, localId, i, nullptr,
                                     reply, sizeof reply);
            if (FAILED(hr)) {
                notes.Refused("driver indexed value " + std::to_string(i), where, hr);
                values = nullptr;
                break;
            }
            values.push_back(reply[2]);
        }
        if (!values.is_null()) driver["values"] = std::move(values);
        break;
    }
    if (driver.empty()) return;
    // The device-specific value the driver answers is the node's control value.
    for (const json& c : part->value("controls", json::array()))
        if (c.value("kind", "") == "device_specific")
            for (const char* key : {"value", "minimum", "maximum", "stepping"})
                if (c.contains(key)) driver[key] = c[key];
    (*part)["driver"] = std::move(driver);
}

}  // namespace

void CaptureDriver(IKsControl* control, const std::string& where, Notes& notes, json* adapter)
{
    uint32_t version = 0;
    HRESULT hr = SendFilterProperty(control, kDriverInterfaceVersion, kKsGet, &version, sizeof version);
    bool vendor = hr != static_cast<HRESULT>(0x80070492);
    if (SUCCEEDED(hr)) (*adapter)["interfaceVersion"] = version >> 16;
    else Refusal(notes, "driver interface version", where, hr);
    std::array<uint32_t, 8> words{};
    hr = SendFilterProperty(control, kDriverFeatureBitmap, kKsGet, words.data(), sizeof words);
    if (SUCCEEDED(hr)) (*adapter)["featureBitmap"] = Words(words);
    else if (hr == kDeviceNotReady) (*adapter)["deviceNotReady"] = true;
    else Refusal(notes, "driver feature bitmap", where, hr);

    for (json& part : (*adapter)["parts"]) {
        uint32_t localId = part["id"];
        if (part.value("kind", "subunit") == "connector") continue;
        if (part["subType"] != GuidText(kDevSpecific)) continue;
        if (!adapter->contains("featureV3")) {
            hr = SendNodeProperty(control, kGetSupportFeatureV3, kKsGet, localId, words.data(), sizeof words);
            if (SUCCEEDED(hr)) (*adapter)["featureV3"] = Words(words);
        }
        if (vendor) CaptureNode(control, localId, where + " part " + std::to_string(localId), notes, &part);
    }
}

}  // namespace kovra::capture
