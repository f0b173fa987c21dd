// The machine controls of libkovra.so, loaded as kovractl loads it: a machine file built
// anew (or refused with its name), and the machine captured as it is now.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <dlfcn.h>

#include <string>

#include "kovra.h"
#include "kovractl_run.h"
#include "kovra_sim.h"

using nlohmann::json;
using namespace kovractl_test;

namespace {

// Exercises the simulation controls through function pointers taken from the shared library at run
// time. One Library object serves all tests, so the loaded machine and the initialised state carry
// over from one test to the next; each test therefore loads the default machine at its start or
// its end. KovraInit is paired with KovraUnInit because a load is refused while the library is
// initialised. Machines go in as JSON files and come back as JSON text through a callback.
struct Library {
    void* handle = nullptr;
    decltype(&::KovraInit) KovraInit = nullptr;
    decltype(&::KovraUnInit) KovraUnInit = nullptr;
    decltype(&::KovraSimLoadMachine) LoadMachine = nullptr;
    decltype(&::KovraSimCaptureMachine) CaptureMachine = nullptr;
    decltype(&::KovraSimSetEndpointState) SetEndpointState = nullptr;
    decltype(&::KovraSimEndpointId) EndpointId = nullptr;

    Library()
    {
        const std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libkovra.so").string();
        // RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL
        // keeps the library's symbols out of global lookup.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // After a failed load every pointer stays null, so Ready() is false and the tests stop at
        // their first assertion.
        if (!handle) return;
        // Inside the constructor the name means the member, not the global function, so decltype
        // yields the pointer type the cast needs.
        KovraInit = reinterpret_cast<decltype(KovraInit)>(dlsym(handle, "KovraInit"));
        KovraUnInit = reinterpret_cast<decltype(KovraUnInit)>(dlsym(handle, "KovraUnInit"));
        LoadMachine = reinterpret_cast<decltype(LoadMachine)>(dlsym(handle, "KovraSimLoadMachine"));
        CaptureMachine = reinterpret_cast<decltype(CaptureMachine)>(dlsym(handle, "KovraSimCaptureMachine"));
        SetEndpointState = reinterpret_cast<decltype(SetEndpointState)>(dlsym(handle, "KovraSimSetEndpointState"));
        EndpointId = reinterpret_cast<decltype(EndpointId)>(dlsym(handle, "KovraSimEndpointId"));
    }
    bool Ready() const { return KovraInit && KovraUnInit && LoadMachine && CaptureMachine && SetEndpointState && EndpointId; }

    // The capture as JSON (null when the export refused).
    json Capture(uint32_t flags = 0)
    {
        std::string text;
        // Without captures the lambda converts to a plain function pointer; the string it fills
        // travels through context.
        const auto keep = [](const char* t, size_t n, void* context) { static_cast<std::string*>(context)->assign(t, n); };
        // The nullptr becomes a JSON null, which a caller tests with is_null().
        if (CaptureMachine(flags, "test", keep, &text) != 0) return nullptr;
        return json::parse(text);
    }
};

Library& Kovra()
{
    // Built on the first call and kept until the program ends, with no dlclose.
    static Library library;
    return library;
}

TEST(MachineExports, AFileThatCannotBeLoadedIsRefusedWithItsName)
{
    Library& kovra = Kovra();
    ASSERT_TRUE(kovra.Ready());
    const std::filesystem::path dir = ScratchDirectory();
    WriteFile(dir / "truncated.json", "{\"endpoints\": [");
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {dir / "no-such-machine.json", "cannot read"},
        {dir, "cannot read"},  // a folder
        {dir / "truncated.json", "truncated.json:"},
    };
    for (const auto& c : cases) {
        // The prefilled text contains no path, so a call that leaves the buffer untouched fails
        // the checks below.
        char error[1024] = "unchanged";
        EXPECT_EQ(kovra.LoadMachine(c.path.string().c_str(), error, sizeof error), 1u) << c.path;
        EXPECT_NE(std::string(error).find(c.path.string()), std::string::npos) << error;
        EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
        // The machine is left without an audio service.
        EXPECT_EQ(kovra.KovraInit(), KOVRA_INIT_FAILED);
        kovra.KovraUnInit();
    }
    // A tiny error buffer is filled and terminated, a null one allowed.
    char small[8];
    EXPECT_EQ(kovra.LoadMachine((dir / "no-such-machine.json").string().c_str(), small, sizeof small), 1u);
    // Eight bytes hold seven characters and the terminator; the message, which includes the path,
    // is cut to fit.
    EXPECT_EQ(std::string(small).size(), 7u);
    EXPECT_EQ(kovra.LoadMachine(nullptr, nullptr, 0), 0u);  // the default machine again
    EXPECT_EQ(kovra.KovraInit(), KOVRA_OK);
    kovra.KovraUnInit();
}

TEST(MachineExports, AMachineIsNotReplacedUnderAnInitialisedLibrary)
{
    Library& kovra = Kovra();
    ASSERT_TRUE(kovra.Ready());
    ASSERT_EQ(kovra.LoadMachine(nullptr, nullptr, 0), 0u);
    ASSERT_EQ(kovra.KovraInit(), KOVRA_OK);
    const size_t endpoints = kovra.Capture()["endpoints"].size();
    char error[256] = {};
    // The file does not exist, yet the result is 2 and not the 1 of an unreadable file: the
    // initialised state decides first.
    EXPECT_EQ(kovra.LoadMachine((ScratchDirectory() / "no-such-machine.json").string().c_str(), error, sizeof error), 2u);
    EXPECT_NE(std::string(error).find("initialised"), std::string::npos) << error;
    EXPECT_EQ(kovra.Capture()["endpoints"].size(), endpoints);  // unchanged
    kovra.KovraUnInit();
}

TEST(MachineExports, TheCaptureIsTheMachineAsItIsNowAndLoadsAgain)
{
    Library& kovra = Kovra();
    ASSERT_TRUE(kovra.Ready());
    ASSERT_EQ(kovra.LoadMachine(nullptr, nullptr, 0), 0u);
    char id[256] = {};
    ASSERT_EQ(kovra.EndpointId(1, id, sizeof id), 0u);
    ASSERT_EQ(kovra.SetEndpointState(id, 8), 0u);  // unplugged
    const auto StateOf = [&](const json& machine) {
        for (const json& e : machine["endpoints"])
            if (e["id"] == id) return e["state"].get<std::string>();
        return std::string("missing");
    };
    const json machine = kovra.Capture();
    EXPECT_EQ(StateOf(machine), "unplugged");
    EXPECT_EQ(machine["about"], "test");

    // Loaded again, it is the same machine.
    const std::filesystem::path file = ScratchDirectory() / "exported.json";
    WriteFile(file, machine.dump());
    char error[512] = {};
    ASSERT_EQ(kovra.LoadMachine(file.string().c_str(), error, sizeof error), 0u) << error;
    // Whole documents can be compared because Capture() passes the same "test" text each time; the
    // unplugged state has to survive the file.
    EXPECT_EQ(kovra.Capture(), machine);

    // Refused: no sink, a flag it does not know.
    EXPECT_EQ(kovra.CaptureMachine(0, nullptr, nullptr, nullptr), 1u);
    EXPECT_TRUE(kovra.Capture(0x80).is_null());
    // Drops the machine with the unplugged endpoint, which would otherwise stay in the shared
    // library.
    EXPECT_EQ(kovra.LoadMachine(nullptr, nullptr, 0), 0u);
}

}  // namespace
#endif
