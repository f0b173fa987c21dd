// kovractl's everyday forms and its profiles: the level forms of volume, the CSV and TSV
// lists, the profile reader, read on their own; then kovractl run as a program over the
// simulated machine (natively over libkovra.so, under Wine as kovractl.exe over
// kovra-sim.dll): each form's effect on the machine, mute toggle, a profile saved, three
// settings changed, the differences listed and applied, and a machine kept with --state.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "kovractl_run.h"
#include "host/level_forms.h"
#include "host/profile_format.h"
#include "list_formats.h"

using nlohmann::json;
using namespace kovractl;
using namespace kovra::host;
using namespace kovractl_test;

namespace {

using Kind = LevelForm::Kind;

// Checks the text rules by calling the parsers and formatters directly, then checks the commands
// by starting the program through RunTool and reading its output and exit status. Most runs feed a
// script on standard input, where each command prints one JSON document, so a test picks a
// command's result by its position. Commands of one script share a machine; separate runs start
// afresh unless --state names a kept one. Profiles and states are written to ScratchDirectory and
// reach the program through ToolPath. In these tests status 1 is a command that failed and status
// 2 a request that was refused as written.
TEST(KovractlForms, LevelFormsAreReadByOneRule)
{
    // The kind and value count for accepted rows alone; refused rows fill them with Db and 0,
    // which are not compared.
    struct Case {
        const char* text;
        bool ok;
        Kind kind;
        double value;
    };
    // The place of the sign decides the kind: "-3" is the level -3 dB, while "3-" is a step of 3
    // dB down, held as the value -3. The refused "1e3", "0x10" and "inf" are all texts that strtod
    // would take, so the number's spelling has to be checked apart from its conversion.
    const Case kCases[] = {
        {"-12.5", true, Kind::Db, -12.5},   {"-3", true, Kind::Db, -3},        {"0", true, Kind::Db, 0},
        {"-3dB", true, Kind::Db, -3},       {"-3db", true, Kind::Db, -3},      {"2.5dB", true, Kind::Db, 2.5},
        {"50%", true, Kind::Percent, 50},   {"0%", true, Kind::Percent, 0},    {"100%", true, Kind::Percent, 100},
        {"3+", true, Kind::StepDb, 3},      {"3-", true, Kind::StepDb, -3},    {"1.5dB+", true, Kind::StepDb, 1.5},
        {"3dB-", true, Kind::StepDb, -3},   {"5%+", true, Kind::StepPercent, 5}, {"5%-", true, Kind::StepPercent, -5},
        // A leading plus is a step up, as the trailing one is.
        {"+3", true, Kind::StepDb, 3},      {"+3dB", true, Kind::StepDb, 3},   {"+1.5db", true, Kind::StepDb, 1.5},
        {"+5%", true, Kind::StepPercent, 5},
        // Refused: two signs, shares beyond the range, no number.
        {"+3+", false, Kind::Db, 0},        {"+3-", false, Kind::Db, 0},       {"+-3", false, Kind::Db, 0},
        {"++3", false, Kind::Db, 0},        {"+", false, Kind::Db, 0},         {"+dB", false, Kind::Db, 0},
        {"-3-", false, Kind::Db, 0},
        {"150%", false, Kind::Db, 0},       {"-5%", false, Kind::Db, 0},       {"loud", false, Kind::Db, 0},
        {"", false, Kind::Db, 0},           {"dB", false, Kind::Db, 0},        {"1e3", false, Kind::Db, 0},
        {"0x10", false, Kind::Db, 0},       {"inf", false, Kind::Db, 0},       {"3 +", false, Kind::Db, 0},
    };
    for (const Case& c : kCases) {
        LevelForm form;
        std::string why;
        ASSERT_EQ(ParseLevelForm(c.text, &form, &why), c.ok) << c.text << ": " << why;
        // A refusal must give its reason. The loop then moves on, because the form of a refused
        // text is not part of the contract tested here.
        if (!c.ok) {
            EXPECT_FALSE(why.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(form.kind, c.kind) << c.text;
        EXPECT_DOUBLE_EQ(form.value, c.value) << c.text;
    }
}

TEST(KovractlForms, TheTargetLevelOfEachFormWithAndWithoutClamp)
{
    // Percentages are shares of the whole range in dB, not of the current level: "50%" is -65.25 +
    // 0.5 * 65.25 = -32.625, and "10%+" from -20 adds 6.525 to give -13.475. Without clamp the
    // result may leave the range, as "3+" from -1 gives 2; with clamp it stops at the nearer end,
    // here 0.
    struct Case {
        const char* text;
        double current;
        bool clamp;
        double level;
    };
    // The default machine's speaker: -65.25 to 0 dB.
    const Case kCases[] = {
        {"-10", -20, false, -10},         {"50%", -20, false, -32.625},    {"0%", -20, false, -65.25},
        {"100%", -20, false, 0},          {"3+", -20, false, -17},         {"3-", -20, false, -23},
        {"10%+", -20, false, -13.475},    {"10%-", -20, false, -26.525},   {"3+", -1, false, 2},
        {"3+", -1, true, 0},              {"-80", -20, false, -80},        {"-80", -20, true, -65.25},
        {"10dB-", -60, true, -65.25},     {"-10", -20, true, -10},         {"+3", -20, false, -17},
        {"+10%", -20, false, -13.475},    {"+3dB", -1, true, 0},
    };
    for (const Case& c : kCases) {
        LevelForm form;
        std::string why;
        ASSERT_TRUE(ParseLevelForm(c.text, &form, &why)) << c.text;
        // The arguments after the form are the range's lower and upper ends. A small tolerance is
        // needed because a tenth of 65.25 has no exact binary value.
        EXPECT_NEAR(TargetLevel(form, -65.25, 0, c.current, c.clamp), c.level, 1e-9) << c.text << " from " << c.current;
    }
}

TEST(KovractlForms, CsvQuotesAsRfc4180AndTsvEscapes)
{
    struct Case {
        const char* field;
        const char* csv;
        const char* tsv;
    };
    // The two formats guard different characters. CSV puts quotes around a field holding a comma,
    // a quote, a CR or an LF and doubles the inner quotes, but leaves tabs and backslashes alone.
    // TSV escapes tab, CR, LF and the backslash itself, so that a backslash followed by a t in a
    // name cannot be taken for an escaped tab.
    const Case kCases[] = {
        {"plain", "plain", "plain"},
        {"speaker (1/4\")", "\"speaker (1/4\"\")\"", "speaker (1/4\")"},
        {"a,b", "\"a,b\"", "a,b"},
        {"two\nlines", "\"two\nlines\"", "two\\nlines"},
        {"cr\rhere", "\"cr\rhere\"", "cr\\rhere"},
        {"tab\there", "tab\there", "tab\\there"},
        {"back\\slash", "back\\slash", "back\\\\slash"},
        {"", "", ""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ListField(ListFormat::Csv, c.field), c.csv) << c.field;
        EXPECT_EQ(ListField(ListFormat::Tsv, c.field), c.tsv) << c.field;
    }
    // Whole tables differ in their line ends too: CSV rows end in CRLF, the last one included, and
    // TSV rows in a plain LF.
    EXPECT_EQ(ListTable(ListFormat::Csv, {"a", "b"}, {{"1", "x,y"}}), "a,b\r\n1,\"x,y\"\r\n");
    EXPECT_EQ(ListTable(ListFormat::Tsv, {"a", "b"}, {{"1", "x\ty"}}), "a\tb\n1\tx\\ty\n");
}

TEST(KovractlProfileFormat, EverySettingKeyReadsBackAsItIsWritten)
{
    // The list covers plain keys, keys with a channel number, a role or an analog path with and
    // without its parts, and named switches and effects. A bare "level" and "level.0" are separate
    // keys and must not be folded into one.
    const char* const kKeys[] = {"level", "level.0", "level.7", "mute", "format", "default.console",
                                 "default.communications", "enabled", "analogPath.level", "analogPath.muted",
                                 "analogPath.2:1.level", "analogPath.3:1.muted", "feature.AmplifierControl",
                                 "feature.BoostControl", "feature.DTSAPO4_OpModeControl", "effect.EQ_Slider1"};
    // Text to key and back must give the identical text, as the profile file and the listed
    // differences both name a setting by this text.
    for (const char* text : kKeys) {
        SettingKey key;
        ASSERT_TRUE(ParseSettingKey(text, &key)) << text;
        EXPECT_EQ(SettingKeyText(key), text);
    }
    // Not settings: misspelt, a role that does not exist, a path without its parts, a name
    // that is no feature switch, a read-only command, an effect parameter not persisted.
    const char* const kNotKeys[] = {"levle", "level.", "level.x", "level.-1", "default.boss", "analogPath.2.level",
                                    "analogPath.2:1.volume", "feature.VolumeControl", "feature.GetMaxVol",
                                    "feature.NoSuchName", "effect.MicDRC_Enable", "MuteControl", ""};
    // Each of these must fail to parse, even where its beginning is a valid key, such as "level."
    // or "analogPath.2:1.volume".
    for (const char* text : kNotKeys) {
        SettingKey key;
        EXPECT_FALSE(ParseSettingKey(text, &key)) << text;
    }
}

// A small valid profile, with one line a case replaces.
std::string SmallProfile(const std::string& settingLine)
{
    return "{\n"
           "  \"format\": \"kovra-profile\",\n"
           "  \"version\": 1,\n"
           "  \"devices\": {\n"
           "    \"{0.0.0.00000000}.{abc}\": {\n"
           "      \"friendlyName\": \"Speakers\",\n"
           "      \"flow\": \"render\",\n"
           "      \"settings\": {\n"
           "        \"level.0\": -20.25,\n" +
           settingLine +
           "        \"mute\": false\n"
           "      }\n"
           "    }\n"
           "  }\n"
           "}\n";
}

TEST(KovractlProfileFormat, AMalformedProfileIsRefusedNamingFileLineAndKey)
{
    Profile profile;
    std::string error;
    // The unchanged profile has to parse first; otherwise the refusals below could come from the
    // frame and not from the line put into it.
    ASSERT_TRUE(ParseProfile(SmallProfile(""), "desk.json", &profile, &error)) << error;
    ASSERT_EQ(profile.devices.size(), 1u);
    EXPECT_EQ(profile.devices[0].friendlyName, "Speakers");
    EXPECT_EQ(profile.devices[0].settings["level.0"], -20.25);

    struct Case {
        std::string text;
        const char* expected;  // the start of the message after "desk.json:"
    };
    const Case kCases[] = {
        {SmallProfile("        \"levle.1\": -3,\n"), "10: devices/{0.0.0.00000000}.{abc}/settings/levle.1: no such setting"},
        {SmallProfile("        \"level.1\": \"loud\",\n"), "10: devices/{0.0.0.00000000}.{abc}/settings/level.1: takes a level"},
        {SmallProfile("        \"format\": {\"sampleRate\": 48000},\n"), "10: devices/{0.0.0.00000000}.{abc}/settings/format: takes"},
        {SmallProfile("        \"effect.EQ_Slider1\": -1,\n"), "10: devices/{0.0.0.00000000}.{abc}/settings/effect.EQ_Slider1: takes a whole"},
        {SmallProfile("        \"level.1\": -3\n"), "11: not JSON"},
        {SmallProfile("        \"mute\": true,\n"), "11: devices/{0.0.0.00000000}.{abc}/settings/mute: the key appears twice"},
        {"{\"format\": \"kovra-profile\", \"version\": 2, \"devices\": {}}", "1: version: this kovractl reads profiles of version 1, not 2"},
        {"{\n\"format\": \"something-else\",\n\"version\": 1, \"devices\": {}}", "2: format: not a kovra profile"},
        {"{\"format\": \"kovra-profile\", \"version\": 1}", "1: devices: "},
        {"{\"format\": \"kovra-profile\",\n\"version\": 1,\n\"devices\": {},\n\"extra\": 1}", "4: extra: no such key"},
        {"{\"format\": \"kovra-profile\", \"version\": 1, \"devices\": {\"x\": {\"flow\": \"sideways\", \"settings\": {}}}}",
         "1: devices/x/flow: the flow is"},
        {"[1, 2]", "1: (the document): a profile is a JSON object"},
    };
    for (const Case& c : kCases) {
        EXPECT_FALSE(ParseProfile(c.text, "desk.json", &profile, &error)) << c.expected;
        // A search backwards limited to position 0 finds the text only at the very start, so the
        // file, line and key are fixed while the rest of the message stays free.
        EXPECT_EQ(error.rfind(std::string("desk.json:") + c.expected, 0), 0u) << error;
    }
}

TEST(KovractlProfileFormat, WhatIsWrittenIsReadBack)
{
    Profile profile;
    profile.savedBy = "kovractl test";
    ProfileDevice device;
    device.endpointId = "{0.0.1.00000000}.{def}";
    // The two escaped bytes are the UTF-8 form of an o with two dots, so the name shows that text
    // beyond ASCII survives writing and reading.
    device.friendlyName = "Mikrofon (H\xc3\xb6he)";
    device.flow = "capture";
    // The values take in a number, a boolean, an object and a string, so each JSON shape used by
    // settings makes the round trip. The levels and flags are compared as JSON values, not as
    // text.
    device.settings = {{"level.0", -3.5}, {"mute", true}, {"format", {{"sampleRate", 44100}, {"validBits", 16}, {"channels", 2}}},
                       {"feature.DTSAPO4_OpModeControl", "Music"}, {"default.console", true}};
    profile.devices.push_back(device);
    Profile back;
    std::string error;
    ASSERT_TRUE(ParseProfile(ProfileText(profile), "p.json", &back, &error)) << error;
    ASSERT_EQ(back.devices.size(), 1u);
    EXPECT_EQ(back.devices[0].endpointId, device.endpointId);
    EXPECT_EQ(back.devices[0].friendlyName, device.friendlyName);
    EXPECT_EQ(back.devices[0].settings, device.settings);
}

// ---- kovractl run as a program over the simulated machine ----

#ifdef _WIN32
// kovractl.exe over the library built on the simulated system.
std::vector<std::string> SimulatedLibrary() { return {"--lib", WindowsPath(KOVRA_SIMULATED_DLL)}; }
std::string ToolPath(const std::filesystem::path& path) { return WindowsPath(path.string()); }
#else
// The native program needs no --lib option, so nothing is put before the arguments.
std::vector<std::string> SimulatedLibrary() { return {}; }
std::string ToolPath(const std::filesystem::path& path) { return path.string(); }
#endif

// The argument list is taken by value, so the options added to it do not reach the caller's copy.
Outcome RunTool(std::vector<std::string> args, const std::string& input = "")
{
    const std::vector<std::string> library = SimulatedLibrary();
    // The library options go in front of the verb, and in front of any --state or --json that the
    // test passes.
    args.insert(args.begin(), library.begin(), library.end());
    return kovractl_test::Kovractl(KovractlProgram(), args, input);
}

// The differences a profile diff lists, as "render:0 level.1".
std::set<std::string> Differences(const json& doc)
{
    // A set makes the comparison independent of the order in which the differences are listed. The
    // device name is part of the entry because one change can show the same key on two devices.
    std::set<std::string> keys;
    for (const json& d : doc["differences"]) keys.insert(d["name"].get<std::string>() + " " + d["key"].get<std::string>());
    return keys;
}

TEST(KovractlFormsRun, EachLevelFormSetsTheLevelItNames)
{
    struct Case {
        std::vector<std::string> words;  // after "volume render:0"
        int status;
        double level;  // the master level after, from -20 dB
    };
    // The expected level is -20 wherever the status is not 0, since a refused or failed command
    // must leave the machine as it was. "30+" would reach 10 dB, above the top of 0, and fails
    // with 1; with --clamp it ends at 0. "5%+" adds 0.05 * 65.25 = 3.2625 and gives -16.7375.
    const Case kCases[] = {
        {{"-3"}, 0, -3},          {{"-3dB"}, 0, -3},          {{"50%"}, 0, -32.625},       {{"3+"}, 0, -17},
        {{"3-"}, 0, -23},         {{"3dB+"}, 0, -17},         {{"10%-"}, 0, -26.525},      {{"-80"}, 1, -20},
        {{"-80", "--clamp"}, 0, -65.25}, {{"30+"}, 1, -20},   {{"30+", "--clamp"}, 0, 0},  {{"+3"}, 0, -17},
        {{"+3dB"}, 0, -17},       {{"+5%"}, 0, -16.7375},     {{"+30", "--clamp"}, 0, 0},  {{"+3+"}, 2, -20},
        {{"150%"}, 2, -20},       {{"-12.5"}, 0, -12.5},      {{"0dB"}, 0, 0},             {{"3dB-"}, 0, -23},
        {{"5%+"}, 0, -16.7375},   {{"+3dB-"}, 2, -20},
    };
    for (const Case& c : kCases) {
        std::string line = "volume render:0";
        for (const std::string& w : c.words) line += " " + w;
        // Three commands on one machine: set -20 dB, apply the form, read the level back. With
        // --keep-going the third still runs after the second fails, so there are three documents
        // in each case and the run's status tells of the failure.
        const Outcome run = RunTool({"--json", "script", "-", "--keep-going"}, "volume render:0 -20\n" + line + "\nvolume render:0\n");
        const auto lines = Documents(run);
        ASSERT_EQ(lines.size(), 3u) << line << "\n" << run.out << run.err;
        EXPECT_EQ(run.status, c.status) << line << "\n" << lines[1].dump();
        // The level is read from the third document, as the machine holds it, rather than from
        // what the setting command says it did.
        EXPECT_NEAR(lines[2]["level"]["db"].get<double>(), c.level, 1e-3) << line;
        EXPECT_EQ(lines[1].contains("error"), c.status != 0) << line;
    }
}

// Every form of the rule reads as its row says, and help volume and the manual page show
// the rule's rows.
TEST(KovractlFormsRun, HelpAndTheManualShowEveryRowOfTheLevelRule)
{
    const Outcome help = RunTool({"help", "volume"});
    ASSERT_EQ(help.status, 0);
    const std::string manual = RunTool({"manual"}).out;
    // The table that the rule's rows come from is walked here, so a row added to it must turn up
    // in both the help and the manual without a change to this test.
    for (const LevelFormRow& row : kLevelFormRows) {
        EXPECT_NE(help.out.find(std::string("  ") + row.forms + "\n      " + row.means), std::string::npos) << row.forms;
        std::string roff;
        // In the manual's roff source a minus is written as a backslash and a hyphen, so the forms
        // are escaped in the same way before they are searched for: "-3" becomes "\-3".
        for (const char* c = row.forms; *c; ++c) roff += *c == '-' ? std::string("\\-") : std::string(1, *c);
        EXPECT_NE(manual.find(".TP\n\\fB" + roff + "\\fR"), std::string::npos) << roff;
        // Each form of a row that is a level reads as one.
        std::stringstream forms(row.forms);
        // A row holds several forms with commas between them; the space after a comma is cut off
        // before the form is parsed.
        for (std::string form; std::getline(forms, form, ',');) {
            form.erase(0, form.find_first_not_of(' '));
            LevelForm parsed;
            std::string why;
            // Pieces that start with two hyphens are options, not levels, and are left out. A
            // negative level such as "-3" has one hyphen and is still parsed.
            if (form.rfind("--", 0) != 0) {
                EXPECT_TRUE(ParseLevelForm(form, &parsed, &why)) << form << ": " << why;
            }
        }
    }
}

TEST(KovractlFormsRun, MuteToggleFlipsTheMute)
{
    // The mute is first set to off, so the two toggles have a known start and must give on and
    // then off.
    const auto lines = Documents(RunTool({"--json", "script", "-"}, "mute render:0 off\nmute render:0 toggle\nmute render:0 toggle\n"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["muted"], false);
    EXPECT_EQ(lines[1]["muted"], true);
    EXPECT_EQ(lines[2]["muted"], false);
    EXPECT_EQ(RunTool({"mute", "render:0", "flip"}).status, 2);
}

// Fields of one CSV text, as RFC 4180 reads them.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text)
{
    // Reading begins with one empty row, so fields always have a row to go to. The text "1,"x,y""
    // followed by CRLF gives the two fields 1 and x,y, since the comma inside the quotes is taken
    // as text.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and the index moves past the second of
            // the pair. It must be tested before the single quote, which ends the quoted part.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field), field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The last field of a row is stored when its CRLF is met, so the text has to end in
            // one. Within quotes this branch is not reached, and line breaks there stay in the
            // field.
            rows.back().push_back(field), field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // The final CRLF has already opened another row; it is empty and is dropped, so that the row
    // count equals the number of lines written.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

TEST(KovractlFormsRun, DevicesAsCsvAndTsvHoldTheListsFieldForField)
{
    const json doc = Document(RunTool({"--json", "devices"}));
    const Outcome csv = RunTool({"devices", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = ReadCsv(csv.out);
    // One row more than there are devices, for the header.
    ASSERT_EQ(rows.size(), doc["devices"].size() + 1) << csv.out;
    EXPECT_EQ(rows[0][0], "device");
    for (size_t i = 0; i < doc["devices"].size(); ++i) {
        const json& d = doc["devices"][i];
        // A comma or quote written without proper quoting would split a field and change the width
        // of its row, which this catches before single columns are compared.
        ASSERT_EQ(rows[i + 1].size(), rows[0].size()) << csv.out;
        EXPECT_EQ(rows[i + 1][0], d["name"]);
        EXPECT_EQ(rows[i + 1][4], d["typeName"]);  // the speaker's type name holds a quote
        EXPECT_EQ(rows[i + 1][6], d["endpointId"]);
        EXPECT_EQ(rows[i + 1][7], d["friendlyName"]);
    }
    const Outcome tsv = RunTool({"devices", "--tsv"});
    std::stringstream lines(tsv.out);
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line)) {
        // Seven tabs part eight columns. The count holds for whatever a name contains, because
        // tabs and line breaks inside fields are escaped, which also lets one getline read one
        // row.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 7) << line;
        ++count;
    }
    EXPECT_EQ(count, doc["devices"].size() + 1);
    // Both options choose the output format, so together they are refused.
    EXPECT_EQ(RunTool({"--json", "devices", "--csv"}).status, 2);
}

// save, change three settings, diff lists exactly those three, apply, diff lists none: in a
// script on one machine, and across runs with --state.
TEST(KovractlProfileRun, ASavedProfileFindsThreeChangesAndWritesThemBack)
{
    const std::filesystem::path profile = ScratchDirectory() / "desk-profile.json";
    const std::string p = ToolPath(profile);
    // The documents come in the order of the commands: 0 is the save, 1 to 3 the changes, 4 the
    // first difference list, 5 the dry run, 6 the list after it, 7 the real apply and 8 the last
    // list. A command added to the script moves these indexes.
    const Outcome run = RunTool({"--json", "script", "-"},
                            "profile save '" + p + "'\n"
                            "volume render:0 -10 --channel 1\n"
                            "mute render:1 toggle\n"
                            "format render:0 44100 16 2\n"
                            "profile diff '" + p + "'\n"
                            "profile apply '" + p + "' --dry-run\n"
                            "profile diff '" + p + "'\n"
                            "profile apply '" + p + "'\n"
                            "profile diff '" + p + "'\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto lines = Documents(run);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_GT(lines[0]["settings"].get<size_t>(), 8u * 5);
    // The volume command names channel 1, so level.1 alone may differ and not the device's other
    // levels.
    const std::set<std::string> three = {"render:0 format", "render:0 level.1", "render:1 mute"};
    EXPECT_EQ(Differences(lines[4]), three) << lines[4].dump();
    // A dry run writes nothing.
    EXPECT_EQ(lines[5]["writes"].size(), 3u);
    // The list after the dry run must equal the one before it, which shows that the planned writes
    // were not made.
    EXPECT_EQ(Differences(lines[6]), three);
    // Each write with its result.
    ASSERT_EQ(lines[7]["writes"].size(), 3u);
    for (const json& w : lines[7]["writes"]) EXPECT_EQ(w["result"]["ok"], true) << w.dump();
    EXPECT_TRUE(lines[8]["differences"].empty()) << lines[8].dump();
    EXPECT_TRUE(lines[8]["missing"].empty());

    // The file is the documented format, keyed by endpoint id with the name beside it.
    const json file = json::parse(ReadFile(profile));
    EXPECT_EQ(file["format"], "kovra-profile");
    EXPECT_EQ(file["version"], 1);
    const json machine = Document(RunTool({"--json", "devices"}));
    // A save without device names holds all the devices that the list gives. The list comes from
    // another run, which works because a fresh simulated machine has the same endpoint ids.
    for (const json& d : machine["devices"]) {
        ASSERT_TRUE(file["devices"].contains(d["endpointId"].get<std::string>())) << d.dump();
        EXPECT_EQ(file["devices"][d["endpointId"].get<std::string>()]["friendlyName"], d["friendlyName"]);
    }
}

// One change of each kind of setting: the keys the diff lists (an analog path of a render
// device is also a capture device's own path, so both list it), written back by apply.
TEST(KovractlProfileRun, EveryKindOfSettingIsFoundAndWrittenBack)
{
    struct Case {
        const char* change;
        std::set<std::string> keys;
    };
    // One change can show on two devices. Making render:1 the multimedia default takes that role
    // from render:0, so both keys differ, and an analog path is listed under the render device
    // with its numbers and under the capture device without them.
    const Case kCases[] = {
        {"volume capture:1 3dB+ --channel 0", {"capture:1 level.0"}},
        {"mute capture:0 toggle", {"capture:0 mute"}},
        {"format render:0 44100 16 2", {"render:0 format"}},
        {"enable render:3", {"render:3 enabled"}},
        {"default render:1 multimedia", {"render:0 default.multimedia", "render:1 default.multimedia"}},
        {"set render:0 AAMuteControlEx 0 --input 2 --output 1", {"render:0 analogPath.2:1.muted", "capture:0 analogPath.muted"}},
        {"set capture:2 AAVolumeControl -6 --arg 0xffffffff", {"render:0 analogPath.3:1.level", "capture:2 analogPath.level"}},
        {"set render:0 HWEQBassControl 3", {"render:0 feature.HWEQBassControl"}},
        {"set render:1 HPAmplifierControl 1 --arg 0", {"render:1 feature.HPAmplifierControl"}},
        {"set render:0 DTSAPO4_OpModeControl Movie", {"render:0 feature.DTSAPO4_OpModeControl"}},
        {"set render:0 EQ_Slider1 5", {"render:0 effect.EQ_Slider1"}},
    };
    const std::string p = ToolPath(ScratchDirectory() / "kinds-profile.json");
    for (const Case& c : kCases) {
        // Each row is a run of its own on a fresh machine, and its first command overwrites the
        // shared profile file, so no row sees another's change.
        const Outcome run = RunTool({"--json", "script", "-"}, "profile save '" + p + "'\n" + c.change + "\nprofile diff '" + p +
                                                                   "'\nprofile apply '" + p + "'\nprofile diff '" + p + "'\n");
        ASSERT_EQ(run.status, 0) << c.change << "\n" << run.out.substr(0, 3000) << run.err;
        const auto lines = Documents(run);
        ASSERT_EQ(lines.size(), 5u) << c.change;
        EXPECT_EQ(Differences(lines[2]), c.keys) << c.change << "\n" << lines[2]["differences"].dump();
        // A difference is either written or listed as following from another write. The sum must
        // cover all the keys; how it divides between the two is left open here.
        EXPECT_EQ(lines[3]["writes"].size() + lines[3]["follows"].size(), c.keys.size()) << c.change;
        EXPECT_TRUE(lines[4]["differences"].empty()) << c.change << "\n" << lines[4]["differences"].dump();
    }
}

TEST(KovractlProfileRun, SaveKeepsTheDevicesItIsGiven)
{
    const std::filesystem::path profile = ScratchDirectory() / "two-devices.json";
    // Devices can be given by index, as render:1, or by the beginning of their friendly name, as
    // "Microphone"; the two ways can be mixed in one command.
    const Outcome run = RunTool({"profile", "save", ToolPath(profile), "render:1", "Microphone"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json file = json::parse(ReadFile(profile));
    ASSERT_EQ(file["devices"].size(), 2u);
    std::set<std::string> names;
    // The file is keyed by endpoint id, so the names are gathered from the entries to see which
    // devices were kept.
    for (const auto& [id, device] : file["devices"].items()) names.insert(device["friendlyName"].get<std::string>());
    EXPECT_EQ(names, (std::set<std::string>{"Headphones (Norvane High Definition Audio)", "Microphone (Norvane High Definition Audio)"}));
    // An unknown device is refused with 2, while a target that is a directory is a write that
    // fails, with 1.
    EXPECT_EQ(RunTool({"profile", "save", ToolPath(profile), "render:9"}).status, 2);
    EXPECT_EQ(RunTool({"profile", "save", ToolPath(ScratchDirectory())}).status, 1);
}

TEST(KovractlProfileRun, StateKeepsTheMachineBetweenRuns)
{
    const std::filesystem::path state = ScratchDirectory() / "kept-machine.json";
    const std::filesystem::path profile = ScratchDirectory() / "kept-profile.json";
    // A state left by an earlier test run would start this one with a changed machine, so it is
    // removed before the first command.
    std::filesystem::remove(state);
    const std::string s = ToolPath(state), p = ToolPath(profile);
    // Puts --state and its file before the given arguments, so successive calls work on the same
    // kept machine. RunTool adds the library options in front of these.
    auto kept = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--state", s});
        return RunTool(args);
    };
    ASSERT_EQ(kept({"profile", "save", p}).status, 0);
    // The first run creates the state file itself; it does not have to exist beforehand.
    EXPECT_TRUE(std::filesystem::exists(state));
    EXPECT_EQ(kept({"volume", "capture:0", "3dB-", "--channel", "0"}).status, 0);
    EXPECT_EQ(kept({"mute", "render:0", "toggle"}).status, 0);
    EXPECT_EQ(kept({"default", "render:1"}).status, 0);
    Outcome diff = kept({"--json", "profile", "diff", p});
    ASSERT_EQ(diff.status, 0) << diff.err;
    // Eight differences: one level, one mute, and three roles on each of two devices, since
    // "default" without a role moves all three from render:0 to render:1.
    EXPECT_EQ(Differences(Document(diff)),
              (std::set<std::string>{"capture:0 level.0", "render:0 mute", "render:0 default.console",
                                     "render:0 default.multimedia", "render:0 default.communications",
                                     "render:1 default.console", "render:1 default.multimedia",
                                     "render:1 default.communications"}));
    // A run without --state is a fresh machine.
    EXPECT_TRUE(Document(RunTool({"--json", "profile", "diff", p}))["differences"].empty());
    // The defaults that render:1 loses follow from render:0 becoming the default again.
    Outcome apply = kept({"--json", "profile", "apply", p});
    ASSERT_EQ(apply.status, 0) << apply.out << apply.err;
    // Five writes are the level, the mute and the three roles given back to render:0. The three
    // that render:1 loses need no write and are listed as follows, which makes up the eight.
    EXPECT_EQ(Document(apply)["writes"].size(), 5u);
    EXPECT_EQ(Document(apply)["follows"].size(), 3u);
    EXPECT_TRUE(Document(kept({"--json", "profile", "diff", p}))["differences"].empty());
    // A kept machine that cannot be loaded is left as it is.
    WriteFile(state, "{\"broken\": ");
    // A state that is not valid JSON ends the run with 1, and the file must keep its bytes, so
    // that a damaged state is not replaced by a fresh machine.
    EXPECT_EQ(kept({"devices"}).status, 1);
    EXPECT_EQ(ReadFile(state), "{\"broken\": ");
    // One of --machine and --state names the machine.
    EXPECT_EQ(RunTool({"--machine", s, "--state", s, "devices"}).status, 2);
}

TEST(KovractlProfileRun, AMalformedOrMissingProfileIsAnErrorNamingTheFile)
{
    const std::filesystem::path bad = ScratchDirectory() / "bad-profile.json";
    WriteFile(bad, SmallProfile("        \"enabled\": \"no\",\n"));
    Outcome run = RunTool({"profile", "apply", ToolPath(bad)});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad-profile.json:10: devices/{0.0.0.00000000}.{abc}/settings/enabled: takes true or false"),
              std::string::npos)
        << run.err;
    run = RunTool({"profile", "diff", ToolPath(ScratchDirectory() / "no-such-profile.json")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot read the profile"), std::string::npos) << run.err;
    // "load" is no profile command, so it is refused with 2 before the named file matters.
    EXPECT_EQ(RunTool({"profile", "load", "x.json"}).status, 2);
    // A device of the profile that the machine lacks is named, and apply fails.
    WriteFile(bad, SmallProfile(""));
    // The profile is well formed now, but its endpoint id is not on the simulated machine. The
    // JSON document is still printed along with status 1, and lists the device as missing.
    run = RunTool({"--json", "profile", "apply", ToolPath(bad)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Document(run)["missing"][0]["endpointId"], "{0.0.0.00000000}.{abc}");
}

#ifdef _WIN32
// kovractl.exe beside kovra.dll runs on the real machine, which --state cannot keep.
TEST(KovractlProfileRun, StateIsRefusedOnARealMachine)
{
    const std::filesystem::path state = ScratchDirectory() / "real-machine-state.json";
    // Calls the helper directly instead of RunTool, which would add --lib and so put the simulated
    // library in place of the real one.
    const Outcome run = kovractl_test::Kovractl(KovractlProgram(), {"--state", ToolPath(state), "devices"});
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("--state keeps a simulated machine"), std::string::npos) << run.err;
    // The refusal must come before anything is written, so no state file may appear.
    EXPECT_FALSE(std::filesystem::exists(state));
}
#endif

// The verbs as help lists them: "  NAME ARGUMENTS" after the usage line.
std::vector<std::string> HelpVerbs()
{
    std::vector<std::string> verbs;
    // Takes lines indented by exactly two spaces and cuts the name at the next space; lines
    // indented further are explanations and are passed over. The size check comes before the third
    // character is read.
    std::stringstream text(RunTool({"help"}).out);
    for (std::string line; std::getline(text, line);)
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') verbs.push_back(line.substr(2, line.find(' ', 2) - 2));
    return verbs;
}

TEST(KovractlReferenceRun, CompletionManualAndHelpNameEveryVerb)
{
    const std::vector<std::string> verbs = HelpVerbs();
    // Guards the loop below: were the help's layout to change and no verbs be found, the loop
    // would pass without checking anything.
    ASSERT_GT(verbs.size(), 25u);
    const std::string bash = RunTool({"completion", "bash"}).out, zsh = RunTool({"completion", "zsh"}).out;
    const std::string manual = RunTool({"manual"}).out;
    // Gives the text from the start marker to the end of its line, or an empty string if the
    // marker is absent, in which case the lookups of verbs fail.
    auto line = [](const std::string& text, const std::string& start) {
        const size_t at = text.find(start);
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    // The words of a list line: local verbs="a b c", verbs=(a b c).
    auto words = [](std::string text) {
        // Quotes, brackets and equals signs become spaces and the rest is split at white space.
        // "verbs=(a b)" gives verbs, a and b; the extra word does not matter, as the set is used
        // for lookups of known verbs.
        std::set<std::string> set;
        for (char& c : text)
            if (c == '"' || c == '(' || c == ')' || c == '=') c = ' ';
        std::stringstream in(text);
        for (std::string w; in >> w;) set.insert(w);
        return set;
    };
    const std::set<std::string> bashVerbs = words(line(bash, "    local verbs=\"")), zshVerbs = words(line(zsh, "verbs=("));
    for (const std::string& verb : verbs) {
        EXPECT_TRUE(bashVerbs.count(verb)) << verb;
        // Being in the list of verbs is not enough: both scripts must also have a case branch that
        // completes the words after the verb.
        EXPECT_NE(bash.find("        " + verb + ") words="), std::string::npos) << verb;
        EXPECT_TRUE(zshVerbs.count(verb)) << verb;
        EXPECT_NE(zsh.find("  " + verb + ") extra=("), std::string::npos) << verb;
        EXPECT_NE(manual.find(".TP\n\\fB" + verb + "\\fR"), std::string::npos) << verb;
        // help VERB: two examples.
        const std::string help = RunTool({"help", verb}).out;
        const size_t examples = help.find("examples:\n");
        ASSERT_NE(examples, std::string::npos) << verb << "\n" << help;
        size_t count = 0;
        // The search starts at the "examples:" heading, so a usage line above it is not counted.
        // The line break that ends the heading is the one matched before the first example, and
        // each further search begins one character on.
        for (size_t at = help.find("\n  kovractl ", examples); at != std::string::npos; at = help.find("\n  kovractl ", at + 1)) ++count;
        EXPECT_EQ(count, 2u) << verb << "\n" << help;
    }
    // The manual page names the PropertyControl names of the reference and every option.
    for (const char* word : {"\\fBVolumeControl\\fR", "\\fBEQ_Slider1\\fR", "\\fB\\-\\-state\\fR", "\\fB\\-\\-machine\\fR", ".TH KOVRACTL 1"})
        EXPECT_NE(manual.find(word), std::string::npos) << word;
    EXPECT_EQ(RunTool({"completion", "fish"}).status, 2);
#ifndef _WIN32
    // The bash script parses.
    const std::filesystem::path script = ScratchDirectory() / "kovractl.bash";
    WriteFile(script, bash);
    // With -n the shell reads the script for syntax and runs none of it, so a status of 0 means
    // that it parses.
    EXPECT_EQ(std::system(("bash -n '" + script.string() + "'").c_str()), 0);
    // And the zsh one, where zsh is installed.
    if (std::system("command -v zsh >/dev/null 2>&1") == 0) {
        WriteFile(script, zsh);
        EXPECT_EQ(std::system(("zsh -n '" + script.string() + "'").c_str()), 0);
    }
#endif
}

}  // namespace
