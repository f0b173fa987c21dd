#include "devices/discovery.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "devices/node_types.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "ks/ks_request.h"
#include "notify/client_callback.h"

namespace kovra {
namespace {

using platform::ComPtr;

// A failed read yields a zeroed GUID, not whatever the call may have left in the buffer, so
// callers compare the result directly and need no error branch.
GUID SubTypeOf(IPart* part)
{
    GUID subType{};
    if (FAILED(part->GetSubType(&subType))) return GUID{};
    return subType;
}

// Stores `part` in `pair`, with a new notification object registered on it for the control
// interface `iid`. A part found earlier in the same member is unregistered first.
void Watch(ControlPair& pair, IPart* part, const IID& iid, uint32_t dataFlow, uint32_t id, uint32_t kind)
{
    // This has to come before Node is overwritten: the old object can only be taken off the part
    // it was registered on, and the pair is what remembers that part.
    UnregisterPair(pair);
    pair.Node = ComPtr<IPart>::Share(part);
    pair.Callback = NewCallback(dataFlow, id, kind);
    // The part stays stored even when no notification object could be made, so the control is
    // still reachable, just without change reports.
    if (pair.Callback) part->RegisterControlChangeCallback(iid, pair.Callback->AsControlChangeNotify());
}

void Keep(FeatureNode& node, IPart* part, const GUID& feature)
{
    node.Node = ComPtr<IPart>::Share(part);
    node.Feature = feature;
}

// A driver node's filter and node id.
struct DriverNode {
    ComPtr<IKsControl> control;
    UINT localId = 0;
};

// True only when both halves are there: requests go to the filter and name the node by its local
// id, so neither is of use alone. On false the node may be partly filled.
bool OpenDriverNode(IPart* part, IMMDeviceEnumerator* enumerator, DriverNode* node)
{
    return SUCCEEDED(OpenPartFilter(part, enumerator, &node->control)) && node->control &&
           SUCCEEDED(part->GetLocalId(&node->localId));
}

bool QueryGuid(const DriverNode& node, const KsPropertyId& property, GUID* out)
{
    // The answer goes through a local, so the caller's GUID is written only on success.
    GUID reply{};
    if (FAILED(SendNodeProperty(node.control.Get(), property, kKsGet | kKsTopology, node.localId, &reply, sizeof reply)))
        return false;
    *out = reply;
    return true;
}

// The render-side basic-support reply names the headphone amplifier in bytes 60 to 75.
bool IsHeadphoneAmplifier(const DriverNode& node)
{
    BYTE reply[92] = {};
    ULONG returned = 0;
    // An answer shorter than 92 bytes is refused; otherwise the comparison below could run on the
    // zero fill instead of the driver's bytes.
    if (FAILED(SendNodeProperty(node.control.Get(), kAudioDevSpecific, kKsBasicSupport | kKsTopology, node.localId,
                                reply, sizeof reply, &returned)) ||
        returned < sizeof reply)
        return false;
    return std::memcmp(reply + 60, &guids::kHpAmplifierNode, sizeof(GUID)) == 0;
}

// Driver nodes of capture paths whose type is answered by the node-type query.
struct CaptureNodeRow {
    const GUID* type;
    ControlPair tCaptureDeviceInterface::*member;
};
// Each row pairs a node type with the member it fills. The rows share kKindDriverNode, so the kind
// alone does not tell their notifications apart.
const CaptureNodeRow kCaptureDriverNodes[] = {
    {&guids::kMixWithWaveNode, &tCaptureDeviceInterface::MixWithWaveNode},
    {&guids::kRecordingPreviewNode, &tCaptureDeviceInterface::RecordingPreviewNode},
    {&guids::kHwEncoderNode, &tCaptureDeviceInterface::HWENCNode},
};

// The subtype says only that the node is device-specific, so the driver is asked for the real
// type. A node that does not open or answer is passed over without failing the record.
void DiscoverCaptureDriverNode(tDeviceRecord& record, IPart* part, IMMDeviceEnumerator* enumerator)
{
    tCaptureDeviceInterface& i = *record.CaptureInterface;
    DriverNode node;
    if (!OpenDriverNode(part, enumerator, &node)) return;
    GUID type{};
    if (!QueryGuid(node, kNodeTypeQuery, &type)) return;
    for (const CaptureNodeRow& row : kCaptureDriverNodes) {
        if (IsEqualGUID(type, *row.type)) {
            Watch(i.*row.member, part, platform::IidOf<IDeviceSpecificProperty>(), 1, record.Id, kKindDriverNode);
            return;
        }
    }
    if (IsEqualGUID(type, guids::kStereoMixNode)) {
        record.StereoMixNodeId = node.localId;
    } else if (IsEqualGUID(type, guids::kThirdPartyNode)) {
        // The node type is not enough here, so a second query asks for the feature. One feature
        // has its own member; the others go to ThirdPartyNode, where the last such node on the
        // path wins.
        GUID feature{};
        if (!QueryGuid(node, kNodeFeatureQuery, &feature)) return;
        Keep(IsEqualGUID(feature, guids::kCaptureThirdPartyFeature) ? i.ThirdPartyFeatureNode : i.ThirdPartyNode, part,
             feature);
    }
}

void DiscoverRenderDriverNode(tDeviceRecord& record, IPart* part, IMMDeviceEnumerator* enumerator)
{
    tRenderDeviceInterface& i = *record.RenderInterface;
    const IID& deviceSpecific = platform::IidOf<IDeviceSpecificProperty>();
    DriverNode node;
    if (!OpenDriverNode(part, enumerator, &node)) return;
    // A match here does not end the function: the node is still asked for its type below and may
    // fill another member as well.
    if (IsHeadphoneAmplifier(node)) Watch(i.HPAmplifierNode, part, deviceSpecific, 0, record.Id, kKindHeadphoneAmplifier);
    GUID type{};
    if (!QueryGuid(node, kNodeTypeQuery, &type)) return;
    if (IsEqualGUID(type, guids::kDeviceSpecificNode)) {
        i.DeviceSpecificNode = ComPtr<IPart>::Share(part);
    } else if (IsEqualGUID(type, guids::kOutputTerminalTypeNode)) {
        i.OutputTerminalTypeNode = ComPtr<IPart>::Share(part);
    } else if (IsEqualGUID(type, guids::kHpAmplifierNode)) {
        // The test spares a part registered a moment ago by the basic-support check a second
        // registration. It also means that an amplifier known by type alone never replaces one
        // found earlier, while a basic-support match does.
        if (!i.HPAmplifierNode.Node) Watch(i.HPAmplifierNode, part, deviceSpecific, 0, record.Id, kKindHeadphoneAmplifier);
    } else if (IsEqualGUID(type, guids::kThirdPartyNode)) {
        GUID feature{};
        if (!QueryGuid(node, kNodeFeatureQuery, &feature)) return;
        if (IsEqualGUID(feature, guids::kRenderThirdPartyFeature))
            Keep(i.ThirdPartyFeatureNode, part, feature);
        else if (IsEqualGUID(feature, guids::kSpeakerShifterFeature))
            Keep(i.SpeakerShifterNode, part, feature);
        else
            Keep(i.ThirdPartyNode, part, feature);
    } else if (IsEqualGUID(type, guids::kVirtualSurroundNode)) {
        Watch(i.VirtualSurroundEffectNode, part, deviceSpecific, 0, record.Id, kKindDriverNode);
    } else if (IsEqualGUID(type, guids::kMicPositionNode)) {
        Watch(i.MicPositionNode, part, deviceSpecific, 0, record.Id, kKindDriverNode);
    }
}

// Bass and treble parts share the tone subtype, so the IID of the part's first control interface
// decides which member is filled. A part offering another interface there is left alone.
void DiscoverToneNode(tDeviceRecord& record, IPart* part)
{
    tRenderDeviceInterface& i = *record.RenderInterface;
    platform::CoTaskMemString name;
    part->GetName(name.Receive());
    ComPtr<IControlInterface> control;
    if (part->GetControlInterface(0, control.Receive()) != S_OK || !control) return;
    IID iid{};
    if (FAILED(control->GetIID(&iid))) return;
    if (IsEqualIID(iid, platform::IidOf<IAudioBass>()))
        Watch(i.BassNode, part, platform::IidOf<IAudioBass>(), 0, record.Id, kKindBass);
    else if (IsEqualIID(iid, platform::IidOf<IAudioTreble>()))
        Watch(i.TrebleNode, part, platform::IidOf<IAudioTreble>(), 0, record.Id, kKindTreble);
}

// Serves both ends of the search: a render path ending in such a type is passed over, and a
// capture record with such a jack is never matched.
bool IsIgnoredInput(uint32_t type)
{
    return type == kTypeOther || type == kTypeDigital || type == kTypeStereoMix || type == kTypeHdmi;
}

// Narrower than the test above. A CD input, for example, is not ignored, so a matching capture
// record gets its controls, but the render record gets no AAPath entry for it.
bool HasRenderSideEntry(uint32_t type)
{
    return type == kTypeMicrophone || type == kTypeLine || type == kTypeAnalogConnector ||
           type == kTypeDesktopMicrophone || type == kTypeHeadset;
}

// 999 stands for "no id", whether the pair is empty or its part does not answer. Compared with it,
// a part with any other number counts as new.
uint32_t LocalIdOr999(const ControlPair& pair)
{
    UINT id = 999;
    if (pair.Node && FAILED(pair.Node->GetLocalId(&id))) id = 999;
    return id;
}

// The capture records that may record the render record's inputs, in list order: those
// whose instance path contains the render record's, and the first with no instance path
// (which ends the search). Gathered once for all of the render record's paths.
std::vector<tDeviceRecord*> CaptureCandidates(const tDeviceRecord& render, const CaptureInstanceIndex* index)
{
    if (index) return index->Candidates(render.DeviceInstanceId);
    std::vector<tDeviceRecord*> candidates;
    for (tDeviceRecord* capture = DeviceListHead(1); capture; capture = capture->Next.get()) {
        if (capture->DeviceInstanceId.empty()) {
            candidates.push_back(capture);
            break;  // the search never looks further
        }
        if (capture->DeviceInstanceId.find(render.DeviceInstanceId) != platform::WString::npos)
            candidates.push_back(capture);
    }
    return candidates;
}

// The capture record that records this input: the first of the candidates whose jack has
// the input's device type. 6 when a capture record before it has no instance path.
uint32_t FindCaptureForInput(const std::vector<tDeviceRecord*>& candidates, uint32_t inputType,
                             tDeviceRecord** found)
{
    *found = nullptr;
    for (tDeviceRecord* capture : candidates) {
        // This record stands last among the candidates, so 6 is returned only when nothing before
        // it matched. Finding no match at all is no error: the result is 0 with a null record.
        if (capture->DeviceInstanceId.empty()) return 6;
        ComPtr<IPart> jack;
        if (GetFirstIPart(capture->EndpointId.c_str(), &jack) != 0) continue;
        uint32_t type = ClassifyDeviceType(SubTypeOf(jack.Get()));
        jack.Reset();
        if (IsIgnoredInput(type) || type != inputType) continue;
        *found = capture;
        return 0;
    }
    return 0;
}

// From the input towards the jack, up to the sum node: the capture record's analog-path
// controls.
void StoreCaptureAnalogControls(tDeviceRecord& capture, const tDataPathElement& path)
{
    // The jack is entry 0 and the input the last one, so the walk counts down. With three entries
    // the body sees 2, 1 and 0; with none it is not entered.
    for (size_t at = path.Path.size(); at-- > 0;) {
        IPart* part = path.Path[at].Part.Get();
        GUID subType = SubTypeOf(part);
        // Beyond the sum node the parts act on the mixed signal, no longer on this input alone.
        // Unlike the render entry, controls found here stay stored even when the path has no sum
        // node.
        if (IsEqualGUID(subType, guids::kSum)) return;
        // A capture endpoint that is neither active nor unplugged can match by its jack yet has no
        // interface object to fill.
        if (!capture.CaptureInterface) continue;
        tCaptureDeviceInterface& i = *capture.CaptureInterface;
        UINT localId = 0;
        if (IsEqualGUID(subType, guids::kVolume)) {
            Watch(i.AAVolumeNode, part, platform::IidOf<IAudioVolumeLevel>(), 1, capture.Id, kKindAnalogVolume);
        } else if (IsEqualGUID(subType, guids::kMute)) {
            Watch(i.AAMuteNode, part, platform::IidOf<IAudioMute>(), 1, capture.Id, kKindAnalogMute);
        } else if (IsEqualGUID(subType, guids::kAgc)) {
            // The capture record's own path may already have supplied this node. If AGCNode has id
            // 7, a part with id 7 is skipped and one with id 8 is stored; loudness follows the
            // same rule.
            if (SUCCEEDED(part->GetLocalId(&localId)) && localId != LocalIdOr999(i.AGCNode))
                Watch(i.AAAGCNode, part, platform::IidOf<IAudioAutoGainControl>(), 1, capture.Id, kKindAnalogAgc);
        } else if (IsEqualGUID(subType, guids::kLoudness)) {
            if (SUCCEEDED(part->GetLocalId(&localId)) && localId != LocalIdOr999(i.LoudnessNode))
                Watch(i.AALoudnessNode, part, platform::IidOf<IAudioLoudness>(), 1, capture.Id, kKindAnalogLoudness);
        }
    }
}

// From the input towards the jack: the render record's entry for this input, kept only
// when the walk meets the sum node the input is mixed in at.
void AppendRenderAnalogEntry(tDeviceRecord& render, const tDataPathElement& path, uint32_t inputType, uint32_t outputType)
{
    tAAPathEntry entry;
    entry.InputType = inputType;
    entry.OutputType = outputType;
    // Take jack, volume, sum, mute, volume, input as entries 0 to 5: the walk stores the volume at
    // 4 and the mute at 3, then keeps the entry at the sum. The volume at 1 is never reached.
    for (size_t at = path.Path.size(); at-- > 0;) {
        IPart* part = path.Path[at].Part.Get();
        GUID subType = SubTypeOf(part);
        if (IsEqualGUID(subType, guids::kSum)) {
            // The move hands the parts and their notification objects to the list, so the
            // registrations live on and must not be undone here.
            render.RenderInterface->AAPath.push_back(std::move(entry));
            return;
        }
        if (IsEqualGUID(subType, guids::kVolume))
            Watch(entry.Volume, part, platform::IidOf<IAudioVolumeLevel>(), 0, render.Id, kKindAnalogVolume);
        else if (IsEqualGUID(subType, guids::kMute))
            Watch(entry.Mute, part, platform::IidOf<IAudioMute>(), 0, render.Id, kKindAnalogMute);
    }
    // Not mixed in anywhere: the entry is dropped, its registrations with it.
    UnregisterPair(entry.Volume);
    UnregisterPair(entry.Mute);
}

// The last part of a path decides whether it is an input. The render entry does not depend on a
// capture record having matched. A result of 6 ends the search at once and makes the caller refuse
// the whole render record.
uint32_t SearchAnalogPaths(tDeviceRecord& record, uint32_t outputType, const CaptureInstanceIndex* captures)
{
    WriteLog(WIDE("\tVantor=>GetRenderInterface:: Gat AA control interfaces start"));
    // The optional tells "not yet gathered" from "gathered but empty", so the capture list is
    // searched at most once per render record, and not at all without an analog input.
    std::optional<std::vector<tDeviceRecord*>> candidates;  // gathered at the first input
    for (const tDataPathElement& path : record.DataPath) {
        uint32_t inputType = ClassifyDeviceType(SubTypeOf(path.Last().Part.Get()));
        if (IsIgnoredInput(inputType)) continue;
        if (!candidates) candidates = CaptureCandidates(record, captures);
        tDeviceRecord* capture = nullptr;
        if (FindCaptureForInput(*candidates, inputType, &capture) != 0) return 6;
        if (capture) StoreCaptureAnalogControls(*capture, path);
        if (HasRenderSideEntry(inputType)) AppendRenderAnalogEntry(record, path, inputType, outputType);
    }
    WriteLog(WIDE("\tVantor=>GetRenderInterface:: Gat AA control interfaces end"));
    return 0;
}

}  // namespace

uint32_t GetCaptureInterface(tDeviceRecord& record, IMMDeviceEnumerator* enumerator)
{
    WriteLog(WIDE("Vantor=>GetCaptureInterface:: start"));
    if (record.DataPath.empty()) {
        WriteLog(WIDE("Vantor=>GetCaptureInterface:: DataPath==NULL, reutrn"));
        return 1;
    }
    // The first path ending in an audio category part is preferred; failing that, the last path is
    // used. Controls lying only on other branches are not stored.
    const tDataPathElement* chosen = &record.DataPath.back();
    for (const tDataPathElement& path : record.DataPath) {
        if (!path.Path.empty() && IsEqualGUID(SubTypeOf(path.Last().Part.Get()), guids::kCategoryAudio)) {
            chosen = &path;
            break;
        }
    }
    tCaptureDeviceInterface& i = *record.CaptureInterface;
    for (const tPathEntry& entry : chosen->Path) {
        IPart* part = entry.Part.Get();
        GUID subType = SubTypeOf(part);
        if (IsEqualGUID(subType, guids::kAgc)) {
            Watch(i.AGCNode, part, platform::IidOf<IAudioAutoGainControl>(), 1, record.Id, kKindCaptureAgc);
        } else if (IsEqualGUID(subType, guids::kLoudness)) {
            Watch(i.LoudnessNode, part, platform::IidOf<IAudioLoudness>(), 1, record.Id, kKindCaptureLoudness);
        } else if (IsEqualGUID(subType, guids::kMux)) {
            i.MuxNode = ComPtr<IPart>::Share(part);
        } else if (IsEqualGUID(subType, guids::kDevSpecific)) {
            WriteLog(WIDE("\tVantor=>GetCaptureInterface:: NodeType==KSNODETYPE_DEV_SPECIFIC start"));
            DiscoverCaptureDriverNode(record, part, enumerator);
            WriteLog(WIDE("\tVantor=>GetCaptureInterface:: NodeType==KSNODETYPE_DEV_SPECIFIC end"));
        }
    }
    WriteLog(WIDE("Vantor=>GetCaptureInterface:: end"));
    return 0;
}

CaptureInstanceIndex::CaptureInstanceIndex(tDeviceRecord* captureList)
{
    size_t position = 0;
    for (tDeviceRecord* capture = captureList; capture; capture = capture->Next.get(), ++position) {
        if (capture->DeviceInstanceId.empty()) {
            end_ = Entry{position, capture};
            break;
        }
        samePath_[capture->DeviceInstanceId].push_back({position, capture});
        byLength_.push_back({position, capture});
    }
    std::stable_sort(byLength_.begin(), byLength_.end(), [](const Entry& a, const Entry& b) {
        return a.record->DeviceInstanceId.size() > b.record->DeviceInstanceId.size();
    });
}

std::vector<tDeviceRecord*> CaptureInstanceIndex::Candidates(const platform::WString& instanceId) const
{
    std::vector<Entry> found;
    // Equal paths come from the map, so the loop may stop at equal length and adds no record
    // twice. For a path of 40 characters and records of 60, 48 and 40, it searches the first two
    // and stops at the third.
    if (auto same = samePath_.find(instanceId); same != samePath_.end()) found = same->second;
    // A longer path may hold this one anywhere in it.
    for (const Entry& entry : byLength_) {
        if (entry.record->DeviceInstanceId.size() <= instanceId.size()) break;
        if (entry.record->DeviceInstanceId.find(instanceId) != platform::WString::npos) found.push_back(entry);
    }
    // The caller takes the first candidate with the right jack, so the order by length has to give
    // way to list order.
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.position < b.position; });
    std::vector<tDeviceRecord*> candidates;
    for (const Entry& entry : found) candidates.push_back(entry.record);
    if (end_) candidates.push_back(end_->record);
    return candidates;
}

uint32_t GetRenderInterface(tDeviceRecord& record, IMMDeviceEnumerator* enumerator,
                            const CaptureInstanceIndex* captures)
{
    WriteLog(WIDE("Vantor=>GetRenderInterface:: start"));
    // The three refusals come before the first registration, so they leave nothing to undo.
    if (record.DataPath.empty()) return 2;
    const tDataPathElement& first = record.DataPath.front();
    if (first.Path.empty()) return 1;
    if (record.DeviceInstanceId.empty()) return 3;

    // The jack at index 0 is left out: with four entries the loop visits 3, 2 and 1. When several
    // parts fit one member, the one nearer the jack usually replaces the others, being met later.
    for (size_t at = first.Path.size(); at-- > 1;) {
        IPart* part = first.Path[at].Part.Get();
        GUID subType = SubTypeOf(part);
        if (IsEqualGUID(subType, guids::kDevSpecific)) {
            WriteLog(WIDE("\tVantor=>GetRenderInterface:: NodeType==KSNODETYPE_DEV_SPECIFIC start"));
            DiscoverRenderDriverNode(record, part, enumerator);
            WriteLog(WIDE("\tVantor=>GetRenderInterface:: NodeType==KSNODETYPE_DEV_SPECIFIC end"));
        } else if (IsEqualGUID(subType, guids::kTone)) {
            DiscoverToneNode(record, part);
        }
    }

    GUID jack = SubTypeOf(first.Path.front().Part.Get());
    uint32_t outputType = ClassifyDeviceType(jack);
    // Other jacks are not searched for mixed-in inputs; such a record succeeds with AAPath empty.
    if (IsEqualGUID(jack, guids::kSpeaker) || IsEqualGUID(jack, guids::kHeadphones) || IsEqualGUID(jack, guids::kHeadset)) {
        if (SearchAnalogPaths(record, outputType, captures) != 0) return 6;
    }
    WriteLog(WIDE("Vantor=>GetRenderInterface:: end"));
    return 0;
}

}  // namespace kovra
