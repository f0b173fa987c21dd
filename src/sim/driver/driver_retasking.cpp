// The vendor driver's jack-retasking properties on an adapter filter. The driver retasks
// the jacks of the adapter's connectors (the connectors with jack descriptions):
//   id 1  the selected jack: the local id of the connector the other ids address
//         (set: a connector with jacks, else ERROR_INVALID_PARAMETER); the first such
//         connector until a set;
//   id 2  the selected jack's function, one of kFunctions (set: out of range
//         ERROR_INVALID_PARAMETER); until retasked, the function its node type and data
//         flow give it (kBuiltFunctions); a retask changes the colour the jack reports
//         (IKsJackDescription) and notifies its control-change callbacks;
//   id 3  the number of retaskable jacks (read only: a set fails ERROR_INVALID_FUNCTION);
//   id 4  the selected jack's ring/sleeve type: 1 for a 3.5 mm jack, 2 for a quarter-inch
//         jack, 0 otherwise (read only).
// A filter that is not the vendor's does not know the set. State lives per adapter while
// the adapter lives.
#include <map>
#include <mutex>

#include "sim/driver/driver_request.h"
#include "sim/machine/machine.h"

namespace sim {
namespace {

struct JackFunction {
    uint32_t value;
    DWORD color;  // 0x00RRGGBB, as KSJACK_DESCRIPTION has it
};

// The functions the driver can give a jack, with the colour a retasked jack reports.
const JackFunction kFunctions[] = {
    {0, 0x000000FF},  // line in: blue
    {1, 0x00FF80C0},  // microphone: pink
    {2, 0x0000FF00},  // line out: green
    {3, 0x0000FF00},  // headphones: green
    {4, 0x00000000},  // speaker (rear surround): black
};

// KSNODETYPE_SPEAKER, _HEADPHONES, _MICROPHONE, _LINE_CONNECTOR.
constexpr GUID kSpeaker{0xdff21ce1, 0xf70f, 0x11d0, {0xb9, 0x17, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
constexpr GUID kHeadphones{0xdff21ce2, 0xf70f, 0x11d0, {0xb9, 0x17, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
constexpr GUID kMicrophone{0xdff21be1, 0xf70f, 0x11d0, {0xb9, 0x17, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
constexpr GUID kLineConnector{0xdff21fe3, 0xf70f, 0x11d0, {0xb9, 0x17, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};

struct BuiltFunction {
    const GUID* subType;
    DataFlow flow;
    uint32_t function;
};
const BuiltFunction kBuiltFunctions[] = {
    {&kLineConnector, In, 0}, {&kMicrophone, In, 1}, {&kLineConnector, Out, 2},
    {&kHeadphones, Out, 3},   {&kSpeaker, Out, 4},
};

// The function a connector has as built: 0 (line in) for anything not in the table.
uint32_t BuiltFunctionOf(Part& jack)
{
    for (const BuiltFunction& f : kBuiltFunctions)
        if (IsEqualGUID(*f.subType, jack.SubType()) && f.flow == jack.Flow()) return f.function;
    return 0;
}

struct RetaskState {
    std::weak_ptr<TopologyModel> adapter;
    uint32_t selected = 0;
    std::map<uint32_t, uint32_t> functions;  // by connector local id, once retasked
};

std::mutex g_retaskingLock;
// Made on first use: the machine may be built by another file's static initialiser.
std::map<const TopologyModel*, RetaskState>& States()
{
    static auto* states = new std::map<const TopologyModel*, RetaskState>;
    return *states;
}

std::vector<Part*> RetaskableJacks(const TopologyModel& model)
{
    std::vector<Part*> jacks;
    for (Part* part : model.Connectors()) {
        std::lock_guard<std::mutex> hold(part->State().lock);
        if (!part->State().jacks.empty()) jacks.push_back(part);
    }
    return jacks;
}

// The adapter's state (a fresh one for a new adapter at an old address). Call with g_retaskingLock.
RetaskState& StateOf(TopologyModel& model)
{
    RetaskState& state = States()[&model];
    std::shared_ptr<TopologyModel> owner = state.adapter.lock();
    if (owner.get() != &model) {
        state = RetaskState{};
        state.adapter = model.shared_from_this();
        std::vector<Part*> jacks = RetaskableJacks(model);
        if (!jacks.empty()) state.selected = jacks.front()->LocalId();
    }
    return state;
}

uint32_t RingSleeveType(Part& jack)
{
    std::lock_guard<std::mutex> hold(jack.State().lock);
    if (jack.State().jacks.empty()) return 0;
    switch (jack.State().jacks.front().ConnectionType) {
    case eConnType3Point5mm: return 1;
    case eConnTypeQuarter: return 2;
    default: return 0;
    }
}

// Gives the jack its new function: the colour of every description of the connector.
void Retask(Part& jack, const JackFunction& function)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(jack.State().lock);
        for (KSJACK_DESCRIPTION& d : jack.State().jacks) {
            changed = changed || d.Color != function.color;
            d.Color = function.color;
        }
    }
    if (changed) jack.State().NotifyChanged(platform::IidOf<IKsJackDescription>(), 0, nullptr);
}

}  // namespace

HRESULT RetaskingProperty(Request& r, ULONG id)
{
    const AdapterDescription& d = r.model.Driver();
    if (!d.interfaceVersion && !d.featureBitmap && !d.featureV3 && !d.deviceNotReady) return kSetNotFound;
    if (r.verb == KSPROPERTY_TYPE_BASICSUPPORT) return kUnsupportedVerb;
    const bool set = r.verb == KSPROPERTY_TYPE_SET;
    int32_t value = 0;
    if (set)
        if (HRESULT hr = ReadInput(r, &value); FAILED(hr)) return hr;

    std::unique_lock<std::mutex> hold(g_retaskingLock);
    RetaskState& state = StateOf(r.model);
    Part* selected = r.model.FindPart(state.selected);
    switch (id) {
    case 1:
        if (!set) {
            uint32_t reply = state.selected;
            return Reply(r, &reply, sizeof reply);
        }
        for (Part* jack : RetaskableJacks(r.model))
            if (jack->LocalId() == static_cast<uint32_t>(value)) {
                state.selected = jack->LocalId();
                return S_OK;
            }
        return kInvalidValue;
    case 2: {
        if (!selected) return kNotFound;
        if (!set) {
            auto it = state.functions.find(state.selected);
            uint32_t reply = it == state.functions.end() ? BuiltFunctionOf(*selected) : it->second;
            return Reply(r, &reply, sizeof reply);
        }
        for (const JackFunction& function : kFunctions)
            if (function.value == static_cast<uint32_t>(value)) {
                state.functions[state.selected] = function.value;
                hold.unlock();
                Retask(*selected, function);
                return S_OK;
            }
        return kInvalidValue;
    }
    case 3: {
        if (set) return kUnsupportedVerb;
        uint32_t reply = static_cast<uint32_t>(RetaskableJacks(r.model).size());
        return Reply(r, &reply, sizeof reply);
    }
    case 4: {
        if (set) return kUnsupportedVerb;
        if (!selected) return kNotFound;
        uint32_t reply = RingSleeveType(*selected);
        return Reply(r, &reply, sizeof reply);
    }
    }
    return kNotFound;
}

}  // namespace sim
