// kovractl completion bash|zsh and kovractl manual [--out FILE].
//
// completion: a completion script for the shell, written from the verb
// table: the verbs, the options before them, each verb's options and words, the devices of
// the machine (asked of kovractl devices --tsv as the line is completed) and the
// PropertyControl names of get and set.
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "host/device_lists.h"
#include "reference/command_reference.h"
#include "verb_reference.h"

namespace kovractl {
namespace {

// The words a verb takes besides devices, files and options.
struct VerbWords {
    const char* verb;
    const char* words;
};
// Completions() compares these names exactly with the verb table's and adds the words to the
// options read from the verb's usage line. A verb absent here gets no such words, and an entry
// whose name matches no verb has no effect.
const VerbWords kVerbWords[] = {
    {"mute", "on off toggle"},
    {"profile", "save apply diff"},
    {"completion", "bash zsh"},
};

// The roles of the default devices, as the host model names them: default's words.
std::string RoleWords()
{
    std::string text;
    // The role is made a std::string because the separator is a plain char pointer, and two char
    // pointers cannot be added.
    for (const char* role : kovra::host::kRoleNames) text += (text.empty() ? "" : " ") + std::string(role);
    return text;
}

// The device forms that name a default: default, default:ROLE, default-capture[:ROLE].
std::string DefaultDeviceForms()
{
    std::string text = "default";
    for (const char* role : kovra::host::kRoleNames) text += std::string(" default:") + role;
    text += " default-capture";
    for (const char* role : kovra::host::kRoleNames) text += std::string(" default-capture:") + role;
    return text;
}

std::string JoinWords(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// These names land unquoted or inside double quotes in the generated shell code, so a name must
// hold no space, quote or dollar sign.
std::string ReferenceNames()
{
    std::vector<std::string> names;
    for (const auto& c : kovra::reference::Commands()) names.push_back(c.name);
    for (const auto& e : kovra::reference::EffectParameters()) names.push_back(e.name);
    return JoinWords(names);
}

// One verb's branch in the case statement of both scripts; the two flags are written there as 0 or
// 1 and tested when a line is completed.
struct VerbCompletion {
    std::string verb;
    std::string words;  // options and words
    bool devices = false;
    bool files = false;
};

std::vector<VerbCompletion> Completions()
{
    std::vector<VerbCompletion> all;
    std::vector<std::string> verbs;
    // The names are gathered in a pass of their own because help, wherever it stands in the table,
    // takes all of them as its words.
    for (const VerbText& v : VerbReference()) verbs.push_back(v.name);
    for (const VerbText& v : VerbReference()) {
        VerbCompletion c;
        c.verb = v.name;
        std::vector<std::string> words = UsageOptions(v.usage);
        // An entry such as "on off toggle" is pushed as one element; JoinWords puts spaces between
        // elements, so the shell later sees three separate words.
        for (const VerbWords& w : kVerbWords)
            if (v.name == w.verb) words.push_back(w.words);
        if (v.name == "default") words.push_back(RoleWords());
        if (v.name == "help") words.push_back(JoinWords(verbs));
        if (v.name == "get" || v.name == "set") words.push_back(ReferenceNames());
        c.words = JoinWords(words);
        // The usage text is searched for its upper-case placeholders, case-sensitively and
        // anywhere in the text. A usage of "capture [--out FILE] [--redact]" sets files but not
        // devices, since the lower-case verb does not match CAPTURE. New usage lines must keep to
        // these placeholders for their arguments to be completed.
        c.devices = v.usage.find("DEVICE") != std::string::npos || v.usage.find("CAPTURE") != std::string::npos ||
                    v.usage.find("ENDPOINT") != std::string::npos;
        c.files = v.usage.find("FILE") != std::string::npos;
        all.push_back(c);
    }
    return all;
}

std::string GlobalWords()
{
    std::vector<std::string> words;
    for (size_t i = 0; i < kGlobalOptionCount; ++i) words.push_back(kGlobalOptions[i].name);
    return JoinWords(words);
}

std::string ValueOptions()
{
    std::vector<std::string> words;
    // An empty value text marks an option that stands alone. The others are joined with "|" into a
    // shell case pattern, which needs at least one name: an empty result would leave bash a branch
    // without a pattern, a syntax error.
    for (size_t i = 0; i < kGlobalOptionCount; ++i)
        if (*kGlobalOptions[i].value) words.push_back(kGlobalOptions[i].name);
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : "|") + w;
    return text;
}

std::string VerbNames()
{
    std::vector<std::string> verbs;
    for (const VerbText& v : VerbReference()) verbs.push_back(v.name);
    return JoinWords(verbs);
}

// Verbs, options and reference names are fixed when the script is generated, so it must be
// generated again after the verb table changes; device names are asked for at completion time. The
// script's loop finds the verb by skipping options, and for a value option also the word after it,
// so that in "--log x.log mute" the verb is mute and not x.log. A word right after a value option
// or --out is completed as a file name before the verb is looked at.
std::string BashScript()
{
    std::string s =
        "# bash completion for kovractl, written by kovractl completion bash:\n"
        "#   kovractl completion bash > ~/.local/share/bash-completion/completions/kovractl\n"
        "_kovractl() {\n"
        "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "    local verbs=\"" + VerbNames() + "\"\n"
        "    local globals=\"" + GlobalWords() + "\"\n"
        "    local i verb=\"\"\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case \"${COMP_WORDS[i]}\" in\n"
        "            " + ValueOptions() + ") ((i++)) ;;\n"
        "            --*) ;;\n"
        "            *) verb=\"${COMP_WORDS[i]}\"; break ;;\n"
        "        esac\n"
        "    done\n"
        "    case \"$prev\" in\n"
        "        " + ValueOptions() + "|--out) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
        "    esac\n"
        "    if [ -z \"$verb\" ]; then COMPREPLY=($(compgen -W \"$verbs $globals\" -- \"$cur\")); return; fi\n"
        "    local words=\"\" devices=0 files=0\n"
        "    case \"$verb\" in\n";
    for (const VerbCompletion& c : Completions())
        s += "        " + c.verb + ") words=\"" + c.words + "\"; devices=" + (c.devices ? "1" : "0") +
             "; files=" + (c.files ? "1" : "0") + " ;;\n";
    // The device query runs the command as the user typed it and discards its error output, which
    // would otherwise appear in the prompt. tail drops the table's heading line and cut keeps the
    // first column. File names are appended with +=, so they join the words and do not replace
    // them.
    s += "    esac\n"
         "    if [ \"$devices\" = 1 ]; then\n"
         "        words=\"$words " + DefaultDeviceForms() + " $(\"${COMP_WORDS[0]}\" devices --tsv 2>/dev/null | tail -n +2 | cut -f1)\"\n"
         "    fi\n"
         "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
         "    if [ \"$files\" = 1 ]; then COMPREPLY+=($(compgen -f -- \"$cur\")); fi\n"
         "}\n"
         "complete -F _kovractl kovractl kovractl.exe\n";
    return s;
}

// Same steps as BashScript, with zsh's conventions: its words array counts from 1, so the command
// is words[1] and the search for the verb starts at 2, where the bash loop starts at 1. The
// candidates are arrays, so lists go in parentheses without quotes.
std::string ZshScript()
{
    std::string s =
        "#compdef kovractl kovractl.exe\n"
        "# zsh completion for kovractl, written by kovractl completion zsh, as _kovractl in a folder of $fpath:\n"
        "#   kovractl completion zsh > ~/.zfunc/_kovractl   (fpath+=~/.zfunc before compinit)\n"
        "local -a verbs globals extra\n"
        "verbs=(" + VerbNames() + ")\n"
        "globals=(" + GlobalWords() + ")\n"
        "local i verb=\"\" devices=0 files=0\n"
        "for ((i = 2; i < CURRENT; i++)); do\n"
        "  case ${words[i]} in\n"
        "    " + ValueOptions() + ") ((i++)) ;;\n"
        "    --*) ;;\n"
        "    *) verb=${words[i]}; break ;;\n"
        "  esac\n"
        "done\n"
        "case ${words[CURRENT-1]} in\n"
        "  " + ValueOptions() + "|--out) _files; return ;;\n"
        "esac\n"
        "if [[ -z $verb ]]; then compadd -- $verbs $globals; return; fi\n"
        "case $verb in\n";
    for (const VerbCompletion& c : Completions())
        s += "  " + c.verb + ") extra=(" + c.words + "); devices=" + (c.devices ? "1" : "0") + "; files=" +
             (c.files ? "1" : "0") + " ;;\n";
    // The (f) flag splits the device query's output at line ends only, so one output line becomes
    // one candidate.
    s += "esac\n"
         "if [[ $devices == 1 ]]; then\n"
         "  extra+=(" + DefaultDeviceForms() + " ${(f)\"$(${words[1]} devices --tsv 2>/dev/null | tail -n +2 | cut -f1)\"})\n"
         "fi\n"
         "compadd -- $extra\n"
         "if [[ $files == 1 ]]; then _files; fi\n";
    return s;
}

// --out FILE, or standard output; the verb's status.
int EmitText(const std::string& what, const std::string& text, const std::string& out)
{
    // With --json the text becomes the value named by what ("script" or "page"), since raw text on
    // standard output would break the JSON document.
    if (out.empty()) {
        if (Out().IsJson()) Out().Set(what, text);
        else WriteText(stdout, text);
        return Out().Status();
    }
    // Binary mode keeps the line ends as "\n" on Windows; a carriage return would be read by the
    // shell as part of a command.
    std::ofstream stream(FilePath(out), std::ios::binary | std::ios::trunc);
    stream << text;
    // Flushing before the test brings out a write error, such as a full disk, that would otherwise
    // surface only when the stream is destroyed, after success was reported.
    stream.flush();
    if (!stream) return Out().Error("cannot write " + out, "give --out a path in a folder you can write");
    Out().Set("file", out);
    return Out().Status();
}

// [--out FILE] after the verb's own words.
bool OutOption(const std::vector<std::string>& a, size_t from, std::string* out, const std::string& example)
{
    // from is the index after the verb's own words: 1 for completion, whose shell name comes
    // first, 0 for manual. When --out is repeated the last one wins. On false the usage error is
    // already reported, so callers just return the status.
    for (size_t i = from; i < a.size(); ++i) {
        if (a[i] == "--out" && i + 1 < a.size()) {
            *out = a[++i];
        } else {
            Out().Usage(a[i] == "--out" ? "--out needs a FILE" : "\"" + a[i] + "\" is one word too many", example);
            return false;
        }
    }
    return true;
}

}  // namespace

int RunCompletion(KovraLibrary&, const Options& options)
{
    const std::vector<std::string>& a = options.arguments;
    const std::string example = "kovractl completion bash, or kovractl completion zsh";
    // Emptiness is tested first because a[0] does not exist without arguments. The match is exact,
    // so "Bash" is refused.
    if (a.empty() || (a[0] != "bash" && a[0] != "zsh"))
        return Out().Usage(a.empty() ? "completion needs a shell" : "no completion for \"" + a[0] + "\"", example);
    std::string out;
    if (!OutOption(a, 1, &out, example)) return Out().Status();
    Out().Set("shell", a[0]);
    return EmitText("script", a[0] == "bash" ? BashScript() : ZshScript(), out);
}

int RunManual(KovraLibrary&, const Options& options)
{
    const std::vector<std::string>& a = options.arguments;
    std::string out;
    if (!OutOption(a, 0, &out, "kovractl manual > kovractl.1, or kovractl manual --out kovractl.1")) return Out().Status();
    return EmitText("page", ManualPage(), out);
}

}  // namespace kovractl
