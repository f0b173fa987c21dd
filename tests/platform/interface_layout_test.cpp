// Pins every interface id, class id and property key that we declare ourselves, and the
// method slots of the interfaces that no SDK declares. Built against our own declarations
// on Linux and against the SDK's under Windows, the same table proves both agree.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/platform.h"

namespace {

// Formats a GUID as braced, zero-padded, upper-case hex, so the expected strings in the table must
// use upper case too. A Data1 of 1 comes out as 00000001. The cast on Data1 matches the %X
// conversion whatever integer type the GUID declaration uses, and the smaller fields are promoted
// to int when passed.
std::string GuidText(const GUID& g)
{
    // The text is 38 characters, 32 hex digits plus 4 hyphens plus 2 braces, and needs 39 bytes
    // with its terminator.
    char text[64];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned)g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

// One row of the id table. The name serves only to label a failure, and the GUID is held by value,
// so ids from IidOf and plain constants can sit in the same array.
struct IdCase {
    const char* name;
    GUID actual;
    const char* expected;
};

// Compares ids as text rather than as bytes, so a failure prints both GUIDs in the form in which
// registries and headers show them, and a mistyped digit can be spotted by eye.
TEST(InterfaceIds, MatchTheirDocumentedValues)
{
    // A row for a property key holds just its fmtid, the GUID half of the key. The number half,
    // pid, does not fit this table and is compared after the loop.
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
        {"IListenServer", platform::IidOf<IListenServer>(), "{68BD294A-1FC3-4F8F-957B-AD0A6DE7028C}"},
        {"IDtsApo4Manager", platform::IidOf<IDtsApo4Manager>(), "{BAA5FD8D-1999-44F8-B757-5D97A7CE1EB6}"},
        {"IDtsApo4Effect", platform::IidOf<IDtsApo4Effect>(), "{E9DAF402-4731-414B-8F50-2A195179A31F}"},
        {"IDtsApo4EnableControl", platform::IidOf<IDtsApo4EnableControl>(), "{7D179ABF-ECB7-49C7-819F-5590BBA8AB15}"},
        {"IAudioSystemEffectsPropertyStore", platform::IidOf<IAudioSystemEffectsPropertyStore>(),
         "{302AE7F9-D7E0-43E4-971B-1F8293613D2A}"},
        {"IKsControl", platform::IidOf<IKsControl>(), "{28F54685-06FD-11D2-B27A-00A0C9223196}"},
        {"IAudioClient", platform::IidOf<IAudioClient>(), "{1CB9AD4C-DBFA-4C32-B178-C2F568A703B2}"},
        {"IPerChannelDbLevel", platform::IidOf<IPerChannelDbLevel>(), "{C2F8E001-F205-4BC9-99BC-C13B1E048CCB}"},
        {"IAudioVolumeLevel", platform::IidOf<IAudioVolumeLevel>(), "{7FB7B48F-531D-44A2-BCB3-5AD5A134B3DC}"},
        {"IAudioBass", platform::IidOf<IAudioBass>(), "{A2B1A1D9-4DB3-425D-A2B2-BD335CB3E2E5}"},
        {"IAudioTreble", platform::IidOf<IAudioTreble>(), "{0A717812-694E-4907-B74B-BAFA5CFDCA7B}"},
        {"IAudioMute", platform::IidOf<IAudioMute>(), "{DF45AEEA-B74A-4B6B-AFAD-2366B6AA012E}"},
        {"IAudioAutoGainControl", platform::IidOf<IAudioAutoGainControl>(), "{85401FD4-6DE4-4B9D-9869-2D6753A82F3C}"},
        {"IAudioLoudness", platform::IidOf<IAudioLoudness>(), "{7D8B1437-DD53-4350-9C1B-1EE2890BD938}"},
        {"IAudioInputSelector", platform::IidOf<IAudioInputSelector>(), "{4F03DC02-5E6E-4653-8F72-A030C123D598}"},
        {"IDeviceSpecificProperty", platform::IidOf<IDeviceSpecificProperty>(),
         "{3B22BCBF-2586-4AF0-8583-205D391B807C}"},
        {"IKsJackDescription", platform::IidOf<IKsJackDescription>(), "{4509F757-2D46-4637-8E62-CE7DB944F57B}"},
        {"IPartsList", platform::IidOf<IPartsList>(), "{6DAA848C-5EB0-45CC-AEA5-998A2CDA1FFB}"},
        {"IControlInterface", platform::IidOf<IControlInterface>(), "{45D37C3F-5140-444A-AE24-400789F3CBF3}"},
        {"IPart", platform::IidOf<IPart>(), "{AE2DE0E4-5BCA-4F2D-AA46-5D13F8FDB3A9}"},
        {"IConnector", platform::IidOf<IConnector>(), "{9C2C4058-23F5-41DE-877A-DF3AF236A09E}"},
        {"ISubunit", platform::IidOf<ISubunit>(), "{82149A85-DBA6-4487-86BB-EA8F7FEFCC71}"},
        {"IDeviceTopology", platform::IidOf<IDeviceTopology>(), "{2A07407E-6497-4A18-9787-32F79BD0D98F}"},
        {"IAudioMeterInformation", platform::IidOf<IAudioMeterInformation>(), "{C02216F6-8C67-4B5B-9D00-D008E73E0064}"},
        {"ISimpleAudioVolume", platform::IidOf<ISimpleAudioVolume>(), "{87CE5498-68D6-44E5-9215-6DA47EF883D8}"},
        {"IAudioSessionManager", platform::IidOf<IAudioSessionManager>(), "{BFA971F1-4D5E-40BB-935E-967039BFBEE4}"},
        {"IDxDiagProvider", platform::IidOf<IDxDiagProvider>(), "{9C6B4CB0-23F8-49CC-A3ED-45A55000A6D2}"},
        {"IDxDiagContainer", platform::IidOf<IDxDiagContainer>(), "{7D0F462F-4064-4862-BC7F-933E5058C10F}"},
        {"CLSID_DxDiagProvider", platform::ids::CLSID_DxDiagProvider, "{A65B8071-3BFE-4213-9A5B-491DA4461CA7}"},
        {"CLSID_MMDeviceEnumerator", platform::ids::CLSID_MMDeviceEnumerator, "{BCDE0395-E52F-467C-8E3D-C4579291692E}"},
        {"CLSID_PolicyConfig", platform::ids::CLSID_PolicyConfig, "{294935CE-F637-4E7C-A41B-AB255460B862}"},
        {"CLSID_DtsApo4Control", platform::ids::CLSID_DtsApo4Control, "{7766EC50-C2D3-466F-BC7A-9C339C5908A2}"},
        {"KsNodeType_AudioEngine", platform::ids::KsNodeType_AudioEngine, "{35CAF6E4-F3B3-4168-BB4B-55E77A461C7E}"},
        {"KsPropSet_AudioEngine", platform::ids::KsPropSet_AudioEngine, "{3A2F82DC-886F-4BAA-9EB4-082B9025C536}"},
        {"KsDataFormat_TypeAudio", platform::ids::KsDataFormat_TypeAudio, "{73647561-0000-0010-8000-00AA00389B71}"},
        {"KsDataFormat_SubtypePcm", platform::ids::KsDataFormat_SubtypePcm, "{00000001-0000-0010-8000-00AA00389B71}"},
        {"KsDataFormat_SpecifierWaveFormatEx", platform::ids::KsDataFormat_SpecifierWaveFormatEx,
         "{05589F81-C356-11CE-BF01-00AA0055595A}"},
        {"PKEY_AudioEndpoint_PhysicalSpeakers", platform::ids::PKEY_AudioEndpoint_PhysicalSpeakers.fmtid,
         "{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}"},
        {"CLSID_ListenServer", platform::ids::CLSID_ListenServer, "{E642D042-5BCF-4E80-9451-83F4E398A88F}"},
        {"PKEY_AudioEngine_DeviceFormat", platform::ids::PKEY_AudioEngine_DeviceFormat.fmtid,
         "{F19F064D-082C-4E27-BC73-6882A1BB8E4C}"},
        {"PKEY_Device_FriendlyName", platform::ids::PKEY_Device_FriendlyName.fmtid,
         "{A45C254E-DF1C-4EFD-8020-67D146A850E0}"},
        {"PKEY_AudioDeviceAndPortUniqueId", platform::ids::PKEY_AudioDeviceAndPortUniqueId.fmtid,
         "{B3F8FA53-0004-438E-9003-51A46E139BFC}"},
        {"PKEY_AudioEndpointSymbolicLink", platform::ids::PKEY_AudioEndpointSymbolicLink.fmtid,
         "{233164C8-1B2C-4C7D-BC68-B671687A2567}"},
        {"CLSID_EffectEfx", platform::ids::CLSID_EffectEfx, "{9C97FB8F-7C45-4EF3-A5A8-67D0AC630E8F}"},
        {"CLSID_EffectMfx", platform::ids::CLSID_EffectMfx, "{4C6C316B-C24F-421C-A266-690540CABD11}"},
        {"CLSID_EffectSfx", platform::ids::CLSID_EffectSfx, "{C31A35A5-22EC-425E-9B74-B64700F067DA}"},
        {"KsPropSet_Audio", platform::ids::KsPropSet_Audio, "{45FFAAA0-6E1B-11D0-BCF2-444553540000}"},
        {"KsPropSet_DriverFilter", platform::ids::KsPropSet_DriverFilter, "{1B4400F0-9627-4EE7-A593-B37C034EF0DE}"},
        {"KsPropSet_DriverFeatureV3", platform::ids::KsPropSet_DriverFeatureV3,
         "{A210D309-0822-456B-BD3C-2196567CADA7}"},
        {"KsPropSet_DriverNodeType", platform::ids::KsPropSet_DriverNodeType, "{00A34C4A-26E6-4095-98E9-77FAE2F11FB6}"},
        {"KsPropSet_DriverNodeFeature", platform::ids::KsPropSet_DriverNodeFeature,
         "{561BABB8-E02F-4500-9BEF-E0BE8B7C4630}"},
        {"EventContext_HardwareInitiated", platform::ids::EventContext_HardwareInitiated,
         "{64726148-0000-0000-0000-000000000000}"},
    };
    // EXPECT_EQ rather than ASSERT_EQ lets the loop carry on after a mismatch, so one run lists
    // every wrong id by name. GuidText returns a std::string, so the comparison with the expected
    // literal is by content and not by pointer.
    for (const IdCase& c : cases) EXPECT_EQ(GuidText(c.actual), c.expected) << c.name;
    // A property key is the pair of fmtid and pid, and keys of one family can share a fmtid, so a
    // wrong pid would silently address another property. Zero is a real pid here, not a sign that
    // the field was left unset.
    EXPECT_EQ(platform::ids::PKEY_AudioEngine_DeviceFormat.pid, 0u);
    EXPECT_EQ(platform::ids::PKEY_Device_FriendlyName.pid, 14u);
    EXPECT_EQ(platform::ids::PKEY_Device_DeviceDesc.pid, 2u);
    EXPECT_EQ(platform::ids::PKEY_AudioDeviceAndPortUniqueId.pid, 2u);
    EXPECT_EQ(platform::ids::PKEY_AudioEndpointSymbolicLink.pid, 1u);
    // Kernel streaming property ids are numbered within their property set. The same number may
    // therefore recur, as the two 5s below do, without the properties being the same.
    EXPECT_EQ(platform::ids::KsProperty_Audio_DevSpecific, 28u);
    EXPECT_EQ(platform::ids::KsProperty_DriverFilter_FormatCheck, 5u);
    EXPECT_EQ(platform::ids::KsProperty_AudioEngine_SupportedDeviceFormats, 5u);
    EXPECT_EQ(platform::ids::PKEY_AudioEndpoint_PhysicalSpeakers.pid, 3u);
}

#ifdef _WIN32
// Compares our constant with the id that the SDK attaches to its MMDeviceEnumerator class. Since
// __uuidof needs the SDK's declaration, the test is compiled under Windows alone; elsewhere the
// text table checks this id.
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
    // Mirrors the two words of a pointer-to-member in that ABI. The adjustment is the shift
    // applied to the this pointer; it is not used in the result, but must be here for the struct
    // to cover the whole value.
    struct Representation {
        ptrdiff_t pointer;
        ptrdiff_t adjustment;
    } r;
    // Stops the build under an ABI whose pointers-to-member have another size, where the copy
    // below would read past the value or give a meaningless slot.
    static_assert(sizeof(method) == sizeof(r));
    // The language offers no cast from a pointer-to-member to an integer or a struct, so the bytes
    // are copied. This also keeps clear of the aliasing rules.
    std::memcpy(&r, &method, sizeof r);
    // With 8-byte pointers, the fourth entry of a vtable is stored as 1 + 3 * 8 = 25, and (25 - 1)
    // / 8 gives slot 3. The method passed in must be virtual: for any other, the first word is a
    // code address and the result means nothing.
    return static_cast<size_t>(r.pointer - 1) / sizeof(void*);
}

// Callers reach a COM method by its position in the vtable, not by its name. A declaration with a
// method missing or moved still compiles, but then calls a different function with the wrong
// arguments.
TEST(InterfaceLayout, PolicyConfigMethodsSitInTheirSlots)
{
    // Slots 0 to 2 belong to QueryInterface, AddRef and Release from IUnknown, so an interface
    // derived directly from it has its own first method in slot 3. The other tests count from the
    // same base.
    EXPECT_EQ(Slot(&IPolicyConfigVista::GetMixFormat), 3u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::GetDeviceFormat), 4u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetDeviceFormat), 5u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::GetProcessingPeriod), 6u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetProcessingPeriod), 7u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::GetShareMode), 8u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetShareMode), 9u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::GetPropertyValue), 10u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetPropertyValue), 11u);
    // Depends on the nine methods before it. If GetShareMode were dropped from the declaration,
    // for example, this would move from 12 to 11 and a call would land on what the system has in
    // slot 11, SetPropertyValue.
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetDefaultEndpoint), 12u);
    EXPECT_EQ(Slot(&IPolicyConfigVista::SetEndpointVisibility), 13u);
}

// Some of these interfaces are checked as an unbroken run from slot 3, others just at the methods
// named. Where the first number is above 3, the declaration must still fill the slots in between,
// or the named methods move down.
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
    // Four slots, 3 to 6, lie between IUnknown's methods and Open, and two more, 10 and 11,
    // between Stop and Close. Removing an entry there because nothing calls it would shift the
    // methods after it.
    EXPECT_EQ(Slot(&IListenServer::Open), 7u);
    EXPECT_EQ(Slot(&IListenServer::Start), 8u);
    EXPECT_EQ(Slot(&IListenServer::Stop), 9u);
    EXPECT_EQ(Slot(&IListenServer::Close), 12u);
    EXPECT_EQ(Slot(&IDtsApo4Manager::GetEndpointEffect), 5u);
    // Six slots, 3 to 8, come before this one; from here the checks run without a gap up to
    // SetOpMode in 13.
    EXPECT_EQ(Slot(&IDtsApo4Effect::GetEnableControl), 9u);
    EXPECT_EQ(Slot(&IDtsApo4Effect::GetOpModeCount), 10u);
    EXPECT_EQ(Slot(&IDtsApo4Effect::GetOpModeName), 11u);
    EXPECT_EQ(Slot(&IDtsApo4Effect::GetOpMode), 12u);
    EXPECT_EQ(Slot(&IDtsApo4Effect::SetOpMode), 13u);
    // The getter and setter follow three earlier slots, 3 to 5, so they sit at 6 and 7 and not
    // directly after IUnknown.
    EXPECT_EQ(Slot(&IDtsApo4EnableControl::GetValue), 6u);
    EXPECT_EQ(Slot(&IDtsApo4EnableControl::SetValue), 7u);
}

// The count starts again at 3 for the container, because each of the two interfaces derives from
// IUnknown and has a vtable of its own.
TEST(InterfaceLayout, DirectXDiagnosticsMethodsSitInTheirSlots)
{
    EXPECT_EQ(Slot(&IDxDiagProvider::Initialize), 3u);
    EXPECT_EQ(Slot(&IDxDiagProvider::GetRootContainer), 4u);
    EXPECT_EQ(Slot(&IDxDiagContainer::GetNumberOfChildContainers), 3u);
    EXPECT_EQ(Slot(&IDxDiagContainer::EnumChildContainerNames), 4u);
    EXPECT_EQ(Slot(&IDxDiagContainer::GetChildContainer), 5u);
    EXPECT_EQ(Slot(&IDxDiagContainer::GetNumberOfProps), 6u);
    EXPECT_EQ(Slot(&IDxDiagContainer::EnumPropNames), 7u);
    EXPECT_EQ(Slot(&IDxDiagContainer::GetProp), 8u);
}

// Checks constants that are passed to Windows as plain numbers and structures that are passed to
// it by address. The structure sizes are those of a 64-bit build, since they contain pointers.
TEST(InterfaceLayout, SetupApiAndVariantDeclarationsHaveTheirWindowsValues)
{
    EXPECT_EQ(SPDRP_HARDWAREID, 1);
    EXPECT_EQ(SPDRP_DRIVER, 9);
    EXPECT_EQ(SPDRP_FRIENDLYNAME, 12);
    EXPECT_EQ(SPDRP_MAXIMUM_PROPERTY, 0x24);
    // The SetupAPI codes have their top bit set, so they are negative if held as signed 32-bit
    // values. The cast to DWORD makes the comparison unsigned whatever type the constant is
    // declared with.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_SUCH_DEVINST), 0xE000020Bu);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_REG_PROPERTY), 0xE0000209u);
    // A VARIANT is 8 bytes of header, the type tag and three reserved words, followed by a 16-byte
    // union whose largest member holds two pointers. The union starts at 8, which is where bstrVal
    // must be.
    EXPECT_EQ(sizeof(VARIANT), 24u);
    EXPECT_EQ(offsetof(VARIANT, bstrVal), 8u);
    EXPECT_EQ(sizeof(DXDIAG_INIT_PARAMS), 24u);
    // Three 4-byte fields end at byte 12, and 4 bytes of padding align the pointer to 16. Its own
    // 8 bytes then bring the structure to 24.
    EXPECT_EQ(offsetof(DXDIAG_INIT_PARAMS, pReserved), 16u);
}

TEST(InterfaceLayout, AsioDriverMethodsSitInTheirSlots)
{
    // The order of this list is the expected vtable order, since the loop below compares by index.
    // A new entry must go in at its true position, not at the end for convenience.
    const size_t slots[] = {
        Slot(&IASIO::init),           Slot(&IASIO::getDriverName),   Slot(&IASIO::getDriverVersion),
        Slot(&IASIO::getErrorMessage), Slot(&IASIO::start),          Slot(&IASIO::stop),
        Slot(&IASIO::getChannels),    Slot(&IASIO::getLatencies),    Slot(&IASIO::getBufferSize),
        Slot(&IASIO::canSampleRate),  Slot(&IASIO::getSampleRate),   Slot(&IASIO::setSampleRate),
        Slot(&IASIO::getClockSources), Slot(&IASIO::setClockSource), Slot(&IASIO::getSamplePosition),
        Slot(&IASIO::getChannelInfo), Slot(&IASIO::createBuffers),   Slot(&IASIO::disposeBuffers),
        Slot(&IASIO::controlPanel),   Slot(&IASIO::future),          Slot(&IASIO::outputReady),
    };
    // The first entry, init, must be in slot 3 and the 21st, outputReady, in slot 23. The number
    // in a failure message is the zero-based position in the list, so method 4 means start.
    for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], 3 + i) << "method " << i;
    // The size must hold on Linux too, where long has 8 bytes: a pair of halves declared with long
    // would take 16 bytes instead of 8.
    EXPECT_EQ(sizeof(ASIOSamples), 8u);
    // The driver error codes count up from this negative value, so a shift here would change the
    // meaning of those that follow.
    EXPECT_EQ(ASE_NotPresent, -1000);
}

// Our declarations of SDK interfaces must put methods where the SDK does; a few anchors
// per interface catch a missing or reordered method.
TEST(InterfaceLayout, CoreAudioMethodsSitInTheirSlots)
{
    // This is the last method of its interface, as are the other anchors in this test. Leaving out
    // any method ahead of an anchor lowers its slot by one, so a single check covers the length of
    // the whole interface.
    EXPECT_EQ(Slot(&IMMDeviceEnumerator::UnregisterEndpointNotificationCallback), 7u);
    EXPECT_EQ(Slot(&IMMDevice::GetState), 6u);
    EXPECT_EQ(Slot(&IMMNotificationClient::OnPropertyValueChanged), 7u);
    EXPECT_EQ(Slot(&IAudioEndpointVolume::GetVolumeRange), 20u);
    EXPECT_EQ(Slot(&IAudioSessionEvents::OnSessionDisconnected), 9u);
    EXPECT_EQ(Slot(&IAudioSessionControl::UnregisterAudioSessionNotification), 11u);
    EXPECT_EQ(Slot(&IPropertyStore::Commit), 7u);
}

// The topology, control and session interfaces: every method of the ones the simulated
// system implements, so that a misnamed or reordered method of either header shows.
TEST(InterfaceLayout, TopologyAndControlMethodsSitInTheirSlots)
{
    EXPECT_EQ(Slot(&IKsControl::KsProperty), 3u);
    // Slot 4, between the two checked methods, is KsMethod; the declaration needs it even if
    // nobody calls it.
    EXPECT_EQ(Slot(&IKsControl::KsEvent), 5u);
    // The volume, bass and treble level interfaces derive from this one and add no methods, so
    // these six slots are theirs as well.
    EXPECT_EQ(Slot(&IPerChannelDbLevel::GetChannelCount), 3u);
    EXPECT_EQ(Slot(&IPerChannelDbLevel::GetLevelRange), 4u);
    EXPECT_EQ(Slot(&IPerChannelDbLevel::GetLevel), 5u);
    EXPECT_EQ(Slot(&IPerChannelDbLevel::SetLevel), 6u);
    EXPECT_EQ(Slot(&IPerChannelDbLevel::SetLevelUniform), 7u);
    EXPECT_EQ(Slot(&IPerChannelDbLevel::SetLevelAllChannels), 8u);
    // Here the setter comes before the getter, while the gain control and loudness interfaces
    // below have the getter first. Making them uniform would swap the two calls: a read would go
    // to the setter, with a pointer where it expects a flag.
    EXPECT_EQ(Slot(&IAudioMute::SetMute), 3u);
    EXPECT_EQ(Slot(&IAudioMute::GetMute), 4u);
    // This interface and IAudioLoudness have the same layout, so the slots cannot tell them apart.
    // That is left to their ids in the table above.
    EXPECT_EQ(Slot(&IAudioAutoGainControl::GetEnabled), 3u);
    EXPECT_EQ(Slot(&IAudioAutoGainControl::SetEnabled), 4u);
    EXPECT_EQ(Slot(&IAudioLoudness::GetEnabled), 3u);
    EXPECT_EQ(Slot(&IAudioLoudness::SetEnabled), 4u);
    EXPECT_EQ(Slot(&IAudioInputSelector::GetSelection), 3u);
    EXPECT_EQ(Slot(&IAudioInputSelector::SetSelection), 4u);
    EXPECT_EQ(Slot(&IDeviceSpecificProperty::GetType), 3u);
    EXPECT_EQ(Slot(&IDeviceSpecificProperty::GetValue), 4u);
    EXPECT_EQ(Slot(&IDeviceSpecificProperty::SetValue), 5u);
    EXPECT_EQ(Slot(&IDeviceSpecificProperty::Get4BRange), 6u);
    EXPECT_EQ(Slot(&IKsJackDescription::GetJackCount), 3u);
    EXPECT_EQ(Slot(&IKsJackDescription::GetJackDescription), 4u);
    EXPECT_EQ(Slot(&IPartsList::GetCount), 3u);
    EXPECT_EQ(Slot(&IPartsList::GetPart), 4u);
    EXPECT_EQ(Slot(&IControlInterface::GetName), 3u);
    EXPECT_EQ(Slot(&IControlInterface::GetIID), 4u);
    // All thirteen methods, slots 3 to 15, are checked one by one, because exchanging two
    // neighbours would leave the last slot unchanged.
    EXPECT_EQ(Slot(&IPart::GetName), 3u);
    EXPECT_EQ(Slot(&IPart::GetLocalId), 4u);
    EXPECT_EQ(Slot(&IPart::GetGlobalId), 5u);
    EXPECT_EQ(Slot(&IPart::GetPartType), 6u);
    EXPECT_EQ(Slot(&IPart::GetSubType), 7u);
    EXPECT_EQ(Slot(&IPart::GetControlInterfaceCount), 8u);
    EXPECT_EQ(Slot(&IPart::GetControlInterface), 9u);
    EXPECT_EQ(Slot(&IPart::EnumPartsIncoming), 10u);
    EXPECT_EQ(Slot(&IPart::EnumPartsOutgoing), 11u);
    EXPECT_EQ(Slot(&IPart::GetTopologyObject), 12u);
    EXPECT_EQ(Slot(&IPart::Activate), 13u);
    EXPECT_EQ(Slot(&IPart::RegisterControlChangeCallback), 14u);
    EXPECT_EQ(Slot(&IPart::UnregisterControlChangeCallback), 15u);
    EXPECT_EQ(Slot(&IConnector::GetType), 3u);
    EXPECT_EQ(Slot(&IConnector::GetDataFlow), 4u);
    EXPECT_EQ(Slot(&IConnector::ConnectTo), 5u);
    EXPECT_EQ(Slot(&IConnector::Disconnect), 6u);
    EXPECT_EQ(Slot(&IConnector::IsConnected), 7u);
    EXPECT_EQ(Slot(&IConnector::GetConnectedTo), 8u);
    EXPECT_EQ(Slot(&IConnector::GetConnectorIdConnectedTo), 9u);
    EXPECT_EQ(Slot(&IConnector::GetDeviceIdConnectedTo), 10u);
    EXPECT_EQ(Slot(&IDeviceTopology::GetConnectorCount), 3u);
    EXPECT_EQ(Slot(&IDeviceTopology::GetConnector), 4u);
    EXPECT_EQ(Slot(&IDeviceTopology::GetSubunitCount), 5u);
    EXPECT_EQ(Slot(&IDeviceTopology::GetSubunit), 6u);
    EXPECT_EQ(Slot(&IDeviceTopology::GetPartById), 7u);
    EXPECT_EQ(Slot(&IDeviceTopology::GetDeviceId), 8u);
    EXPECT_EQ(Slot(&IDeviceTopology::GetSignalPath), 9u);
    EXPECT_EQ(Slot(&IAudioMeterInformation::GetPeakValue), 3u);
    EXPECT_EQ(Slot(&IAudioMeterInformation::GetMeteringChannelCount), 4u);
    EXPECT_EQ(Slot(&IAudioMeterInformation::GetChannelsPeakValues), 5u);
    EXPECT_EQ(Slot(&IAudioMeterInformation::QueryHardwareSupport), 6u);
    EXPECT_EQ(Slot(&IAudioSessionManager::GetAudioSessionControl), 3u);
    EXPECT_EQ(Slot(&IAudioSessionManager::GetSimpleAudioVolume), 4u);
    // The first and last methods frame the interface: GetMasterVolume and SetMute have to fill
    // slots 4 and 5 for GetMute to be in 6.
    EXPECT_EQ(Slot(&ISimpleAudioVolume::SetMasterVolume), 3u);
    EXPECT_EQ(Slot(&ISimpleAudioVolume::GetMute), 6u);
    // Adds two points in the middle of an interface whose end, slot 20, is anchored in the
    // previous test. GetMute has to lie between them in slot 15.
    EXPECT_EQ(Slot(&IAudioEndpointVolume::SetMute), 14u);
    EXPECT_EQ(Slot(&IAudioEndpointVolume::GetVolumeStepInfo), 16u);
    // A callback runs in the other direction: the system calls our object through this slot, so a
    // wrong position would make it enter the wrong function of ours.
    EXPECT_EQ(Slot(&IAudioEndpointVolumeCallback::OnNotify), 3u);
    EXPECT_EQ(Slot(&IControlChangeNotify::OnNotify), 3u);
    EXPECT_EQ(Slot(&IAudioSessionControl::RegisterAudioSessionNotification), 10u);
    EXPECT_EQ(Slot(&IAudioClient::IsFormatSupported), 7u);
    EXPECT_EQ(Slot(&IAudioClient::GetMixFormat), 8u);
    EXPECT_EQ(Slot(&IAudioClient::Stop), 11u);
}

// Covers the structures exchanged with audio drivers and the topology API, along with the codes
// and enumerators that go with them. They are read as raw memory or plain numbers, so a difference
// would not show as a compile error.
TEST(InterfaceLayout, TopologyStructuresHaveWindowsLayouts)
{
    // A 16-byte set GUID and two 4-byte fields make 24. The node form adds a node id and a
    // reserved field for 32, and the channel form adds two more fields for 40, each one extending
    // the layout before it.
    EXPECT_EQ(sizeof(KSPROPERTY), 24u);
    EXPECT_EQ(sizeof(KSNODEPROPERTY), 32u);
    EXPECT_EQ(sizeof(KSNODEPROPERTY_AUDIO_CHANNEL), 40u);
    EXPECT_EQ(sizeof(KSJACK_DESCRIPTION), 28u);
    // 16 bytes of context GUID, then mute flag, master volume, channel count and a one-element
    // volume array at 4 bytes each make 32. Volumes for further channels run on past the declared
    // end.
    EXPECT_EQ(sizeof(AUDIO_VOLUME_NOTIFICATION_DATA), 32u);
    EXPECT_EQ(sizeof(KSP_NODE), 32u);
    // Two 4-byte fields, the total size and the item count. The items follow directly after this
    // header, so its size is also the offset of the first item.
    EXPECT_EQ(sizeof(KSMULTIPLE_ITEM), 8u);
    EXPECT_EQ(sizeof(KSDATAFORMAT), 64u);
    // Four 4-byte fields take 16 bytes and the major format GUID another 16, which puts SubFormat
    // at 32. With it and the specifier GUID, the total is 64.
    EXPECT_EQ(offsetof(KSDATAFORMAT, SubFormat), 32u);
    // Composed as Windows control codes are: device type 0x2F shifted left by 16, function and
    // access 0, and transfer method 3 in the low two bits.
    EXPECT_EQ(IOCTL_KS_PROPERTY, 0x002F0003u);
    // The hex literal does not fit a signed 32-bit integer and so is unsigned; the cast turns it
    // into the negative HRESULT that the constant holds.
    EXPECT_EQ(AUDCLNT_E_NOT_INITIALIZED, static_cast<HRESULT>(0x88890001));
    EXPECT_EQ(AUDCLNT_E_UNSUPPORTED_FORMAT, static_cast<HRESULT>(0x88890008));
    // Enumerators without explicit values are numbered by position, so checking a late one also
    // shows that none before it is missing. Software_Fixed is 4 because four connector types
    // precede it.
    EXPECT_EQ(static_cast<int>(Software_Fixed), 4);
    EXPECT_EQ(static_cast<int>(Out), 1);
    EXPECT_EQ(static_cast<int>(Subunit), 1);
    EXPECT_EQ(static_cast<int>(DisconnectReasonExclusiveModeOverride), 5);
}

// Checks the basic types on which the other layouts rest. Linux and Windows differ in the width of
// long and wchar_t, so a careless typedef would change these sizes on one platform and not the
// other.
TEST(InterfaceLayout, SharedStructuresHaveWindowsSizes)
{
    // Holds only if Data1 has 32 bits. With an 8-byte long, the fields would add up to 20 bytes
    // and be padded to 24.
    EXPECT_EQ(sizeof(GUID), 16u);
    EXPECT_EQ(sizeof(PROPERTYKEY), 20u);
    EXPECT_EQ(sizeof(PROPVARIANT), 24u);
    // The fields add up to 18 bytes, and the structure must be packed to stay there, as natural
    // alignment would round it to 20. The extensible form builds on this: 18 + 2 + 4 + 16 = 40.
    EXPECT_EQ(sizeof(WAVEFORMATEX), 18u);
    EXPECT_EQ(sizeof(WAVEFORMATEXTENSIBLE), 40u);
    EXPECT_EQ(sizeof(WAVEHDR), 48u);
    EXPECT_EQ(sizeof(MMCKINFO), 20u);
    // The data pointer, two 4-byte lengths and the pointer-sized user value fill 24 bytes, and the
    // flags take 4 more, so the loop count starts at 28.
    EXPECT_EQ(offsetof(WAVEHDR, dwLoops), 28u);
    // The native wchar_t on Linux has 4 bytes, so WCHAR needs a 2-byte type there for its strings
    // to match Windows UTF-16.
    EXPECT_EQ(sizeof(WCHAR), 2u);
    EXPECT_EQ(sizeof(LONG), 4u);
    EXPECT_EQ(sizeof(DWORD), 4u);
}

}  // namespace
