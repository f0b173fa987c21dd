// --state FILE: see state_file.h.
#include "state_file.h"

#include <cstdlib>
#include <filesystem>

#include "commands.h"

namespace kovractl {
namespace {

// KOVRA_MACHINE, which the library reads when it loads.
void NameMachine(const std::string& path)
{
#ifdef _WIN32
    _wputenv_s(L"KOVRA_MACHINE", reinterpret_cast<const wchar_t*>(KovraText(path).c_str()));
#else
    setenv("KOVRA_MACHINE", path.c_str(), 1);
#endif
}

int StateUsage(const std::string& message, const std::string& hint, bool json)
{
    Out().Begin("", "kovractl --state FILE VERB [ARGUMENTS]", json ? Output::Mode::Json : Output::Mode::Text);
    Out().Usage(message, hint);
    return Out().Finish();
}

}  // namespace

bool StateFile::Before(KovraLibrary& kovra, const std::string& libPath, bool json)
{
    if (machineGiven)
        return StateUsage("--machine and --state both name the machine", "--state FILE alone: it starts on FILE when it exists",
                          json) == 0;
    std::error_code error;
    if (std::filesystem::exists(FilePath(file), error)) NameMachine(file);
    std::string why;
    if (!LoadKovra(libPath, &kovra, &why))
        return StateUsage("--state needs the library: " + why, "put the library beside kovractl, or name it with --lib", json) ==
               0;
    if (!kovra.simulated || !kovra.KovraSimSaveMachine)
        return StateUsage("--state keeps a simulated machine; this library runs on a real one (or cannot save its machine)",
                          "run it with the library over the simulated system (libkovra.so)", json) == 0;
    return true;
}

int StateFile::After(KovraLibrary& kovra, int status)
{
    // A usage error changed nothing; a machine that could not be loaded has no endpoints,
    // and writing it would lose the file the user keeps.
    if (status == 2 || kovra.KovraSimEndpointCount() == 0) return status;
    if (kovra.KovraSimSaveMachine(file.c_str()) == 0) return status;
    // Standard output holds the verb's document; the failure goes to standard error.
    WriteText(stderr, "kovractl: --state: cannot write the machine to " + file +
                          "\n  try: give --state a path in a folder you can write\n");
    return status == 0 ? 1 : status;
}

}  // namespace kovractl
