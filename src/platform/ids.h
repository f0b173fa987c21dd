// Class ids, property keys and other fixed GUIDs the library uses, in one place. Interface
// ids travel with their interfaces (see interface_id.h).
#pragma once
#ifdef _WIN32
#include <windows.h>
#include <propsys.h>
#else
#include "platform/sdk_com.h"
#endif

namespace platform::ids {

// {BCDE0395-E52F-467C-8E3D-C4579291692E}
inline constexpr CLSID CLSID_MMDeviceEnumerator{
    0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};
// {294935CE-F637-4E7C-A41B-AB255460B862}
inline constexpr CLSID CLSID_PolicyConfig{
    0x294935ce, 0xf637, 0x4e7c, {0xa4, 0x1b, 0xab, 0x25, 0x54, 0x60, 0xb8, 0x62}};
// {7766EC50-C2D3-466F-BC7A-9C339C5908A2}
inline constexpr CLSID CLSID_DtsApo4Control{
    0x7766ec50, 0xc2d3, 0x466f, {0xbc, 0x7a, 0x9c, 0x33, 0x9c, 0x59, 0x08, 0xa2}};

// {E642D042-5BCF-4E80-9451-83F4E398A88F}: the listen server (a local server).
inline constexpr CLSID CLSID_ListenServer{
    0xe642d042, 0x5bcf, 0x4e80, {0x94, 0x51, 0x83, 0xf4, 0xe3, 0x98, 0xa8, 0x8f}};

// {A65B8071-3BFE-4213-9A5B-491DA4461CA7}: the DirectX diagnostics provider.
inline constexpr CLSID CLSID_DxDiagProvider{
    0xa65b8071, 0x3bfe, 0x4213, {0x9a, 0x5b, 0x49, 0x1d, 0xa4, 0x46, 0x1c, 0xa7}};

// {F19F064D-082C-4E27-BC73-6882A1BB8E4C},0: the shared-mode format of an endpoint.
inline constexpr PROPERTYKEY PKEY_AudioEngine_DeviceFormat{
    {0xf19f064d, 0x082c, 0x4e27, {0xbc, 0x73, 0x68, 0x82, 0xa1, 0xbb, 0x8e, 0x4c}}, 0};
// {A45C254E-DF1C-4EFD-8020-67D146A850E0},14: the endpoint's friendly name.
inline constexpr PROPERTYKEY PKEY_Device_FriendlyName{
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
// {A45C254E-DF1C-4EFD-8020-67D146A850E0},2: the endpoint's description.
inline constexpr PROPERTYKEY PKEY_Device_DeviceDesc{
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 2};

// {B3F8FA53-0004-438E-9003-51A46E139BFC},2: an endpoint's device-and-port unique id, a text
// such as "{1}.HDAUDIO\FUNC_01&VEN_10EC&DEV_0897\4&2F1A&0&0001" (VT_LPWSTR).
inline constexpr PROPERTYKEY PKEY_AudioDeviceAndPortUniqueId{
    {0xb3f8fa53, 0x0004, 0x438e, {0x90, 0x03, 0x51, 0xa4, 0x6e, 0x13, 0x9b, 0xfc}}, 2};
// {233164C8-1B2C-4C7D-BC68-B671687A2567},1: the device-interface path of an endpoint's
// hardware, such as "{2}.\\?\hdaudio#func_01&...#{6994ad04-...}\espeakers" (VT_LPWSTR).
inline constexpr PROPERTYKEY PKEY_AudioEndpointSymbolicLink{
    {0x233164c8, 0x1b2c, 0x4c7d, {0xbc, 0x68, 0xb6, 0x71, 0x68, 0x7a, 0x25, 0x67}}, 1};

// The vendor's effect objects of an endpoint, activated through
// IAudioSystemEffectsPropertyStore with their class as a VT_CLSID activation parameter.
// {9C97FB8F-7C45-4EF3-A5A8-67D0AC630E8F}
inline constexpr CLSID CLSID_EffectEfx{0x9c97fb8f, 0x7c45, 0x4ef3, {0xa5, 0xa8, 0x67, 0xd0, 0xac, 0x63, 0x0e, 0x8f}};
// {4C6C316B-C24F-421C-A266-690540CABD11}
inline constexpr CLSID CLSID_EffectMfx{0x4c6c316b, 0xc24f, 0x421c, {0xa2, 0x66, 0x69, 0x05, 0x40, 0xca, 0xbd, 0x11}};
// {C31A35A5-22EC-425E-9B74-B64700F067DA}
inline constexpr CLSID CLSID_EffectSfx{0xc31a35a5, 0x22ec, 0x425e, {0x9b, 0x74, 0xb6, 0x47, 0x00, 0xf0, 0x67, 0xda}};

// Kernel-streaming property sets that the driver answers (IKsControl::KsProperty).
// KSPROPSETID_Audio {45FFAAA0-6E1B-11D0-BCF2-444553540000} (the SDK's name is a macro).
inline constexpr GUID KsPropSet_Audio{0x45ffaaa0, 0x6e1b, 0x11d0, {0xbc, 0xf2, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// KSPROPERTY_AUDIO_DEV_SPECIFIC: a node's device-specific value.
inline constexpr ULONG KsProperty_Audio_DevSpecific = 28;
// The vendor's filter properties: 1 feature bitmap, 2 interface version.
// {1B4400F0-9627-4EE7-A593-B37C034EF0DE}
inline constexpr GUID KsPropSet_DriverFilter{0x1b4400f0, 0x9627, 0x4ee7, {0xa5, 0x93, 0xb3, 0x7c, 0x03, 0x4e, 0xf0, 0xde}};
// The vendor's feature words of interface version 3 (node property 1).
// {A210D309-0822-456B-BD3C-2196567CADA7}
inline constexpr GUID KsPropSet_DriverFeatureV3{0xa210d309, 0x0822, 0x456b, {0xbd, 0x3c, 0x21, 0x96, 0x56, 0x7c, 0xad, 0xa7}};
// The type of a driver-specific node (node property 1).
// {00A34C4A-26E6-4095-98E9-77FAE2F11FB6}
inline constexpr GUID KsPropSet_DriverNodeType{0x00a34c4a, 0x26e6, 0x4095, {0x98, 0xe9, 0x77, 0xfa, 0xe2, 0xf1, 0x1f, 0xb6}};
// The feature of another maker's node (node property 1).
// {561BABB8-E02F-4500-9BEF-E0BE8B7C4630}
inline constexpr GUID KsPropSet_DriverNodeFeature{0x561babb8, 0xe02f, 0x4500, {0x9b, 0xef, 0xe0, 0xbe, 0x8b, 0x7c, 0x46, 0x30}};

// The vendor's filter property 5: the driver's own check of a device format (a set whose
// data is the 40-byte WAVEFORMATEXTENSIBLE; success means the driver takes it).
inline constexpr ULONG KsProperty_DriverFilter_FormatCheck = 5;

// KSPROPSETID_AudioEngine {3A2F82DC-886F-4BAA-9EB4-082B9025C536}: the properties of a
// topology's audio-engine node.
inline constexpr GUID KsPropSet_AudioEngine{0x3a2f82dc, 0x886f, 0x4baa, {0x9e, 0xb4, 0x08, 0x2b, 0x90, 0x25, 0xc5, 0x36}};
// KSPROPERTY_AUDIOENGINE_SUPPORTEDDEVICEFORMATS: a KSMULTIPLE_ITEM list of KSDATAFORMAT +
// WAVEFORMATEXTENSIBLE entries.
inline constexpr ULONG KsProperty_AudioEngine_SupportedDeviceFormats = 5;
// KSNODETYPE_AUDIO_ENGINE {35CAF6E4-F3B3-4168-BB4B-55E77A461C7E}: the subtype of the node
// that stands for the hardware audio engine.
inline constexpr GUID KsNodeType_AudioEngine{0x35caf6e4, 0xf3b3, 0x4168, {0xbb, 0x4b, 0x55, 0xe7, 0x7a, 0x46, 0x1c, 0x7e}};
// KSDATAFORMAT_TYPE_AUDIO {73647561-0000-0010-8000-00AA00389B71}.
inline constexpr GUID KsDataFormat_TypeAudio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71}.
inline constexpr GUID KsDataFormat_SubtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// KSDATAFORMAT_SPECIFIER_WAVEFORMATEX {05589F81-C356-11CE-BF01-00AA0055595A}.
inline constexpr GUID KsDataFormat_SpecifierWaveFormatEx{
    0x05589f81, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};

// {1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E},3: the speaker configuration of an endpoint, as a
// SPEAKER_* channel mask (VT_UI4).
inline constexpr PROPERTYKEY PKEY_AudioEndpoint_PhysicalSpeakers{
    {0x1da5d803, 0xd492, 0x4edd, {0x8c, 0x23, 0xe0, 0xc0, 0xff, 0xee, 0x7f, 0x0e}}, 3};

// The event context of a control change that the hardware or the driver made: the first
// 32 bits are DEVTOPO_HARDWARE_INITIATED_EVENTCONTEXT ('draH'), the rest zero.
inline constexpr GUID EventContext_HardwareInitiated{0x64726148, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace platform::ids

namespace platform {
inline bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b)
{
    return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid);
}
}  // namespace platform
