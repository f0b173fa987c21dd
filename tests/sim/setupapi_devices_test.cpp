// The devices of a SetupAPI set and their registry properties over the simulated machine:
// the devices that the set's interfaces belong to, their hardware ids and driver keys, and
// the class keys that a machine's devices put into the registry.
#include "sim/windows/registry.h"
#include "sim_fixture.h"

namespace simtest {
namespace {

// This is the codec's device as kTopo and kWave spell it, with capitals, and with backslashes
// where the interface paths have '#'. The spelling must stay in step with those paths, or the
// description added in SetUp would no longer belong to the device at index 0.
const WCHAR* kTopoInstance = WIDE("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&2F1A&0&0001");
// A driver key is relative to the registry's Class key: kClassKey ends in this same text, so the
// two constants have to change together.
const WCHAR* kDriverKey = WIDE("{4d36e96c-e325-11ce-bfc1-08002be10318}\\0003");
const WCHAR* kClassKey = WIDE("SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\0003");

// Each test starts with one described device, the codec, and with set_ open on the audio class.
// The USB device stays undescribed on purpose, which gives the tests a device that is in the set
// but has no properties.
class SetupApiDevices : public SimMachineTest {
protected:
    void SetUp() override
    {
        SimMachineTest::SetUp();
        // Clearing comes before AddSetupDevice, because adding the codec is what puts its class
        // key into the registry. Clearing afterwards would take away the values that
        // ADevicesDriverKeyHoldsItsClassValues reads.
        sim::ClearRegistry();
        sim::SetupDeviceDescription codec;
        codec.instanceId = kTopoInstance;
        // The order matters: the property returns the ids in this sequence, with the more specific
        // one, which has the revision, first.
        codec.hardwareIds = {WIDE("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_1043874F&REV_1000"),
                             WIDE("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_1043874F")};
        codec.driver = kDriverKey;
        codec.driverVersion = WIDE("6.0.1.8");
        sim::Machine::Current().AddSetupDevice(codec);
        // DIGCF_PRESENT is left out so that the absent USB interface is in the set too. With it,
        // Device(1) would find nothing.
        set_ = platform::SetupDiGetClassDevsW(&kCategoryAudio, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
        ASSERT_NE(set_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        // The set is closed while the machine still stands, since the base TearDown resets the
        // machine as its last step.
        EXPECT_TRUE(platform::SetupDiDestroyDeviceInfoList(set_));
        sim::ClearRegistry();
        SimMachineTest::TearDown();
    }
    // Hides the base fixture's Device(const WCHAR*), so Device(0) means the first index and not a
    // null id. It checks with EXPECT because gtest's ASSERT macros need a function that returns
    // void.
    SP_DEVINFO_DATA Device(DWORD index)
    {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        EXPECT_TRUE(platform::SetupDiEnumDeviceInfo(set_, index, &info)) << "error " << platform::GetLastError();
        return info;
    }

    HDEVINFO set_ = INVALID_HANDLE_VALUE;
};

// Three interfaces give two devices: etopo and ewave collapse into index 0, the USB interface
// gives index 1, and index 2 is past the end.
TEST_F(SetupApiDevices, ASetListsTheDevicesOfItsInterfacesOnceEachInOrder)
{
    // The audio interfaces: etopo and ewave of the codec, and the absent USB device's.
    const SP_DEVINFO_DATA codec = Device(0);
    const SP_DEVINFO_DATA usb = Device(1);
    EXPECT_NE(codec.DevInst, usb.DevInst);
    SP_DEVINFO_DATA beyond{};
    beyond.cbSize = sizeof beyond;
    EXPECT_FALSE(platform::SetupDiEnumDeviceInfo(set_, 2, &beyond));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));

    // The device of an interface, as the interface's detail names it, is the same device.
    SP_DEVICE_INTERFACE_DATA wave{};
    wave.cbSize = sizeof wave;
    // Index 1 among the audio interfaces is ewave, which follows etopo in the order that
    // TestMachine lists them.
    ASSERT_TRUE(platform::SetupDiEnumDeviceInterfaces(set_, nullptr, &kCategoryAudio, 1, &wave));
    SP_DEVINFO_DATA ofWave{};
    ofWave.cbSize = sizeof ofWave;
    // The result is not checked because a call without a detail buffer reports failure. It fills
    // in the device all the same, and that is what is compared next.
    platform::SetupDiGetDeviceInterfaceDetailW(set_, &wave, nullptr, 0, nullptr, &ofWave);
    EXPECT_EQ(ofWave.DevInst, codec.DevInst);

    // The structure is 32 bytes on x64, so a size of 8 is refused although index 0 exists.
    beyond.cbSize = 8;
    EXPECT_FALSE(platform::SetupDiEnumDeviceInfo(set_, 0, &beyond));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    // The size is still the wrong 8 here, yet the error is about the handle: the set is checked
    // before the structure.
    EXPECT_FALSE(platform::SetupDiEnumDeviceInfo(nullptr, 0, &beyond));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SetupApiDevices, AHardwareIdListIsLearnedBySizeThenRead)
{
    SP_DEVINFO_DATA codec = Device(0);
    DWORD type = 0, required = 0;
    // With no buffer the call fails, but it still reports both the type and the number of bytes
    // needed.
    EXPECT_FALSE(platform::SetupDiGetDeviceRegistryPropertyW(set_, &codec, SPDRP_HARDWAREID, &type, nullptr, 0, &required));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Each string ends in a null and one more null ends the list: 58 + 1 + 49 + 1 + 1 = 110
    // characters, or 220 bytes. The nulls are appended as characters, because a null inside a
    // literal would end the string there.
    const std::u16string expected =
        std::u16string(u"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_1043874F&REV_1000") + u'\0' +
        u"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_1043874F" + u'\0' + u'\0';
    // An ASSERT, since the buffer and the reads below are sized from this number.
    ASSERT_EQ(required, expected.size() * 2);
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));

    std::vector<BYTE> buffer(required);
    // One byte too few, 219 of 220, must be refused rather than give a shortened list.
    EXPECT_FALSE(platform::SetupDiGetDeviceRegistryPropertyW(set_, &codec, SPDRP_HARDWAREID, nullptr, buffer.data(),
                                                             required - 1, nullptr));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(platform::SetupDiGetDeviceRegistryPropertyW(set_, &codec, SPDRP_HARDWAREID, nullptr, buffer.data(),
                                                            required, nullptr));
    // The explicit length makes the comparison run past the embedded nulls. Without it only the
    // first id would be compared.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), expected.size()), expected);

    std::vector<BYTE> driver(256, 0);
    // Reset so that REG_SZ must come from this call and not be left over from the one before.
    type = 0;
    ASSERT_TRUE(platform::SetupDiGetDeviceRegistryPropertyW(set_, &codec, SPDRP_DRIVER, &type, driver.data(),
                                                            static_cast<DWORD>(driver.size()), &required));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Text(reinterpret_cast<const WCHAR*>(driver.data())), Text(kDriverKey));
    // On success the size is that of the data and not of the 256-byte buffer: 43 characters and a
    // null make 88 bytes.
    EXPECT_EQ(required, (platform::WideLength(kDriverKey) + 1) * 2);
}

TEST_F(SetupApiDevices, WhatADeviceLacksAnswersAsWindowsDoes)
{
    SP_DEVINFO_DATA codec = Device(0);
    SP_DEVINFO_DATA undescribed = Device(1);
    struct Case {
        const char* what;
        SP_DEVINFO_DATA* device;
        DWORD property;
        DWORD error;
    };
    // A copy of a valid structure with only the device number changed, so the refusal can come
    // from nothing else.
    SP_DEVINFO_DATA stranger = codec;
    stranger.DevInst = 77;
    Case cases[] = {
        {"a device no description describes", &undescribed, SPDRP_HARDWAREID, ERROR_INVALID_DATA},
        {"a property the simulation does not keep", &codec, SPDRP_FRIENDLYNAME, ERROR_INVALID_DATA},
        {"no such property", &codec, SPDRP_MAXIMUM_PROPERTY, static_cast<DWORD>(ERROR_INVALID_REG_PROPERTY)},
        {"a device of no set", &stranger, SPDRP_HARDWAREID, static_cast<DWORD>(ERROR_NO_SUCH_DEVINST)},
    };
    for (const Case& c : cases) {
        // A marker value shows whether the call wrote to the size. Unlike a buffer that is too
        // small, a missing property has no size to report.
        DWORD required = 0xAAAA;
        EXPECT_FALSE(platform::SetupDiGetDeviceRegistryPropertyW(set_, c.device, c.property, nullptr, nullptr, 0, &required))
            << c.what;
        EXPECT_EQ(platform::GetLastError(), c.error) << c.what;
        EXPECT_EQ(required, 0xAAAAu) << c.what << ": the size is left as it was";
    }
}

// An injected fault is used up by the call it hits: the first enumeration fails and the same call
// then succeeds.
TEST_F(SetupApiDevices, EveryNewCallCanBeMadeToFail)
{
    sim::ScopedFaultPlan plan;
    sim::FaultPlan::FailCall("SetupDiEnumDeviceInfo", 1, ERROR_NOT_ENOUGH_MEMORY);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    EXPECT_FALSE(platform::SetupDiEnumDeviceInfo(set_, 0, &info));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    // This must succeed, because the property call below needs the device that it fills in.
    ASSERT_TRUE(platform::SetupDiEnumDeviceInfo(set_, 0, &info));
    // Without a count and an error, the fault hits the next call and sets ERROR_ACCESS_DENIED.
    sim::FaultPlan::FailCall("SetupDiGetDeviceRegistryPropertyW");
    DWORD required = 0;
    EXPECT_FALSE(platform::SetupDiGetDeviceRegistryPropertyW(set_, &info, SPDRP_DRIVER, nullptr, nullptr, 0, &required));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(required, 0u);
}

// Reads the same value twice, through the simulation's own helper and through the registry calls,
// so that both views of the key are shown to agree.
TEST_F(SetupApiDevices, ADevicesDriverKeyHoldsItsClassValues)
{
    EXPECT_EQ(sim::GetString(HKEY_LOCAL_MACHINE, kClassKey, WIDE("DriverVersion")), platform::WString(WIDE("6.0.1.8")));
    EXPECT_FALSE(sim::GetValue(HKEY_LOCAL_MACHINE, kClassKey, WIDE("DriverDesc"))) << "not described, not stored";

    HKEY key = nullptr;
    ASSERT_EQ(platform::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClassKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    WCHAR text[32] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(platform::RegQueryValueExW(key, WIDE("DriverVersion"), nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(Text(text), "6.0.1.8");
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(platform::RegCloseKey(key), ERROR_SUCCESS);
}

}  // namespace
}  // namespace simtest
