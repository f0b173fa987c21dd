// The device-information commands over hand-built records and a simulated machine whose
// SetupAPI devices, class keys and DirectX diagnostics each test arranges.
#include <string>
#include <vector>

#include "commands/hardware_id_match.h"
#include "dispatch/command_table.h"
#include "dispatch/property_control.h"
#include "dispatch_fixture.h"
#include "handler/command_handlers.h"
#include "sim/machine/default_machine.h"
#include "sim/windows/kernel.h"

namespace kovra::test {
namespace {

// This is the KSCATEGORY_AUDIO interface class. AddSystemDevice spells the same GUID as text in
// the interface path it builds, so the two have to change together.
constexpr GUID kAudioInterfaces{0x6994ad04, 0x93ef, 0x11d0, {0xa3, 0xcc, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
// A device's driver key, such as "{4d36e96c-e325-11ce-bfc1-08002be10318}\0007", is appended to
// this to reach the key holding DriverVersion and DriverDesc.
const char* const kClassKeys = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

// The instance id and the hardware id below agree in VEN and DEV, which is what the HD-audio rule
// compares. The revision 1000 is found in the hardware id alone.
const char* const kCodecInstance = "HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_10AB0001\\4&1B2C3D&0&0001";
const char* const kCodecHardware = "HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_10AB0001&REV_1000";

struct Bound {
    const char* name;
    CommandHandler handler;
};
// Three tests loop over this table: the name binding, the refusal of sets and the release of
// resources on failure. A command added here is covered by all three.
const Bound kAllNine[] = {
    {"GetFirmwareVer", GetFirmwareVer},
    {"GetDriverVer", GetDriverVer},
    {"GetAudioCodecName", GetAudioCodecName},
    {"GetDirectXVer", GetDirectXVer},
    {"GetDeviceFriendlyName", GetDeviceFriendlyName},
    {"GetDeviceDesc", GetDeviceDesc},
    {"GetDeviceID", GetDeviceID},
    {"GetExtraInfo", GetExtraInfo},
    {"GetSymbolicLink", GetSymbolicLink},
};

TEST(DeviceInfoCommands, AreBoundToTheirNames)
{
    for (const Bound& b : kAllNine) EXPECT_EQ(CommandOf(W(b.name)), b.handler) << b.name;
}

// Changes ASCII letters only and ignores the locale, which is enough for the device ids used here.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A test arranges two sides: AddSystemDevice describes what SetupAPI and the registry report, and
// AddRecord gives the library a record whose instance id is to be matched against it. Ask then
// runs one get and returns both the result code and the text.
class DeviceInfoTest : public DispatchTest {
protected:
    // A present device with an audio interface, its hardware ids and, with a driver key
    // number, a class key holding `version` and `desc` (null: the value is absent).
    static void AddSystemDevice(const char* instanceId, std::vector<std::string> hardwareIds, int driverKey = -1,
                                const char* version = "6.0.1.8", const char* desc = "Norvane HD Audio")
    {
        std::string path = "\\\\?\\" + Lower(instanceId);
        for (char& c : path)
            if (c == '\\' && &c > &path[3]) c = '#';
        // Appended after the replacement, so the backslash in front of etopo survives.
        path += "#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo";
        sim::Machine::Current().AddDeviceInterface({kAudioInterfaces, W(path.c_str()), true});
        sim::SetupDeviceDescription device;
        device.instanceId = W(instanceId);
        for (const std::string& id : hardwareIds) device.hardwareIds.push_back(W(id.c_str()));
        // A negative number leaves the device without a driver property at all. That differs from
        // a null version or desc, where the key is named but the value is missing.
        if (driverKey >= 0) {
            char key[64];
            // The number is padded to four digits, so 3 gives ...\0003. The text is 43 characters
            // long for numbers up to 9999 and fits the array.
            std::snprintf(key, sizeof key, "{4d36e96c-e325-11ce-bfc1-08002be10318}\\%04d", driverKey);
            device.driver = W(key);
            if (version) device.driverVersion = W(version);
            if (desc) device.driverDesc = W(desc);
        }
        sim::Machine::Current().AddSetupDevice(device);
    }

    // A render record (id 0) whose instance id is `instanceId`, lower-cased as enumeration
    // keeps it.
    static tDeviceRecord& AddRecord(const char* instanceId, uint32_t flow = 0, uint32_t id = 0,
                                    const WCHAR* endpointId = kSpeakers)
    {
        AddDevice(flow, id, endpointId, kNoStores, false);
        tDeviceRecord* record = GetDevListPosById(flow, id);
        // The lower-casing matters because the matching is case-sensitive and expects lower-cased
        // texts; a record with the original capitals would match nothing.
        record->DeviceInstanceId = W(Lower(instanceId).c_str());
        return *record;
    }

    static tDeviceIdentifier Render(uint32_t id = 0) { return tDeviceIdentifier{id, 0, 0, DEVICE_STATE_ACTIVE}; }

    struct Answer {
        uint32_t result;
        std::string text;
    };
    // Each call gets a fresh buffer, so text in the answer comes from this command and not from an
    // earlier one. The guard units behind the buffer reveal an overrun whatever the result code
    // is.
    static Answer Ask(const char* command, tDeviceIdentifier device = Render())
    {
        HostBuffer buffer;
        uint32_t result = Get(device, command, buffer);
        EXPECT_TRUE(buffer.GuardIntact()) << command << " wrote past the host's buffer";
        return {result, buffer.Text()};
    }
};

// One audio device against one record: what the firmware revision and the driver version
// become.
struct MatchCase {
    // Becomes the suffix of the generated test's name, so it must be unique and consist of
    // letters, digits and underscores.
    const char* name;
    const char* instanceId;  // the record's and the device's
    const char* hardwareId;  // the device's first
    const char* firmware;    // "" when nothing matches
    const char* driver;
};

// Every case runs as a test of its own with a fresh fixture, so the single device and record of
// one case cannot match in another.
class HardwareIdMatching : public DeviceInfoTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(HardwareIdMatching, DecidesTheRevisionAndTheDriverKey)
{
    const MatchCase& c = GetParam();
    AddRecord(c.instanceId);
    // Record and device share the instance id, which leaves the hardware id to decide the outcome.
    // Driver key 3 is arbitrary; what counts is that its version comes back when the device
    // matches.
    AddSystemDevice(c.instanceId, {c.hardwareId}, 3, "6.0.1.8");
    Answer firmware = Ask("GetFirmwareVer");
    // The result is KOVRA_OK even for the cases that match nothing: no match shows as an empty
    // text, not as an error.
    EXPECT_EQ(firmware.result, KOVRA_OK);
    EXPECT_EQ(firmware.text, c.firmware);
    Answer driver = Ask("GetDriverVer");
    EXPECT_EQ(driver.result, KOVRA_OK);
    EXPECT_EQ(driver.text, c.driver);
}

// The revision is answered with at least four digits, so REV_3 gives "0003" and REV_31 gives
// "0031". HD audio compares VEN and DEV but neither FUNC nor SUBSYS, and needs a REV even for the
// driver. USB compares VID and PID and needs an interface marker: MI_00 serves both purposes,
// MI_02 the driver alone, and an id without a marker serves neither. With equal VEN and DEV, a PCI
// id still does not match an HD-audio record.
INSTANTIATE_TEST_SUITE_P(
    Cases, HardwareIdMatching,
    ::testing::Values(
        MatchCase{"hdaudio_rev_1000", kCodecInstance, kCodecHardware, "1000", "6.0.1.8"},
        MatchCase{"hdaudio_rev_0003", kCodecInstance, "HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_10AB0001&REV_0003",
                  "0003", "6.0.1.8"},
        MatchCase{"hdaudio_rev_3", kCodecInstance, "HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_10AB0001&REV_3", "0003",
                  "6.0.1.8"},
        MatchCase{"func_and_subsys_not_compared", kCodecInstance,
                  "HDAUDIO\\FUNC_02&VEN_10AB&DEV_2C3D&SUBSYS_99990000&REV_1000", "1000", "6.0.1.8"},
        MatchCase{"hdaudio_other_codec", kCodecInstance, "HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3E&SUBSYS_10AB0001&REV_1000",
                  "", ""},
        MatchCase{"hdaudio_without_rev", kCodecInstance, "HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_10AB0001", "",
                  ""},
        MatchCase{"usb_mi_00", "USB\\VID_2F8A&PID_0C21&MI_00\\7&2A4B6E1&0&0000", "USB\\VID_2F8A&PID_0C21&REV_0100&MI_00",
                  "0100", "6.0.1.8"},
        MatchCase{"usb_mi_02_driver_only", "USB\\VID_2F8A&PID_0C21&MI_02\\7&2A4B6E1&0&0002",
                  "USB\\VID_2F8A&PID_0C21&REV_0100&MI_02", "", "6.0.1.8"},
        MatchCase{"usb_other_product", "USB\\VID_2F8A&PID_0C21&MI_00\\7&2A4B6E1&0&0000",
                  "USB\\VID_2F8A&PID_0C22&REV_0100&MI_00", "", ""},
        MatchCase{"usb_without_interface", "USB\\VID_2F8A&PID_0C21\\7&2A4B6E1&0&0000", "USB\\VID_2F8A&PID_0C21&REV_0100",
                  "", ""},
        MatchCase{"pci", "PCI\\VEN_8086&DEV_A170&SUBSYS_86941043&REV_31\\3&11583659&0&FB",
                  "PCI\\VEN_8086&DEV_A170&SUBSYS_86941043&REV_31", "0031", "6.0.1.8"},
        MatchCase{"bus_differs", kCodecInstance, "PCI\\VEN_10AB&DEV_2C3D&SUBSYS_10AB0001&REV_10", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// What decides between the rules beyond one device: the order of the rules and of the
// devices, and the USB rule's hold on a USB id whose interface marker the firmware
// revision does not accept.
TEST(HardwareIdMatch, TheFirstRuleWhoseTestsHoldIsTheOnlyOneTried)
{
    // A hardware id carrying both bus names: for the firmware revision the USB rule claims
    // it and refuses it for its interface; for the driver it goes on to the HD-audio rule.
    const WCHAR* hardware = WIDE("hdaudio\\func_01&ven_10ab&dev_2c3d&subsys_10ab0001&rev_1000&usb");
    // Both texts contain "usb", so the USB rule is considered, and both carry the same ven and
    // dev, so the HD-audio rule could accept them too.
    const WCHAR* instance = WIDE("hdaudio\\func_01&ven_10ab&dev_2c3d&subsys_10ab0001\\usb");
    // The id has no mi_00, so the USB rule refuses it. The HD-audio rule would have found
    // rev_1000, but it is not tried after that refusal.
    EXPECT_EQ(MatchHardwareId(hardware, instance, MatchPurpose::Firmware), std::nullopt);
    // The digits after rev_ are read as hexadecimal: "1000" is 0x1000, which is 4096 and not one
    // thousand.
    EXPECT_EQ(MatchHardwareId(hardware, instance, MatchPurpose::Driver), std::optional<uint32_t>(0x1000));
    // The tests are case-sensitive over texts the caller lower-cased.
    EXPECT_EQ(MatchHardwareId(WIDE("HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_1&REV_1"),
                              WIDE("HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D"), MatchPurpose::Driver),
              std::nullopt);
}

TEST_F(DeviceInfoTest, TheFirstMatchingDeviceInSetupApiOrderIsUsed)
{
    // The first device has another vendor and the second has no hardware ids. The third matches
    // although its SUBSYS differs from the record's, and its first hardware id supplies 3000, not
    // the 9999 of its second. The fourth would match too but comes later. All three commands must
    // settle on the same device.
    AddRecord(kCodecInstance);
    AddSystemDevice("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_1\\4&9&0&0001",
                    {"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_1&REV_2000"}, 0, "1.0.0.0");
    // Its instance id has the record's VEN and DEV, yet it is passed over: a system device is
    // matched by its hardware ids.
    AddSystemDevice("HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_2\\4&8&0&0001", {}, 1, "2.0.0.0");  // no hardware ids
    AddSystemDevice("HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_3\\4&7&0&0001",
                    {"HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_3&REV_3000", "HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&REV_9999"}, 2,
                    "3.0.0.0", "Codec Three");
    AddSystemDevice("HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_4\\4&6&0&0001",
                    {"HDAUDIO\\FUNC_01&VEN_10AB&DEV_2C3D&SUBSYS_4&REV_4000"}, 3, "4.0.0.0", "Codec Four");
    EXPECT_EQ(Ask("GetFirmwareVer").text, "3000");
    EXPECT_EQ(Ask("GetDriverVer").text, "3.0.0.0");
    EXPECT_EQ(Ask("GetAudioCodecName").text, "Codec Three");
}

TEST_F(DeviceInfoTest, TheDriverValuesArriveAsStored)
{
    AddRecord(kCodecInstance);
    // Both values start out absent, so that the test can write them itself with a type and content
    // of its choosing.
    AddSystemDevice(kCodecInstance, {kCodecHardware}, 7, nullptr, nullptr);
    const std::string key = std::string(kClassKeys) + "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0007";
    // A value of another type is copied unchanged, its bytes as they are.
    sim::SetValue(HKEY_LOCAL_MACHINE, W(key.c_str()), WIDE("DriverVersion"), REG_BINARY, {0x31, 0x00, 0x2E, 0x00, 0x32});
    sim::SetString(HKEY_LOCAL_MACHINE, W(key.c_str()), WIDE("DriverDesc"), WIDE("Norvane High Definition Audio"));
    HostBuffer buffer;
    ASSERT_EQ(Get(Render(), "GetDriverVer", buffer), KOVRA_OK);
    // Five stored bytes are two and a half UTF-16 units: "1", "." and the low byte of "2". The
    // sixth byte must be zero, so that the last unit reads as 0x0032 and not as a stray character.
    const uint8_t expected[] = {0x31, 0x00, 0x2E, 0x00, 0x32, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes(), buffer.Bytes() + 6), std::vector<uint8_t>(expected, expected + 6));
    EXPECT_EQ(Ask("GetAudioCodecName").text, "Norvane High Definition Audio");
}

TEST_F(DeviceInfoTest, ADriverValueThatCannotBeReadAnswersReadFailed)
{
    AddRecord(kCodecInstance);
    AddSystemDevice(kCodecInstance, {kCodecHardware}, 5, nullptr, "Codec");  // no DriverVersion
    EXPECT_EQ(Ask("GetDriverVer").result, KOVRA_READ_FAILED);
    // The two values are read independently: the missing DriverVersion does not keep DriverDesc
    // from being answered.
    EXPECT_EQ(Ask("GetAudioCodecName").text, "Codec");

    // Longer than the host's 1024 bytes.
    const std::string key = std::string(kClassKeys) + "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0005";
    // 600 characters take 1200 bytes even without the terminator. A value that does not fit is
    // refused and not cut short, unlike the DirectX version.
    sim::SetString(HKEY_LOCAL_MACHINE, W(key.c_str()), WIDE("DriverDesc"), W(std::string(600, 'x').c_str()));
    Answer tooLong = Ask("GetAudioCodecName");
    EXPECT_EQ(tooLong.result, KOVRA_READ_FAILED);

    sim::ScopedFaultPlan plan;
    sim::FaultPlan::FailCall("RegOpenKeyExW");
    EXPECT_EQ(Ask("GetDriverVer").result, KOVRA_READ_FAILED);
}

TEST_F(DeviceInfoTest, ADeviceWithoutDriverKeyOrClassKeyAnswersReadFailed)
{
    AddRecord(kCodecInstance);
    // The device still matches, so this is a read failure and not the empty success that an
    // unmatched device gives.
    AddSystemDevice(kCodecInstance, {kCodecHardware});  // no driver key
    EXPECT_EQ(Ask("GetDriverVer").result, KOVRA_READ_FAILED);
    EXPECT_EQ(Ask("GetAudioCodecName").result, KOVRA_READ_FAILED);
    EXPECT_EQ(Ask("GetFirmwareVer").text, "1000") << "the revision needs no driver key";

    // A second record on another bus is needed, because the codec's device has no driver key and
    // would fail before the class key mattered. The PCI id matches only the new device.
    AddRecord("PCI\\VEN_8086&DEV_A170\\3&1&0&FB", 0, 1);
    AddSystemDevice("PCI\\VEN_8086&DEV_A170\\3&1&0&FB", {"PCI\\VEN_8086&DEV_A170&SUBSYS_1&REV_31"}, 4);
    // The device still names driver key 0004, but the branch it lies under is gone, so the failure
    // now comes from the registry and not from the device property.
    ASSERT_TRUE(sim::DeleteKey(HKEY_LOCAL_MACHINE, WIDE("SYSTEM\\CurrentControlSet\\Control\\Class")));
    EXPECT_EQ(Ask("GetDriverVer", Render(1)).result, KOVRA_READ_FAILED);
}

TEST_F(DeviceInfoTest, AHardwareIdListLargerThanTheBufferIsPassedOverOnlyForTheDriver)
{
    AddRecord(kCodecInstance);
    // The first id would match by itself. The second adds 1200 bytes, so the whole list exceeds
    // 1024 bytes.
    AddSystemDevice(kCodecInstance, {kCodecHardware, std::string(600, 'h')}, 2);
    EXPECT_EQ(Ask("GetFirmwareVer").text, "1000");
    Answer driver = Ask("GetDriverVer");
    // Passing the device over counts as finding no match, hence success with an empty text and not
    // KOVRA_READ_FAILED.
    EXPECT_EQ(driver.result, KOVRA_OK);
    EXPECT_EQ(driver.text, "");
}

TEST_F(DeviceInfoTest, SetupApiFailuresAndAnEmptySystem)
{
    AddRecord(kCodecInstance);
    for (const char* command : {"GetFirmwareVer", "GetDriverVer", "GetAudioCodecName"}) {
        Answer none = Ask(command);
        EXPECT_EQ(none.result, KOVRA_OK) << command << ": no audio device at all";
        EXPECT_EQ(none.text, "") << command;
    }
    AddSystemDevice(kCodecInstance, {kCodecHardware}, 1);
    sim::ScopedFaultPlan plan;
    for (const char* command : {"GetFirmwareVer", "GetDriverVer", "GetAudioCodecName"}) {
        // Armed again for each command, since one armed failure serves a single call.
        sim::FaultPlan::FailCall("SetupDiGetClassDevsW");
        EXPECT_EQ(Ask(command).result, KOVRA_NOT_FOUND) << command;
    }
    // A failing property read leaves the device unmatched.
    sim::FaultPlan::FailAlways("SetupDiGetDeviceRegistryPropertyW");
    EXPECT_EQ(Ask("GetFirmwareVer").text, "");
    // FailAlways stays in force until it is reset; left in place, it would fail the hardware id
    // reads as well and the driver key would never be reached.
    sim::FaultPlan::Reset();
    // The driver key cannot be read: the third read of the property is the driver key's.
    sim::FaultPlan::FailCall("SetupDiGetDeviceRegistryPropertyW", 3);
    EXPECT_EQ(Ask("GetDriverVer").result, KOVRA_READ_FAILED);
}

TEST_F(DeviceInfoTest, CommandsThatNeedADeviceRefuseAnUnknownOne)
{
    AddRecord(kCodecInstance);
    AddSystemDevice(kCodecInstance, {kCodecHardware}, 1);
    // Three ways to be unknown: an Id absent from a list that has records, a flow without records,
    // and a flow number that is neither render nor capture.
    const tDeviceIdentifier unknown[] = {Render(9), {0, 0, 1, DEVICE_STATE_ACTIVE}, {0, 0, 5, DEVICE_STATE_ACTIVE}};
    for (const tDeviceIdentifier& device : unknown)
        for (const char* command :
             {"GetFirmwareVer", "GetDriverVer", "GetAudioCodecName", "GetDeviceFriendlyName", "GetDeviceDesc"})
            EXPECT_EQ(Ask(command, device).result, KOVRA_NOT_FOUND)
                << command << " id " << device.Id << " flow " << device.DataFlow;
}

TEST_F(DeviceInfoTest, EveryCommandRefusesASetAndWritesNothing)
{
    // The link is filled in so that GetSymbolicLink would have something to write if it treated
    // the set as a get.
    AddRecord(kCodecInstance).SymbolicLink = WIDE("\\\\?\\hdaudio#x");
    AddSystemDevice(kCodecInstance, {kCodecHardware}, 1);
    for (const Bound& b : kAllNine) {
        const char* command = b.name;
        HostBuffer buffer;
        buffer.Put(0);
        // The copy covers the guard units too, so a write anywhere in the buffer or just behind it
        // shows up, even one that only clears it.
        std::vector<KovraChar> before(buffer.units, buffer.units + HostBuffer::kUnits + HostBuffer::kGuardUnits);
        EXPECT_EQ(Call(Render(), command, buffer, kFlagSet), KOVRA_UNSUPPORTED) << command;
        EXPECT_EQ(std::vector<KovraChar>(buffer.units, buffer.units + HostBuffer::kUnits + HostBuffer::kGuardUnits),
                  before)
            << command;
    }
    // Any other flag is a get.
    HostBuffer buffer;
    EXPECT_EQ(Call(Render(), "GetFirmwareVer", buffer, 7), KOVRA_OK);
    EXPECT_EQ(buffer.Text(), "1000");
}

TEST_F(DeviceInfoTest, TheDirectXVersionNeedsNoDevice)
{
    // Neither Id 77 nor flow 5 belongs to a record, and no record was added at all, so a lookup of
    // the device would have to fail.
    Answer answer = Ask("GetDirectXVer", tDeviceIdentifier{77, 0, 5, 0});
    EXPECT_EQ(answer.result, KOVRA_OK);
    EXPECT_EQ(answer.text, "DirectX 12");

    sim::DiagnosticsDescription diagnostics;
    diagnostics.directXVersion = W(std::string(600, 'd').c_str());
    sim::Machine::Current().SetDiagnostics(diagnostics);
    Answer truncated = Ask("GetDirectXVer");
    EXPECT_EQ(truncated.result, KOVRA_OK);
    // The host's 1024 bytes hold 512 UTF-16 units. One is the terminator, which leaves 511 of the
    // 600 characters.
    EXPECT_EQ(truncated.text, std::string(511, 'd'));
}

TEST_F(DeviceInfoTest, DirectXDiagnosticsFailures)
{
    struct Case {
        const char* checkpoint;
        uint32_t result;
    };
    // The steps up to the child container answer KOVRA_NOT_FOUND. From reading the property
    // onwards, including the allocation of its string, the answer is KOVRA_READ_FAILED.
    const Case cases[] = {
        {"CoCreateInstance", KOVRA_NOT_FOUND},
        {"IDxDiagProvider::Initialize", KOVRA_NOT_FOUND},
        {"IDxDiagProvider::GetRootContainer", KOVRA_NOT_FOUND},
        {"IDxDiagContainer::GetChildContainer", KOVRA_NOT_FOUND},
        {"IDxDiagContainer::GetProp", KOVRA_READ_FAILED},
        {"SysAllocString", KOVRA_READ_FAILED},
    };
    for (const Case& c : cases) {
        sim::ScopedFaultPlan plan;
        sim::FaultPlan::FailCall(c.checkpoint);
        Answer answer = Ask("GetDirectXVer");
        EXPECT_EQ(answer.result, c.result) << c.checkpoint;
        EXPECT_EQ(answer.text, "") << c.checkpoint;
    }
    sim::DiagnosticsDescription absent;
    // Diagnostics that are not present give the same answer as a CoCreateInstance that fails.
    absent.present = false;
    sim::Machine::Current().SetDiagnostics(absent);
    EXPECT_EQ(Ask("GetDirectXVer").result, KOVRA_NOT_FOUND);
}

TEST_F(DeviceInfoTest, TheEndpointsNamesComeFromItsPropertyStore)
{
    sim::EndpointDescription line;
    line.id = WIDE("{0.0.1.00000000}.{00000000-0000-0000-0000-000000000021}");
    line.flow = eCapture;
    // The two names differ, so mixing up the two properties would be noticed.
    line.friendlyName = WIDE("Line In (Norvane High Definition Audio)");
    line.description = WIDE("Line In");
    sim::Machine::Current().AddEndpoint(line);
    AddRecord(kCodecInstance, 1, 4, line.id.c_str());
    const tDeviceIdentifier device{4, 0, 1, DEVICE_STATE_ACTIVE};
    EXPECT_EQ(Ask("GetDeviceFriendlyName", device).text, "Line In (Norvane High Definition Audio)");
    EXPECT_EQ(Ask("GetDeviceDesc", device).text, "Line In");

    // The record is found in each round, so a failure on the way to the property is
    // KOVRA_READ_FAILED, including CoCreateInstance, which is KOVRA_NOT_FOUND for GetDirectXVer.
    for (const char* checkpoint : {"CoCreateInstance", "IMMDeviceEnumerator::GetDevice", "IMMDevice::OpenPropertyStore",
                                   "IPropertyStore::GetValue"}) {
        sim::ScopedFaultPlan plan;
        sim::FaultPlan::FailCall(checkpoint);
        Answer answer = Ask("GetDeviceFriendlyName", device);
        EXPECT_EQ(answer.result, KOVRA_READ_FAILED) << checkpoint;
        EXPECT_EQ(answer.text, "") << checkpoint;
    }
    // A record whose endpoint is gone.
    AddRecord(kCodecInstance, 1, 5, WIDE("{0.0.1.00000000}.{00000000-0000-0000-0000-0000000000ff}"));
    EXPECT_EQ(Ask("GetDeviceDesc", {5, 0, 1, DEVICE_STATE_ACTIVE}).result, KOVRA_READ_FAILED);
}

TEST_F(DeviceInfoTest, TheRecordTextsAreWrittenWhenTheRecordIsFound)
{
    tDeviceRecord& record = AddRecord(kCodecInstance, 1, 2, kMicrophone);
    record.SymbolicLink = WIDE("\\\\?\\hdaudio#func_01&ven_10ab&dev_2c3d#4&1b2c3d&0&0001#{6994ad04}\\etopo");
    const tDeviceIdentifier device{2, 0, 1, DEVICE_STATE_ACTIVE};
    // The instance id is returned in the lower case that the record keeps, not in the capitals
    // SetupAPI reports.
    EXPECT_EQ(Ask("GetDeviceID", device).text, Lower(kCodecInstance));
    EXPECT_EQ(Ask("GetSymbolicLink", device).text, platform::ToUtf8(record.SymbolicLink));
    Answer extra = Ask("GetExtraInfo", device);
    EXPECT_EQ(extra.result, KOVRA_OK);
    EXPECT_EQ(extra.text, platform::ToUtf8(kMicrophone));

    // Not found: success with nothing for the identity texts, 2 for the endpoint id.
    const tDeviceIdentifier missing[] = {{3, 0, 1, 0}, {2, 0, 5, 0}, {2, 0, 0, 0}};
    for (const tDeviceIdentifier& other : missing) {
        for (const char* command : {"GetDeviceID", "GetSymbolicLink"}) {
            Answer answer = Ask(command, other);
            EXPECT_EQ(answer.result, KOVRA_OK) << command << " flow " << other.DataFlow;
            EXPECT_EQ(answer.text, "") << command;
        }
    }
    // Both answers come while the capture list holds a record. An empty list has result codes of
    // its own, which the next test covers.
    EXPECT_EQ(Ask("GetExtraInfo", {3, 0, 1, 0}).result, KOVRA_NO_DEVICE);
    EXPECT_EQ(Ask("GetExtraInfo", {2, 0, 5, 0}).result, KOVRA_NO_DEVICE);

    // The record is still found but has no endpoint id to give, which is told apart from a missing
    // record by KOVRA_UNSUPPORTED.
    record.EndpointId.clear();
    Answer noEndpoint = Ask("GetExtraInfo", device);
    EXPECT_EQ(noEndpoint.result, KOVRA_UNSUPPORTED);
    EXPECT_EQ(noEndpoint.text, "");
}

TEST_F(DeviceInfoTest, TheEndpointIdBeforeTheListsAreBuilt)
{
    // No record has been added, so the flow alone decides: render and capture each name their
    // empty list, while flow 5 has no list and is simply no device. GetDeviceID makes no such
    // distinction and succeeds with an empty text.
    EXPECT_EQ(Ask("GetExtraInfo", {0, 0, 0, 0}).result, KOVRA_RENDER_LIST_EMPTY);
    EXPECT_EQ(Ask("GetExtraInfo", {0, 0, 1, 0}).result, KOVRA_CAPTURE_LIST_EMPTY);
    EXPECT_EQ(Ask("GetExtraInfo", {0, 0, 5, 0}).result, KOVRA_NO_DEVICE);
    Answer id = Ask("GetDeviceID", {0, 0, 5, 0});
    EXPECT_EQ(id.result, KOVRA_OK);
    EXPECT_EQ(id.text, "");
}

// Every checkpoint the commands pass, failed in turn: whatever the answer, the sets, keys,
// interfaces, strings and task memory they obtained are all given back.
TEST_F(DeviceInfoTest, EveryFailurePathReleasesWhatItObtained)
{
    sim::EndpointDescription line;
    line.id = WIDE("{0.0.1.00000000}.{00000000-0000-0000-0000-000000000021}");
    line.flow = eCapture;
    line.friendlyName = WIDE("Line In");
    sim::Machine::Current().AddEndpoint(line);
    AddRecord(kCodecInstance, 1, 0, line.id.c_str());
    AddSystemDevice(kCodecInstance, {kCodecHardware}, 1);
    const tDeviceIdentifier device{0, 0, 1, DEVICE_STATE_ACTIVE};
    // These counts are taken after the arrangement above, because the machine and the record may
    // hold references and keys of their own; the commands must bring the counts back to exactly
    // these values.
    const uint64_t references = sim::ExternalReferenceCount();
    const size_t keys = sim::OpenKeyCount();
    const long memory = sim::OutstandingTaskMemory();
    for (const Bound& b : kAllNine) {
        const char* command = b.name;
        // Round nth fails the nth checkpoint the command reaches, so the failure moves one step
        // further each time. A checkpoint added to a command later is covered without a change
        // here.
        for (uint32_t nth = 1;; ++nth) {
            sim::ScopedFaultPlan plan;
            sim::FaultPlan::FailNthCheckpoint(nth);
            HostBuffer buffer;
            // The result is ignored on purpose: it varies with the failing step, and the other
            // tests pin it down. What matters here is what remains open afterwards.
            Get(device, command, buffer);
            const std::string injected = sim::FaultPlan::LastInjected();
            // A set whose destruction fails stays, as it would on Windows.
            if (injected == "SetupDiDestroyDeviceInfoList")
                AllowLeftBehind(Kept::Handles, 1, "a device-information set whose destruction failed stays open");
            EXPECT_TRUE(buffer.GuardIntact()) << command << " #" << nth;
            // The expected count includes handles allowed for above. A set whose destruction
            // failed remains open in later rounds, so comparing with a fixed starting count would
            // fail from then on.
            EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles)) << command << " #" << nth;
            EXPECT_EQ(sim::OpenKeyCount(), keys) << command << " #" << nth;
            EXPECT_EQ(size_t(sim::OutstandingBstrs()), ExpectedCount(Kept::Bstrs)) << command << " #" << nth;
            EXPECT_EQ(sim::OutstandingTaskMemory(), memory) << command << " #" << nth;
            EXPECT_EQ(sim::ExternalReferenceCount(), references) << command << " #" << nth << ": "
                                                                 << sim::DescribeExternalReferences();
            // This comes after the checks, so the final round, in which nothing was made to fail,
            // is checked for leftovers as well.
            if (injected.empty()) break;  // the command passed fewer checkpoints than nth
            // Stops a command that keeps reaching new checkpoints from looping forever.
            ASSERT_LT(nth, 200u) << command << " never ran to the end";
        }
    }
}

// The commands on the default machine, through enumeration: the codec's endpoints find the
// codec, its driver key and the DirectX version the machine describes.
class DefaultMachineDeviceInfo : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        UseDefaultMachine();
    }
};

TEST_F(DefaultMachineDeviceInfo, TheCodecsEndpointsDescribeTheCodec)
{
    // A fatal failure inside Start only returns from Start. The wrapper ends this test as well, so
    // the commands are not asked on a library that did not start.
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Expected {
        const char* command;
        const char* text;
    };
    // The device asked is render 0. Its endpoint id begins with {0.0.0, the render form, where
    // capture ids in these tests begin with {0.0.1, and GetDeviceID shows the lower-casing done by
    // the real enumeration and not by AddRecord.
    const Expected expected[] = {
        {"GetFirmwareVer", "1000"},
        {"GetDriverVer", "6.0.9366.1"},
        {"GetAudioCodecName", "Norvane High Definition Audio"},
        {"GetDirectXVer", "DirectX 12"},
        {"GetDeviceID", "hdaudio\\func_01&ven_10ec&dev_0897&subsys_1043874f&rev_1000\\4&2f1a6a5a&0&0001"},
        {"GetExtraInfo", "{0.0.0.00000000}.{787b3d4a-3152-4edd-8f7d-b4c2527bc3ca}"},
    };
    for (const Expected& e : expected) {
        HostBuffer buffer;
        EXPECT_EQ(Get(tDeviceIdentifier{0, 0, 0, 0}, e.command, buffer), KOVRA_OK) << e.command;
        EXPECT_EQ(buffer.Text(), e.text) << e.command;
    }
}

}  // namespace
}  // namespace kovra::test
