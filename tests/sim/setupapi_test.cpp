// SetupAPI over the simulated machine's device interfaces, used as the library uses it.
#include <cstddef>

#include "sim_fixture.h"

namespace simtest {
namespace {

// Tests that compare whole lists go through Paths, while tests of sizes, errors and handles make
// the calls themselves to see each step.
class SetupApi : public SimMachineTest {
protected:
    // The device paths SetupAPI lists for the class, as the library collects them.
    std::vector<std::string> Paths(const GUID& interfaceClass, DWORD flags)
    {
        std::vector<std::string> paths;
        HDEVINFO set = platform::SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, flags);
        EXPECT_NE(set, INVALID_HANDLE_VALUE) << "error " << platform::GetLastError();
        // The failure is already recorded, so an empty list is returned instead of enumerating an
        // invalid set.
        if (set == INVALID_HANDLE_VALUE) return paths;
        // The loop has no bound of its own, because the length of a set is known only when an
        // index is refused. The error must then be ERROR_NO_MORE_ITEMS, so that a real failure is
        // not taken for the end of the list.
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof data;
            if (!platform::SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data)) {
                EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
                break;
            }
            // After the 4 bytes before the path there is room for 262 wide characters with the
            // null, enough for the fixture's paths without asking for the size first. The
            // alignment lets the bytes be used as the structure.
            alignas(8) BYTE buffer[528] = {};
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
            // This is the size of the fixed structure, 8 on x64, and not the size of the buffer,
            // which goes in as an argument.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            SP_DEVINFO_DATA info{};
            info.cbSize = sizeof info;
            EXPECT_TRUE(platform::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, sizeof buffer, nullptr, &info))
                << "error " << platform::GetLastError();
            paths.push_back(Text(detail->DevicePath));
        }
        EXPECT_TRUE(platform::SetupDiDestroyDeviceInfoList(set));
        return paths;
    }
};

// Callers pass these sizes in cbSize, so a different layout would make correct calls fail. The
// detail structure holds a 4-byte size, one 2-byte character and 2 bytes of padding, which is why
// its size is 8 while the path starts at 4.
TEST_F(SetupApi, TheDetailStructureHasItsWindowsX64Layout)
{
    EXPECT_EQ(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W), 8u);
    EXPECT_EQ(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath), 4u);
    EXPECT_EQ(sizeof(SP_DEVICE_INTERFACE_DATA), 32u);
    EXPECT_EQ(sizeof(SP_DEVINFO_DATA), 32u);
    EXPECT_EQ(DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, 0x12);
}

// The lists are compared whole, so the order counts as well as the content. It is the order of
// deviceInterfaces in TestMachine.
TEST_F(SetupApi, ListsThePresentInterfacesOfAClassInOrder)
{
    EXPECT_EQ(Paths(kCategoryAudio, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
              (std::vector<std::string>{Text(kTopoInterface), Text(kWaveInterface)}));
    EXPECT_EQ(Paths(kCategoryAudio, DIGCF_DEVICEINTERFACE),
              (std::vector<std::string>{Text(kTopoInterface), Text(kWaveInterface), Text(kGoneInterface)}))
        << "without DIGCF_PRESENT, absent interfaces are listed too";
    EXPECT_EQ(Paths(kCategoryRender, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
              (std::vector<std::string>{Text(kWaveInterface)}));
    // No interface is registered under this GUID. That gives a valid but empty set and not an
    // error, since Paths also expects the set to open.
    EXPECT_TRUE(Paths(kHpAmplifier, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE).empty());
}

TEST_F(SetupApi, TheDetailSaysHowLargeItIs)
{
    HDEVINFO set = platform::SetupDiGetClassDevsW(&kCategoryAudio, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    ASSERT_TRUE(platform::SetupDiEnumDeviceInterfaces(set, nullptr, &kCategoryAudio, 0, &data));
    EXPECT_TRUE(IsEqualGUID(data.InterfaceClassGuid, kCategoryAudio));
    // The active flag marks an interface that is present, and here it must be the only flag set.
    EXPECT_EQ(data.Flags, static_cast<DWORD>(SPINT_ACTIVE));

    DWORD required = 0;
    EXPECT_FALSE(platform::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Counted from the path's offset of 4 and not from the structure's size of 8, which includes
    // padding: 96 characters and a null make 4 + 97 * 2 = 198 bytes.
    const DWORD expected = static_cast<DWORD>(4 + (platform::WideLength(kTopoInterface) + 1) * sizeof(WCHAR));
    EXPECT_EQ(required, expected);

    std::vector<BYTE> buffer(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // Two bytes less is exactly one wide character short, the smallest shortage that matters for a
    // path.
    EXPECT_FALSE(platform::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required - 2, nullptr, nullptr));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(platform::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr));
    EXPECT_EQ(Text(detail->DevicePath), Text(kTopoInterface));

    detail->cbSize = static_cast<DWORD>(required);  // the common mistake: the buffer's size
    EXPECT_FALSE(platform::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));

    // Two interfaces of one device share the device.
    SP_DEVINFO_DATA first{}, second{};
    first.cbSize = second.cbSize = sizeof(SP_DEVINFO_DATA);
    // The size spoiled above has to be put back before the buffer can be used again.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    ASSERT_TRUE(platform::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, &first));
    SP_DEVICE_INTERFACE_DATA wave{};
    wave.cbSize = sizeof wave;
    ASSERT_TRUE(platform::SetupDiEnumDeviceInterfaces(set, nullptr, &kCategoryAudio, 1, &wave));
    // The call reports failure for want of a buffer but still fills in the device, so no second
    // buffer is needed.
    EXPECT_FALSE(platform::SetupDiGetDeviceInterfaceDetailW(set, &wave, nullptr, 0, nullptr, &second));
    EXPECT_EQ(first.DevInst, second.DevInst);

    // The set holds present interfaces only, so the absent USB one is not at index 2 and the list
    // ends there.
    SP_DEVICE_INTERFACE_DATA beyond{};
    beyond.cbSize = sizeof beyond;
    EXPECT_FALSE(platform::SetupDiEnumDeviceInterfaces(set, nullptr, &kCategoryAudio, 2, &beyond));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    ASSERT_TRUE(platform::SetupDiDestroyDeviceInfoList(set));
    // A set that has been destroyed is no longer a valid handle, so a second destroy is refused.
    EXPECT_FALSE(platform::SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SetupApi, FailuresAnswerAsWindowsDoes)
{
    // Without a class GUID the flags would have to ask for all classes, and these do not.
    EXPECT_EQ(platform::SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    sim::ScopedFaultPlan plan;
    sim::FaultPlan::FailCall("SetupDiGetClassDevsW", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(platform::SetupDiGetClassDevsW(&kCategoryAudio, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

    // The same call now succeeds, because the fault was set for one call only.
    HDEVINFO set = platform::SetupDiGetClassDevsW(&kCategoryAudio, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    sim::FaultPlan::FailCall("SetupDiEnumDeviceInterfaces");
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    // The arguments are valid, so the error can come only from the injected fault.
    EXPECT_FALSE(platform::SetupDiEnumDeviceInterfaces(set, nullptr, &kCategoryAudio, 0, &data));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The fault is spent by now, so this error is the call's own check of the structure size.
    data.cbSize = 8;
    EXPECT_FALSE(platform::SetupDiEnumDeviceInterfaces(set, nullptr, &kCategoryAudio, 0, &data));
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    EXPECT_TRUE(platform::SetupDiDestroyDeviceInfoList(set));
}

}  // namespace
}  // namespace simtest
