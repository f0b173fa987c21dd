// Shared test fixture: a small simulated machine, a clean fault plan, a recorder for the
// host callback, and the check that the library let go of every simulated object.
#pragma once
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "kovra.h"
#include "platform/platform.h"
#include "sim/machine/faults.h"
#include "sim/machine/machine.h"
#include "sim/machine/tracking.h"
#include "sim/windows/com.h"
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
        baseLiveObjects_ = sim::LiveObjectCount();
    }

    void TearDown() override
    {
        KovraUnInit();
        EnableLogFile(0, nullptr);
        sim::Machine::Current().Flush();
        RegisterCallbackFunction(nullptr, nullptr);
        sim::FaultPlan::Reset();
        EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
        EXPECT_EQ(sim::ComInitCount(), 0);
        EXPECT_EQ(sim::Machine::Current().RegisteredClientCount(), 0u);
        for (const auto& path : files_) std::filesystem::remove(path);
    }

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

    // A fresh file path in the temporary folder, removed after the test.
    std::filesystem::path TempFile(const std::string& name)
    {
        auto path = std::filesystem::temp_directory_path() /
                    (TempFilePrefix() + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name);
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

    uint64_t baseLiveObjects_ = 0;
    std::vector<std::filesystem::path> files_;
};

}  // namespace kovra::test
