// The manual page kovractl.1, in roff, from what help and docs/commands.md are written from:
// the verb table, the options before the verb, each verb's examples, and the command
// reference's PropertyControl names (src/reference). The build writes it beside kovractl;
// kovractl manual prints it.
#include <string>

#include "commands.h"
#include "host/level_forms.h"
#include "reference/command_reference.h"
#include "verb_reference.h"

namespace kovractl {
namespace {

namespace ref = kovra::reference;

// Text as roff reads it: backslashes and minus signs escaped, a line that would start with
// a control character guarded.
std::string Roff(const std::string& text)
{
    // The result is meant for whole pieces of text. A caller adds font switches such as \fB
    // outside this call, because a backslash passed in comes out as \e and would print as a
    // literal character.
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // In roff \& is a zero-width character, so ".wav" becomes "\&.wav" and still prints as
        // .wav, where a bare leading dot would be taken for a request and the line lost. At the
        // first character of the text it is added even if the caller puts something before it,
        // which does no harm.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        // A line break is kept as it is and arms the guard again for the next character.
        lineStart = c == '\n';
    }
    return out;
}

// The help text joined into one paragraph (its line breaks are for a terminal).
std::string Paragraph(std::string text)
{
    // Breaks are replaced before escaping, so "one\n.two" becomes "one .two", where the dot is no
    // longer at a line start and needs no guard.
    for (char& c : text)
        if (c == '\n') c = ' ';
    return Roff(text);
}

// The level forms, from the rule's own rows.
std::string LevelSection()
{
    std::string section = ".SH LEVELS\n\\fBvolume\\fR \\fIDEVICE LEVEL\\fR reads LEVEL as follows.\n";
    // After .TP the next line is the tag and what follows is the indented body. Roff keeps line
    // breaks, so one inside forms would end the tag early.
    for (const kovra::host::LevelFormRow& row : kovra::host::kLevelFormRows)
        section += std::string(".TP\n\\fB") + Roff(row.forms) + "\\fR\n" + Roff(row.means) + "\n";
    return section + ".PP\n\\fB\\-\\-scalar\\fR \\fIX\\fR sets the level as a scalar from 0 to 1.\n";
}

// Appended to the page unescaped, as are the other fixed sections: minus signs, fonts and requests
// are written in roff by hand here, with each backslash doubled for C++.
const char kDevices[] =
    ".SH DEVICES\n"
    "A \\fIDEVICE\\fR is \\fBrender:\\fR\\fIN\\fR or \\fBcapture:\\fR\\fIN\\fR (the ids of \\fBdevices\\fR), an endpoint id,\n"
    "a friendly name or the unique start of one (any case), \\fBdefault\\fR or \\fBdefault:\\fR\\fIROLE\\fR (the render\n"
    "default of console, multimedia or communications), \\fBdefault\\-capture\\fR[\\fB:\\fR\\fIROLE\\fR] the same of the\n"
    "capture list.\n";

const char kProfiles[] =
    ".SH PROFILES\n"
    "\\fBprofile save\\fR \\fIFILE\\fR [\\fIDEVICE\\fR...] writes every setting that can be read and written back (levels per\n"
    "channel, mute, format, default roles, enable state, analog paths, feature switches, persisted effect parameters)\n"
    "of every device or the named ones, keyed by endpoint id; \\fBprofile diff\\fR \\fIFILE\\fR lists what differs from\n"
    "the machine; \\fBprofile apply\\fR \\fIFILE\\fR [\\fB\\-\\-dry\\-run\\fR] writes the differences back and reports each\n"
    "write. The format is docs/profile\\-format.md; a malformed profile is refused naming its file, line and key.\n";

const char kExit[] =
    ".SH EXIT STATUS\n"
    ".TP\n\\fB0\\fR\nevery library call the verb made succeeded\n"
    ".TP\n\\fB1\\fR\na library call failed, or a file could not be read or written\n"
    ".TP\n\\fB2\\fR\na usage error: a word the verb cannot read, a device that is not there\n";

}  // namespace

// Builds the page as one string and writes nothing itself; sections appear in the order they are
// appended.
std::string ManualPage()
{
    std::string page = ".\\\" kovractl.1, written by kovractl manual from its verb table and the command reference.\n";
    page += ".TH KOVRACTL 1 \"\" \"kovractl " + Roff(kToolVersion) + "\" \"User Commands\"\n";
    page += ".SH NAME\nkovractl \\- inspect and configure the audio devices through the kovra library\n";
    page += ".SH SYNOPSIS\n.B kovractl\n";
    for (size_t i = 0; i < kGlobalOptionCount; ++i) {
        const GlobalOption& o = kGlobalOptions[i];
        // These two are left out of the synopsis only; the loop under OPTIONS lists every row.
        if (std::string(o.name) == "--version" || std::string(o.name) == "--help") continue;
        // An empty value marks an option without an argument, and value must not be null, since
        // its first character is read. Name --x with value N gives [\fB\-\-x\fR \fIN\fR].
        page += std::string("[\\fB") + Roff(o.name) + "\\fR" + (*o.value ? std::string(" \\fI") + o.value + "\\fR" : "") + "]\n";
    }
    page += "\\fIVERB\\fR [\\fIARGUMENTS\\fR]\n.br\n.B kovractl help\n[\\fIVERB\\fR]\n";
    page += ".SH DESCRIPTION\nkovractl loads the library through its exports as a control panel does (libkovra.so over\n"
            "the simulated machine, or kovractl.exe beside kovra.dll) and runs one verb, or a script of verbs on one\n"
            "machine. With \\fB\\-\\-json\\fR every verb prints one JSON document.\n";
    page += ".SH OPTIONS\n";
    for (size_t i = 0; i < kGlobalOptionCount; ++i) {
        const GlobalOption& o = kGlobalOptions[i];
        page += std::string(".TP\n\\fB") + Roff(o.name) + "\\fR" + (*o.value ? std::string(" \\fI") + o.value + "\\fR" : "") +
                "\n" + Paragraph(o.help) + "\n";
    }
    page += ".SH VERBS\n";
    for (const VerbText& v : VerbReference()) {
        page += ".TP\n\\fB" + Roff(v.name) + "\\fR" + (v.usage.empty() ? "" : " " + Roff(v.usage)) + "\n" + Paragraph(v.help) + "\n";
        // A verb without an example gets a null pointer here and no block. The .RS and .RE must
        // stay paired inside this branch, or the verbs after it would stay indented.
        if (const VerbExample* e = FindVerbExample(v.name)) {
            page += ".RS\n";
            // Each example supplies two commands and two explanations; the bound has to follow the
            // size of those arrays.
            for (int i = 0; i < 2; ++i) page += ".PP\n.B " + Roff(e->command[i]) + "\n.br\n" + Roff(e->says[i]) + "\n";
            page += ".RE\n";
        }
    }
    page += kDevices;
    page += LevelSection();
    page += kProfiles;
    page += ".SH PROPERTYCONTROL NAMES\nThe names \\fBget\\fR and \\fBset\\fR take, from the command reference compiled into\n"
            "the tool (the rows of docs/commands.md; \\fBkovractl names\\fR \\fINAME\\fR tells one in full).\n";
    // The tag carries the name with its access and devices in brackets, and the summary becomes
    // the body.
    for (const ref::CommandReference& c : ref::Commands())
        page += std::string(".TP\n\\fB") + Roff(c.name) + "\\fR (" + Roff(ref::AccessName(c.access)) + "; " +
                Roff(ref::DevicesName(c.devices)) + ")\n" + Paragraph(c.summary) + "\n";
    page += ".PP\nEffect parameters (argument none, a u32 value):\n";
    for (const ref::EffectParameterReference& e : ref::EffectParameters())
        page += std::string(".TP\n\\fB") + Roff(e.name) + "\\fR\n" + ref::CategoryName(e.category) +
                (e.persisted ? ", kept in FxProperties" : "") + "\n";
    page += kExit;
    page += ".SH SEE ALSO\nThe README's kovractl section; docs/commands.md; docs/profile\\-format.md.\n";
    return page;
}

}  // namespace kovractl
