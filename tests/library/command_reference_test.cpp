// The command reference against the library it describes: the same names, keys and order as
// the dispatch tables; every result code, direction, device kind and argument form it gives
// is what PropertyControl does on the default machine; and docs/commands.md is the text the
// rows give.
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "dispatch_fixture.h"
#include "library_fixture.h"
#include "reference/command_reference.h"
#include "sim/machine/default_machine.h"

namespace kovra::test {
namespace {

namespace ref = kovra::reference;

// Keeps the low byte of each unit, so it is exact only for ASCII text such as the table names. It
// reads up to the terminating zero and must not be given null.
std::string Narrow(const WCHAR* text)
{
    std::string out;
    for (; *text; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

// Counts matches that do not overlap, because each search resumes after the whole of the last
// match: "aa" occurs once in "aaa". `what` must not be empty, since the search would then never
// move on.
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Always eight upper-case digits, the form the failure messages print: 65537 gives 0x00010001.
std::string Hex(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

// The braced upper-case form is 38 characters, which with the terminator fits the 40 of the
// buffer. The test compares it as text with the format of a parameter row, so the case of the
// digits matters.
std::string GuidText(const GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1), g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

TEST(CommandReference, DescribesTheDispatchTablesRowForRow)
{
    auto commands = ref::Commands();
    // Fatal on purpose: the loop indexes both tables by the same i, and a shorter reference would
    // be read past its end.
    ASSERT_EQ(commands.size(), kCommandCount);
    for (size_t i = 0; i < kCommandCount; ++i) {
        EXPECT_EQ(commands[i].name, Narrow(kCommandRows[i].name)) << "row " << i;
        // Looks the reference's name up the way a caller's name is resolved, so a name that leads
        // to another row's handler fails even when the spelling matches.
        EXPECT_EQ(CommandOf(platform::FromUtf8(commands[i].name)), kCommandRows[i].handler) << commands[i].name;
    }
    auto parameters = ref::EffectParameters();
    ASSERT_EQ(parameters.size(), std::size(kEffectParameterRows));
    // Indexed by the numeric value of the reference's own category, so the order here must follow
    // the order of that enumeration. A category added there needs an entry here, or the index
    // below runs past the array.
    const EffectCategory categories[] = {EffectCategory::Mfx, EffectCategory::Sfx, EffectCategory::Efx};
    for (size_t i = 0; i < parameters.size(); ++i) {
        const EffectParameterRow& row = kEffectParameterRows[i];
        SCOPED_TRACE(parameters[i].name);
        EXPECT_EQ(parameters[i].name, Narrow(row.name));
        EXPECT_EQ(parameters[i].format, GuidText(row.key.fmtid));
        EXPECT_EQ(parameters[i].propertyId, row.key.pid);
        EXPECT_EQ(categories[static_cast<size_t>(parameters[i].category)], row.category);
        EXPECT_EQ(parameters[i].persisted, row.inFxStore);
    }
}

TEST(CommandReference, FindsNamesExactlyAndKeepsTheTwoKindsApart)
{
    // One set serves both loops, so a name used twice fails whether the two uses are in the same
    // table or one is a command and the other an effect parameter.
    std::set<std::string> seen;
    for (const auto& row : ref::Commands()) {
        EXPECT_TRUE(seen.insert(row.name).second) << row.name;
        // Compares addresses, not contents: the lookup must return the very row the table hands
        // out, and a lookup that returned an equal copy would fail.
        EXPECT_EQ(ref::FindCommandReference(row.name), &row);
        EXPECT_EQ(ref::FindEffectParameterReference(row.name), nullptr) << row.name;
    }
    for (const auto& row : ref::EffectParameters()) {
        EXPECT_TRUE(seen.insert(row.name).second) << row.name;
        EXPECT_EQ(ref::FindEffectParameterReference(row.name), &row);
    }
    // Near misses must find nothing: the lookup neither folds case nor trims a trailing space, and
    // an empty name matches no row.
    EXPECT_EQ(ref::FindCommandReference("volumecontrol"), nullptr);
    EXPECT_EQ(ref::FindCommandReference("VolumeControl "), nullptr);
    EXPECT_EQ(ref::FindCommandReference(""), nullptr);
    EXPECT_EQ(ref::FindEffectParameterReference("EQ_Slider"), nullptr);
}

TEST(CommandReference, EveryRowIsComplete)
{
    for (const auto& row : ref::Commands()) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.results, 0u);
        // Both sides are truth values, so this checks two directions at once: a row that can be
        // read names a text format, and a row that cannot be read names none. The next line does
        // the same for the value of a set.
        EXPECT_EQ(std::string(row.getFormat).empty(), !row.CanGet());
        EXPECT_EQ(row.setValue == ref::SetValue::None, !row.CanSet());
        EXPECT_NE(std::string(row.summary), "");
    }
    // The codes are kept as a set of bits and written out in full as eight-digit numbers separated
    // by a comma and a space.
    EXPECT_EQ(ref::ResultCodesText(ref::kOk | ref::kNotFound | ref::kUnsupported), "0x00000000, 0x00010001, 0xFFFFFFFF");
    ASSERT_NE(ref::FindResultCode(KOVRA_DRIVER_NOT_READY), nullptr);
    EXPECT_STREQ(ref::FindResultCode(KOVRA_NOT_FOUND)->name, "KOVRA_NOT_FOUND");
    EXPECT_EQ(ref::FindResultCode(0x00020002u), nullptr);
}

// The committed reference is the text the rows give: a row changed without regenerating the
// file (cmake --build build --target kovra_reference_doc) fails here.
TEST(CommandReference, CommittedDocumentIsWhatTheRowsGive)
{
    // Opened in binary mode so that the bytes on disk are compared, without any translation of
    // line ends.
    std::ifstream in(std::string(KOVRA_DOCS_DIR) + "/commands.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/commands.md is missing";
    std::stringstream committed;
    committed << in.rdbuf();
    const std::string generated = ref::ReferenceMarkdown();
    if (committed.str() != generated) {
        std::istringstream a(committed.str()), b(generated);
        std::string la, lb;
        // Walks both texts in step and stops at the first difference, so one inserted line does
        // not produce a report for every line after it. Comparing `ha` with `hb` matters when one
        // text ends first: a failed getline can leave the previous line in its string, which might
        // happen to equal the other side.
        for (int line = 1;; ++line) {
            bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
            if (!ha && !hb) break;
            if (la != lb || ha != hb) {
                ADD_FAILURE() << "docs/commands.md differs from the rows at line " << line << ":\n  file: " << la
                              << "\n  rows: " << lb << "\nrebuild it with the target kovra_reference_doc";
                break;
            }
        }
    }
    // The backticks are part of the search, so a command whose name begins another command's name
    // is not counted there as well.
    for (const auto& row : ref::Commands())
        EXPECT_EQ(Occurrences(generated, std::string("`") + row.name + "`"), 1u) << row.name;
}

// Every command called on every device of the default machine, and on devices that do not
// exist, with the argument of its form: what PropertyControl answers is what the reference
// says it answers.
class CommandReferenceOnTheDefaultMachine : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        UseDefaultMachine();
        // A fatal assertion inside Start returns only from Start; the wrapper makes it end SetUp
        // too, before the device queries run.
        ASSERT_NO_FATAL_FAILURE(Start());
        for (uint32_t flow : {0u, 1u}) {
            uint32_t count = 0;
            ASSERT_EQ(GetDeviceCount(flow, &count), KOVRA_OK);
            for (uint32_t id = 0; id < count; ++id) {
                tDeviceIdentifier device{};
                ASSERT_EQ(GetDeviceById(flow, id, &device), KOVRA_OK);
                devices_.push_back(device);
            }
        }
        // The tests loop over these devices, and with an empty or very short list they would pass
        // having checked little.
        ASSERT_GE(devices_.size(), 4u);
    }

    // The argument of `form`, pointing into this object.
    uint64_t ArgumentOf(ref::Argument form)
    {
        // Every field is loaded again on each call, so a value changed during one command cannot
        // reach the next. The fields and `pointer_` are members because PropertyControl follows
        // the returned argument after this function has ended. The next call overwrites them, so
        // an argument is good for one Call only.
        selector_ = 0;
        aaPath_ = {KOVRA_TYPE_MICROPHONE, KOVRA_TYPE_SPEAKER, 0};
        query_ = {2, 16, 48000};
        feature_ = {2, 0, 0};
        pair_ = KOVRA_SPEAKER_SHIFT_PAIR(1, 2);
        switch (form) {
        case ref::Argument::None: return KOVRA_NO_ARGUMENT;
        case ref::Argument::U32Pointer: pointer_ = &selector_; break;
        case ref::Argument::AAPathSelector: pointer_ = &aaPath_; break;
        case ref::Argument::FormatQuery: pointer_ = &query_; break;
        case ref::Argument::FeatureSelector: pointer_ = &feature_; break;
        case ref::Argument::SpeakerShiftPair: pointer_ = &pair_; break;
        }
        return KOVRA_ARGUMENT(pointer_);
    }

    // The buffer is cleared first, so Text() afterwards shows only what this call wrote, and is
    // empty if it wrote nothing. PropertyControl is given the address of a pointer to the buffer,
    // hence the local `pointer`.
    uint32_t Call(const ref::CommandReference& row, const tDeviceIdentifier& device, uint64_t argument, uint8_t flag)
    {
        std::memset(buffer_, 0, sizeof buffer_);
        KovraChar* pointer = buffer_;
        const platform::WString name = platform::FromUtf8(row.name);
        return PropertyControl(&device, name.c_str(), &pointer, argument, flag);
    }

    // Reads the result of the latest Call, up to the first zero unit or the end of the buffer, so
    // text that fills the buffer without a terminator does not run over.
    std::string Text() const
    {
        std::string text;
        for (size_t i = 0; i < KOVRA_BUFFER_UNITS && buffer_[i]; ++i) text.push_back(static_cast<char>(buffer_[i]));
        return text;
    }

    // The identifiers of the default machine's devices; the first render device once more as
    // headphones (the default machine has none, and some commands serve only that type); then
    // two identifiers that name no device.
    std::vector<tDeviceIdentifier> AllDevices() const
    {
        // Works on a copy, so `devices_` keeps only identifiers the library itself returned.
        std::vector<tDeviceIdentifier> all = devices_;
        all.push_back(tDeviceIdentifier{0, KOVRA_TYPE_HEADPHONES, KOVRA_RENDER, KOVRA_STATE_ACTIVE});
        all.push_back(tDeviceIdentifier{99, 0, KOVRA_RENDER, KOVRA_STATE_ACTIVE});
        all.push_back(tDeviceIdentifier{0, 0, 5, KOVRA_STATE_ACTIVE});
        return all;
    }

    static std::string Where(const ref::CommandReference& row, const tDeviceIdentifier& d, const char* what)
    {
        return std::string(row.name) + " " + what + " on flow " + std::to_string(d.DataFlow) + " id " +
               std::to_string(d.Id) + " type " + std::to_string(d.Type);
    }

    // A code the reference does not know has no bit and counts as unlisted. The mask covers gets
    // and sets together, which is why the tests check a refused direction separately.
    static bool Listed(const ref::CommandReference& row, uint32_t rc)
    {
        const ref::ResultCodeReference* code = ref::FindResultCode(rc);
        return code && (row.results & code->bit);
    }

    // Filled once in SetUp, flow 0 before flow 1, and in id order within each flow.
    std::vector<tDeviceIdentifier> devices_;
    alignas(8) KovraChar buffer_[KOVRA_BUFFER_UNITS] = {};
    void* pointer_ = nullptr;
    uint32_t selector_ = 0;
    KovraAAPathSelector aaPath_{};
    KovraFormatQuery query_{};
    KovraFeatureSelector feature_{};
    KovraSpeakerShiftPair pair_ = 0;
};

TEST_F(CommandReferenceOnTheDefaultMachine, GetsAnswerTheListedCodesInTheListedTextFormat)
{
    // The text formats a get of each kind writes.
    const std::map<std::string, std::regex> formats = {
        {"%d", std::regex("-?[0-9]+")},
        {"%f", std::regex("-?[0-9]+\\.[0-9]{6}")},
        {"%04x", std::regex("[0-9a-f]{4,}")},
        {"%u,%u,%u,%u,%u,%u,%u,%u", std::regex("[0-9]+(,[0-9]+){7}")},
        {"%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", std::regex("-?[0-9]+(,-?[0-9]+){9}")},
    };
    // Counts the texts that were really matched, so the test cannot pass merely because every get
    // was refused or left the buffer empty.
    size_t texts = 0;
    for (const auto& row : ref::Commands()) {
        for (const tDeviceIdentifier& device : AllDevices()) {
            uint32_t rc = Call(row, device, ArgumentOf(row.argument), KOVRA_FLAG_GET);
            EXPECT_TRUE(Listed(row, rc)) << Where(row, device, "get") << " answered " << Hex(rc);
            if (!row.CanGet()) {
                EXPECT_NE(rc, KOVRA_OK) << Where(row, device, "get");
            }
            auto format = formats.find(row.getFormat);
            // Only a successful get with a known format and some text is matched; for other
            // formats the result code alone is checked.
            if (rc != KOVRA_OK || format == formats.end() || Text().empty()) continue;
            ++texts;
            EXPECT_TRUE(std::regex_match(Text(), format->second))
                << Where(row, device, "get") << " wrote \"" << Text() << "\" for " << row.getFormat;
        }
    }
    EXPECT_GT(texts, 100u) << "the default machine answers most gets with text";
}

TEST_F(CommandReferenceOnTheDefaultMachine, SetsAnswerTheListedCodesAndRefusedDirectionsAreRefused)
{
    for (const auto& row : ref::Commands()) {
        for (const tDeviceIdentifier& device : AllDevices()) {
            // The sets are not undone, so later rows meet the state earlier ones left. The test
            // therefore judges result codes and not values.
            uint32_t rc = Call(row, device, ArgumentOf(row.argument), KOVRA_FLAG_SET);
            EXPECT_TRUE(Listed(row, rc)) << Where(row, device, "set") << " answered " << Hex(rc);
            // Rows with GetAnyFlag access are exempt, as they may answer KOVRA_OK even when the
            // flag says set.
            if (!row.CanSet() && row.access != ref::Access::GetAnyFlag) {
                EXPECT_NE(rc, KOVRA_OK) << Where(row, device, "set");
            }
        }
    }
}

TEST_F(CommandReferenceOnTheDefaultMachine, CommandsServeOnlyTheirDeviceKinds)
{
    for (const auto& row : ref::Commands()) {
        if (row.devices != ref::Devices::Render && row.devices != ref::Devices::Capture) continue;
        const uint32_t other = row.devices == ref::Devices::Render ? KOVRA_CAPTURE : KOVRA_RENDER;
        // Uses the machine's own devices rather than AllDevices(): a refusal on an identifier that
        // names no device would say nothing about the device kind.
        for (const tDeviceIdentifier& device : devices_) {
            if (device.DataFlow != other) continue;
            for (uint8_t flag : {uint8_t(KOVRA_FLAG_GET), uint8_t(KOVRA_FLAG_SET)})
                EXPECT_NE(Call(row, device, ArgumentOf(row.argument), flag), KOVRA_OK)
                    << Where(row, device, flag ? "set" : "get");
        }
    }
}

TEST_F(CommandReferenceOnTheDefaultMachine, CommandsThatReadTheArgumentRefuseItsAbsence)
{
    for (const auto& row : ref::Commands()) {
        // Gathered over all devices of a row: one KOVRA_NULL_ARGUMENT is enough, because another
        // device may be refused for a different reason first. Success without the argument is
        // wrong on every device.
        bool refused = false;
        for (const tDeviceIdentifier& device : AllDevices()) {
            uint32_t rc = Call(row, device, KOVRA_NO_ARGUMENT, KOVRA_FLAG_GET);
            if (row.argument == ref::Argument::None) {
                EXPECT_NE(rc, KOVRA_NULL_ARGUMENT) << Where(row, device, "get without argument");
                continue;
            }
            EXPECT_NE(rc, KOVRA_OK) << Where(row, device, "get without argument");
            refused = refused || rc == KOVRA_NULL_ARGUMENT;
        }
        if (row.argument != ref::Argument::None) {
            EXPECT_TRUE(refused) << row.name << " never asked for its argument";
        }
    }
}

TEST_F(CommandReferenceOnTheDefaultMachine, EffectParametersAnswerTheirListedCodesAsDecimalText)
{
    // Dresses an effect parameter as a command row so that Call, Listed and Where can be reused.
    // Only the name changes from one parameter to the next; the mask of allowed results is common
    // to all of them.
    ref::CommandReference shape{"", ref::Access::GetSet, ref::Argument::None, ref::SetValue::U32, "%d",
                                ref::Devices::Both, ref::kEffectParameterResults, ""};
    size_t texts = 0;
    for (const auto& parameter : ref::EffectParameters()) {
        shape.name = parameter.name;
        for (const tDeviceIdentifier& device : AllDevices()) {
            uint32_t rc = Call(shape, device, KOVRA_NO_ARGUMENT, KOVRA_FLAG_GET);
            EXPECT_TRUE(Listed(shape, rc)) << Where(shape, device, "get") << " answered " << Hex(rc);
            if (rc != KOVRA_OK) continue;
            ++texts;
            // Stricter than the test of the command gets: a success that leaves the buffer empty
            // fails here, since the pattern needs at least one digit.
            EXPECT_TRUE(std::regex_match(Text(), std::regex("-?[0-9]+"))) << Where(shape, device, "get") << ": " << Text();
        }
    }
    EXPECT_GT(texts, 0u);
}

}  // namespace
}  // namespace kovra::test
