// Machine capture: the capture of a machine, loaded as a machine, answers the library as the
// original does. Every machine file of the repository is captured, and machines of other
// shapes (version-3 feature words alone or on a filter without driver nodes, several
// virtual-surround and third-party nodes with values, nodes whose replies are cut short);
// on the original and on the loaded capture the library builds its device lists and
// answers every get name of the command table (the driver-node commands with each of
// their selectors too) and every effect parameter on every device; the answers (result
// code and buffer) must agree. A machine whose platform refuses parts of the walk still gives a
// file the loader takes, with the refusals in its notes.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <set>

#include "capture/machine_capture.h"
#include "machine_format/machine_writer.h"
#include "capture/redact.h"
#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "dispatch_fixture.h"
#include "sim/machine/default_machine.h"
#include "machine_format/machine_file.h"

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

// The arguments every get is also asked with (three 32-bit words: an operation or plain
// selector, an index, a kind).
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kSelectors[][3] = {
    {0, kNone, 0}, {1, kNone, 0}, {2, kNone, 0}, {3, kNone, 0}, {4, kNone, 0},
    {4, 0, 0},     {4, 1, 1},     {4, 2, 0},     {4, 3, 0},     {4, 16, 0},
};

// The commands of the driver's nodes whose argument points at such words.
const std::set<std::string> kSelectorCommands = {
    "VirtualSurroundEffectControl", "ThirdPartyFeatureControl", "HPAmplifierControl", "DeviceSpecificControl",
    "OutputTerminalTypeControl",    "BoostControl",             "RetaskingControl",
};

class CaptureRoundTrip : public LibraryTest {
protected:
    static void Fresh()
    {
        sim::ClearRegistry();
        sim::RegisterDefaultClasses();
        sim::ResetModules();
    }

    Answers Observe(const sim::MachineDescription& machine)
    {
        Fresh();
        description_ = machine;
        Answers out;
        Start();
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
                    platform::WString wide = W(name.c_str());
                    // Without an argument, then with each selector: the operations of the
                    // node commands (identity, set value, indexed values, float or not)
                    // and the plain selectors of the others.
                    const size_t selectors = kSelectorCommands.count(name) ? std::size(kSelectors) : 0;
                    for (size_t s = 0; s <= selectors; ++s) {
                        HostBuffer buffer;
                        // The argument is the address of a pointer to the words.
                        uint32_t selector[3] = {};
                        const uint32_t* words = selector;
                        uint64_t argument = 0;
                        if (s > 0) {
                            std::copy(std::begin(kSelectors[s - 1]), std::end(kSelectors[s - 1]), selector);
                            argument = reinterpret_cast<uint64_t>(&words);
                        }
                        uint32_t rc = PropertyControl(&identifier, wide.c_str(), &buffer.pointer, argument, 0);
                        std::string key = device + " " + name;
                        if (s > 0)
                            key += " [" + std::to_string(selector[0]) + "," + std::to_string(int32_t(selector[1])) +
                                   "," + std::to_string(selector[2]) + "]";
                        out.answers[key] = std::to_string(rc) + " " + Hex(buffer.Bytes(), sizeof buffer.units);
                    }
                }
            }
        }
        KovraUnInit();
        sim::Machine::Current().Flush();
        return out;
    }

    // Captures the machine built from `machine` and parses the capture back.
    static nlohmann::json Capture(const sim::MachineDescription& machine, bool redact = false,
                                  const std::string& about = kovra::capture::CaptureOptions().about,
                                  nlohmann::json* mapping = nullptr)
    {
        Fresh();
        sim::Machine::Current().Build(machine);
        sim::Machine::Current().Flush();
        platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        kovra::capture::CaptureOptions options;
        options.redact = redact;
        options.about = about;
        nlohmann::json file = kovra::capture::CaptureMachine(options, mapping);
        platform::CoUninitialize();
        return file;
    }

    // The checkpoints that a capture of the machine built from `machine` passes, in order
    // (the caller holds the fault plan).
    static std::vector<std::string> RecordCapture(const sim::MachineDescription& machine)
    {
        Fresh();
        sim::Machine::Current().Build(machine);
        sim::Machine::Current().Flush();
        sim::FaultPlan::StartRecording();
        platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        kovra::capture::CaptureMachine({});
        platform::CoUninitialize();
        return sim::FaultPlan::Recorded();
    }

    // The line of the library's log that names the step of KovraInit that failed on the
    // machine built from `machine`, from "Vantor=>" on; empty when KovraInit succeeds.
    std::string InitFailure(const sim::MachineDescription& machine)
    {
        Fresh();
        sim::Machine::Current().Build(machine);
        sim::Machine::Current().Flush();
        const std::filesystem::path log = TempFile("init.log");
        EXPECT_EQ(EnableLogFile(1, Wide(log).c_str()), KOVRA_OK);
        const uint32_t rc = KovraInit();
        KovraUnInit();
        EnableLogFile(0, nullptr);
        const std::string line = InitFailureLine(ReadAll(log));
        EXPECT_EQ(rc == KOVRA_OK, line.empty()) << rc << " " << line;
        return line;
    }

    static std::string InitFailureLine(const std::string& log)
    {
        std::string found;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            while (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows log ends its lines with CR CR LF
            const size_t at = line.find("Vantor=>KovraInit::");
            if (at != std::string::npos && line.find("failed", at) != std::string::npos) found = line.substr(at);
        }
        return found;
    }

    static sim::MachineDescription Load(const nlohmann::json& file)
    {
        sim::MachineDescription loaded;
        std::string error;
        EXPECT_TRUE(sim::ParseMachineDescription(machine_format::MachineFileText(file), "capture.json", &loaded, &error))
            << error;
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

    // Captures `original`, loads the capture and compares what the library answers on both.
    void ExpectSameAnswersAfterRoundTrip(const sim::MachineDescription& original)
    {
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
        ExpectSameAnswersAfterRoundTrip(original);
    }
}

// ---- Machines of other shapes than the repository's files --------------------------
// Each is the default machine bent into a shape that a driver or a board of its own may
// have; the capture must keep every answer the library reads from it.

bool HasNote(const nlohmann::json& file, const std::string& what, const std::string& hresult)
{
    for (const nlohmann::json& note : file.value("captureNotes", nlohmann::json::array()))
        if (note.value("what", "").find(what) != std::string::npos && note.value("hresult", "") == hresult) return true;
    return false;
}

nlohmann::json DefaultJson()
{
    std::ifstream in(std::string(KOVRA_MACHINES_DIR) + "/default.json", std::ios::binary);
    return nlohmann::json::parse(in);
}

nlohmann::json& AdapterNamed(nlohmann::json& machine, const std::string& name)
{
    for (nlohmann::json& adapter : machine["adapters"])
        if (adapter["name"] == name) return adapter;
    throw std::logic_error("no adapter " + name);
}

// Puts `part` into the adapter and into the link chain that holds `before`, just before it.
void InsertNode(nlohmann::json& adapter, const nlohmann::json& part, int before)
{
    adapter["parts"].push_back(part);
    for (nlohmann::json& chain : adapter["links"]) {
        for (size_t i = 0; i < chain.size(); ++i) {
            if (chain[i] == before) {
                chain.insert(chain.begin() + std::ptrdiff_t(i), part["id"]);
                return;
            }
        }
    }
    throw std::logic_error("no link chain holds part " + std::to_string(before));
}

nlohmann::json DriverNode(int id, const std::string& name, const nlohmann::json& driver)
{
    nlohmann::json value = {{"kind", "device_specific"}};
    for (const char* key : {"value", "minimum", "maximum"})
        if (driver.contains(key)) value[key] = driver[key];
    return {{"id", id}, {"subType", "dev_specific"}, {"name", name}, {"controls", {value}}, {"driver", driver}};
}

void BendLineOutMixer(nlohmann::json& m)
{
    nlohmann::json& codec = AdapterNamed(m, "codec_topology");
    codec["parts"].push_back({{"id", 80}, {"subType", "sum"}, {"name", "Line Out Mixer"}});
    codec["parts"].push_back(DriverNode(81, "Line Out Surround",
                                        {{"nodeType", "virtual_surround"}, {"value", 1}, {"minimum", 0},
                                         {"maximum", 3}, {"values", {6, {{"float", 0.5}}, 13}}}));
    for (nlohmann::json& chain : codec["links"])
        if (chain.front() == 12) chain = {12, 81, 80, 66, 67, 68, 69, 3};
    codec["links"].push_back({7, 80});
}

struct Shape {
    const char* name;
    void (*bend)(nlohmann::json& machine);
};

const Shape kShapes[] = {
    // A driver of interface version 3 that answers its feature words only in the
    // version-3 form, with words of its own.
    {"version-3 feature words without the older bitmap",
     [](nlohmann::json& m) {
         nlohmann::json& codec = AdapterNamed(m, "codec_topology");
         codec.erase("featureBitmap");
         codec["featureV3"] = {"0x0003ffff", 7, 1, "0x80000000", "0x00000f13", 2, 0, 9};
     }},
    // A version-3 filter without any device-specific node: the words are asked of the
    // endpoint's own part.
    {"version-3 feature words on a filter without driver nodes",
     [](nlohmann::json& m) {
         nlohmann::json& spdif = AdapterNamed(m, "codec_spdif_topology");
         spdif["interfaceVersion"] = 3;
         spdif["featureV3"] = {"0x00000040", 0, 0, 0, "0x00000010", 0, 0, 0};
     }},
    // Virtual-surround nodes on every render output, on an analog path (the microphone
    // mixed into the speakers) and on a capture input, each with values of its own.
    {"several virtual-surround nodes",
     [](nlohmann::json& m) {
         nlohmann::json& codec = AdapterNamed(m, "codec_topology");
         auto surround = [](int value, const nlohmann::json& values) {
             return nlohmann::json{{"nodeType", "virtual_surround"}, {"value", value}, {"minimum", 0},
                                   {"maximum", 3}, {"values", values}};
         };
         InsertNode(codec, DriverNode(70, "Headphone Surround", surround(1, {5, {{"float", 0.25}}, 7, 11})), 65);
         InsertNode(codec, DriverNode(71, "Line Out Surround", surround(2, {9})), 68);
         InsertNode(codec, DriverNode(72, "Mic Path Surround", surround(3, {1, 2})), 42);
         InsertNode(codec, DriverNode(73, "Capture Surround", surround(0, {{{"float", -1.5}}, 4})), 56);
         // and one without values
         InsertNode(codec, DriverNode(74, "Line In Surround", surround(1, nlohmann::json::array())), 45);
     }},
    // Third-party feature nodes with indexed values on more paths, beside the virtual
    // surround of the speakers.
    {"third-party nodes with values on several paths",
     [](nlohmann::json& m) {
         nlohmann::json& codec = AdapterNamed(m, "codec_topology");
         InsertNode(codec,
                    DriverNode(75, "Headphone Effect",
                               {{"nodeType", "third_party"}, {"feature", "third_party_render_feature"}, {"value", 0},
                                {"minimum", 0}, {"maximum", 1}, {"values", {3, {{"float", 2.5}}, 0, 8}}}),
                    65);
         InsertNode(codec,
                    DriverNode(76, "Front Mic Effect",
                               {{"nodeType", "third_party"}, {"feature", "third_party_capture_feature"}, {"value", 1},
                                {"minimum", 0}, {"maximum", 1}, {"values", {6, 6, 6}}}),
                    59);
     }},
    // A virtual-surround node that also has a feature identity (it answers both indexed
    // sets), and a third-party node with no values at all.
    {"nodes that answer both indexed sets or none",
     [](nlohmann::json& m) {
         nlohmann::json& codec = AdapterNamed(m, "codec_topology");
         InsertNode(codec,
                    DriverNode(77, "Line Out Surround Effect",
                               {{"nodeType", "virtual_surround"}, {"feature", "third_party_render_feature"},
                                {"value", 1}, {"minimum", 0}, {"maximum", 1}, {"values", {{{"float", 0.125}}, 21}}}),
                    68);
         InsertNode(codec,
                    DriverNode(78, "Headphone Effect",
                               {{"nodeType", "third_party"}, {"feature", "third_party_render_feature"}, {"value", 0},
                                {"minimum", 0}, {"maximum", 1}}),
                    65);
     }},
    // A line out whose mixer has two inputs, the line input and the wave path through a
    // virtual-surround node, listed in that order by the mixer but with the line input's
    // link met first part by part: the walk from the line-out jack must take the mixer's
    // first input on the capture too.
    {"a line-out mixer with one input through a virtual-surround node", BendLineOutMixer},
    // Drivers that answer short: a node's replies cut to a few bytes.
    {"nodes whose replies are cut short",
     [](nlohmann::json& m) {
         nlohmann::json& codec = AdapterNamed(m, "codec_topology");
         for (nlohmann::json& part : codec["parts"]) {
             if (part["id"] == 25) part["driver"]["replyLimit"] = 8;
             if (part["id"] == 27) part["driver"]["replyLimit"] = 16;
             if (part["id"] == 65) part["driver"]["replyLimit"] = 72;
         }
     }},
};

TEST_F(CaptureRoundTrip, MachinesOfOtherShapesAnswerTheSameAfterCaptureAndLoad)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        nlohmann::json machine = DefaultJson();
        shape.bend(machine);
        sim::MachineDescription original;
        std::string error;
        ASSERT_TRUE(sim::ParseMachineDescription(machine.dump(), shape.name, &original, &error)) << error;
        ExpectSameAnswersAfterRoundTrip(original);
    }
}

// The mixer's inputs in its own order: the operation-1 and operation-2 gets of the
// virtual-surround node behind the line out answer on the capture as on the machine (the
// set's identity and a value), which they do only when the walk takes the same input.
TEST_F(CaptureRoundTrip, ThePartsOwnOrderOfLinksSurvivesTheCapture)
{
    nlohmann::json machine = DefaultJson();
    BendLineOutMixer(machine);
    sim::MachineDescription original;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(machine.dump(), "line-out mixer", &original, &error)) << error;
    const nlohmann::json file = Capture(original);
    const Answers before = Observe(original);
    const Answers after = Observe(Load(file));
    size_t asked = 0;
    for (const auto& [key, answer] : before.answers) {
        if (key.find(" VirtualSurroundEffectControl [1,") == std::string::npos &&
            key.find(" VirtualSurroundEffectControl [2,") == std::string::npos)
            continue;
        SCOPED_TRACE(key);
        EXPECT_EQ(after.answers.at(key), answer);
        asked += answer.rfind("0 ", 0) == 0;  // answered, not refused
    }
    EXPECT_GT(asked, 0u) << "no device answers the virtual-surround gets on the machine itself";
    // And the file says so in the mixer's own order: the surround node's link first.
    for (const nlohmann::json& adapter : file["adapters"]) {
        if (adapter["deviceId"].get<std::string>().find("etopo") == std::string::npos) continue;
        std::vector<uint32_t> inputs;
        for (const nlohmann::json& link : adapter["links"])
            if (link[1] == 80) inputs.push_back(link[0]);
        EXPECT_EQ(inputs, (std::vector<uint32_t>{81, 7}));
    }
}

// The default machine on a system that lacks what Wine lacks: no policy-configuration
// class, a DirectX diagnostics provider that cannot be created in the process, endpoints
// whose volume does not count its channels.
nlohmann::json MachineWithFailures()
{
    nlohmann::json m = DefaultJson();
    m["failures"] = {
        {{"call", "CoCreateInstance"}, {"class", "policy_config"}},
        {{"call", "CoCreateInstance"}, {"class", "dxdiag_provider"}, {"hresult", "0x80004002"}},
        {{"call", "IAudioEndpointVolume::GetChannelCount"}, {"endpoint", m["endpoints"][0]["id"]}, {"hresult", "0x80004001"}},
        {{"call", "IAudioEndpointVolume::GetVolumeRange"}, {"endpoint", m["endpoints"][1]["id"]}, {"hresult", "0x88890004"}},
    };
    return m;
}

// Capturing a loaded capture gives the same file: what the first capture could not read,
// the machine built from its file refuses in the same way, so the second capture notes the
// same refusals and reads the same values. Every machine file, the built-in default
// machine, the shapes above and a machine with failures.
TEST_F(CaptureRoundTrip, CapturingALoadedCaptureGivesTheSameFile)
{
    std::vector<std::pair<std::string, std::string>> machines;  // name, text
    for (const std::string& path : MachineFiles()) {
        std::ifstream in(path, std::ios::binary);
        machines.emplace_back(path, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    machines.emplace_back("the built-in default machine", sim::DefaultMachineJson());
    for (const Shape& shape : kShapes) {
        nlohmann::json machine = DefaultJson();
        shape.bend(machine);
        machines.emplace_back(shape.name, machine.dump());
    }
    machines.emplace_back("a machine with failures", MachineWithFailures().dump());
    for (const auto& [name, text] : machines) {
        SCOPED_TRACE(name);
        sim::MachineDescription original;
        std::string error;
        ASSERT_TRUE(sim::ParseMachineDescription(text, name, &original, &error)) << error;
        for (bool redact : {false, true}) {
            const nlohmann::json first = Capture(original, redact);
            const nlohmann::json second = Capture(Load(first), redact);
            EXPECT_EQ(machine_format::MachineFileText(second), machine_format::MachineFileText(first))
                << (redact ? "redacted" : "plain");
        }
    }
}

// A machine that fails: the capture says which calls failed, and the loaded capture fails
// KovraInit at the same step with the same HRESULT (the same line of the log).
TEST_F(CaptureRoundTrip, TheLoadedCaptureFailsWhereTheMachineFailed)
{
    sim::MachineDescription original;
    std::string error;
    ASSERT_TRUE(sim::ParseMachineDescription(MachineWithFailures().dump(), "failing", &original, &error)) << error;
    const std::string failed = InitFailure(original);
    EXPECT_EQ(failed, "Vantor=>KovraInit:: CoCreateInstance(PolicyConfig) failed, hr=0x80040154, return.");

    const nlohmann::json file = Capture(original);
    EXPECT_TRUE(HasNote(file, "device formats", "0x80040154"));
    EXPECT_TRUE(HasNote(file, "DirectX version", "0x80004002"));
    EXPECT_TRUE(HasNote(file, "volume channel count", "0x80004001"));
    EXPECT_TRUE(HasNote(file, "volume range", "0x88890004"));
    ASSERT_TRUE(file.contains("failures")) << machine_format::MachineFileText(file);
    EXPECT_EQ(file["failures"].size(), 4u) << file["failures"].dump();
    EXPECT_EQ(InitFailure(Load(file)), failed);
    // and nothing is left out that the machine answered: the other endpoints keep their volume
    const nlohmann::json& endpoints = file["endpoints"];
    EXPECT_FALSE(endpoints[0]["volume"].contains("levelsDb"));
    EXPECT_TRUE(endpoints[2]["volume"].contains("levelsDb"));
}

sim::MachineDescription DefaultDescription()
{
    sim::MachineDescription machine;
    std::string error;
    EXPECT_TRUE(sim::LoadMachineDescription(std::string(KOVRA_MACHINES_DIR) + "/default.json", &machine, &error)) << error;
    return machine;
}


// The formats a driver takes: an endpoint with a list of its own keeps exactly that list (a
// grid of formats is offered to it), one whose driver takes every format keeps none.
TEST_F(CaptureRoundTrip, AcceptedFormatsSurviveTheRoundTrip)
{
    using Facts = std::tuple<int, uint32_t, int, int, uint32_t>;
    auto facts = [](const std::optional<std::vector<WAVEFORMATEXTENSIBLE>>& list) {
        std::set<Facts> out;
        if (list)
            for (const WAVEFORMATEXTENSIBLE& f : *list)
                out.insert({f.Format.nChannels, f.Format.nSamplesPerSec, f.Format.wBitsPerSample,
                            f.Samples.wValidBitsPerSample, f.dwChannelMask});
        return out;
    };
    const sim::MachineDescription original = DefaultDescription();
    const sim::MachineDescription loaded = Load(Capture(original));
    ASSERT_EQ(loaded.endpoints.size(), original.endpoints.size());
    size_t withList = 0;
    for (size_t i = 0; i < original.endpoints.size(); ++i) {
        const auto& before = original.endpoints[i];
        const auto& after = loaded.endpoints[i];
        SCOPED_TRACE(platform::ToUtf8(before.id));
        // Only an active endpoint answers the audio client; the others keep no list.
        if (before.state != DEVICE_STATE_ACTIVE) continue;
        EXPECT_EQ(after.acceptedFormats.has_value(), before.acceptedFormats.has_value());
        EXPECT_EQ(facts(after.acceptedFormats), facts(before.acceptedFormats));
        withList += before.acceptedFormats.has_value();
    }
    EXPECT_GT(withList, 0u);
}

// A platform that refuses part of the walk: the capture goes on, leaves the part out, says
// so in a note with the refusal's HRESULT, and the loader takes the file.
TEST_F(CaptureRoundTrip, ARefusalBecomesANoteAndTheFileStillLoads)
{
    constexpr size_t kAll = SIZE_MAX;
    const struct {
        const char* checkpoint;
        uint32_t nth;  // 0: every pass
        int32_t code;
        const char* note;
        const char* hresult;
        size_t lost;  // endpoints left out; kAll: every one
    } kCases[] = {
        {"IDeviceTopology::GetConnectorCount", 0, static_cast<int32_t>(0x80070005), "connectors", "0x80070005", 0},
        {"IKsControl::KsProperty", 0, static_cast<int32_t>(0x8007001F), "driver interface version", "0x8007001F", 0},
        {"IMMDeviceCollection::Item", 2, static_cast<int32_t>(0x80070490), "endpoint", "0x80070490", 1},
        {"IMMDevice::GetId", 1, static_cast<int32_t>(0x88890004), "endpoint id", "0x88890004", 1},
        {"IAudioEndpointVolume::GetVolumeRange", 0, static_cast<int32_t>(0x88890004), "volume range", "0x88890004", 0},
        {"IMMDeviceEnumerator::EnumAudioEndpoints", 0, static_cast<int32_t>(0x80004005), "endpoints", "0x80004005", kAll},
    };
    const sim::MachineDescription original = DefaultDescription();
    const size_t endpoints = Capture(original)["endpoints"].size();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.checkpoint);
        sim::ScopedFaultPlan plan;
        sim::Machine::Current().Build(original);
        sim::Machine::Current().Flush();
        if (c.nth) {
            sim::FaultPlan::FailCall(c.checkpoint, c.nth, c.code);
        } else {
            sim::FaultPlan::FailAlways(c.checkpoint, c.code);
        }
        platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        nlohmann::json file = kovra::capture::CaptureMachine({});
        platform::CoUninitialize();
        sim::FaultPlan::Reset();
        EXPECT_TRUE(HasNote(file, c.note, c.hresult)) << file.value("captureNotes", nlohmann::json::array()).dump(1);
        // An endpoint whose id or listing was refused is left out; the others stay.
        EXPECT_EQ(file["endpoints"].size(), c.lost == kAll ? 0 : endpoints - c.lost);
        Load(file);
    }
}

// A refusal the file carries as a failure comes back on the loaded capture: the capture
// names the failed call among its failures, and capturing the machine built from it meets
// the same refusal and gives the same file, its note and failure included.
TEST_F(CaptureRoundTrip, ARefusalTheFileCarriesIsMetAgainOnTheLoadedCapture)
{
    const struct {
        const char* checkpoint;
        uint32_t nth;  // 0: every pass
        uint32_t code;
    } kCases[] = {
        {"IAudioEndpointVolume::GetVolumeRange", 3, 0x88890004},
        {"IAudioEndpointVolume::GetChannelCount", 0, 0x80004001},
        {"IAudioEndpointVolume::GetMute", 1, 0x80070005},
        {"IPolicyConfigVista::GetDeviceFormat", 2, 0x88890004},
        {"IMMDevice::OpenPropertyStore", 4, 0x80070005},
        {"IDtsApo4Control::GetManager", 0, 0x80004005},
        {"IMMDeviceEnumerator::EnumAudioEndpoints", 0, 0x80070005},
        {"IDxDiagProvider::Initialize", 0, 0x80004005},
        {"IDxDiagContainer::GetProp", 0, 0x8007000E},
        // Calls of one topology part, and the driver's requests of one node or filter.
        {"IPart::GetName", 7, 0x80070005},
        {"IPart::GetSubType", 12, 0x80070005},
        {"IPart::EnumPartsOutgoing", 3, 0x8007000E},
        {"IConnector::GetDataFlow", 2, 0x80070005},
        {"IKsJackDescription::GetJackCount", 1, 0x80004001},
        {"IAudioVolumeLevel::GetLevelRange", 1, 0x88890004},
        {"IAudioMute::GetMute", 2, 0x80070005},
        {"IDeviceSpecificProperty::GetValue", 1, 0x80070005},
        {"IKsControl::KsProperty", 1, 0x8007001F},   // the filter's interface version
        {"IKsControl::KsProperty", 4, 0x8007001F},   // a node's type
        {"IKsControl::KsProperty", 10, 0x80070057},  // a count of indexed values
    };
    const sim::MachineDescription original = DefaultDescription();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.checkpoint);
        nlohmann::json first;
        {
            sim::ScopedFaultPlan plan;
            Fresh();
            sim::Machine::Current().Build(original);
            sim::Machine::Current().Flush();
            if (c.nth) {
                sim::FaultPlan::FailCall(c.checkpoint, c.nth, static_cast<int32_t>(c.code));
            } else {
                sim::FaultPlan::FailAlways(c.checkpoint, static_cast<int32_t>(c.code));
            }
            platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            first = kovra::capture::CaptureMachine({});
            platform::CoUninitialize();
        }
        ASSERT_TRUE(first.contains("failures")) << machine_format::MachineFileText(first);
        bool named = false;
        for (const nlohmann::json& failure : first["failures"]) named = named || failure["call"] == c.checkpoint;
        EXPECT_TRUE(named) << first["failures"].dump();
        const sim::MachineDescription loaded = Load(first);
        EXPECT_EQ(machine_format::MachineFileText(Capture(loaded)), machine_format::MachineFileText(first));
    }
}

// Every kind of refusal the walk can meet: each checkpoint the capture passes fails once
// (its first pass) and fails always; the capture finishes and the file loads.
TEST_F(CaptureRoundTrip, EveryKindOfRefusalLeavesALoadableFile)
{
    const sim::MachineDescription original = DefaultDescription();
    sim::ScopedFaultPlan plan;
    const std::vector<std::string> recorded = RecordCapture(original);
    const std::set<std::string> checkpoints(recorded.begin(), recorded.end());
    ASSERT_GT(checkpoints.size(), 30u);
    for (const std::string& checkpoint : checkpoints) {
        for (bool always : {false, true}) {
            SCOPED_TRACE(checkpoint + (always ? " refused always" : " refused once"));
            sim::FaultPlan::Reset();
            if (always) {
                sim::FaultPlan::FailAlways(checkpoint);
            } else {
                sim::FaultPlan::FailCall(checkpoint, 1);
            }
            // A device-information set whose destruction is refused stays open, as on
            // Windows: one, or every set the capture makes.
            if (checkpoint == "SetupDiDestroyDeviceInfoList")
                AllowLeftBehind(Kept::Handles, always ? std::count(recorded.begin(), recorded.end(), checkpoint) : 1,
                                "a device-information set whose destruction was refused stays open");
            platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            nlohmann::json file = kovra::capture::CaptureMachine({});
            platform::CoUninitialize();
            sim::FaultPlan::Reset();
            sim::MachineDescription loaded;
            std::string error;
            ASSERT_TRUE(sim::ParseMachineDescription(machine_format::MachineFileText(file), "capture.json", &loaded, &error))
                << error;
        }
    }
}

// The capture only reads: no checkpoint it passes changes, registers or creates anything.
TEST_F(CaptureRoundTrip, CaptureOnlyReads)
{
    const sim::MachineDescription original = DefaultDescription();
    sim::ScopedFaultPlan plan;
    std::vector<std::string> recorded = RecordCapture(original);
    ASSERT_FALSE(recorded.empty());
    std::set<std::string> writes;
    for (const std::string& name : recorded)
        for (const char* verb : {"::Set", "::Register", "::Connect", "::Disconnect", "::Reset", "::Commit", "RegSetValue",
                                 "RegCreateKey", "RegDeleteValue", "::Start"})
            if (name.find(verb) != std::string::npos) writes.insert(name);
    EXPECT_TRUE(writes.empty()) << *writes.begin();
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "IKsControl::KsProperty"), recorded.end());
}

// --redact: no instance segment or endpoint GUID of the machine is left, the placeholders
// keep ids that name each other consistent, and the file gives the same device lists
// apart from the endpoint ids.
TEST_F(CaptureRoundTrip, RedactedCaptureHidesInstanceIdsAndKeepsTheDevices)
{
    const sim::MachineDescription original = DefaultDescription();
    nlohmann::json plain = Capture(original);
    nlohmann::json redacted = Capture(original, true);
    const std::string text = redacted.dump();
    for (const char* secret : {"2f1a6a5a", "2F1A6A5A", "787b3d4a-3152-4edd-8f7d-b4c2527bc3ca"}) {
        EXPECT_NE(plain.dump().find(secret), std::string::npos) << secret;
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(redacted["endpoints"].size(), plain["endpoints"].size());
    auto withoutIds = [](const Answers& answers) {
        std::vector<std::string> out;
        for (const std::string& device : answers.devices) {
            std::string first = device.substr(0, device.find(' '));
            out.push_back(first + device.substr(device.find(" type ")));
        }
        return out;
    };
    Answers before = Observe(original);
    Answers after = Observe(Load(redacted));
    EXPECT_EQ(withoutIds(after), withoutIds(before));
    EXPECT_EQ(after.answers.at("render:0 GetDriverVer"), before.answers.at("render:0 GetDriverVer"));
}

// ---- Redaction ----------------------------------------------------------------------

std::string LowerText(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What in a plain capture could point to the customer, found apart from the redactor: the
// GUID of every endpoint id, the instance part of every device's instance id (an instance
// segment, or a serial number of eight characters or more), and the names given.
std::set<std::string> Identifiers(const nlohmann::json& plain, const std::vector<std::string>& names)
{
    std::set<std::string> out(names.begin(), names.end());
    for (const nlohmann::json& e : plain["endpoints"]) {
        const std::string id = e["id"];
        out.insert(id.substr(id.size() - 37, 36));
    }
    for (const nlohmann::json& device : plain.value("devices", nlohmann::json::array())) {
        const std::string id = device["instanceId"];
        const std::string instance = id.substr(id.rfind('\\') + 1);
        if (instance.find('&') != std::string::npos || instance.size() >= 8) out.insert(instance);
    }
    return out;
}

// The text an answer's buffer holds ("rc hex" of Observe), up to its first NUL.
std::string AnswerText(const std::string& answer)
{
    const std::string hex = answer.substr(answer.find(' ') + 1);
    platform::WString text;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
        const auto unit = static_cast<WCHAR>(std::stoul(hex.substr(i, 2), nullptr, 16) |
                                             (std::stoul(hex.substr(i + 2, 2), nullptr, 16) << 8));
        if (unit == 0) break;
        text += unit;
    }
    return platform::ToUtf8(text);
}

// The machine of a customer whose name is in the paths of the machine: an ASIO driver
// installed in a user's folder and one on another computer's share, and a USB headset
// whose instance id is its serial number.
nlohmann::json MachineWithNames()
{
    nlohmann::json m = DefaultJson();
    std::string text = m.dump();
    for (const char* instance : {"7&2a4b6e1&0&0000", "7&2A4B6E1&0&0000"}) {
        const std::string serial = instance[2] == 'a' ? "sn20240117a" : "SN20240117A";
        for (size_t at = text.find(instance); at != std::string::npos; at = text.find(instance))
            text.replace(at, std::strlen(instance), serial);
    }
    m = nlohmann::json::parse(text);
    m["asioDrivers"][0]["file"] = "C:\\Users\\J\u00f6rg M\u00fcller\\AppData\\Local\\Studio\\hdasio.dll";
    m["asioDrivers"].push_back({{"name", "Share ASIO"}, {"clsid", "{4B6F7672-4153-494F-8000-000000000002}"},
                                {"file", "\\\\STUDIO-PC7\\drivers\\asio.dll"}});
    return m;
}

// Redaction on every machine: no identifier of the original is left anywhere in the file
// (symbolic links, notes and failures too), the placeholders are one mapping for the whole
// file, which applied to the plain capture gives the redacted one, and the redacted file
// loads and gives the same device lists and the same PropertyControl answers.
TEST_F(CaptureRoundTrip, RedactionLeavesNoIdentifierAndAnswersTheSame)
{
    struct Case {
        std::string name, text, about;
        std::vector<std::string> names;
    };
    std::vector<Case> cases;
    for (const std::string& path : MachineFiles()) {
        std::ifstream in(path, std::ios::binary);
        cases.push_back({path, std::string(std::istreambuf_iterator<char>(in), {}), "", {}});
    }
    cases.push_back({"the built-in default machine", sim::DefaultMachineJson(), "", {}});
    cases.push_back({"a machine with failures", MachineWithFailures().dump(), "", {}});
    cases.push_back({"a machine with names in its paths", MachineWithNames().dump(),
                     "Captured from /home/jmueller/support/machine.json",
                     {"J\u00f6rg M\u00fcller", "STUDIO-PC7", "jmueller", "sn20240117a"}});
    if (const char* captured = std::getenv("KOVRA_CAPTURED_MACHINE"); captured && *captured) {
        std::ifstream in(captured, std::ios::binary);
        cases.push_back({captured, std::string(std::istreambuf_iterator<char>(in), {}), "", {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MachineDescription original;
        std::string error;
        ASSERT_TRUE(sim::ParseMachineDescription(c.text, c.name, &original, &error)) << error;
        const std::string about = c.about.empty() ? kovra::capture::CaptureOptions().about : c.about;
        const nlohmann::json plain = Capture(original, false, about);
        nlohmann::json mapping;
        const nlohmann::json redacted = Capture(original, true, about, &mapping);
        const std::string plainText = LowerText(machine_format::MachineFileText(plain));
        const std::string redactedText = LowerText(machine_format::MachineFileText(redacted));
        const std::set<std::string> identifiers = Identifiers(plain, c.names);
        ASSERT_FALSE(identifiers.empty());
        for (const std::string& identifier : identifiers) {
            EXPECT_NE(plainText.find(LowerText(identifier)), std::string::npos) << identifier << " is not in the capture";
            EXPECT_EQ(redactedText.find(LowerText(identifier)), std::string::npos) << identifier << " is left";
        }
        // One mapping: the caller can redact another file of the machine the same way.
        nlohmann::json again = plain;
        kovra::capture::Redactor::FromMapping(mapping).Apply(&again);
        EXPECT_EQ(again, redacted);

        // A machine on which KovraInit fails fails the same way redacted; the others answer.
        const std::string initFailure = InitFailure(original);
        EXPECT_EQ(InitFailure(Load(redacted)), initFailure);
        if (!initFailure.empty()) continue;
        const Answers before = Observe(original);
        const Answers after = Observe(Load(redacted));
        ASSERT_EQ(after.devices.size(), before.devices.size());
        for (size_t i = 0; i < before.devices.size(); ++i) {
            // The same device in the same place, its endpoint id redacted the same way.
            const std::string& device = before.devices[i];
            const size_t id = device.find(' ') + 1, idEnd = device.find(' ', id);
            const std::string endpoint = device.substr(id, idEnd - id);
            EXPECT_EQ(after.devices[i], device.substr(0, id) + kovra::capture::Redactor::FromMapping(mapping).Apply(endpoint) +
                                            device.substr(idEnd));
        }
        ASSERT_EQ(after.answers.size(), before.answers.size());
        // An answer that is an id (GetDeviceID, GetSymbolicLink, ...) is the same id redacted.
        const kovra::capture::Redactor same = kovra::capture::Redactor::FromMapping(mapping);
        std::vector<std::string> differences;
        size_t ids = 0;
        for (const auto& [name, answer] : before.answers) {
            const std::string& redactedAnswer = after.answers.at(name);
            if (redactedAnswer == answer) continue;
            const bool sameCode = redactedAnswer.substr(0, redactedAnswer.find(' ')) == answer.substr(0, answer.find(' '));
            if (sameCode && AnswerText(redactedAnswer) == same.Apply(AnswerText(answer))) {
                ++ids;
                continue;
            }
            differences.push_back(name);
        }
        EXPECT_GT(ids, 0u) << "no answer names an id";
        std::string listed;
        for (const std::string& d : differences) listed += d + ", ";
        EXPECT_TRUE(differences.empty()) << differences.size() << " answers differ: " << listed;
    }
}

// A file kovractl capture wrote elsewhere, named by KOVRA_CAPTURED_MACHINE: the Windows
// build's tests capture Wine's own endpoints with kovractl.exe, the native ones the default
// machine with kovractl. The file loads, and capturing the machine built from it gives the
// same file again (the same endpoints, notes and failures). KOVRA_CAPTURED_INIT_LOG names
// the library's log of a KovraInit on the captured machine: KovraInit on the loaded capture
// fails at the same step with the same HRESULT, or succeeds as it did.
TEST_F(CaptureRoundTrip, AFileCapturedElsewhereLoadsAndCapturesTheSameEndpoints)
{
    const char* path = std::getenv("KOVRA_CAPTURED_MACHINE");
    if (!path || !*path) GTEST_SKIP() << "KOVRA_CAPTURED_MACHINE names no captured file";
    sim::MachineDescription machine;
    std::string error;
    ASSERT_TRUE(sim::LoadMachineDescription(path, &machine, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    const nlohmann::json original = nlohmann::json::parse(in);
    ASSERT_TRUE(original.contains("endpoints"));
    ASSERT_FALSE(original["endpoints"].empty());

    const nlohmann::json again = Capture(machine);
    ASSERT_EQ(again["endpoints"].size(), original["endpoints"].size());
    auto byId = [](const nlohmann::json& file) {
        std::map<std::string, nlohmann::json> out;
        for (const nlohmann::json& e : file["endpoints"]) out[e.value("id", "")] = e;
        return out;
    };
    const auto before = byId(original), after = byId(again);
    for (const auto& [id, endpoint] : before) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(after.count(id));
        // What the file leaves out (a value the platform refused, noted in the file) the
        // loader fills in with its default; everything the file holds comes back.
        for (const char* key : {"flow", "state", "friendlyName", "description", "symbolicLink", "uniqueId", "format",
                                "acceptedFormats", "topology"})
            if (endpoint.contains(key)) {
                EXPECT_EQ(after.at(id).value(key, nlohmann::json()), endpoint[key]) << key;
            }
    }
    EXPECT_EQ(again.value("defaults", nlohmann::json()), original.value("defaults", nlohmann::json()));
    // The whole file, with the text about it that its maker wrote.
    const nlohmann::json same = Capture(machine, false, original.value("about", ""));
    EXPECT_EQ(machine_format::MachineFileText(same), machine_format::MachineFileText(original));

    const char* initLog = std::getenv("KOVRA_CAPTURED_INIT_LOG");
    if (initLog && *initLog) {
        const std::string there = InitFailureLine(ReadAll(initLog));
        EXPECT_EQ(InitFailure(machine), there) << "the log of the captured machine: " << initLog;
    }
}

}  // namespace
}  // namespace kovra::test
