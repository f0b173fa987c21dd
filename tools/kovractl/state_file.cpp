// --state FILE: see state_file.h.
#include "state_file.h"

#include <filesystem>
#include <fstream>

#include "commands.h"

namespace kovractl {
namespace {

int StateUsage(const std::string& message, const std::string& hint, bool json)
{
    Out().Begin("", "kovractl --state FILE VERB [ARGUMENTS]", json ? Output::Mode::Json : Output::Mode::Text);
    Out().Usage(message, hint);
    return Out().Finish();
}

void KeepText(const char* text, size_t length, void* context) { static_cast<std::string*>(context)->assign(text, length); }

bool WriteMachine(KovraLibrary& kovra, const std::string& file)
{
    std::string text;
    const std::string about = "Kept by kovractl --state " + file + " from the simulated machine, not from a real one.";
    if (kovra.KovraSimCaptureMachine(0, about.c_str(), KeepText, &text) != 0) return false;
    std::ofstream out(FilePath(file), std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

bool StateFile::Before(bool json)
{
    if (machineGiven)
        return StateUsage("--machine and --state both name the machine", "--state FILE alone: it starts on FILE when it exists",
                          json) == 0;
    CurrentSession().statePath = file;
    std::error_code error;
    if (std::filesystem::exists(FilePath(file), error)) CurrentSession().machinePath = file;
    return true;
}

int StateFile::After(KovraLibrary& kovra, bool machineLoaded, int status)
{
    // A usage error changed nothing; a verb that never loaded the library or its machine
    // has no machine to keep.
    if (status == 2 || !kovra.handle || !machineLoaded || !kovra.KovraSimCaptureMachine) return status;
    if (WriteMachine(kovra, file)) return status;
    // Standard output holds the verb's document; the failure goes to standard error.
    WriteText(stderr, "kovractl: --state: cannot write the machine to " + file +
                          "\n  try: give --state a path in a folder you can write\n");
    return status == 0 ? 1 : status;
}

}  // namespace kovractl
