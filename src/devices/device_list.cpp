// Device lists: looking records up, classifying their endpoints and freeing them.
#include "devices/device_list.h"

#include "devices/node_types.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "frame/module_pin.h"

namespace kovra {
namespace {

// Teardown logs its steps, except for a record that is discarded while it is built.
thread_local bool t_quietTeardown = false;

void Log(const WCHAR* message)
{
    if (!t_quietTeardown) WriteLog(message);
}

// The first record of each list (0 render, 1 capture). Like the library's state, the holder
// is never destroyed by the C++ run time: a library unloaded without KovraUnInit releases
// nothing behind the host's back.
std::unique_ptr<tDeviceRecord>& ListOf(uint32_t dataFlow)
{
    static auto* lists = new std::unique_ptr<tDeviceRecord>[2];
    return lists[dataFlow];
}

// The slot that holds the last record of list `dataFlow` (the head's when it is empty).
std::unique_ptr<tDeviceRecord>* LastSlot(uint32_t dataFlow)
{
    std::unique_ptr<tDeviceRecord>* slot = &ListOf(dataFlow);
    while (*slot && (*slot)->Next) slot = &(*slot)->Next;
    return slot;
}

// Serves the render and the capture interface alike through their equally named fields. The sink
// is detached before it is unregistered, and the volume object is released last because the
// unregistration still needs it. After a failed unregistration the volume object may still hold
// the sink, hence the KeepLibraryLoaded call.
template <class Interface>
void FreeEndpointSinks(Interface& i)
{
    if (i.DevVolume && i.DevVolumeCallback) {
        i.DevVolumeCallback->Detach();
        if (FAILED(i.DevVolume->UnregisterControlChangeNotify(i.DevVolumeCallback->AsVolumeCallback())))
            KeepLibraryLoaded();
        i.DevVolumeCallback.reset();
    }
    i.DevVolume.Reset();
}

// Follows the same order as FreeEndpointSinks: detach, unregister, drop the sink, release the
// session. The endpoint device is released here too, after the session, so neither caller does it.
template <class Interface>
void FreeSessionSink(Interface& i)
{
    if (i.AudioSession && i.AudioSessionCallback) {
        i.AudioSessionCallback->Detach();
        if (FAILED(i.AudioSession->UnregisterAudioSessionNotification(i.AudioSessionCallback->AsSessionEvents())))
            KeepLibraryLoaded();
        i.AudioSessionCallback.reset();
    }
    i.AudioSession.Reset();
    i.Device.Reset();
}

// `owned` must not be null, because it is dereferenced at once; FreeDeviceList checks that. The
// reference `i` ends with the reset in the last step, so nothing may use it after that.
void FreeRenderInterface(std::unique_ptr<tRenderDeviceInterface>& owned)
{
    tRenderDeviceInterface& i = *owned;
    Log(WIDE("\tVantor=>FreeDeviceList:: Free render device interfaces..."));
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->DevVolume..."));
    FreeEndpointSinks(i);
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->AudioSession..."));
    FreeSessionSink(i);
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->AAPath..."));
    // The callbacks in each entry have to be unregistered while the entry exists, since clearing
    // the vector destroys the nodes needed for it.
    for (tAAPathEntry& entry : i.AAPath) {
        UnregisterPair(entry.Volume);
        UnregisterPair(entry.Mute);
    }
    i.AAPath.clear();
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->Extra Node 1..."));
    UnregisterPair(i.ExtraNode1);
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->Extra Node 2..."));
    UnregisterPair(i.HPAmplifierNode);
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->Extra Node 3..."));
    UnregisterPair(i.BassNode);
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->Extra Node 4..."));
    UnregisterPair(i.TrebleNode);
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->Extra Node 5..."));
    UnregisterPair(i.MicPositionNode);
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->Extra Node 6..."));
    UnregisterPair(i.VirtualSurroundEffectNode);
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface->Extra Node 7..."));
    i.Meter.Reset();
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tRenderDeviceInterface..."));
    owned.reset();
}

// Needs a non-null `owned`, like its render counterpart. Callbacks go first, then the audio client
// and the meter, and the interface record itself last.
void FreeCaptureInterface(std::unique_ptr<tCaptureDeviceInterface>& owned)
{
    tCaptureDeviceInterface& i = *owned;
    Log(WIDE("\tVantor=>FreeDeviceList:: Free capture device interfaces..."));
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->DevVolume..."));
    FreeEndpointSinks(i);
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->AudioSession..."));
    FreeSessionSink(i);
    struct Step {
        const WCHAR* message;
        ControlPair tCaptureDeviceInterface::*pair;
    };
    // The row order is the order of both the log messages and the unregistrations. A ControlPair
    // added to the capture interface needs a row here, otherwise this teardown leaves its callback
    // registered.
    static const Step kPairs[] = {
        {WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 1..."), &tCaptureDeviceInterface::ExtraNode1},
        {WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 2..."), &tCaptureDeviceInterface::AGCNode},
        {WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 3..."), &tCaptureDeviceInterface::LoudnessNode},
        {WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 4..."), &tCaptureDeviceInterface::AAVolumeNode},
        {WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 5..."), &tCaptureDeviceInterface::AAMuteNode},
        {WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 6..."), &tCaptureDeviceInterface::AAAGCNode},
        {WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 7..."), &tCaptureDeviceInterface::AALoudnessNode},
        {WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 8..."), &tCaptureDeviceInterface::MixWithWaveNode},
        {WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 9..."), &tCaptureDeviceInterface::RecordingPreviewNode},
        {WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 10..."), &tCaptureDeviceInterface::HWENCNode},
    };
    for (const Step& step : kPairs) {
        Log(step.message);
        UnregisterPair(i.*step.pair);
    }
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 11..."));
    // The stream is stopped before its client is released. The result of Stop is ignored, as the
    // release follows either way.
    if (i.AudioClient) {
        i.AudioClient->Stop();
        i.AudioClient.Reset();
    }
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface->Extra Node 12..."));
    i.Meter.Reset();
    Log(WIDE("\tVantor=>FreeDeviceList:: Free tCaptureDeviceInterface..."));
    owned.reset();
}

// Jack subtype → device type; the first equal row wins.
struct TypeRow {
    const GUID* subType;
    uint32_t type;
    const WCHAR* logName;  // logged as a message of its own, when set
};
// Several subtypes can share one type: the S/PDIF and the digital audio interface rows both give
// kTypeDigital, so a later refinement of that type covers both. A subtype without a row becomes
// kTypeOther.
const TypeRow kDeviceTypes[] = {
    {&guids::kSpeaker, kTypeSpeaker, nullptr},
    {&guids::kMicrophone, kTypeMicrophone, nullptr},
    {&guids::kLineConnector, kTypeLine, nullptr},
    {&guids::kSpdifInterface, kTypeDigital, nullptr},
    {&guids::kDigitalAudioInterface, kTypeDigital, nullptr},
    {&guids::kAnalogConnector, kTypeAnalogConnector, nullptr},
    {&guids::kCdPlayer, kTypeCd, nullptr},
    {&guids::kHeadphones, kTypeHeadphones, nullptr},
    {&guids::kStereoMixName, kTypeStereoMix, nullptr},
    {&guids::kHdmiInterface, kTypeHdmi, nullptr},
    {&guids::kDesktopMicrophone, kTypeDesktopMicrophone, nullptr},
    {&guids::kHeadset, kTypeHeadset, nullptr},
    {&guids::kDesktopSpeaker, kTypeDesktopSpeaker, nullptr},
    {&guids::kEchoSuppressingSpeakerphone, kTypeEchoSuppressingSpeakerphone, nullptr},
    {&guids::kSpeakerphoneNoEchoReduction, kTypeSpeakerphone, nullptr},
    {&guids::kMicrophoneArray, kTypeMicrophoneArray, WIDE("KSNODETYPE_MICROPHONE_ARRAY")},
    {&guids::kProcessingMicrophoneArray, kTypeMicrophoneArray, WIDE("KSNODETYPE_PROCESSING_MICROPHONE_ARRAY")},
    {&guids::kCommunicationSpeaker, kTypeCommunicationSpeaker, WIDE("KSNODETYPE_COMMUNICATION_SPEAKER")},
};

// Refinements of a device type by the endpoint's jack descriptions: the first jack with
// the given connection type or location turns `from` into `to`.
struct JackRefinement {
    uint32_t from;
    // Limits the rule to data flow 1, so a render device of type `from` keeps its type.
    bool captureOnly;
    bool byLocation;  // GeoLocation, else ConnectionType
    uint32_t value;
    uint32_t to;
};
// RefineType applies just the first rule that fits a type, so a second rule for the same `from`
// would not be tried after a jack mismatch. For example, a speaker with a quarter-inch jack
// becomes kTypeSpeakerQuarterInch, and one with other jacks stays kTypeSpeaker.
const JackRefinement kJackRefinements[] = {
    {kTypeDigital, true, false, eConnTypeRCA, kTypeDigitalRca},
    {kTypeSpeaker, false, false, eConnTypeQuarter, kTypeSpeakerQuarterInch},
    {kTypeMicrophone, false, true, eGeoLocFront, kTypeFrontMicrophone},
    {kTypeHeadphones, false, true, eGeoLocFront, kTypeFrontHeadphones},
};

// Refinement is optional: when the part offers no jack descriptions, the count cannot be read or
// no jack matches, the result is the unrefined type and not an error.
uint32_t RefineByJacks(IPart* part, const JackRefinement& rule)
{
    ComPtr<IKsJackDescription> jacks;
    if (FAILED(part->Activate(CLSCTX_INPROC_SERVER, platform::IidOf<IKsJackDescription>(), jacks.ReceiveVoid())) || !jacks)
        return rule.from;
    UINT count = 0;
    if (FAILED(jacks->GetJackCount(&count))) return rule.from;
    for (UINT index = 0; index < count; ++index) {
        KSJACK_DESCRIPTION jack{};
        // One unreadable description does not end the search, because a later jack may still
        // match.
        if (FAILED(jacks->GetJackDescription(index, &jack))) continue;
        // Both fields are cast to the table's unsigned type, so one `value` column can hold either
        // a location or a connection type.
        uint32_t value = rule.byLocation ? static_cast<uint32_t>(jack.GeoLocation) : static_cast<uint32_t>(jack.ConnectionType);
        if (value == rule.value) return rule.to;
    }
    return rule.from;
}

// Applies the second stage of typing to what ClassifyDeviceType returned. An analog connector is
// decided by the part's name alone, ignoring case, and never reaches the jack rules; a type
// without a fitting rule comes back unchanged.
uint32_t RefineType(IPart* part, uint32_t type, uint32_t dataFlow)
{
    if (type == kTypeAnalogConnector) {
        platform::CoTaskMemString name;
        if (SUCCEEDED(part->GetName(name.Receive())) && name &&
            platform::WideEqualsNoCase(name.Get(), WIDE("Stereo Mix")))
            return kTypeStereoMix;
        return type;
    }
    for (const JackRefinement& rule : kJackRefinements)
        if (rule.from == type && (!rule.captureOnly || dataFlow == 1)) return RefineByJacks(part, rule);
    return type;
}

}  // namespace

tDeviceRecord* DeviceListHead(uint32_t dataFlow) { return dataFlow <= 1 ? ListOf(dataFlow).get() : nullptr; }

tDeviceRecord* AppendDeviceRecord(uint32_t dataFlow, std::unique_ptr<tDeviceRecord> record)
{
    if (dataFlow > 1 || !record) return nullptr;
    std::unique_ptr<tDeviceRecord>* slot = LastSlot(dataFlow);
    if (*slot) slot = &(*slot)->Next;
    *slot = std::move(record);
    return slot->get();
}

// Detaches the callback even when the pair has no node, and unregisters it only when both are
// present. The node is kept, so it stays with the pair until the owner is destroyed. Since the
// callback is cleared at the end, a second call on the same pair does nothing.
void UnregisterPair(ControlPair& pair)
{
    if (pair.Callback) pair.Callback->Detach();
    if (pair.Node && pair.Callback && FAILED(pair.Node->UnregisterControlChangeCallback(pair.Callback->AsControlChangeNotify())))
        KeepLibraryLoaded();
    pair.Callback.reset();
}

// Looks at the subtype only. Name and jacks are considered afterwards by RefineType, so an analog
// connector that is really a stereo mix still comes out as kTypeAnalogConnector here.
uint32_t ClassifyDeviceType(const GUID& subType)
{
    for (const TypeRow& row : kDeviceTypes) {
        if (!IsEqualGUID(subType, *row.subType)) continue;
        if (row.logName) WriteLog(row.logName);
        return row.type;
    }
    return kTypeOther;
}

tDeviceRecord* GetDevListPosById(uint32_t dataFlow, uint32_t id)
{
    for (tDeviceRecord* record = DeviceListHead(dataFlow); record; record = record->Next.get())
        if (record->Id == id) return record;
    return nullptr;
}

// Goes from the endpoint's topology through its connector 0 to the connector on the other side,
// and returns that one as a part. Zero means success; 1 to 6 name the step that failed, in order,
// so an endpoint whose connector leads nowhere gives 5. The early resets only shorten how long
// each object is held, as every later object carries its own reference.
uint32_t GetFirstIPart(const WCHAR* endpointId, ComPtr<IPart>* part)
{
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) return 1;
    ComPtr<IMMDevice> device;
    if (FAILED(enumerator->GetDevice(endpointId, device.Receive()))) return 2;
    enumerator.Reset();
    ComPtr<IDeviceTopology> topology;
    if (FAILED(device->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_ALL, nullptr, topology.ReceiveVoid())) ||
        !topology)
        return 3;
    device.Reset();
    ComPtr<IConnector> connector;
    if (FAILED(topology->GetConnector(0, connector.Receive())) || !connector) return 4;
    topology.Reset();
    ComPtr<IConnector> connectedTo;
    if (FAILED(connector->GetConnectedTo(connectedTo.Receive())) || !connectedTo) return 5;
    connector.Reset();
    if (FAILED(connectedTo.As(part)) || !*part) return 6;
    return 0;
}

void DiscardLastRecord(uint32_t dataFlow)
{
    if (dataFlow > 1 || !ListOf(dataFlow)) return;
    std::unique_ptr<tDeviceRecord> last = std::move(*LastSlot(dataFlow));
    t_quietTeardown = true;
    FreeDeviceRecords(dataFlow, std::move(last));
    t_quietTeardown = false;
}

void FreeDeviceList(uint32_t dataFlow)
{
    if (dataFlow > 1) return;
    FreeDeviceRecords(dataFlow, std::move(ListOf(dataFlow)));
}

void FreeDeviceRecords(uint32_t dataFlow, std::unique_ptr<tDeviceRecord> records)
{
    Log(WIDE("Vantor=>FreeDeviceList:: start"));
    while (records) {
        tDeviceRecord* record = records.get();
        if (dataFlow == 0) {
            Log(WIDE("\tVantor=>FreeDeviceList:: Free render device..."));
            if (record->RenderInterface) FreeRenderInterface(record->RenderInterface);
        } else if (dataFlow == 1) {
            Log(WIDE("\tVantor=>FreeDeviceList:: Free capture device..."));
            if (record->CaptureInterface) FreeCaptureInterface(record->CaptureInterface);
        }
        Log(WIDE("\tVantor=>FreeDeviceList:: Free current device..."));
        // Its texts, its DataPath (and the parts it holds) go with it; the rest of the chain
        // is freed one record at a time.
        records = std::move(record->Next);
        Log(WIDE("\tVantor=>FreeDeviceList:: Free current device done, next..."));
    }
    Log(WIDE("Vantor=>FreeDeviceList:: end"));
}

bool EndpointDeviceType(const tDeviceRecord& record, uint32_t dataFlow, uint32_t* type)
{
    ComPtr<IPart> part;
    if (GetFirstIPart(record.EndpointId.c_str(), &part) != 0) return false;
    GUID subType{};
    *type = kTypeOther;
    if (SUCCEEDED(part->GetSubType(&subType))) *type = RefineType(part.Get(), ClassifyDeviceType(subType), dataFlow);
    return true;
}

}  // namespace kovra
