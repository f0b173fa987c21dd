// The render and capture device lists: one record per kept endpoint, with its identity
// texts, its topology paths and the control interfaces found for it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "kovra.h"
#include "notify/callback_interface.h"
#include "platform/platform.h"

namespace kovra {

using platform::ComPtr;

// One step of a topology path: the part and its distance from the endpoint's jack.
struct tPathEntry {
    uint32_t Depth = 0;
    ComPtr<IPart> Part;  // held for as long as the record lives
};

// One path from the endpoint's jack (first entry, depth 0) to a part with nothing further
// in the walk's direction (last entry).
struct tDataPathElement {
    std::vector<tPathEntry> Path;
    const tPathEntry& Last() const { return Path.back(); }
};
using DataPathList = std::vector<tDataPathElement>;

// A control part together with the notification object registered on it.
struct ControlPair {
    ComPtr<IPart> Node;
    CallbackRef Callback;
};

// A driver node found by its feature GUID.
struct FeatureNode {
    ComPtr<IPart> Node;
    GUID Feature{};
};

// One analog input mixed into a render device.
struct tAAPathEntry {
    uint32_t InputType = 0;   // device type of the input's jack
    uint32_t OutputType = 0;  // device type of the render device's own jack
    uint32_t Reserved = 0;
    ControlPair Volume;  // KSNODETYPE_VOLUME, control kind 1
    ControlPair Mute;    // KSNODETYPE_MUTE, control kind 2
};

struct tRenderDeviceInterface {
    ComPtr<IAudioMeterInformation> Meter;
    ComPtr<IAudioClient> AudioClient;  // held by the listen monitor while it runs
    ComPtr<IMMDevice> Device;  // kept only when a session notification object was registered
    ComPtr<IAudioEndpointVolume> DevVolume;
    CallbackRef DevVolumeCallback;  // control kind 0
    ComPtr<IAudioSessionControl> AudioSession;
    CallbackRef AudioSessionCallback;  // control kind 16
    ControlPair ExtraNode1;            // never filled
    ControlPair BassNode;              // 12
    ControlPair TrebleNode;            // 13
    ControlPair HPAmplifierNode;       // 15
    ComPtr<IPart> DeviceSpecificNode;
    ComPtr<IPart> OutputTerminalTypeNode;
    ControlPair VirtualSurroundEffectNode;  // 17
    ControlPair MicPositionNode;            // 17
    FeatureNode ThirdPartyNode;
    FeatureNode ThirdPartyFeatureNode;
    FeatureNode SpeakerShifterNode;
    uint32_t AANum = 0;
    std::vector<tAAPathEntry> AAPath;  // complete entries only
    ComPtr<IPropertyStore> EfxStore;
    ComPtr<IPropertyStore> MfxStore;
    ComPtr<IPropertyStore> SfxStore;
};

struct tCaptureDeviceInterface {
    ComPtr<IAudioMeterInformation> Meter;
    ComPtr<IAudioClient> AudioClient;
    ComPtr<IMMDevice> Device;
    ComPtr<IAudioEndpointVolume> DevVolume;
    CallbackRef DevVolumeCallback;
    ComPtr<IAudioSessionControl> AudioSession;
    CallbackRef AudioSessionCallback;
    ControlPair ExtraNode1;        // never filled
    ControlPair AGCNode;           // 14
    ControlPair LoudnessNode;      // 6
    ControlPair AAVolumeNode;      // 1
    ControlPair AAMuteNode;        // 2
    ControlPair AAAGCNode;         // 3
    ControlPair AALoudnessNode;    // 4
    ComPtr<IPart> MuxNode;
    ControlPair MixWithWaveNode;       // 17
    ControlPair RecordingPreviewNode;  // 17
    ControlPair HWENCNode;             // 17
    FeatureNode ThirdPartyNode;
    FeatureNode ThirdPartyFeatureNode;
    ComPtr<IPropertyStore> EfxStore;
    ComPtr<IPropertyStore> MfxStore;
    ComPtr<IPropertyStore> SfxStore;
};

// One kept endpoint. Texts are empty when absent.
struct tDeviceRecord {
    // The record after this one in its list, owned by this one (the list owns its first).
    std::unique_ptr<tDeviceRecord> Next;
    uint32_t Id = 0;
    uint32_t State = 0;
    platform::WString DeviceInstanceId;  // lower-cased hardware instance path
    platform::WString EndpointId;
    platform::WString SymbolicLink;  // lower-cased device-interface path
    platform::WString TopologyDeviceId;
    uint32_t StereoMixNodeId = 0;  // capture records
    // The control interfaces: the render or the capture kind according to the list; none
    // for an endpoint that is neither active nor unplugged.
    std::unique_ptr<tRenderDeviceInterface> RenderInterface;
    std::unique_ptr<tCaptureDeviceInterface> CaptureInterface;
    DataPathList DataPath;
};

// Device types of an endpoint's jack (tDeviceIdentifier::Type), under the names of kovra.h.
enum DeviceType : uint32_t {
    kTypeOther = KOVRA_TYPE_OTHER,
    kTypeSpeaker = KOVRA_TYPE_SPEAKER,
    kTypeMicrophone = KOVRA_TYPE_MICROPHONE,
    kTypeLine = KOVRA_TYPE_LINE,
    kTypeDigital = KOVRA_TYPE_DIGITAL,
    kTypeAnalogConnector = KOVRA_TYPE_ANALOG_CONNECTOR,
    kTypeCd = KOVRA_TYPE_CD,
    kTypeHeadphones = KOVRA_TYPE_HEADPHONES,
    kTypeStereoMix = KOVRA_TYPE_STEREO_MIX,
    kTypeHdmi = KOVRA_TYPE_HDMI,
    kTypeDesktopMicrophone = KOVRA_TYPE_DESKTOP_MICROPHONE,
    kTypeDigitalRca = KOVRA_TYPE_DIGITAL_RCA,
    kTypeSpeakerQuarterInch = KOVRA_TYPE_SPEAKER_QUARTER_INCH,
    kTypeHeadset = KOVRA_TYPE_HEADSET,
    kTypeDesktopSpeaker = KOVRA_TYPE_DESKTOP_SPEAKER,
    kTypeFrontMicrophone = KOVRA_TYPE_FRONT_MICROPHONE,
    kTypeFrontHeadphones = KOVRA_TYPE_FRONT_HEADPHONES,
    kTypeEchoSuppressingSpeakerphone = KOVRA_TYPE_ECHO_SUPPRESSING_SPEAKERPHONE,
    kTypeSpeakerphone = KOVRA_TYPE_SPEAKERPHONE,
    kTypeMicrophoneArray = KOVRA_TYPE_MICROPHONE_ARRAY,
    kTypeCommunicationSpeaker = KOVRA_TYPE_COMMUNICATION_SPEAKER,
};

// The two device lists are owned here. Each holds its records in the order the host sees
// them (the order of enumeration), with the ids the host addresses them by; each record
// owns the next (tDeviceRecord::Next), the list its first.

// Frees every record of list `dataFlow` (0 render, 1 capture) and empties it. The caller
// ends the records' listen sessions and session monitors first (media/listen_monitor.h,
// EndListMonitoring): a running monitor holds a record's device and a client on it.
void FreeDeviceList(uint32_t dataFlow);

// Frees the records of a chain that is no list (an empty one logs its start and end only);
// `dataFlow` selects how the records' interfaces are torn down.
void FreeDeviceRecords(uint32_t dataFlow, std::unique_ptr<tDeviceRecord> records);

// Appends `record` (with no next) at the end of list `dataFlow`, which owns it from then
// on; returns it. Null, and the record freed, for another data flow.
tDeviceRecord* AppendDeviceRecord(uint32_t dataFlow, std::unique_ptr<tDeviceRecord> record);

// Unregisters a control's notification object from the part it was registered on and
// forgets the object; the part stays.
void UnregisterPair(ControlPair& pair);

// Takes the last record off list `dataFlow`, one that never made it into the list while it
// was built, and tears it down and frees it (no log lines).
void DiscardLastRecord(uint32_t dataFlow);

// The first record of list `dataFlow` (0 render, 1 capture); null for an empty list or
// another data flow.
tDeviceRecord* DeviceListHead(uint32_t dataFlow);

// The first record of list `dataFlow` with this id, or null.
tDeviceRecord* GetDevListPosById(uint32_t dataFlow, uint32_t id);

// The adapter-side part (jack or pin) an endpoint is bound to: 0 and the part, or the
// number of the step that failed (1 enumerator ... 6 no IPart on the connected connector).
uint32_t GetFirstIPart(const WCHAR* endpointId, ComPtr<IPart>* part);

// The device type of a jack's subtype GUID.
uint32_t ClassifyDeviceType(const GUID& subType);

// The device type of the record's endpoint (tDeviceIdentifier::Type): its adapter-side
// part's subtype (ClassifyDeviceType), refined by the part's name ("Stereo Mix") or its jack
// descriptions (RCA, quarter-inch, front panel); kTypeOther when the subtype cannot be
// read. False, with `type` untouched, when GetFirstIPart finds no part.
bool EndpointDeviceType(const tDeviceRecord& record, uint32_t dataFlow, uint32_t* type);

}  // namespace kovra
