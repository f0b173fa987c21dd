// Pins every interface id, class id and property key that we declare ourselves, and the
// method slots of the interfaces that no SDK declares. Built against our own declarations
// on Linux and against the SDK's under Windows, the same table proves both agree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

std::string GuidText(const GUID& g)
{
    char text[64];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned)g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

struct IdCase {
    const char* name;
    GUID actual;
    const char* expected;
};

TEST(InterfaceIds, MatchTheirDocumentedValues)
{
    const IdCase cases[] = {
        {"IUnknown", platform::IidOf<IUnknown>(), "{00000000-0000-0000-C000-000000000046}"},
        {"IClassFactory", platform::IidOf<IClassFactory>(), "{00000001-0000-0000-C000-000000000046}"},
        {"IPropertyStore", platform::IidOf<IPropertyStore>(), "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}"},
        {"IMMNotificationClient", platform::IidOf<IMMNotificationClient>(), "{7991EEC9-7E89-4D85-8390-6C703CEC60C0}"},
        {"IMMDevice", platform::IidOf<IMMDevice>(), "{D666063F-1587-4E43-81F1-B948E807363F}"},
        {"IMMDeviceCollection", platform::IidOf<IMMDeviceCollection>(), "{0BD7A1BE-7A1A-44DB-8397-CC5392387B5E}"},
        {"IMMEndpoint", platform::IidOf<IMMEndpoint>(), "{1BE09788-6894-4089-8586-9A2A6C265AC5}"},
        {"IMMDeviceEnumerator", platform::IidOf<IMMDeviceEnumerator>(), "{A95664D2-9614-4F35-A746-DE8DB63617E6}"},
        {"IAudioEndpointVolumeCallback", platform::IidOf<IAudioEndpointVolumeCallback>(),
         "{657804FA-D6AD-4496-8A60-352752AF4F89}"},
        {"IAudioEndpointVolume", platform::IidOf<IAudioEndpointVolume>(), "{5CDF2C82-841E-4546-9722-0CF74078229A}"},
        {"IAudioSessionEvents", platform::IidOf<IAudioSessionEvents>(), "{24918ACC-64B3-37C1-8CA9-74A66E9957A8}"},
        {"IAudioSessionControl", platform::IidOf<IAudioSessionControl>(), "{F4B1A599-7266-4319-A8CA-E70ACB11E8CD}"},
        {"IControlChangeNotify", platform::IidOf<IControlChangeNotify>(), "{A09513ED-C709-4D21-BD7B-5F34C47F3947}"},
        {"IPolicyConfigVista", platform::IidOf<IPolicyConfigVista>(), "{568B9108-44BF-40B4-9006-86AFE5B5A620}"},
        {"IDtsApo4Control", platform::IidOf<IDtsApo4Control>(), "{7A00E0CA-5B10-4F6D-8C20-ED4A1A288F32}"},
        {"IAudioSystemEffectsPropertyStore", platform::IidOf<IAudioSystemEffectsPropertyStore>(),
         "{302AE7F9-D7E0-43E4-971B-1F8293613D2A}"},
        {"CLSID_MMDeviceEnumerator", platform::ids::CLSID_MMDeviceEnumerator, "{BCDE0395-E52F-467C-8E3D-C4579291692E}"},
        {"CLSID_PolicyConfig", platform::ids::CLSID_PolicyConfig, "{294935CE-F637-4E7C-A41B-AB255460B862}"},
        {"CLSID_DtsApo4Control", platform::ids::CLSID_DtsApo4Control, "{7766EC50-C2D3-466F-BC7A-9C339C5908A2}"},
        {"PKEY_AudioEngine_DeviceFormat", platform::ids::PKEY_AudioEngine_DeviceFormat.fmtid,
         "{F19F064D-082C-4E27-BC73-6882A1BB8E4C}"},
        {"PKEY_Device_FriendlyName", platform::ids::PKEY_Device_FriendlyName.fmtid,
         "{A45C254E-DF1C-4EFD-8020-67D146A850E0}"},
    };
    for (const IdCase& c : cases) EXPECT_EQ(GuidText(c.actual), c.expected) << c.name;
    EXPECT_EQ(platform::ids::PKEY_AudioEngine_DeviceFormat.pid, 0u);
    EXPECT_EQ(platform::ids::PKEY_Device_FriendlyName.pid, 14u);
    EXPECT_EQ(platform::ids::PKEY_Device_DeviceDesc.pid, 2u);
}

#ifdef _WIN32
TEST(InterfaceIds, OurClassIdsAgreeWithTheSdk)
{
    EXPECT_TRUE(IsEqualGUID(platform::ids::CLSID_MMDeviceEnumerator, __uuidof(MMDeviceEnumerator)));
}
#endif

// The vtable slot of a virtual method, from its pointer-to-member (the Itanium C++ ABI,
// which both g++ and mingw-w64 g++ use, stores 1 + the byte offset in the vtable).
template <class F>
size_t Slot(F method)
{
    struct Representation {
        ptrdiff_t pointer;
        ptrdiff_t adjustment;
    } r;
    static_assert(sizeof(method) == sizeof(r));
    std::memcpy(&r, &method, sizeof r);
    return static_cast<size_t>(r.pointer - 1) / sizeof(void*);
}

TEST(InterfaceLayout, PolicyConfigMethodsSitInTheirSlots)
{
    EXPECT_EQ(Slot(&IPolicyConfigVista::GetMixFormat), 3u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::GetDeviceFormat), 4u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetDeviceFormat), 5u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::GetProcessingPeriod), 6u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetProcessingPeriod), 7u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::GetShareMode), 8u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetShareMode), 9u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::GetPropertyValue), 10u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetPropertyValue), 11u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetDefaultEndpoint), 12u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetEndpointVisibility), 13u);
}

TEST(InterfaceLayout, EffectsPropertyStoreAndDtsComponentMethodsSitInTheirSlots)
{
    EXPECT_EQ(Slot(&IAudioSystemEffectsPropertyStore::OpenDefaultPropertyStore), 3u);
    EXPECT_EQ(Slot(&IAudioSystemEffectsPropertyStore::OpenUserPropertyStore), 4u);
    EXPECT_EQ(Slot(&IAudioSystemEffectsPropertyStore::OpenVolatilePropertyStore), 5u);
    EXPECT_EQ(Slot(&IAudioSystemEffectsPropertyStore::ResetUserPropertyStore), 6u);
    EXPECT_EQ(Slot(&IAudioSystemEffectsPropertyStore::ResetVolatilePropertyStore), 7u);
    EXPECT_EQ(Slot(&IAudioSystemEffectsPropertyStore::RegisterPropertyChangeNotification), 8u);
    EXPECT_EQ(Slot(&IAudioSystemEffectsPropertyStore::UnregisterPropertyChangeNotification), 9u);
    EXPECT_EQ(Slot(&IDtsApo4Control::GetManager), 3u);
    EXPECT_EQ(Slot(&IDtsApo4Control::Start), 4u);
}

// Our declarations of SDK interfaces must put methods where the SDK does; a few anchors
// per interface catch a missing or reordered method.
TEST(InterfaceLayout, CoreAudioMethodsSitInTheirSlots)
{
    EXPECT_EQ(Slot(&IMMDeviceEnumerator::UnregisterEndpointNotificationCallback), 7u);
    EXPECT_EQ(Slot(&IMMDevice::GetState), 6u);
    EXPECT_EQ(Slot(&IMMNotificationClient::OnPropertyValueChanged), 7u);
    EXPECT_EQ(Slot(&IAudioEndpointVolume::GetVolumeRange), 20u);
    EXPECT_EQ(Slot(&IAudioSessionEvents::OnSessionDisconnected), 9u);
    EXPECT_EQ(Slot(&IAudioSessionControl::UnregisterAudioSessionNotification), 11u);
    EXPECT_EQ(Slot(&IPropertyStore::Commit), 7u);
}

TEST(InterfaceLayout, SharedStructuresHaveWindowsSizes)
{
    EXPECT_EQ(sizeof(GUID), 16u);
    EXPECT_EQ(sizeof(PROPERTYKEY), 20u);
    EXPECT_EQ(sizeof(PROPVARIANT), 24u);
    EXPECT_EQ(sizeof(WAVEFORMATEX), 18u);
    EXPECT_EQ(sizeof(WAVEFORMATEXTENSIBLE), 40u);
    EXPECT_EQ(sizeof(WCHAR), 2u);
    EXPECT_EQ(sizeof(LONG), 4u);
    EXPECT_EQ(sizeof(DWORD), 4u);
}

}  // namespace
