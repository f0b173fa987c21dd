// kovractl: a command-line host for kovra. It loads the library through its exported C
// interface, as a control panel would: libkovra.so over the simulated Windows audio system,
// or, as kovractl.exe in the Windows build, kovra.dll on the real machine, where the
// verbs that drive the simulated machine are refused. The library is loaded only for the
// verbs that call it.
//
//   kovractl [--machine FILE] [--log FILE] [--lib PATH] [--json] VERB [ARGUMENTS]
//   kovractl help [VERB], kovractl VERB --help, kovractl --version
//   kovractl script FILE|- [--keep-going]    one verb per line on one library instance
//   kovractl names [NAME]                    the PropertyControl reference compiled in
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "host/text.h"
#include "panel/panel.h"
#include "state_file.h"
#include "verb_reference.h"
#include "support_commands.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace kovractl {

const char kToolVersion[] = KOVRA_VERSION_TEXT;
void OnInterruptSignal(int);

namespace {

using Runner = int (*)(KovraLibrary&, const Options&);
// What a verb needs: nothing of the library (capture reads the machine itself), the
// library's exports (they run on a real machine too), or the simulation's controls.
enum Needs { kNothing, kLibrary, kSimulation };

// capture reads the real machine itself in kovractl.exe; over the simulated system the
// library captures the machine it sees.
#ifdef _WIN32
constexpr Needs kCaptureNeeds = kNothing;
#else
constexpr Needs kCaptureNeeds = kSimulation;
#endif

// One row of the verb table. The same row serves the dispatch in RunVerb, the check in
// NeedLibrary, the help texts and VerbReference, so a verb is described in one place.
struct Verb {
    const char* name;
    // Null for script and help, which RunVerb handles by name before it gets as far as calling
    // this.
    Runner run;
    // NeedLibrary checks this before the verb runs, so a runner marked kSimulation may call the
    // controls that `simulated` covers without testing them.
    Needs needs;
    // May be empty, but not null: the code that prints it looks at its first character.
    const char* usage;  // the arguments after the verb
    const char* help;   // what it does
    // When set, RunVerb returns the runner's own result and does not call Finish; otherwise the
    // runner's result is dropped and Finish gives the status.
    bool ownOutput = false;  // writes its text and JSON itself, and its status is its own
};

// The order here is the order in which help lists the verbs. A new row without a runner also needs
// its own branch in RunVerb, ahead of the call through `run`.
const Verb kVerbs[] = {
    {"demo", RunDemo, kSimulation, "",
     "switch the log on, initialise, let the simulated machine unplug a jack, change the default device and a\n"
     "format, print every event that reaches the host's callback, tear down and print the log (text only)"},
    {"devices", RunDevices, kLibrary, "[--all | --csv | --tsv]",
     "both device lists: id, type, state, endpoint id, friendly name; --all also the endpoints the library\n"
     "does not keep, with why; --csv (RFC 4180) or --tsv for spreadsheets and scripts"},
    {"features", RunFeatures, kLibrary, "[DEVICE]",
     "the feature words of every device; with DEVICE, its features by name and every feature command's value"},
    {"get", RunGet, kLibrary, "DEVICE NAME [--arg N | --FIELD N ... | --raw-arg N]",
     "read a PropertyControl setting; a text answer is printed as text, a record as bytes or u32 words.\n"
     "The argument takes the form the name's reference gives (kovractl names): --arg N for a pointer to a\n"
     "u32 (a channel, a role), a selector's fields by name (--operation --index --kind; --input --output\n"
     "--channel; --channels --bits --rate; --a --b), or --raw-arg N as it is"},
    {"set", RunSet, kLibrary, "DEVICE NAME VALUE [--arg N | --FIELD N ... | --raw-arg N]",
     "write a PropertyControl setting; VALUE is read in the form the name takes: a float (-10 is -10 dB),\n"
     "a u32 or u16 number, a record as bytes:01,02 or u32:48000,24,2, text; an effect parameter a u32"},
    {"names", RunNames, kNothing, "[NAME]",
     "every PropertyControl name with its argument, values and result codes, from the reference compiled\n"
     "into the tool; with NAME, that one in full"},
    {"info", RunInfo, kLibrary, "DEVICE",
     "names, ids, driver, format, volume, meter, default roles and analog paths of one device"},
    {"volume", RunVolume, kLibrary, "DEVICE [LEVEL | --scalar X] [--channel N] [--clamp]",
     "show or set the level; LEVEL is a level in dB (-12.5), a share of the range (50%) or a step from the\n"
     "level now (+3, 3dB-, +5%), as help volume lists; --clamp holds a level outside the range to it"},
    {"mute", RunMute, kLibrary, "DEVICE [on|off|toggle]", "show or set the mute state; toggle flips it"},
    {"meter", RunMeter, kSimulation, "DEVICE [PEAK]",
     "show the peak meter; with PEAK (0 to 1) the simulated endpoint shows it on every channel"},
    {"format", RunFormat, kLibrary, "DEVICE [RATE BITS CHANNELS]", "show or set the device format"},
    {"default", RunDefault, kLibrary, "DEVICE [console|multimedia|communications]",
     "make the device the default for a role (all three when omitted)"},
    {"enable", RunEnable, kLibrary, "DEVICE", "show the endpoint"},
    {"disable", RunDisable, kLibrary, "DEVICE", "hide the endpoint"},
    {"watch", RunWatch, kLibrary, "[DEVICE] [--seconds N] [--unplug ENDPOINT] [--plug ENDPOINT] [--jack-events N]",
     "print every notification as it arrives, the driver's jack events of DEVICE (render:0 if omitted)\n"
     "included, until Ctrl-C, N seconds or N jack events; the simulated machine first unplugs and plugs\n"
     "what the options name (ENDPOINT: a DEVICE or an endpoint id)"},
    {"plug", RunPlug, kSimulation, "ENDPOINT", "the simulated machine plugs the endpoint's jack in (a DEVICE or an endpoint id)"},
    {"unplug", RunUnplug, kSimulation, "ENDPOINT", "the simulated machine unplugs the endpoint's jack"},
    {"takeover", RunTakeover, kSimulation, "DEVICE",
     "another application takes the device in exclusive mode; shows the session monitor's clients"},
    {"sleep", RunSleep, kNothing, "SECONDS", "wait (in a script, while a sound plays or a device listens)"},
    {"play", RunPlay, kLibrary, "FILE DEVICE [--mask M] [--loops N] [--out PLAYED.wav]",
     "play a WAVE file as the test sound until its callback (Ctrl-C stops it); in a script it goes on\n"
     "playing until stop"},
    {"stop", RunStop, kLibrary, "", "StopTestSound and CloseTestSound"},
    {"asio", RunAsio, kLibrary, "[CLSID]",
     "the installed ASIO drivers; with a class id, open that driver's control panel and show its result"},
    {"spectrum", RunSpectrum, kSimulation, "DEVICE [--once] [--frames N]", "the driver's ten spectrum values as live bars"},
    {"listen", RunListen, kLibrary, "CAPTURE [--seconds S] [--takeover] [--stop]",
     "hear a capture device through the default render device for S seconds (until Ctrl-C with no S in a\n"
     "script: until listen CAPTURE --stop); with --takeover the session monitors renew their clients after\n"
     "an exclusive-mode takeover"},
    {"capture", RunCapture, kCaptureNeeds, "[--out FILE] [--redact]",
     "describe the machine as a machine file (standard output without --out); --redact replaces serial-like\n"
     "parts of ids"},
    {"doctor", RunDoctor, kLibrary, "",
     "a check-up: each step of KovraInit and of the device lists with its result in words and what to do,\n"
     "and the machine's endpoints, also those the library does not keep and all of them when KovraInit fails"},
    {"replay", RunReplay, kSimulation, "TRACE|BUNDLE [--machine FILE]",
     "issue a trace's calls (KOVRA_TRACE=FILE) again on a simulated machine (--machine, a bundle's capture, or\n"
     "the one kovractl runs on) and report every call whose result or output differs, with both values"},
    {"bundle", RunBundle, kLibrary, "[--out FILE]",
     "one file for support (kovra-bundle.json unless --out): the redacted capture, the trace (KOVRA_TRACE)\n"
     "and the log (--log) redacted alike, the versions, the operating system and the doctor's check-up"},
    {"panel", RunPanel, kLibrary, "[--port N] [--open]",
     "serve the browser panel over this library on the loopback address (the system picks the port unless\n"
     "given) and print its URL; --open starts the browser. Ctrl-C stops it", true},
    {"profile", RunProfile, kLibrary, "save FILE [DEVICE...] | apply FILE [--dry-run] | diff FILE",
     "keep the devices' settings in a profile (levels, mute, format, default roles, enable state, analog\n"
     "paths, feature switches, persisted effect parameters), keyed by endpoint id; apply writes back what\n"
     "differs and reports each write, diff lists what differs (docs/profile-format.md)"},
    {"completion", RunCompletion, kNothing, "bash|zsh [--out FILE]", "the shell completion script for bash or zsh"},
    {"manual", RunManual, kNothing, "[--out FILE]", "the manual page, kovractl.1 (roff)"},
    {"script", nullptr, kNothing, "FILE|- [--keep-going]",
     "run one verb per line (# comments) on one library instance and one machine, in order, stopping at the\n"
     "first failure unless --keep-going; JSON lines with --json"},
    {"help", nullptr, kNothing, "[VERB]", "the verbs, or one verb's help"},
};

// The match is exact, including case. The pointer leads into the static table, so it stays valid
// for the whole run; null means there is no such verb.
const Verb* FindVerb(const std::string& name)
{
    for (const Verb& v : kVerbs)
        if (name == v.name) return &v;
    return nullptr;
}

std::string UsageOf(const Verb& verb)
{
    // The blank is added only when arguments follow: "kovractl stop", but "kovractl info DEVICE".
    return std::string("kovractl ") + verb.name + (*verb.usage ? " " : "") + verb.usage;
}

// Callers take an empty result to mean that nothing was near enough, and list all the verbs
// instead.
std::string ClosestVerb(const std::string& word)
{
    std::vector<std::string> names;
    for (const Verb& v : kVerbs) names.push_back(v.name);
    // The limit grows with the word: 2 for a word of up to five letters, 4 for one of eight. The
    // explicit size_t is needed because the literal 2 is an int and max wants both arguments of
    // one type.
    return kovra::host::Closest(word, names, std::max<size_t>(2, word.size() / 2));
}

std::string VerbList()
{
    std::string text;
    for (const Verb& v : kVerbs) text += std::string(text.empty() ? "" : " ") + v.name;
    return text;
}

const char kGlobalUsage[] = "kovractl [--machine FILE | --state FILE] [--log FILE] [--lib PATH] [--json] VERB [ARGUMENTS]";

// help [VERB] and VERB --help: text for people, or with --json one document (a line in a
// script) of every verb's usage and help, or of one verb's. The document of the verb that
// runs (its "line" in a script) is begun by the caller.
int PrintHelp(const std::string& name)
{
    // For "watch --help" RunVerb has already put watch in this field; here the document is marked
    // as help, and the verb asked about goes under "name".
    Out().Set("verb", "help");
    if (name.empty()) {
        Json verbs = Json::array();
        std::string text = std::string("usage: ") + kGlobalUsage + "\n\n";
        // One pass builds the JSON array and the text, so the two list the same verbs in the same
        // order.
        for (const Verb& v : kVerbs) {
            verbs.push_back({{"name", v.name}, {"usage", UsageOf(v)}, {"help", v.help}});
            text += std::string("  ") + v.name + (*v.usage ? " " : "") + v.usage + "\n";
        }
        text += "\nkovractl help VERB, or kovractl VERB --help, tells more; kovractl --version the versions.\n"
                "DEVICE: render:N, capture:N, an endpoint id, the start of a friendly name, default[:ROLE], default-capture[:ROLE].\n"
                "--json: one JSON document a verb (JSON lines in a script). Exit status: 0 every library call\n"
                "succeeded, 1 a call failed, 2 a usage error.\n";
        Out().Set("usage", kGlobalUsage);
        Out().Set("verbs", std::move(verbs));
        Out().Raw(text);
        return Out().Finish();
    }
    const Verb* verb = FindVerb(name);
    // An unknown name is a usage error, not a fall back to the general help, so a mistyped verb
    // does not end with status 0.
    if (!verb) {
        const std::string closest = ClosestVerb(name);
        Out().Usage("no verb \"" + name + "\"", closest.empty() ? "one of: " + VerbList() : "did you mean " + closest + "?");
        return Out().Finish();
    }
    Out().Set("name", verb->name);
    Out().Set("usage", UsageOf(*verb));
    Out().Set("help", verb->help);
    Json examples = Json::array();
    // The bound is fixed, so an example entry must fill both of its commands and both of its
    // descriptions.
    if (const VerbExample* example = FindVerbExample(verb->name))
        for (size_t i = 0; i < 2; ++i) examples.push_back({{"command", example->command[i]}, {"does", example->says[i]}});
    Out().Set("examples", std::move(examples));
    // The field is left out, not written empty, for a verb without forms.
    if (Json forms = FormsJson(verb->name); !forms.empty()) Out().Set("forms", std::move(forms));
    Out().Raw("usage: " + UsageOf(*verb) + "\n" + verb->help + "\n" + FormsText(verb->name) + ExamplesText(verb->name));
    return Out().Finish();
}

// The words of a script line: blanks separate them, "..." or '...' keep blanks in one.
bool SplitLine(const std::string& line, std::vector<std::string>* words)
{
    // The caller's vector is emptied first, so nothing of the line before is carried over.
    words->clear();
    std::string word;
    // Kept apart from word.empty() so that a pair of quotes with nothing between them still counts
    // as a word: it passes an empty argument.
    bool inWord = false;
    char quote = 0;
    for (char c : line) {
        if (quote) {
            // Only the quote that opened closes, so "it's" holds an apostrophe. A backslash has no
            // special meaning.
            if (c == quote) quote = 0;
            else word.push_back(c);
        } else if (c == '"' || c == '\'') {
            // A quote may open in the middle of a word and does not end it: a"b c"d is the one
            // word ab cd.
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            // A carriage return counts as a blank, which lets a script with CR LF line ends run as
            // one with LF does. Several blanks in a row add no empty words.
            if (inWord) words->push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            // Only a # at the start of a word begins a comment: "info render:0 # note" gives two
            // words, while a#b stays one.
            break;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words->push_back(word);
    // On false the words already hold the unfinished rest of the line, so the caller must not run
    // them.
    return quote == 0;
}

// What lasts from one verb to the next: in a script all the lines share one Program, and so one
// loaded library and one machine.
struct Program {
    std::string libPath;
    bool json = false;
    // Set by RunScript when --json was given; RunVerb then begins each line's document in
    // JsonLines mode.
    bool jsonLines = false;
    KovraLibrary kovra;
    // Stays set once the library or the machine file has failed, so that under --keep-going the
    // later lines do not try again.
    bool loadFailed = false;
    // True also when no machine was asked for; it means that LoadMachine has nothing left to do.
    bool machineLoaded = false;
};

// The machine --machine names, built by the library before anything initialises it: one
// error naming the file when it cannot be read or is refused.
bool LoadMachine(Program& program)
{
    const std::string& path = CurrentSession().machinePath;
    if (path.empty()) {
        // Without a path the library is used with the machine it already has, so this counts as
        // done.
        program.machineLoaded = true;
        return true;
    }
    // The pointer is tested itself because `simulated` can be true without it.
    if (!program.kovra.KovraSimLoadMachine) {
        program.loadFailed = true;
#ifdef _WIN32
        // kovra.dll runs on the real machine: there is no simulated one to load.
        Out().Usage("--machine loads a simulated machine, and " + program.kovra.path + " runs on the real one",
                    "leave --machine out; kovractl capture --out FILE describes this machine");
#else
        Out().Error("--machine " + path + ": this library cannot load a machine file (no KovraSimLoadMachine)",
                    "use the libkovra.so built with this kovractl, or leave --machine out");
#endif
        return false;
    }
    // Zeroed, so the message reads as empty text if the call fails without writing one.
    char error[2048] = {};
    // Any result but 0 is a refusal. The failure is remembered, so no later verb runs on a machine
    // other than the one that was named.
    if (program.kovra.KovraSimLoadMachine(path.c_str(), error, sizeof error) != 0) {
        program.loadFailed = true;
        Out().Error(std::string("cannot load the machine: ") + error,
                    "fix the file or name another (machines/ has examples; kovractl capture --out FILE writes one)");
        return false;
    }
    program.machineLoaded = true;
    return true;
}

// Loads the library the first time a verb needs it; false after reporting why not.
bool NeedLibrary(Program& program, const Verb& verb)
{
    // --machine and --state need the library whatever the verb: it builds the machine the verb
    // runs on (and keeps it).
    if (verb.needs == kNothing && CurrentSession().machinePath.empty() && CurrentSession().statePath.empty()) return true;
    // The handle alone does not tell success: LoadKovra leaves it set when an export is missing,
    // and then loadFailed keeps the half-filled table from being used.
    if (!program.kovra.handle && !program.loadFailed) {
        std::string error;
        if (!LoadKovra(program.libPath, &program.kovra, &error)) {
            program.loadFailed = true;
            Out().Error("cannot load the library: " + error,
#ifdef _WIN32
                        "put kovra.dll beside kovractl.exe"
#else
                        "put libkovra.so beside kovractl, or name it with --lib PATH"
#endif
            );
            return false;
        }
    }
    // Reached by a later line of a script, after the first failure was reported in full. A machine
    // file that was refused ends here too, since LoadMachine sets the same flag.
    if (program.loadFailed) {
        Out().Error("the library could not be loaded", "see the first failure");
        return false;
    }
    // Keeping a machine takes both loading and capturing it, so both pointers are tested;
    // `simulated` covers neither.
    if (!CurrentSession().statePath.empty() && !(program.kovra.KovraSimLoadMachine && program.kovra.KovraSimCaptureMachine)) {
        Out().Usage("--state keeps a simulated machine; " + program.kovra.path + " runs on a real one (or cannot capture its machine)",
                    "run it with the library over the simulated system (libkovra.so), or leave --state out");
        return false;
    }
    // This comes after the load and before any runner, so the machine is in place before a verb
    // can initialise the library. It happens once; later verbs find the machine as the earlier
    // ones left it.
    if (!program.machineLoaded && !LoadMachine(program)) return false;
    if (verb.needs == kSimulation && !program.kovra.simulated) {
        Out().Error(std::string(verb.name) + " drives the simulated machine; this library runs on a real one",
                    "run it with libkovra.so, or use a verb that needs only the exports (help)", 2);
        return false;
    }
    return true;
}

// Declared ahead because the two call each other: RunVerb starts a script and RunScript runs each
// line through RunVerb.
int RunScript(Program& program, const std::vector<std::string>& arguments);

// One verb with its arguments: its output, its exit status.
int RunVerb(Program& program, const std::vector<std::string>& words, size_t line = 0)
{
    // jsonLines is asked first because in a JSON script both flags are set.
    const Output::Mode mode = program.jsonLines ? Output::Mode::JsonLines
                              : program.json    ? Output::Mode::Json
                                                : Output::Mode::Text;
    // No words at all means the demo. From a script this cannot happen, since RunScript skips
    // empty lines.
    const std::string name = words.empty() ? "demo" : words[0];
    const Verb* verb = FindVerb(name);
    // Begun before anything can fail, so that an unknown verb or a library that does not load is
    // reported inside a document of its own.
    Out().Begin(verb ? name : "", verb ? UsageOf(*verb) : std::string(kGlobalUsage), mode);
    // Script lines count from 1, so 0 stands for a verb from the command line.
    if (line) Out().Set("line", line);
    if (verb) Out().Set("verb", name);
    if (!verb) {
        const std::string closest = ClosestVerb(name);
        Out().Usage("no verb \"" + name + "\"", closest.empty() ? "one of: " + VerbList()
                                                              : "did you mean " + closest + "? (kovractl help " + closest + ")");
        return Out().Finish();
    }
    Options options;
    options.json = program.json;
    options.logPath = CurrentSession().logPath;
    // With no words there is no verb to skip, and begin() + 1 would lie past the end.
    options.arguments.assign(words.begin() + (words.empty() ? 0 : 1), words.end());
    // Asked before NeedLibrary, so help works where no library can be loaded. It counts anywhere
    // among the arguments, so a verb cannot receive the word --help as a value.
    if (std::find(options.arguments.begin(), options.arguments.end(), "--help") != options.arguments.end())
        return PrintHelp(name);
    if (name == "help") {
        if (options.arguments.size() > 1)
            return Out().Usage("help takes one VERB, not also \"" + options.arguments[1] + "\"", "kovractl help watch"),
                   Out().Finish();
        return PrintHelp(options.arguments.empty() ? "" : options.arguments[0]);
    }
    if (name == "script") {
        // A script inside a script would end the shared session and clear session.script while the
        // outer one still had lines to run.
        if (line) return Out().Usage("a script cannot run a script", "put its lines in this one"), Out().Finish();
        // The document begun above for the script itself is finished only when its arguments or
        // its file are refused; after that each line begins its own.
        return RunScript(program, options.arguments);
    }
    // NeedLibrary has already reported the reason, so Finish only closes the document and gives
    // the status.
    if (!NeedLibrary(program, *verb)) return Out().Finish();
    if (verb->ownOutput) return verb->run(program.kovra, options);
    // The runner's return value is dropped on purpose of the table's rule for ownOutput: here the
    // status is the one that Finish returns.
    verb->run(program.kovra, options);
    return Out().Finish();
}

int RunScript(Program& program, const std::vector<std::string>& arguments)
{
    std::string file;
    bool keepGoing = false;
    for (const std::string& a : arguments) {
        if (a == "--keep-going") {
            keepGoing = true;
        } else if (file.empty()) {
            // The first word that is not --keep-going is the file, even if it starts with a dash;
            // that is how - for standard input gets here.
            file = a;
        } else {
            Out().Usage("script takes one FILE, not also \"" + a + "\"", "kovractl script FILE, or - for standard input");
            return Out().Finish();
        }
    }
    if (file.empty()) return Out().Usage("script needs a FILE", "kovractl script FILE, or - for standard input"), Out().Finish();
    std::ifstream stream;
    if (file != "-") {
        // With an error code the folder test does not throw on a path that does not exist; it
        // answers false, and the open below reports the path.
        std::error_code error;
        if (std::filesystem::is_directory(FilePath(file), error))
            return Out().Error("cannot read the script " + file + ": it is a folder", "name a script file in it"),
                   Out().Finish();
        // Binary, so the bytes arrive untranslated on Windows too; SplitLine deals with the
        // carriage returns.
        stream.open(FilePath(file), std::ios::binary);
        if (!stream)
            return Out().Error("cannot read the script " + file + ": " + std::strerror(errno), "check the path"),
                   Out().Finish();
    }
    std::istream& in = file == "-" ? std::cin : stream;
    Session& session = CurrentSession();
    // Verbs look at this to leave things running between lines: RunListen, for one, returns with
    // the device still listening and notes it in session.listening.
    session.script = true;
    program.jsonLines = program.json;
    int status = 0;
    size_t number = 0;
    // The interrupt is looked at before each read, so after Ctrl-C no further line is taken. A
    // last line without a line end still runs.
    for (std::string line; !Interrupted() && std::getline(in, line);) {
        // Blank and comment lines count too, so the number matches the one an editor shows.
        ++number;
        std::vector<std::string> words;
        if (!SplitLine(line, &words)) {
            // The line never reaches RunVerb, which would otherwise begin the document, so it is
            // begun here.
            Out().Begin("script", "kovractl script FILE|- [--keep-going]", program.json ? Output::Mode::JsonLines : Output::Mode::Text);
            Out().Set("line", number);
            Out().Usage("line " + std::to_string(number) + ": a quote is not closed", "close it");
            status = std::max(status, Out().Finish());
            if (!keepGoing) break;
            continue;
        }
        if (words.empty()) continue;
        // What the callback heard during and after the line before, before this line's output.
        if (program.kovra.handle) PrintQueuedEvents(program.kovra);
        // The echo is for people only; in JSON output the "line" field ties a result to its line.
        if (!program.json) WriteText(stdout, "> " + EscapeControls(line) + "\n");
        const int rc = RunVerb(program, words, number);
        // The worst status wins, not the last: with --keep-going, lines that end in 1, 2 and 0
        // give 2.
        status = std::max(status, rc);
        if (rc != 0 && !keepGoing) break;
    }
    // A read that failed before the end is the script's failure: the lines after it did not run.
    if (!Interrupted() && in.bad()) {
        Out().Begin("script", "kovractl script FILE|- [--keep-going]", program.json ? Output::Mode::JsonLines : Output::Mode::Text);
        // Here the number is that of the last line read, not of the one that failed.
        Out().Set("line", number);
        Out().Error("cannot read the script " + (file == "-" ? std::string("from standard input") : file) +
                        ": the read failed after " + std::to_string(number) + " line(s)",
                    "check the file; the lines before the failure ran");
        status = std::max(status, Out().Finish());
    }
    // What the script left running is stopped, then the library torn down, also after Ctrl-C.
    if (program.kovra.handle) EndSession(program.kovra);
    // Cleared only after EndSession, which still runs with the script marked as active.
    session.script = false;
    // A script cut short by Ctrl-C does not count as a success even if each line that ran had
    // status 0.
    return Interrupted() && status == 0 ? 1 : status;
}

}  // namespace

// The table is private to this file, so other code gets a copy of the texts, in the table's order
// and without the runners.
std::vector<VerbText> VerbReference()
{
    std::vector<VerbText> verbs;
    for (const Verb& v : kVerbs) verbs.push_back({v.name, v.usage, v.help});
    return verbs;
}
const char* GlobalUsage() { return kGlobalUsage; }

}  // namespace kovractl

// Reads the global options, runs one verb and tears down. Usage errors, --version and --help
// return before the verb is run; otherwise the order is the state file's Before, the verb, its
// After, the end of the session and the unloading.
int main(int argc, char** argv)
{
    using namespace kovractl;
    Program program;
    StateFile state;
    std::vector<std::string> words;
    bool help = false;  // --help before the verb: the verbs, or the verb's help
    // Installed before anything is loaded or started, so that Ctrl-C goes to the handler from the
    // first verb on.
    std::signal(SIGINT, OnInterruptSignal);
    // The words as UTF-8: on Windows from the wide command line, whatever the code page.
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argv;
    int count = 0;
    // The result is null on failure; the loop then adds no words. The strings share one block,
    // which a single LocalFree releases.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide && i < count; ++i) args.push_back(Narrow(reinterpret_cast<const KovraChar*>(wide[i])));
    if (wide) LocalFree(wide);
#else
    args.assign(argv + 1, argv + argc);
#endif
    // From here argc counts the words without the program's name, which is why the loop starts at
    // 0.
    argc = static_cast<int>(args.size());
    for (int i = 0; i < argc; ++i) {
        const std::string arg = args[i];
        // The first word that is not a global option is the verb and ends this: "--log x play"
        // sets the log, while a --log after play is handed to play.
        const bool global = words.empty();  // options before the verb; --json anywhere
        // Taken out wherever it stands, so a verb from the command line does not find it among its
        // arguments. The words of a script line do not pass through here.
        if (arg == "--json") {
            program.json = true;
        } else if (global && arg == "--version") {
            // Answered on the spot, so --lib and --json count only when they come before it. A
            // library that is not found is part of the answer, and the status is still 0.
            std::string library = "not loaded";
            std::string error;
            if (LoadKovra(program.libPath, &program.kovra, &error)) library = LibraryVersion(program.kovra);
            else library = "not found (" + error + ")";
            if (program.json) {
                WriteText(stdout, Json({{"tool", kToolVersion}, {"version", KOVRA_VERSION_STRING}, {"build", KOVRA_BUILD_NUMBER},
                                        {"commit", KOVRA_COMMIT}, {"library", library}})
                                      .dump(2) +
                                  "\n");
            } else {
                WriteText(stdout, std::string("kovractl ") + kToolVersion + "\nlibrary " + library + "\n");
            }
            // Called after a failed load too, because the handle stays set when only an export was
            // missing.
            UnloadKovra(&program.kovra);
            return 0;
        } else if (global && (arg == "--log" || arg == "--lib" || arg == "--machine" || arg == "--state")) {
            if (i + 1 >= argc) {
                Out().Begin("", kGlobalUsage, program.json ? Output::Mode::Json : Output::Mode::Text);
                Out().Usage(arg + " needs a value", arg == "--machine" || arg == "--state" ? arg + " FILE" : arg + " PATH");
                return Out().Finish();
            }
            // The next word is the value whatever it looks like, even one that starts with two
            // dashes.
            const std::string value = args[++i];
            if (arg == "--state") {
                state.file = value;
            } else if (arg == "--log") {
                CurrentSession().logPath = value;
            } else if (arg == "--lib") {
                program.libPath = value;
            } else {
                // Recorded apart from the path so that the state file's code can tell that
                // --machine was given.
                state.machineGiven = true;
                // Loaded by the library once it is loaded, before KovraInit.
                CurrentSession().machinePath = value;
            }
        } else if (global && arg == "--help") {
            // Reading goes on, so a verb or a --json after it still counts: "--help watch" prints
            // the help of watch.
            help = true;
        } else if (global && arg.rfind("--", 0) == 0) {
            Out().Begin("", kGlobalUsage, program.json ? Output::Mode::Json : Output::Mode::Text);
            Out().Usage("no option \"" + arg + "\" before the verb", "--machine FILE, --state FILE, --log FILE, --lib PATH, --json, --version");
            return Out().Finish();
        } else {
            words.push_back(arg);
        }
    }
    // Comes before the state file and the library are touched, so asking for help changes neither.
    if (help) {
        Out().Begin("help", kGlobalUsage, program.json ? Output::Mode::Json : Output::Mode::Text);
        return PrintHelp(words.empty() ? "" : words[0]);
    }
    // Runs once all the options are known and before the verb; when it refuses, no library has
    // been loaded and there is nothing to tear down.
    if (!state.file.empty() && !state.Before(program.json)) return 2;
    int status = RunVerb(program, words);
    // Must come before the teardown below, because it is handed the loaded library. The flag tells
    // it whether the run got as far as having a machine; its result replaces the verb's status.
    if (!state.file.empty()) status = state.After(program.kovra, program.machineLoaded && !program.loadFailed, status);
    if (program.kovra.handle) {
        // The session is ended through the table that UnloadKovra empties, so the two cannot
        // change places.
        EndSession(program.kovra);
        UnloadKovra(&program.kovra);
    }
    return status;
}
