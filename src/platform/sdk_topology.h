// Device-topology, kernel-streaming, meter and session-manager declarations for builds
// without a Windows SDK, in the slot order of the Windows interfaces.
#pragma once
#include "platform/sdk_audio.h"

// Red is in the lowest byte, then green, then blue: pure red is 0x000000FF and pure blue
// 0x00FF0000.
typedef DWORD COLORREF;

// Names an item by set and number, with Flags saying what to do with it. The union with a LONGLONG
// forces 8-byte alignment without adding size: 16 + 4 + 4 = 24 bytes.
typedef struct {
    union {
        struct {
            GUID Set;
            ULONG Id;
            ULONG Flags;
        };
        LONGLONG Alignment;
    };
} KSIDENTIFIER;
// One layout serves properties, methods and events, so the type of the pointer does not protect
// against mixing them; the set and the call used make the difference.
typedef KSIDENTIFIER KSPROPERTY, *PKSPROPERTY, KSMETHOD, *PKSMETHOD, KSEVENT, *PKSEVENT;

// Extends a property request to one node of a filter. Property has to stay first, because a
// pointer to this structure is passed as a PKSPROPERTY with a length of 32 bytes, by which the
// receiver can tell the longer form.
typedef struct {
    KSPROPERTY Property;
    ULONG NodeId;
    ULONG Reserved;
} KSNODEPROPERTY, *PKSNODEPROPERTY;

// Adds a channel to the node request, by the same nesting: 32 + 4 + 4 = 40 bytes. The length
// passed must be that of this outer structure, or the channel is cut off.
typedef struct {
    KSNODEPROPERTY NodeProperty;
    LONG Channel;
    ULONG Reserved;
} KSNODEPROPERTY_AUDIO_CHANNEL, *PKSNODEPROPERTY_AUDIO_CHANNEL;

// A node property in the form of ks.h (the same layout as KSNODEPROPERTY).
typedef struct {
    KSPROPERTY Property;
    ULONG NodeId;
    ULONG Reserved;
} KSP_NODE, *PKSP_NODE;

// The header of a reply that lists items: its size in bytes (header included) and the
// number of items after it.
typedef struct {
    // Three items of 16 bytes give Size 8 + 48 = 56 and Count 3. Size bounds the walk when items
    // vary in length.
    ULONG Size;
    ULONG Count;
} KSMULTIPLE_ITEM, *PKSMULTIPLE_ITEM;

// FormatSize covers the whole block, this 64-byte header and any format-specific data behind it,
// so stepping through a list must use FormatSize, not sizeof. The LONGLONG member again only sets
// the alignment.
typedef union {
    struct {
        ULONG FormatSize;
        ULONG Flags;
        ULONG SampleSize;
        ULONG Reserved;
        GUID MajorFormat;
        GUID SubFormat;
        GUID Specifier;
    };
    LONGLONG Alignment;
} KSDATAFORMAT, *PKSDATAFORMAT, KSDATARANGE, *PKSDATARANGE;

// CTL_CODE(FILE_DEVICE_KS, 0, METHOD_NEITHER, FILE_ANY_ACCESS)
#define IOCTL_KS_PROPERTY 0x002F0003

// Bits for the Flags member of a KSPROPERTY. A request to a node adds the topology bit to the
// verb: reading is 0x1 | 0x10000000 = 0x10000001.
#define KSPROPERTY_TYPE_GET 0x00000001
#define KSPROPERTY_TYPE_SET 0x00000002
#define KSPROPERTY_TYPE_BASICSUPPORT 0x00000200
#define KSPROPERTY_TYPE_TOPOLOGY 0x10000000

typedef enum {
    eConnTypeUnknown = 0,
    eConnType3Point5mm = 1,
    eConnTypeQuarter = 2,
    eConnTypeAtapiInternal = 3,
    eConnTypeRCA = 4,
    eConnTypeOptical = 5,
    eConnTypeOtherDigital = 6,
    eConnTypeOtherAnalog = 7,
    eConnTypeMultichannelAnalogDIN = 8,
    eConnTypeXlrProfessional = 9,
    eConnTypeRJ11Modem = 10,
    eConnTypeCombination = 11,
} EPcxConnectionType;

// Starts at 1, unlike the neighbouring enumerations, so a zero-filled description does not hold a
// named location.
typedef enum {
    eGeoLocRear = 1,
    eGeoLocFront = 2,
    eGeoLocLeft = 3,
    eGeoLocRight = 4,
    eGeoLocTop = 5,
    eGeoLocBottom = 6,
    eGeoLocRearPanel = 7,
    eGeoLocRiser = 8,
    eGeoLocInsideMobileLid = 9,
    eGeoLocDrivebay = 10,
    eGeoLocHDMI = 11,
    eGeoLocOutsideMobileLid = 12,
    eGeoLocATAPI = 13,
    eGeoLocReserved5 = 14,
    eGeoLocReserved6 = 15,
} EPcxGeoLocation;

typedef enum {
    eGenLocPrimaryBox = 0,
    eGenLocInternal = 1,
    eGenLocSeparate = 2,
    eGenLocOther = 3,
} EPcxGenLocation;

typedef enum {
    ePortConnJack = 0,
    ePortConnIntegratedDevice = 1,
    ePortConnBothIntegratedAndJack = 2,
    ePortConnUnknown = 3,
} EPxcPortConnection;

// Seven 4-byte members, 28 bytes without padding. The enumerations must therefore stay 4 bytes
// wide, or every later member moves.
typedef struct {
    // A mask of speaker positions: front left 0x1 and front right 0x2 make 0x3 for a stereo jack.
    DWORD ChannelMapping;
    COLORREF Color;
    EPcxConnectionType ConnectionType;
    EPcxGeoLocation GeoLocation;
    EPcxGenLocation GenLocation;
    EPxcPortConnection PortConnection;
    BOOL IsConnected;
} KSJACK_DESCRIPTION, *PKSJACK_DESCRIPTION;

// Seen from the part: In brings the signal into the device, Out takes it away. This is a different
// type from EDataFlow, and as plain enumerations these put short names such as In and Network in
// the global scope.
typedef enum { In = 0, Out = 1 } DataFlow;
typedef enum { Connector = 0, Subunit = 1 } PartType;
typedef enum {
    Unknown_Connector = 0,
    Physical_Internal = 1,
    Physical_External = 2,
    Software_IO = 3,
    Software_Fixed = 4,
    Network = 5,
} ConnectorType;

// The three calls share one pattern: a request structure with its length, a data buffer with its
// length, and the number of bytes written back. The lengths are in bytes and must describe the
// structures really passed, since the pointer types name only the common header.
struct IKsControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG propertyLength, void* propertyData,
                                                 ULONG dataLength, ULONG* bytesReturned) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG methodLength, void* methodData,
                                               ULONG dataLength, ULONG* bytesReturned) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT event, ULONG eventLength, void* eventData, ULONG dataLength,
                                              ULONG* bytesReturned) = 0;
};
KOVRA_INTERFACE_ID(IKsControl, 0x28f54685, 0x06fd, 0x11d2, 0xb2, 0x7a, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96)

struct IPerChannelDbLevel : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* channels) = 0;
    // The range belongs to one channel, and stepping is the distance in decibels between
    // neighbouring levels: from -60 to 0 in steps of 1.5 there are 41 levels.
    virtual HRESULT STDMETHODCALLTYPE GetLevelRange(UINT channel, float* minLevelDB, float* maxLevelDB,
                                                    float* stepping) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLevel(UINT channel, float* levelDB) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLevel(UINT channel, float levelDB, LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLevelUniform(float levelDB, LPCGUID eventContext) = 0;
    // levelsDB must hold as many values as channels says, and that number should match
    // GetChannelCount.
    virtual HRESULT STDMETHODCALLTYPE SetLevelAllChannels(float levelsDB[], ULONG channels, LPCGUID eventContext) = 0;
};
KOVRA_INTERFACE_ID(IPerChannelDbLevel, 0xc2f8e001, 0xf205, 0x4bc9, 0x99, 0xbc, 0xc1, 0x3b, 0x1e, 0x04, 0x8c, 0xcb)

struct IAudioVolumeLevel : IPerChannelDbLevel {};
KOVRA_INTERFACE_ID(IAudioVolumeLevel, 0x7fb7b48f, 0x531d, 0x44a2, 0xbc, 0xb3, 0x5a, 0xd5, 0xa1, 0x34, 0xb3, 0xdc)
struct IAudioBass : IPerChannelDbLevel {};
KOVRA_INTERFACE_ID(IAudioBass, 0xa2b1a1d9, 0x4db3, 0x425d, 0xa2, 0xb2, 0xbd, 0x33, 0x5c, 0xb3, 0xe2, 0xe5)
struct IAudioTreble : IPerChannelDbLevel {};
KOVRA_INTERFACE_ID(IAudioTreble, 0x0a717812, 0x694e, 0x4907, 0xb7, 0x4b, 0xba, 0xfa, 0x5c, 0xfd, 0xca, 0x7b)

struct IAudioMute : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) = 0;
};
KOVRA_INTERFACE_ID(IAudioMute, 0xdf45aeea, 0xb74a, 0x4b6b, 0xaf, 0xad, 0x23, 0x66, 0xb6, 0xaa, 0x01, 0x2e)

struct IAudioAutoGainControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEnabled(BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEnabled(BOOL enable, LPCGUID eventContext) = 0;
};
KOVRA_INTERFACE_ID(IAudioAutoGainControl, 0x85401fd4, 0x6de4, 0x4b9d, 0x98, 0x69, 0x2d, 0x67, 0x53, 0xa8, 0x2f, 0x3c)

struct IAudioLoudness : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEnabled(BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEnabled(BOOL enable, LPCGUID eventContext) = 0;
};
KOVRA_INTERFACE_ID(IAudioLoudness, 0x7d8b1437, 0xdd53, 0x4350, 0x9c, 0x1b, 0x1e, 0xe2, 0x89, 0x0b, 0xd9, 0x38)

struct IAudioInputSelector : IUnknown {
    // The id is the local id of the part wired to the chosen input, not an index;
    // IDeviceTopology::GetPartById turns it into the part.
    virtual HRESULT STDMETHODCALLTYPE GetSelection(UINT* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSelection(UINT id, LPCGUID eventContext) = 0;
};
KOVRA_INTERFACE_ID(IAudioInputSelector, 0x4f03dc02, 0x5e6e, 0x4653, 0x8f, 0x72, 0xa0, 0x30, 0xc1, 0x23, 0xd5, 0x98)

struct IDeviceSpecificProperty : IUnknown {
    // Ask for the type first: it tells how the untyped buffers of GetValue and SetValue are to be
    // read.
    virtual HRESULT STDMETHODCALLTYPE GetType(VARTYPE* type) = 0;
    // size carries the buffer's capacity in bytes on entry and the size of the value on return, so
    // it must be set before the call.
    virtual HRESULT STDMETHODCALLTYPE GetValue(void* value, DWORD* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(void* value, DWORD size, LPCGUID eventContext) = 0;
    // Meant for properties whose value is four bytes wide; other types have no range in this form.
    virtual HRESULT STDMETHODCALLTYPE Get4BRange(LONG* min, LONG* max, LONG* stepping) = 0;
};
KOVRA_INTERFACE_ID(IDeviceSpecificProperty, 0x3b22bcbf, 0x2586, 0x4af0, 0x85, 0x83, 0x20, 0x5d, 0x39, 0x1b, 0x80, 0x7c)

struct IKsJackDescription : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetJackCount(UINT* jacks) = 0;
    // jack is an index from 0 to GetJackCount's result minus 1; one endpoint can have several
    // jacks, as with separate surround outputs.
    virtual HRESULT STDMETHODCALLTYPE GetJackDescription(UINT jack, KSJACK_DESCRIPTION* description) = 0;
};
KOVRA_INTERFACE_ID(IKsJackDescription, 0x4509f757, 0x2d46, 0x4637, 0x8e, 0x62, 0xce, 0x7d, 0xb9, 0x44, 0xf5, 0x7b)

struct IPart;
// Declared ahead because IPartsList hands out parts, and IPart in turn hands out lists and its
// topology.
struct IDeviceTopology;

// Each part obtained is a new reference, to be released apart from the list.
struct IPartsList : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPart(UINT index, IPart** part) = 0;
};
KOVRA_INTERFACE_ID(IPartsList, 0x6daa848c, 0x5eb0, 0x45cc, 0xae, 0xa5, 0x99, 0x8a, 0x2c, 0xda, 0x1f, 0xfb)

struct IControlInterface : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) = 0;
    // Gives the id to pass to IPart::Activate, which makes it possible to discover a part's
    // controls before activating one.
    virtual HRESULT STDMETHODCALLTYPE GetIID(GUID* iid) = 0;
};
KOVRA_INTERFACE_ID(IControlInterface, 0x45d37c3f, 0x5140, 0x444a, 0xae, 0x24, 0x40, 0x07, 0x89, 0xf3, 0xcb, 0xf3)

struct IPart : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) = 0;
    // Unique only within one device topology; across devices the global id is the one to compare
    // or store.
    virtual HRESULT STDMETHODCALLTYPE GetLocalId(UINT* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGlobalId(LPWSTR* globalId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPartType(PartType* partType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSubType(GUID* subType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetControlInterfaceCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetControlInterface(UINT index, IControlInterface** controlInterface) = 0;
    // Incoming and outgoing follow the signal, so a walk from an endpoint repeats one of these
    // two. At the edge of the device there are no further parts and the call fails, which ends the
    // walk rather than signalling a fault.
    virtual HRESULT STDMETHODCALLTYPE EnumPartsIncoming(IPartsList** parts) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumPartsOutgoing(IPartsList** parts) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTopologyObject(IDeviceTopology** topology) = 0;
    // The class context precedes the interface id here, the reverse of IMMDevice::Activate.
    virtual HRESULT STDMETHODCALLTYPE Activate(DWORD clsContext, REFIID iid, void** object) = 0;
    // iid names the control interface to watch. Unregistering takes only the callback object, so
    // the same pointer must be kept until then.
    virtual HRESULT STDMETHODCALLTYPE RegisterControlChangeCallback(REFGUID iid, IControlChangeNotify* notify) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterControlChangeCallback(IControlChangeNotify* notify) = 0;
};
KOVRA_INTERFACE_ID(IPart, 0xae2de0e4, 0x5bca, 0x4f2d, 0xaa, 0x46, 0x5d, 0x13, 0xf8, 0xfd, 0xb3, 0xa9)

struct IConnector : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetType(ConnectorType* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow* flow) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConnectTo(IConnector* connectTo) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
    virtual HRESULT STDMETHODCALLTYPE IsConnected(BOOL* connected) = 0;
    // Fails when nothing is connected, so the result has to be checked before the pointer is used.
    virtual HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** connectedTo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR* connectorId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR* deviceId) = 0;
};
KOVRA_INTERFACE_ID(IConnector, 0x9c2c4058, 0x23f5, 0x41de, 0x87, 0x7a, 0xdf, 0x3a, 0xf2, 0x36, 0xa0, 0x9e)

struct ISubunit : IUnknown {};
KOVRA_INTERFACE_ID(ISubunit, 0x82149a85, 0xdba6, 0x4487, 0x86, 0xbb, 0xea, 0x8f, 0x7f, 0xef, 0xcc, 0x71)

struct IDeviceTopology : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* count) = 0;
    // Connectors and subunits are counted and indexed separately, each from 0, and these indexes
    // are not the ids that GetPartById takes.
    virtual HRESULT STDMETHODCALLTYPE GetConnector(UINT index, IConnector** connector) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSubunit(UINT index, ISubunit** subunit) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPartById(UINT id, IPart** part) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR* deviceId) = 0;
    // Both ends must belong to this topology. With rejectMixedPaths set, a route on which the
    // signal is mixed with others is not accepted.
    virtual HRESULT STDMETHODCALLTYPE GetSignalPath(IPart* from, IPart* to, BOOL rejectMixedPaths,
                                                    IPartsList** parts) = 0;
};
KOVRA_INTERFACE_ID(IDeviceTopology, 0x2a07407e, 0x6497, 0x4a18, 0x97, 0x87, 0x32, 0xf7, 0x9b, 0xd0, 0xd9, 0x8f)

// IAudioMeterInformation: see own_interfaces.h (mingw-w64's SDK only forward-declares it).

struct ISimpleAudioVolume : IUnknown {
    // The level is a scalar from 0.0 to 1.0 and applies to one session, on top of the endpoint's
    // volume.
    virtual HRESULT STDMETHODCALLTYPE SetMasterVolume(float level, LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMasterVolume(float* level) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) = 0;
};
KOVRA_INTERFACE_ID(ISimpleAudioVolume, 0x87ce5498, 0x68d6, 0x44e5, 0x92, 0x15, 0x6d, 0xa4, 0x7e, 0xf8, 0x83, 0xd8)

struct IAudioSessionManager : IUnknown {
    // A null sessionGuid selects the default session. Passing the same GUID and flags here and to
    // GetSimpleAudioVolume gives the control and the volume of one session.
    virtual HRESULT STDMETHODCALLTYPE GetAudioSessionControl(LPCGUID sessionGuid, DWORD streamFlags,
                                                             IAudioSessionControl** sessionControl) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSimpleAudioVolume(LPCGUID sessionGuid, DWORD streamFlags,
                                                           ISimpleAudioVolume** audioVolume) = 0;
};
KOVRA_INTERFACE_ID(IAudioSessionManager, 0xbfa971f1, 0x4d5e, 0x40bb, 0x93, 0x5e, 0x96, 0x70, 0x39, 0xbf, 0xbe, 0xe4)
