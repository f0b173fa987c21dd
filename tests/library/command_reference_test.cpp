// The command reference against the library it describes: the same names, keys and order as
// the dispatch tables; every result code, direction, device kind and argument form it gives
// is what PropertyControl does on the default machine; and docs/commands.md is the text the
// rows give.
#include <cstring>
#include <fstream>
#include <functional>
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
#include "sim/windows/media.h"
#include "trace/export_call.h"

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

    // The row's command through the base fixture's call, into a buffer cleared first.
    uint32_t Call(const ref::CommandReference& row, const tDeviceIdentifier& device, uint64_t argument, uint8_t flag)
    {
        buffer_.Fill(0);
        return LibraryTest::Call(device, row.name, buffer_, flag, argument);
    }

    std::string Text() const
    {
        std::string text;
        for (size_t i = 0; i < KOVRA_BUFFER_UNITS && buffer_.units[i]; ++i)
            text.push_back(static_cast<char>(buffer_.units[i]));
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

    std::vector<tDeviceIdentifier> devices_;
    HostBuffer buffer_;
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

// ---- kovra.h against the reference, kovra.def and the library ------------------------------

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The header's result-code macros: name to value.
std::map<std::string, uint32_t> HeaderCodes(const std::string& header)
{
    std::map<std::string, uint32_t> codes;
    const std::regex define("#define (KOVRA_[A-Z0-9_]+) (0x[0-9A-Fa-f]{8})u");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), define); it != std::sregex_iterator(); ++it)
        codes[(*it)[1]] = uint32_t(std::stoul((*it)[2], nullptr, 16));
    return codes;
}

// The comment that documents an export: the last comment before its prototype that is not
// an ordinal ("/* 7 */"), so that two prototypes can share one.
std::string ExportDoc(const std::string& header, const std::string& name)
{
    const size_t prototype = header.find("KOVRA_CALL " + name + "(");
    if (prototype == std::string::npos) return "";
    for (size_t end = header.rfind("*/", prototype); end != std::string::npos && end > 0;
         end = header.rfind("*/", end - 1)) {
        const size_t begin = header.rfind("/*", end);
        if (begin == std::string::npos) return "";
        const std::string comment = header.substr(begin, end + 2 - begin);
        if (!std::regex_match(comment, std::regex("/\\* [0-9]+ \\*/"))) return comment;
        if (begin == 0) return "";
        end = begin;
    }
    return "";
}

class HeaderContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        header_ = ReadText(std::string(KOVRA_INCLUDE_DIR) + "/kovra.h");
        def_ = ReadText(std::string(KOVRA_SOURCE_DIR) + "/src/kovra.def");
        ASSERT_FALSE(header_.empty()) << "include/kovra.h is missing";
        ASSERT_FALSE(def_.empty()) << "src/kovra.def is missing";
    }
    std::string header_, def_;
};

// Every export of the DLL's table is declared with its ordinal and documented, and names
// only result codes the header defines.
TEST_F(HeaderContract, EveryExportHasItsOrdinalAndADocumentationThatNamesDefinedCodes)
{
    const std::map<std::string, uint32_t> codes = HeaderCodes(header_);
    const std::regex entry("\\n    ([A-Za-z0-9]+) @([0-9]+)");
    size_t exports = 0;
    for (auto it = std::sregex_iterator(def_.begin(), def_.end(), entry); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1], ordinal = (*it)[2];
        ++exports;
        const std::regex prototype("KOVRA_CALL " + name + "\\([^;]*\\);\\s*/\\* " + ordinal + " \\*/");
        EXPECT_TRUE(std::regex_search(header_, prototype)) << name << " is not declared with its ordinal " << ordinal;
        const std::string doc = ExportDoc(header_, name);
        EXPECT_GT(doc.size(), 40u) << name << " has no documentation";
        const std::regex named("KOVRA_[A-Z0-9_]+");
        for (auto n = std::sregex_iterator(doc.begin(), doc.end(), named); n != std::sregex_iterator(); ++n) {
            const std::string word = (*n)[0];
            const bool defined = codes.count(word) || header_.find("#define " + word) != std::string::npos;
            EXPECT_TRUE(defined) << name << "'s documentation names " << word << ", which kovra.h does not define";
        }
    }
    EXPECT_EQ(exports, 17u);
}

// The codes the reference names are the header's, with the same values; the names and
// numbers the header gives for PropertyControl are the reference's.
TEST_F(HeaderContract, ResultCodesArgumentFormsAndCountsAreTheReferences)
{
    const std::map<std::string, uint32_t> codes = HeaderCodes(header_);
    for (const ref::ResultCodeReference& code : ref::ResultCodes()) {
        ASSERT_TRUE(codes.count(code.name)) << code.name << " is not defined in kovra.h";
        EXPECT_EQ(codes.at(code.name), code.code) << code.name;
    }
    EXPECT_NE(header_.find("the " + std::to_string(ref::kCommandCount) + " commands and " +
                           std::to_string(ref::kEffectParameterCount) + " effect parameters"),
              std::string::npos);

    // Form 2 lists every command whose argument points to a 32-bit value, and no other.
    const size_t from = header_.find("(KovraU32Pointer):");
    const size_t to = header_.find(" 3. the address", from);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string form2 = header_.substr(from, to - from);
    std::set<std::string> listed, expected;
    const std::regex word("[A-Za-z][A-Za-z0-9_]+");
    for (auto it = std::sregex_iterator(form2.begin(), form2.end(), word); it != std::sregex_iterator(); ++it)
        if (ref::FindCommandReference((*it)[0].str())) listed.insert((*it)[0]);
    for (const auto& row : ref::Commands())
        if (row.argument == ref::Argument::U32Pointer) expected.insert(row.name);
    EXPECT_EQ(listed, expected);

    // The buffer the example uses is the size and alignment the rules ask for.
    static_assert(sizeof(KovraBuffer) == KOVRA_BUFFER_BYTES);
    static_assert(alignof(KovraBuffer) >= alignof(uint32_t));
    EXPECT_EQ(header_.find("KovraChar text[KOVRA_BUFFER_UNITS];\n *     KovraChar* buffer"), std::string::npos);
}

// What the header documents for the test sound, listen, ASIO and initialisation exports,
// each claim called on the default machine: the code comes back, the header defines its
// name with that value and names it in that export's documentation, and the trace names it
// the same.
class HeaderClaims : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        header_ = ReadText(std::string(KOVRA_INCLUDE_DIR) + "/kovra.h");
        UseDefaultMachine();
        ASSERT_NO_FATAL_FAILURE(Start());
        sim::ClearMessageBoxes();
    }
    std::string header_;
};

struct Claim {
    const char* exportName;
    trace::Export which;
    const char* what;
    std::function<uint32_t(const tDeviceIdentifier& render, const tDeviceIdentifier& microphone)> call;
    uint32_t code;
    const char* codeName;
    size_t messageBoxes;
};

TEST_F(HeaderClaims, EachDocumentedResultComesBackUnderItsName)
{
    tDeviceIdentifier render{}, microphone{};
    ASSERT_EQ(GetDeviceById(KOVRA_RENDER, 0, &render), KOVRA_OK);
    uint32_t captures = 0;
    GetDeviceCount(KOVRA_CAPTURE, &captures);
    bool found = false;
    for (uint32_t id = 0; id < captures && !found; ++id) {
        ASSERT_EQ(GetDeviceById(KOVRA_CAPTURE, id, &microphone), KOVRA_OK);
        found = microphone.Type == KOVRA_TYPE_MICROPHONE;
    }
    ASSERT_TRUE(found) << "the default machine has a microphone";
    const platform::WString missing = Wide(TempFile("missing.wav"));
    const auto notWave = TempFile("not-a-wave.wav");
    std::ofstream(notWave, std::ios::binary) << "RIFF....TEXT";
    const platform::WString notWavePath = Wide(notWave);
    sim::InstallAsioDrivers({});
    const GUID anyClass{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

    using E = trace::Export;
    const Claim claims[] = {
        {"PlayTestSound", E::PlayTestSound, "no device",
         [&](auto&, auto&) { return PlayTestSound(notWavePath.c_str(), KOVRA_MASK_STEREO, nullptr); }, KOVRA_NOT_FOUND,
         "KOVRA_NOT_FOUND", 0},
        {"PlayTestSoundLoop", E::PlayTestSoundLoop, "a file that cannot be opened",
         [&](auto& r, auto&) { return PlayTestSoundLoop(missing.c_str(), KOVRA_MASK_STEREO, &r, 2); }, KOVRA_NOT_FOUND,
         "KOVRA_NOT_FOUND", 0},
        {"PlayTestSoundLoop", E::PlayTestSoundLoop, "a file that is no WAVE file shows a message box",
         [&](auto& r, auto&) { return PlayTestSoundLoop(notWavePath.c_str(), 0x4, &r, 1); }, KOVRA_NOT_FOUND,
         "KOVRA_NOT_FOUND", 1},
        {"StopTestSound", E::StopTestSound, "nothing plays", [](auto&, auto&) { return StopTestSound(); }, KOVRA_OK,
         "KOVRA_OK", 0},
        {"CloseTestSound", E::CloseTestSound, "nothing is open", [](auto&, auto&) { return CloseTestSound(); },
         KOVRA_OK, "KOVRA_OK", 0},
        {"RunListen2Device", E::RunListen2Device, "a render device",
         [](auto& r, auto&) { return RunListen2Device(&r); }, KOVRA_UNSUPPORTED, "KOVRA_UNSUPPORTED", 0},
        {"RunListen2Device", E::RunListen2Device, "no identifier",
         [](auto&, auto&) { return RunListen2Device(nullptr); }, KOVRA_NULL_ARGUMENT, "KOVRA_NULL_ARGUMENT", 0},
        {"StopListen2Device", E::StopListen2Device, "no session",
         [](auto&, auto& m) { return StopListen2Device(&m); }, KOVRA_E_OUTOFMEMORY, "KOVRA_E_OUTOFMEMORY", 0},
        {"StopListen2Device", E::StopListen2Device, "no capture device with that id",
         [](auto&, auto& m) {
             tDeviceIdentifier none = m;
             none.Id = 99;
             return StopListen2Device(&none);
         },
         KOVRA_NO_DEVICE, "KOVRA_NO_DEVICE", 0},
        {"ShowAsioPanel", E::ShowAsioPanel, "no class id", [](auto&, auto&) { return ShowAsioPanel(nullptr); },
         KOVRA_UNSUPPORTED, "KOVRA_UNSUPPORTED", 0},
        {"ShowAsioPanel", E::ShowAsioPanel, "no driver installed",
         [&](auto&, auto&) { return ShowAsioPanel(&anyClass); }, KOVRA_ASIO_NOT_PRESENT, "KOVRA_ASIO_NOT_PRESENT", 0},
        {"KovraInitWithGUID", E::KovraInitWithGUID, "no GUID",
         [](auto&, auto&) { return KovraInitWithGUID(nullptr); }, KOVRA_NULL_ARGUMENT, "KOVRA_NULL_ARGUMENT", 0},
        {"KovraInitWithGUID", E::KovraInitWithGUID, "a second one is refused",
         [&](auto&, auto&) {
             KovraInitWithGUID(&anyClass);
             return KovraInitWithGUID(&anyClass);
         },
         KOVRA_INIT_FAILED, "KOVRA_INIT_FAILED", 0},
    };
    const std::map<std::string, uint32_t> codes = HeaderCodes(header_);
    for (const Claim& claim : claims) {
        const std::string where = std::string(claim.exportName) + ", " + claim.what;
        sim::ClearMessageBoxes();
        EXPECT_EQ(claim.call(render, microphone), claim.code) << where;
        EXPECT_EQ(sim::MessageBoxes().size(), claim.messageBoxes) << where;
        ASSERT_TRUE(codes.count(claim.codeName)) << claim.codeName << " is not defined in kovra.h";
        EXPECT_EQ(codes.at(claim.codeName), claim.code) << where;
        EXPECT_NE(ExportDoc(header_, claim.exportName).find(claim.codeName), std::string::npos)
            << claim.exportName << "'s documentation does not name " << claim.codeName;
        const char* traced = trace::CodeName(claim.which, claim.code);
        EXPECT_STREQ(traced ? traced : "(none)", claim.codeName) << where << ": the trace's name";
    }
    EXPECT_EQ(KovraInit(), KOVRA_INIT_FAILED) << "after KovraInitWithGUID until KovraUnInit";
}

}  // namespace
}  // namespace kovra::test
