// Machine capture: the capture of a machine, loaded as a machine, answers the library as the
// original does. Every machine file of the repository is captured; on the original and on
// the loaded capture the library builds its device lists and answers every get name of the
// command table and every effect parameter on every device; the answers (result code and
// buffer) must agree. A machine whose platform refuses parts of the walk still gives a
// file the loader takes, with the refusals in its notes.
#include <filesystem>
#include <map>
#include <set>

#include "capture/machine_capture.h"
#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "dispatch_fixture.h"
#include "platform/sim/default_machine.h"
#include "platform/sim/machine_file.h"

namespace kovra::test {
namespace {

// What the library answers on one machine: its device lists and, per device and name, the
// result code and the buffer.
struct Answers {
    std::vector<std::string> devices;  // "flow:id endpoint type state", in list order
    std::map<std::string, std::string> answers;  // "render:0 Name" -> "rc bytes"
};

std::string Hex(const uint8_t* bytes, size_t size)
{
    std::string out;
    char two[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

std::vector<std::string> GetNames()
{
    std::vector<std::string> names;
    for (const CommandRow& row : kCommandRows) names.push_back(platform::ToUtf8(row.name));
    for (const EffectParameterRow& row : kEffectParameterRows) names.push_back(platform::ToUtf8(row.name));
    return names;
}

class CaptureRoundTrip : public LibraryTest {
protected:
    static void Fresh()
    {
        sim::ClearRegistry();
        sim::RegisterDefaultClasses();
        sim::ResetModules();
    }

    static Answers Observe(const sim::MachineDescription& machine)
    {
        Fresh();
        sim::Machine::Current().Build(machine);
        sim::Machine::Current().Flush();
        Answers out;
        EXPECT_EQ(KovraInit(), KOVRA_OK);
        EXPECT_EQ(CreateDeviceList(), KOVRA_OK);
        const std::vector<std::string> names = GetNames();
        for (uint32_t flow = 0; flow < 2; ++flow) {
            uint32_t count = 0;
            EXPECT_EQ(GetDeviceCount(flow, &count), KOVRA_OK);
            for (uint32_t id = 0; id < count; ++id) {
                std::string device = (flow ? "capture:" : "render:") + std::to_string(id);
                const tDeviceRecord* record = GetDevListPosById(flow, id);
                if (!record) {
                    ADD_FAILURE() << "no record for " << device;
                    continue;
                }
                tDeviceIdentifier identifier{};
                EXPECT_EQ(GetDeviceById(flow, id, &identifier), KOVRA_OK);
                out.devices.push_back(device + " " + platform::ToUtf8(record->EndpointId) + " type " +
                                      std::to_string(identifier.Type) + " state " + std::to_string(identifier.State));
                for (const std::string& name : names) {
                    HostBuffer buffer;
                    platform::WString wide = W(name.c_str());
                    uint32_t rc = PropertyControl(&identifier, wide.c_str(), &buffer.pointer, 0, 0);
                    out.answers[device + " " + name] =
                        std::to_string(rc) + " " + Hex(buffer.Bytes(), sizeof buffer.units);
                }
            }
        }
        KovraUnInit();
        sim::Machine::Current().Flush();
        return out;
    }

    // Captures the machine built from `machine` and parses the capture back.
    static nlohmann::json Capture(const sim::MachineDescription& machine, bool redact = false)
    {
        Fresh();
        sim::Machine::Current().Build(machine);
        sim::Machine::Current().Flush();
        platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        kovra::capture::CaptureOptions options;
        options.redact = redact;
        nlohmann::json file = kovra::capture::CaptureMachine(options);
        platform::CoUninitialize();
        return file;
    }

    static sim::MachineDescription Load(const nlohmann::json& file)
    {
        sim::MachineDescription loaded;
        std::string error;
        EXPECT_TRUE(sim::ParseMachineDescription(file.dump(), "capture.json", &loaded, &error)) << error;
        return loaded;
    }

    static std::vector<std::string> MachineFiles()
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(KOVRA_MACHINES_DIR))
            if (entry.path().extension() == ".json") files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(CaptureRoundTrip, EveryMachineFileAnswersTheSameAfterCaptureAndLoad)
{
    std::vector<std::string> files = MachineFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        sim::MachineDescription original;
        std::string error;
        ASSERT_TRUE(sim::LoadMachineDescription(path, &original, &error)) << error;
        nlohmann::json file = Capture(original);
        EXPECT_FALSE(file.contains("captureNotes")) << file["captureNotes"].dump(1);
        sim::MachineDescription loaded = Load(file);

        Answers before = Observe(original);
        Answers after = Observe(loaded);
        EXPECT_FALSE(before.devices.empty());
        EXPECT_EQ(after.devices, before.devices);
        ASSERT_EQ(after.answers.size(), before.answers.size());
        std::vector<std::string> differences;
        for (const auto& [name, answer] : before.answers)
            if (after.answers[name] != answer) differences.push_back(name);
        std::string listed;
        for (const std::string& name : differences)
            listed += "\n  " + name + ": " + before.answers[name].substr(0, 40) + " / " + after.answers[name].substr(0, 40);
        EXPECT_TRUE(differences.empty()) << differences.size() << " answers differ (original / capture):" << listed;
    }
}

}  // namespace
}  // namespace kovra::test
