// The base of every library test: a small simulated machine, a clean fault plan and
// registry, a recorder for the host callback, a Start that builds a machine (bent per test)
// and brings the library up on it, the host's buffer and the argument form the commands
// take, temporary files, and at the end of each test the check that the library gave back
// everything it obtained from the simulated system: COM references and initialisations,
// kernel handles, registry keys, BSTRs, notification registrations, listen sessions, wave
// outputs and RIFF files. A test that leaves something behind on purpose says what and why
// (AllowLeftBehind); nothing is skipped silently. (Task memory is not among the kinds: the
// simulated machine holds task memory of its own from Build to the next Reset, so only a
// test that counts around one call sees the library's.)
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "kovra.h"
#include "platform/platform.h"
#include "sim/driver/jack_events.h"
#include "sim/machine/default_machine_file.h"
#include "sim/machine/faults.h"
#include "sim/machine/machine.h"
#include "machine_format/machine_file.h"
#include "sim/machine/tracking.h"
#include "sim/windows/com.h"
#include "sim/windows/kernel.h"
#include "sim/windows/listen_server.h"
#include "sim/windows/media.h"
#include "sim/windows/modules.h"
#include "sim/windows/registry.h"

namespace kovra::test {

struct Event {
    uint32_t dataFlow, deviceId, controlKind, event;
    bool operator==(const Event& o) const
    {
        return dataFlow == o.dataFlow && deviceId == o.deviceId && controlKind == o.controlKind && event == o.event;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Event& e)
{
    return out << "(" << std::hex << e.dataFlow << ", " << e.deviceId << ", " << std::dec << e.controlKind << ", "
               << e.event << ")";
}

// Records what reaches the host callback, from any thread.
class EventRecorder {
public:
    static EventRecorder& Instance()
    {
        static EventRecorder recorder;
        return recorder;
    }
    static void KOVRA_CALL Callback(uint32_t flow, uint32_t id, uint32_t kind, uint32_t event)
    {
        EventRecorder& r = Instance();
        std::lock_guard<std::mutex> hold(r.lock_);
        r.events_.push_back({flow, id, kind, event});
        r.threads_.push_back(platform::GetCurrentThreadId());
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock_);
        events_.clear();
        threads_.clear();
    }
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    std::vector<DWORD> Threads()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return threads_;
    }

private:
    std::mutex lock_;
    std::vector<Event> events_;
    std::vector<DWORD> threads_;
};

inline const WCHAR* kSpeakers = WIDE("{0.0.0.00000000}.{00000000-0000-0000-0000-000000000001}");
inline const WCHAR* kHeadphones = WIDE("{0.0.0.00000000}.{00000000-0000-0000-0000-000000000002}");
inline const WCHAR* kMicrophone = WIDE("{0.0.1.00000000}.{00000000-0000-0000-0000-000000000011}");

// UTF-8 text as the library's wide text.
inline platform::WString W(const char* utf8) { return platform::FromUtf8(utf8); }

// The host's 1024-byte buffer, followed by a guard that nothing may touch.
struct HostBuffer {
    static constexpr size_t kUnits = 512;
    static constexpr size_t kGuardUnits = 64;
    static constexpr KovraChar kFill = 0xA5A5;

    HostBuffer() { Fill(kFill); }
    void Fill(KovraChar unit) { std::fill(std::begin(units), std::end(units), unit); }
    // A set's value: the first four bytes.
    void Put(uint32_t value)
    {
        Fill(kFill);
        std::memcpy(units, &value, sizeof value);
    }
    std::string Text() const
    {
        size_t n = 0;
        while (n < kUnits && units[n] != 0) ++n;
        return platform::ToUtf8(platform::WStringView(units, n));
    }
    bool Cleared() const
    {
        return std::all_of(units, units + kUnits, [](KovraChar u) { return u == 0; });
    }
    bool Untouched() const
    {
        return std::all_of(units, units + kUnits + kGuardUnits, [](KovraChar u) { return u == kFill; });
    }
    bool GuardIntact() const
    {
        return std::all_of(units + kUnits, units + kUnits + kGuardUnits, [](KovraChar u) { return u == kFill; });
    }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(units); }

    KovraChar units[kUnits + kGuardUnits];
    KovraChar* pointer = units;
};

// The address of a pointer to a value, as the commands take their argument; `Null()` has a
// null pointer behind it.
template <class T>
class Indirect {
public:
    explicit Indirect(T value) : value_(value), pointer_(&value_) {}
    Indirect(const Indirect&) = delete;
    Indirect& operator=(const Indirect&) = delete;
    uint64_t Argument() const { return reinterpret_cast<uintptr_t>(&pointer_); }
    static Indirect Null() { return Indirect(); }
    T& value() { return value_; }

private:
    Indirect() : value_{}, pointer_(nullptr) {}
    T value_;
    const T* pointer_;
};

// The argument of a command as PropertyControl takes it: none (0), a raw value (an
// Indirect's Argument(), say), or a selector, passed as the address of a pointer to its
// value (a null selector passes no argument). It lives for the call it is made for.
class CommandArgument {
public:
    CommandArgument() = default;
    template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    CommandArgument(I raw) : raw_(static_cast<uint64_t>(raw))
    {
    }
    CommandArgument(const uint32_t* selector) : selector_(selector ? *selector : 0), pointer_(selector ? &selector_ : nullptr)
    {
    }
    CommandArgument(const CommandArgument&) = delete;
    CommandArgument& operator=(const CommandArgument&) = delete;
    uint64_t Raw() const { return pointer_ ? reinterpret_cast<uintptr_t>(&pointer_) : raw_; }

private:
    uint64_t raw_ = 0;
    uint32_t selector_ = 0;
    const uint32_t* pointer_ = nullptr;
};

// What the library must have given back when a test ends.
enum class Kept : size_t {
    ComReferences,
    ComInitialisations,
    Handles,
    RegistryKeys,
    Bstrs,
    Registrations,
    ListenSessions,
    WaveOutputs,
    RiffFiles,
};

// Notification registrations the library made with the simulated system: endpoint-
// notification clients of the device enumerator, control-change callbacks of parts,
// endpoint-volume and session callbacks of endpoints, jack events with the driver.
inline int64_t RegistrationCount()
{
    const sim::Machine& m = sim::Machine::Current();
    return int64_t(m.RegisteredClientCount() + m.ControlChangeRegistrationCount() +
                   m.EndpointVolumeRegistrationCount() + m.SessionRegistrationCount() +
                   sim::JackEventRegistrationCount());
}

inline std::string DescribeRegistrations()
{
    const sim::Machine& m = sim::Machine::Current();
    return std::to_string(m.RegisteredClientCount()) + " endpoint-notification client(s), " +
           std::to_string(m.ControlChangeRegistrationCount()) + " control-change callback(s), " +
           std::to_string(m.EndpointVolumeRegistrationCount()) + " endpoint-volume callback(s), " +
           std::to_string(m.SessionRegistrationCount()) + " session callback(s), " +
           std::to_string(sim::JackEventRegistrationCount()) + " jack event(s)";
}

// How each kind is counted, and whether the count at the end is compared with the one at
// the start of the test (the simulated system keeps some for the whole process, and a test
// that was allowed to leave something leaves it to the next) or must be zero.
struct KeptCheck {
    Kept kind;
    const char* what;
    int64_t (*count)();
    bool fromStart;
    std::string (*describe)();
};

inline constexpr KeptCheck kKeptChecks[] = {
    {Kept::ComReferences, "COM references", [] { return int64_t(sim::ExternalReferenceCount()); }, false,
     &sim::DescribeExternalReferences},
    {Kept::ComInitialisations, "COM initialisations", [] { return int64_t(sim::ComInitCount()); }, false, nullptr},
    {Kept::Handles, "open handles", [] { return int64_t(sim::OpenHandleCount()); }, true, nullptr},
    {Kept::RegistryKeys, "open registry keys", [] { return int64_t(sim::OpenKeyCount()); }, true, nullptr},
    {Kept::Bstrs, "BSTRs", [] { return int64_t(sim::OutstandingBstrs()); }, true, nullptr},
    {Kept::Registrations, "notification registrations", &RegistrationCount, false, &DescribeRegistrations},
    {Kept::ListenSessions, "listen sessions", [] { return int64_t(sim::ListenSessions().size()); }, false, nullptr},
    {Kept::WaveOutputs, "open wave outputs", [] { return int64_t(sim::OpenWaveOutCount()); }, false, nullptr},
    {Kept::RiffFiles, "open RIFF files", [] { return int64_t(sim::OpenMmioFileCount()); }, false, nullptr},
};
inline constexpr size_t kKeptKinds = std::size(kKeptChecks);
constexpr bool KeptChecksInOrder()
{
    for (size_t i = 0; i < kKeptKinds; ++i)
        if (static_cast<size_t>(kKeptChecks[i].kind) != i) return false;
    return true;
}
static_assert(KeptChecksInOrder(), "one check per kind, in the order of Kept");

// A change to a machine description before it is built.
using MachineBend = std::function<void(sim::MachineDescription&)>;

// Whether Start opens the library's log (in a temporary file that Log() reads).
enum class Logging { Off, On };

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::FaultPlan::Reset();
        sim::ResetModules();
        sim::Machine& m = sim::Machine::Current();
        m.Reset();
        sim::ClearRegistry();
        sim::RegisterDefaultClasses();
        AddEndpoint(kSpeakers, eRender, DEVICE_STATE_ACTIVE, WIDE("Speakers"));
        AddEndpoint(kHeadphones, eRender, DEVICE_STATE_ACTIVE, WIDE("Headphones"));
        AddEndpoint(kMicrophone, eCapture, DEVICE_STATE_ACTIVE, WIDE("Microphone"));
        m.Flush();
        EventRecorder::Instance().Clear();
        RegisterCallbackFunction(&EventRecorder::Callback, nullptr);
        for (size_t i = 0; i < kKeptKinds; ++i) {
            atStart_[i] = kKeptChecks[i].fromStart ? kKeptChecks[i].count() : 0;
            allowed_[i] = 0;
            reasons_[i].clear();
        }
    }

    void TearDown() override
    {
        KovraUnInit();
        EnableLogFile(0, nullptr);
        sim::Machine::Current().Flush();
        RegisterCallbackFunction(nullptr, nullptr);
        sim::FaultPlan::Reset();
        for (const std::string& kept : LeftBehind()) ADD_FAILURE() << kept;
        for (const auto& path : files_) std::filesystem::remove(path);
    }

    // What differs now from what the test may hold once the library is down, one line per
    // kind ("open handles: 2 more than allowed"); empty when nothing does.
    std::vector<std::string> LeftBehind() const
    {
        std::vector<std::string> kept;
        for (size_t i = 0; i < kKeptKinds; ++i) {
            const KeptCheck& check = kKeptChecks[i];
            const int64_t more = check.count() - int64_t(ExpectedCount(check.kind));
            if (more == 0) continue;
            std::string line = std::string(check.what) + ": " + std::to_string(more < 0 ? -more : more) +
                               (more > 0 ? " more" : " fewer") + " than allowed";
            if (!reasons_[i].empty()) line += " (allowed: " + reasons_[i] + ")";
            if (check.describe) line += "; " + check.describe();
            kept.push_back(line);
        }
        return kept;
    }

    // A test that leaves `count` more of `what` behind on purpose (a platform call that
    // fails to close leaves it open, as on Windows), and why. The end-of-test check then
    // expects exactly that many more.
    void AllowLeftBehind(Kept what, size_t count, const std::string& why)
    {
        const size_t i = static_cast<size_t>(what);
        allowed_[i] += static_cast<int64_t>(count);
        if (reasons_[i].find(why) == std::string::npos) reasons_[i] += (reasons_[i].empty() ? "" : "; ") + why;
        RecordProperty("allowed_left_behind", std::string(kKeptChecks[i].what) + ": " + reasons_[i]);
    }

    // The count of `what` the test may hold now that the library is down: the count at its
    // start (or zero) and what it was allowed to leave.
    size_t ExpectedCount(Kept what) const
    {
        const size_t i = static_cast<size_t>(what);
        return static_cast<size_t>(atStart_[i] + allowed_[i]);
    }

    // The description of the default machine (machines/default.json), to bend and Start.
    void UseDefaultMachine()
    {
        std::string error;
        description_ = {};
        ASSERT_TRUE(sim::ParseMachineDescription(sim::DefaultMachineJson(), "default.json", &description_, &error))
            << error;
    }

    // Builds description_ after `bend` changed it, opens the library's log when asked,
    // initialises the library and builds its device lists; the notifications of the build
    // are delivered and forgotten, and Started() completes what the fixture needs.
    void Start(const MachineBend& bend = {}, Logging logging = Logging::Off)
    {
        if (bend) bend(description_);
        sim::Machine::Current().Build(description_);
        sim::Machine::Current().Flush();
        if (logging == Logging::On) {
            log_ = TempFile("library.log");
            ASSERT_EQ(EnableLogFile(1, Wide(log_).c_str()), KOVRA_OK);
        }
        ASSERT_EQ(KovraInit(), KOVRA_OK);
        ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
        sim::Machine::Current().Flush();
        EventRecorder::Instance().Clear();
        Started();
    }
    // What a fixture looks up once the library is up (its devices, say).
    virtual void Started() {}

    // PropertyControl as the host calls it: a get (flag 0) or a set (flag 1) of `name` on
    // `device` through `buffer`.
    static uint32_t Call(const tDeviceIdentifier& device, const char* name, HostBuffer& buffer, uint8_t flag,
                         const CommandArgument& argument = {})
    {
        const platform::WString wide = W(name);
        return PropertyControl(&device, wide.c_str(), &buffer.pointer, argument.Raw(), flag);
    }
    static uint32_t Get(const tDeviceIdentifier& device, const char* name, HostBuffer& buffer,
                        const CommandArgument& argument = {})
    {
        return Call(device, name, buffer, 0, argument);
    }
    // A set of a value (an integer, or the bits of a four-byte float), which the host puts at the start
    // of its buffer; without a buffer, a fresh one.
    template <class T>
    static uint32_t Set(const tDeviceIdentifier& device, const char* name, T value, HostBuffer& buffer,
                        const CommandArgument& argument = {})
    {
        uint32_t raw = 0;
        if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            raw = static_cast<uint32_t>(value);
        } else {
            static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>, "a set's value is four bytes");
            std::memcpy(&raw, &value, sizeof raw);
        }
        buffer.Put(raw);
        return Call(device, name, buffer, 1, argument);
    }
    template <class T>
    static uint32_t Set(const tDeviceIdentifier& device, const char* name, T value, const CommandArgument& argument = {})
    {
        HostBuffer buffer;
        return Set(device, name, value, buffer, argument);
    }

    // What the log Start opened holds so far (the library flushes each record).
    std::string Log() const { return ReadAll(log_); }

    static void AddEndpoint(const WCHAR* id, EDataFlow flow, DWORD state, const WCHAR* name)
    {
        sim::EndpointDescription d;
        d.id = id;
        d.flow = flow;
        d.state = state;
        d.friendlyName = name;
        sim::Machine::Current().AddEndpoint(d);
    }

    // "kovra-PID-": the process id keeps test runs that share the temporary folder (the suite
    // and its sanitizer build at once, say) out of each other's files.
    static std::string TempFilePrefix()
    {
#ifdef _WIN32
        const long process = _getpid();
#else
        const long process = getpid();
#endif
        return "kovra-" + std::to_string(process) + "-";
    }

    // A fresh file path in the temporary folder, removed after the test; a parameterised
    // test's name holds a slash, which becomes an underscore.
    std::filesystem::path TempFile(const std::string& name)
    {
        std::string flat = TempFilePrefix() + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name;
        for (char& ch : flat)
            if (ch == '/' || ch == ' ') ch = '_';
        auto path = std::filesystem::temp_directory_path() / flat;
        std::filesystem::remove(path);
        files_.push_back(path);
        return path;
    }

    static platform::WString Wide(const std::filesystem::path& path) { return platform::FromUtf8(path.string()); }

    static std::string ReadAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }

    // The machine Start builds: a fixture chooses it in SetUp, a test may bend it before.
    sim::MachineDescription description_;
    std::filesystem::path log_;
    std::vector<std::filesystem::path> files_;

private:
    int64_t atStart_[kKeptKinds] = {};
    int64_t allowed_[kKeptKinds] = {};
    std::string reasons_[kKeptKinds];
};

}  // namespace kovra::test
