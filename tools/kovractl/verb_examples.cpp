// Two examples of every verb, shown by help VERB and in the manual page, and the options
// before the verb.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/level_forms.h"
#include "verb_reference.h"

namespace kovractl {

// Other files see this table through the extern declaration in verb_reference.h, which gives no
// length, and no row marks the end, so a loop there has to stop at kGlobalOptionCount. An option
// without a value holds "" and not null, so the field can be used as text without a test.
const GlobalOption kGlobalOptions[] = {
    {"--machine", "FILE", "run on the simulated machine that FILE describes (a machine file, as capture writes)"},
    {"--state", "FILE", "keep a simulated machine between runs: start on FILE when it exists, write the machine back "
                        "to FILE after the verb"},
    {"--log", "FILE", "switch the library's log on for every verb, into FILE"},
    {"--lib", "PATH", "load this build of the library"},
    {"--json", "", "one JSON document a verb (JSON lines in a script)"},
    {"--version", "", "the tool's version and the library's"},
    {"--help", "", "every verb"},
};
// Counted here because std::size needs the array's full type, which only the definition above
// gives. The count follows the rows when an option is added or removed.
const size_t kGlobalOptionCount = std::size(kGlobalOptions);

namespace {

// The two arrays of a row pair by index: says[0] explains command[0], says[1] explains command[1].
// Both pairs have to be filled: a shorter initialiser still compiles but leaves a null pointer,
// and ExamplesText would then append null to a string, which is undefined. Rows are found by name,
// so their order does not matter to the lookup.
const VerbExample kExamples[] = {
    {"demo", {"kovractl demo", "kovractl --log demo.log demo"}, {"the tour of the default machine", "the same, its log kept in demo.log"}},
    {"devices", {"kovractl devices --all", "kovractl devices --csv > devices.csv"},
     {"both lists and the endpoints the library does not keep", "both lists for a spreadsheet"}},
    {"features", {"kovractl features", "kovractl --json features render:0"},
     {"every device's feature words", "one device's features and their values as JSON"}},
    {"get", {"kovractl get render:0 VolumeControl", "kovractl get render:0 VolumeControl --arg 1"},
     {"the master level in dB", "the level of channel 1"}},
    {"set", {"kovractl set render:0 VolumeControl -10", "kovractl set render:0 EQ_Slider1 5"},
     {"the master level to -10 dB", "an effect parameter, the equaliser's first band, to 5"}},
    {"names", {"kovractl names", "kovractl names VolumeControl"},
     {"every PropertyControl name", "one name with its argument, values and result codes"}},
    {"info", {"kovractl info Speakers", "kovractl --json info capture:0"},
     {"everything of the device whose name starts with Speakers", "the same of capture:0 as JSON"}},
    {"volume", {"kovractl volume render:0 -12.5", "kovractl volume render:0 +3 --clamp"},
     {"the level to -12.5 dB (a number without a leading plus is the level)", "3 dB louder, held at the range's maximum"}},
    {"mute", {"kovractl mute render:0 on", "kovractl mute Headphones toggle"}, {"mute the device", "flip the mute"}},
    {"meter", {"kovractl meter render:0", "kovractl meter render:0 0.5"},
     {"the peak meter", "the simulated endpoint shows a peak of 0.5"}},
    {"format", {"kovractl format render:0", "kovractl format render:0 48000 24 2"},
     {"the device format", "48 kHz, 24-bit, two channels"}},
    {"default", {"kovractl default render:1", "kovractl default Headphones communications"},
     {"render:1 becomes the default for every role", "the default for calls"}},
    {"enable", {"kovractl enable render:1", "kovractl --json enable Headphones"}, {"show the endpoint", "the same, as JSON"}},
    {"disable", {"kovractl disable render:1", "kovractl --state my.json disable render:1"},
     {"hide the endpoint", "hide it in a machine kept in my.json"}},
    {"watch", {"kovractl watch --seconds 10", "kovractl watch --unplug render:1 --jack-events 1"},
     {"every notification for ten seconds", "unplug a jack and stop at its jack event"}},
    {"plug", {"kovractl plug render:1", "kovractl --state my.json plug Headphones"},
     {"plug the jack of render:1 in", "the same in a machine kept in my.json"}},
    {"unplug", {"kovractl unplug render:1", "kovractl --state my.json unplug Headphones"},
     {"unplug the jack of render:1", "the same in a machine kept in my.json"}},
    {"takeover", {"kovractl takeover capture:0", "kovractl --json takeover render:0"},
     {"another application takes the device exclusively", "the monitor's clients as JSON"}},
    {"sleep", {"kovractl sleep 0.5", "kovractl sleep 2"}, {"wait half a second (in a script)", "wait two seconds"}},
    {"play", {"kovractl play tone.wav render:0", "kovractl play tone.wav render:0 --loops 3 --out played.wav"},
     {"play tone.wav as the test sound", "three times, what was played written to played.wav"}},
    {"stop", {"kovractl stop", "kovractl --json stop"}, {"stop and close the test sound", "the same, as JSON"}},
    {"asio", {"kovractl asio", "kovractl asio {CLSID}"}, {"the installed ASIO drivers", "open that driver's control panel"}},
    {"spectrum", {"kovractl spectrum render:0", "kovractl spectrum render:0 --once"},
     {"live spectrum bars until Ctrl-C", "one frame"}},
    {"listen", {"kovractl listen capture:0 --seconds 5", "kovractl listen capture:0 --seconds 2 --takeover"},
     {"hear capture:0 for five seconds", "and see the monitors renew after a takeover"}},
    {"capture", {"kovractl capture --out my-machine.json", "kovractl capture --redact"},
     {"this machine as a machine file", "to standard output, serial-like parts of ids replaced"}},
    {"doctor", {"kovractl doctor", "kovractl --json doctor"},
     {"each step of KovraInit and the lists, in words, with what to do", "the same as one JSON document"}},
    {"replay", {"kovractl replay trace.jsonl --machine capture.json", "kovractl replay bundle.json"},
     {"a host's traced calls again on a captured machine", "a support bundle's trace on its own capture"}},
    {"bundle", {"kovractl bundle --out for-support.json", "kovractl --log kovra.log bundle"},
     {"one file to attach: capture, trace, log, versions, check-up", "with the library's log of this run"}},
    {"panel", {"kovractl panel --open", "kovractl panel --port 8080"},
     {"the browser panel, opened in the browser", "on port 8080"}},
    {"profile", {"kovractl profile save desk.json", "kovractl profile apply desk.json --dry-run"},
     {"every device's settings into desk.json", "what applying desk.json would write, written by nothing"}},
    {"completion", {"kovractl completion bash > /etc/bash_completion.d/kovractl", "kovractl completion zsh > ~/.zfunc/_kovractl"},
     {"completion for bash", "completion for zsh (a folder of $fpath)"}},
    {"manual", {"kovractl manual > kovractl.1", "kovractl manual | man -l -"}, {"the manual page", "read it now"}},
    {"script", {"kovractl script scenario.txt", "kovractl --json script - < scenario.txt"},
     {"one verb a line on one machine", "the same from standard input, one JSON document a line"}},
    {"help", {"kovractl help", "kovractl help volume"}, {"every verb", "one verb with its examples"}},
};

}  // namespace

// Compares the whole name, case included, and returns the first row that matches, so a second row
// for the same verb would never be reached. The pointer leads into the constant table: it stays
// valid for the whole run and the caller must not free it.
const VerbExample* FindVerbExample(const std::string& verb)
{
    for (const VerbExample& e : kExamples)
        if (verb == e.verb) return &e;
    return nullptr;
}

// For "stop" the text is the heading, then "  kovractl stop" with "      stop and close the test
// sound" below it, then the --json pair in the same form. Every line ends in a newline, so a
// caller can append more text directly.
std::string ExamplesText(const std::string& verb)
{
    const VerbExample* e = FindVerbExample(verb);
    if (!e) return "";
    std::string text = "examples:\n";
    // The bound 2 is the length of command and says in VerbExample and has to change with them.
    // The first piece is wrapped in std::string because two char pointers cannot be added.
    for (int i = 0; i < 2; ++i) text += std::string("  ") + e->command[i] + "\n      " + e->says[i] + "\n";
    return text;
}

// The rows come from the host's own table of level forms, which FormsJson reads too, so the text
// and the JSON document list the same forms in the same order. Another verb with forms needs a
// branch in both functions.
std::string FormsText(const std::string& verb)
{
    if (verb != "volume") return "";
    std::string text = "LEVEL:\n";
    for (const kovra::host::LevelFormRow& row : kovra::host::kLevelFormRows)
        text += std::string("  ") + row.forms + "\n      " + row.means + "\n";
    return text;
}

Json FormsJson(const std::string& verb)
{
    // Made an array before the test, so a verb without forms still answers [] and a reader of the
    // document can loop over it unconditionally.
    Json forms = Json::array();
    if (verb == "volume")
        for (const kovra::host::LevelFormRow& row : kovra::host::kLevelFormRows)
            forms.push_back({{"forms", row.forms}, {"means", row.means}});
    return forms;
}

// Scans the usage text for "--" and takes the word that starts there. "DEVICE [--once] [--frames
// N]" gives --once and --frames: the bracket ends the first word and the space ends the second, so
// value names such as N never get in.
std::vector<std::string> UsageOptions(const std::string& usage)
{
    std::vector<std::string> options;
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        // Starts past the two dashes, so end is at least at + 2 even when nothing follows them.
        // The cast in the loop below is needed because isalnum is undefined for a negative char,
        // which a non-ASCII byte can be.
        size_t end = at + 2;
        while (end < usage.size() && (std::isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '-')) ++end;
        const std::string word = usage.substr(at, end - at);
        // The length test drops a bare "--", and --FIELD is left out by exact match. Searching the
        // result itself for repeats keeps the order of first appearance, which a sorted set would
        // lose.
        if (word.size() > 2 && word != "--FIELD" && std::find(options.begin(), options.end(), word) == options.end())
            options.push_back(word);
        // The loop adds 2 before it searches again, so the next search begins exactly at end. In
        // the usage above --once starts at 8 and ends before 14; at becomes 12 and the search
        // resumes at 14. A double dash inside a word is therefore not taken as a second option,
        // and each pass moves forward.
        at = end - 2;
    }
    return options;
}

}  // namespace kovractl
