// The machine format's description of a simulated machine as plain data: its adapters
// (kernel-streaming filters) with their topology, the vendor driver's answers, the audio
// endpoints bound to the adapters' connectors, and the device interfaces SetupAPI lists.
// Machine files are read into this form (machine_file.h); the simulated system's
// Machine::Build turns a description into live simulated objects, so the types keep its
// namespace. Nothing here depends on the simulated system.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace sim {

// A kernel-streaming property: its property set and its id in the set.
struct KsPropertyName {
    GUID set{};
    uint32_t id = 0;
};

// A failure the machine's description gives (its "failures"): every call of checkpoint
// `call`, on every object or on the one object the failure names, answers `code` instead
// of doing its work. The object is, by the kind of call:
// - a class (CoCreateInstance): `target`, the class id as "{XXXXXXXX-...}";
// - a call of an endpoint's services: `target`, the endpoint id;
// - a call of a topology part: part `part` (its local id) of the adapter whose device id
//   is `adapter`;
// - a driver property request (IKsControl::KsProperty) to the filter of adapter `adapter`:
//   with `part`, a node request (the topology flag) that addresses that part, without it a
//   request to the filter itself (no topology flag); of `property` (set and id), or of
//   every property without one. Every request of it fails alike: get, set, basic support
//   and size query.
// Every object: `target` and `adapter` empty, no `part` and no `property`. The simulated
// system matches the object on FailureTargetKeyOf (below). Unlike the fault plan, which
// tests drive, these belong to the machine: Machine::Build sets them, Machine::Reset takes
// them away, and FaultPlan::Reset keeps them.
struct MachineFailure {
    std::string call;
    std::string target;  // classes and endpoints
    int32_t code = 0;
    platform::WString adapter;  // parts and driver properties: the adapter's device id
    std::optional<uint32_t> part;
    std::optional<KsPropertyName> property;  // driver properties only
};

// The key of an object of an adapter that a failure names and a checkpoint is passed on: the
// adapter (its device id), one of its parts or, for a driver request, the filter
// (no part) or a node, and for a driver request one property. The one place these keys are
// made: the simulated system's checkpoints and its matching of the machine's failures both
// use it. Keys compare ignoring case, as device ids do.
std::string FailureTargetKey(platform::WStringView adapter, std::optional<uint32_t> part,
                             const std::optional<KsPropertyName>& property);
// The key `failure` is matched on: its `target` for a class or an endpoint, the key of its
// adapter's object otherwise; empty for a failure on every object.
std::string FailureTargetKeyOf(const MachineFailure& failure);
// Whether the `target` of `failure` is a class id (CoCreateInstance); any other is an
// endpoint id.
inline bool TargetIsClass(const MachineFailure& failure) { return failure.call == "CoCreateInstance"; }
// A property as the file and the keys write it: "{SET},id" with a decimal id.
std::string KsPropertyText(const KsPropertyName& property);

// An installed ASIO driver: its key under HKLM "software\asio" with "clsid" and
// "description", its class registered with an InprocServer32 file, and a simulated driver
// object that answers init and controlPanel as described.
struct AsioDriverDescription {
    platform::WString name;         // the key's name and the driver's name
    CLSID classId{};
    platform::WString description;  // "" takes the name
    bool initSucceeds = true;
    int32_t controlPanelResult = 0;  // an ASIOError, ASE_OK = 0
    std::string errorMessage = "driver initialisation failed";
    // The server file the class registration names. Empty: a file the simulated system
    // creates in the temporary folder. A path that does not exist makes a class registered
    // without its file.
    std::string serverFile;
    bool registerClass = true;  // false: the key names a class nobody registered
};

// A control interface of a topology part, with its state.
struct ControlDescription {
    enum class Kind {
        VolumeLevel,      // IAudioVolumeLevel (per-channel dB levels)
        Mute,             // IAudioMute
        Bass,             // IAudioBass (per-channel dB levels)
        Treble,           // IAudioTreble (per-channel dB levels)
        AutoGainControl,  // IAudioAutoGainControl
        Loudness,         // IAudioLoudness
        InputSelector,    // IAudioInputSelector
        DeviceSpecific,   // IDeviceSpecificProperty (a 32-bit value with a range)
    };
    Kind kind = Kind::VolumeLevel;
    std::vector<float> levelsDb{0.0f, 0.0f};  // level kinds: one per channel
    float minDb = -96.0f, maxDb = 0.0f, stepDb = 0.375f;
    bool enabled = false;  // Mute, AutoGainControl, Loudness
    uint32_t selection = 0;  // InputSelector: local id of the selected input
    int32_t value = 0, minimum = 0, maximum = 1, stepping = 1;  // DeviceSpecific
};

// What the vendor driver answers for a KSNODETYPE_DEV_SPECIFIC node.
struct DriverNodeDescription {
    std::optional<GUID> nodeType;     // node-type query; absent: the request fails
    std::optional<GUID> featureGuid;  // feature query; absent: the request fails
    // Basic-support query of the device-specific audio property: absent fails; a value
    // answers 92 bytes in the vendor's extended form with this GUID at bytes 60 to 75.
    std::optional<GUID> basicSupportType;
    // Without `basicSupportType`: the standard basic-support reply of a 32-bit range, the
    // 72-byte stepping form (stepping at byte 56, minimum 64, maximum 68) or the 64-byte
    // bounds form (minimum at byte 56, maximum 60); None: the request fails.
    enum class RangeForm { None, Stepping, Bounds };
    RangeForm standardRange = RangeForm::None;
    int32_t value = 0, minimum = 0, maximum = 1, stepping = 1;  // the device-specific property
    // The output-terminal node's list of terminal types (its property set's id 1); empty:
    // the list is not answered. Id 2, the current type, is the device-specific value.
    std::vector<uint32_t> outputTerminals;
    // Values addressed by index (the third-party and virtual-surround nodes' sets), as raw
    // 32-bit words (a float's bits where the host reads a float); id 2 of the set answers
    // their number.
    std::vector<uint32_t> indexedValues;
    // Sets of the device-specific value and of the indexed values are refused.
    bool readOnly = false;
    // A driver that answers short: it writes and reports at most this many bytes of any
    // reply of the node (a size query still learns the whole size).
    std::optional<uint32_t> replyLimit;
};

// One part of an adapter's topology: a connector (pin or jack) or a subunit (node).
struct PartDescription {
    uint32_t localId = 0;
    PartType kind = Subunit;
    GUID subType{};  // KSNODETYPE of a node or jack, KSCATEGORY_AUDIO for a host pin, ...
    platform::WString name;
    // Connectors only.
    ConnectorType connectorType = Physical_External;
    DataFlow dataFlow = In;
    std::vector<KSJACK_DESCRIPTION> jacks;  // IKsJackDescription, when not empty
    // With no jack listed, IKsJackDescription is offered all the same (a connector whose
    // jacks could not be read: the file's "jacks": []).
    bool offersJacks = false;
    std::vector<ControlDescription> controls;
    std::optional<DriverNodeDescription> driver;
};

// Signal flows from part `from` to part `to` of the same adapter.
struct LinkDescription {
    uint32_t from = 0;
    uint32_t to = 0;
};

// A kernel-streaming filter: its topology and, for the vendor's driver, its answers to the
// vendor's filter properties. Also reachable as an IMMDevice through its device id, as
// Windows offers the filters of a topology.
struct AdapterDescription {
    // The name the file's endpoints and connections give the adapter ("name"); empty: the
    // writer names it "adapter<N>" by its place N in the list, counted from 1.
    std::string name;
    platform::WString deviceId;  // IDeviceTopology::GetDeviceId, e.g. {2}.\\?\hdaudio#...\etopo
    std::vector<PartDescription> parts;
    std::vector<LinkDescription> links;
    bool answersKsControl = true;                  // IMMDevice::Activate(IKsControl) succeeds
    std::optional<uint16_t> interfaceVersion;      // vendor interface-version property
    std::optional<std::array<uint32_t, 8>> featureBitmap;  // vendor feature-bitmap property
    std::optional<std::array<uint32_t, 8>> featureV3;       // vendor V3 feature query (node form)
    bool deviceNotReady = false;  // the feature bitmap answers 0x80070015
};

// Two software-fixed connectors of different adapters that are joined (a wave filter's
// bridge pin and a topology filter's pin): IConnector::GetConnectedTo crosses between them.
struct ConnectionDescription {
    platform::WString adapterA;
    uint32_t connectorA = 0;
    platform::WString adapterB;
    uint32_t connectorB = 0;
};

struct EffectStoreDescription {
    bool present = true;  // activation of the effect object succeeds
    std::vector<std::pair<PROPERTYKEY, uint32_t>> values;  // user property store, VT_UI4 values
};

struct EndpointVolumeDescription {
    bool present = true;
    std::vector<float> levelsDb{0.0f, 0.0f};  // one per channel
    float minDb = -65.25f, maxDb = 0.0f, stepDb = 0.75f;
    bool muted = false;
};

// The DTS APO4 effect of an endpoint, as the DTS APO4 component reports it.
struct DtsApo4Description {
    bool present = false;  // the component's manager knows the endpoint
    DWORD enabled = 0;     // the enable control's value (0 or 1)
    std::vector<platform::WString> modes;  // operating-mode names, in order
    platform::WString mode;                // the current one (one of `modes`, or empty)
};

struct EndpointDescription {
    platform::WString id;  // {0.0.0.00000000}.{guid} render, {0.0.1.00000000}.{guid} capture
    EDataFlow flow = eRender;
    DWORD state = DEVICE_STATE_ACTIVE;
    platform::WString friendlyName;
    platform::WString description;
    platform::WString uniqueId;      // PKEY_AUDIO_DEVICE_AND_PORT_UNIQUE_ID, e.g. {1}.HDAUDIO\FUNC_01&...
    platform::WString symbolicLink;  // the symbolic-link property, e.g. {2}.\\?\hdaudio#...
    platform::WString adapter;       // device id of the adapter the endpoint is bound to
    uint32_t connector = 0;          // local id of the adapter's connector it is bound to
    bool hasTopology = true;         // IMMDevice::Activate(IDeviceTopology) succeeds
    EndpointVolumeDescription volume;
    bool hasMeter = true;
    bool hasSession = true;
    EffectStoreDescription efx, mfx, sfx;
    WAVEFORMATEXTENSIBLE format{};  // zero: 48 kHz, 16-bit stereo PCM; wFormatTag WAVE_FORMAT_PCM: a plain format
    // The device formats the driver takes for this endpoint (SetDeviceFormat, exclusive-mode
    // IsFormatSupported, the audio engine's format list and the driver's format check).
    // Absent: the driver takes every format, and lists DefaultAcceptedFormats
    // (device_formats.h) and the endpoint's own format.
    std::optional<std::vector<WAVEFORMATEXTENSIBLE>> acceptedFormats;
    DtsApo4Description dtsApo4;
};

// A device interface for SetupAPI's class enumeration.
struct DeviceInterfaceDescription {
    GUID classGuid{};
    platform::WString devicePath;  // \\?\hdaudio#func_01&ven_...#...#{class}\name
    bool present = true;           // listed with DIGCF_PRESENT
};

// A device of the machine's device tree, as SetupAPI lists it for the device interfaces
// that belong to it (an interface \\?\hdaudio#func_01&...#4&2f1a6a5a&0&0001#{class}\name
// belongs to the device whose instance id is HDAUDIO\FUNC_01&...\4&2F1A6A5A&0&0001,
// compared case-insensitively). A device that interfaces name but no description
// describes has no registry properties.
struct SetupDeviceDescription {
    platform::WString instanceId;
    // SPDRP_HARDWAREID, most specific first, e.g. HDAUDIO\FUNC_01&VEN_10EC&DEV_0897&
    // SUBSYS_1043874F&REV_1000 or USB\VID_2F8A&PID_0C21&REV_0100&MI_00; empty: none.
    std::vector<platform::WString> hardwareIds;
    // SPDRP_DRIVER, the driver key below the class key, e.g.
    // {4d36e96c-e325-11ce-bfc1-08002be10318}\0003; empty: none. Build creates
    // HKLM\SYSTEM\CurrentControlSet\Control\Class\<driver> with the values below.
    platform::WString driver;
    std::optional<platform::WString> driverVersion;  // "DriverVersion", REG_SZ
    std::optional<platform::WString> driverDesc;     // "DriverDesc", REG_SZ
};

// The DirectX diagnostics provider: the system's DirectX version and the sound devices it
// reports (the machine's render and capture endpoints, by name).
struct DiagnosticsDescription {
    bool present = true;  // CoCreateInstance of the provider succeeds (REGDB_E_CLASSNOTREG otherwise)
    platform::WString directXVersion = WIDE("DirectX 12");  // szDirectXVersionLongEnglish
};

// A value a capture could not read ("captureNotes"): what it was, where in the machine, and
// the HRESULT the platform answered. Notes are for the reader of the file; the machine built
// from it does not use them.
struct CaptureNote {
    std::string what;   // e.g. "volume range"
    std::string where;  // e.g. "endpoint {0.0.0.00000000}.{...}"
    int32_t hresult = 0;
};

struct MachineDescription {
    std::string about;  // free text for the reader of the file ("about")
    std::vector<AdapterDescription> adapters;
    std::vector<ConnectionDescription> connections;
    std::vector<EndpointDescription> endpoints;  // in the order the enumerator lists them
    std::vector<DeviceInterfaceDescription> deviceInterfaces;
    std::vector<SetupDeviceDescription> devices;
    DiagnosticsDescription diagnostics;
    // Default endpoints per flow (0 render, 1 capture) for every role; empty: the first
    // active endpoint of the flow.
    platform::WString defaultRender, defaultCapture;
    // REG_DWORD values under HKEY_CURRENT_USER\SOFTWARE\Norvane\Hook, the switches the
    // driver's hook reads ("EnableEX", "EnableGFS").
    std::vector<std::pair<platform::WString, uint32_t>> hookSwitches;
    // Installed ASIO drivers (above).
    std::vector<AsioDriverDescription> asioDrivers;
    // Calls that fail on this machine (MachineFailure, above): a class that is not registered, a service
    // that does not answer, a call of one endpoint, of one topology part or one driver request that the
    // platform refuses.
    std::vector<MachineFailure> failures;
    // What the capture the file came from could not read (CaptureNote, above).
    std::vector<CaptureNote> captureNotes;
};

}  // namespace sim
