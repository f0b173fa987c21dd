// The verbs as data for what describes them apart from running them: help's examples, the
// shell completion scripts and the manual page. The rows themselves are main.cpp's verb
// table.
#pragma once
#include <string>
#include <vector>

#include "commands.h"

namespace kovractl {

struct VerbText {
    std::string name;
    std::string usage;  // the arguments after the verb
    std::string help;   // what it does
};
// Every verb, in the order of help.
std::vector<VerbText> VerbReference();
// "kovractl [--machine FILE] ... VERB [ARGUMENTS]"
const char* GlobalUsage();

// The options before the verb, each with its value's name ("" for none) and what it does.
struct GlobalOption {
    const char* name;
    const char* value;
    const char* help;
};
extern const GlobalOption kGlobalOptions[];
extern const size_t kGlobalOptionCount;

// Two examples of a verb, each a command line and what it does; null for a verb without.
struct VerbExample {
    const char* verb;
    const char* command[2];
    const char* says[2];
};
const VerbExample* FindVerbExample(const std::string& verb);
// "examples:\n  kovractl ...   what it does\n..." for help VERB; empty without examples.
std::string ExamplesText(const std::string& verb);

// The forms a verb's value takes, a line each ("LEVEL:\n  +3, +3dB, 3+, 3dB+   a step up...")
// for help VERB; empty for a verb without (volume has the level forms of host/level_forms.h).
std::string FormsText(const std::string& verb);
// The same as [{"forms", "means"}] for help's JSON document; empty for a verb without.
Json FormsJson(const std::string& verb);

// The --OPTION words of a verb's usage, in order, each once.
std::vector<std::string> UsageOptions(const std::string& usage);

// The manual page in roff (manual_page.cpp): the verbs, the options, the forms and the
// PropertyControl names of the command reference.
std::string ManualPage();

// The verbs of profile_command.cpp and completion.cpp.
int RunProfile(KovraLibrary& kovra, const Options& options);
int RunCompletion(KovraLibrary& kovra, const Options& options);
int RunManual(KovraLibrary& kovra, const Options& options);

}  // namespace kovractl
