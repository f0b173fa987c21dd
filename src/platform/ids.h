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

// {F19F064D-082C-4E27-BC73-6882A1BB8E4C},0: the shared-mode format of an endpoint.
inline constexpr PROPERTYKEY PKEY_AudioEngine_DeviceFormat{
    {0xf19f064d, 0x082c, 0x4e27, {0xbc, 0x73, 0x68, 0x82, 0xa1, 0xbb, 0x8e, 0x4c}}, 0};
// {A45C254E-DF1C-4EFD-8020-67D146A850E0},14: the endpoint's friendly name.
inline constexpr PROPERTYKEY PKEY_Device_FriendlyName{
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
// {A45C254E-DF1C-4EFD-8020-67D146A850E0},2: the endpoint's description.
inline constexpr PROPERTYKEY PKEY_Device_DeviceDesc{
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 2};

}  // namespace platform::ids

namespace platform {
inline bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b)
{
    return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid);
}
}  // namespace platform
