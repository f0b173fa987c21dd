// A host that gets things wrong, on the default machine: a buffer of exactly 1024 bytes
// with nothing readable or writable after it, for every name and both flags; missing and
// stale pointers and identifiers; a teardown while other threads raise notifications; and
// a thousand init/uninit cycles that must not grow the heap, the handles or the references.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "dispatch/property_control.h"
#include "dispatch_fixture.h"
#include "sim/machine/default_machine.h"
#include "sim/windows/kernel.h"

namespace kovra::test {
namespace {

// `size` bytes that end exactly where an inaccessible page begins: reading or writing one
// byte past them faults at once.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t size) : size_(size)
    {
        const size_t page = PageSize();
        total_ = (size + page - 1) / page * page + page;
#ifdef _WIN32
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        guarded_ = base_ && VirtualProtect(base_ + total_ - page, page, PAGE_NOACCESS, &old);
#else
        void* mapped = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
        guarded_ = base_ && mprotect(base_ + total_ - page, page, PROT_NONE) == 0;
#endif
        data_ = base_ ? base_ + total_ - page - size : nullptr;
        if (data_) std::memset(data_, 0, size);
    }
    ~GuardedBytes()
    {
#ifdef _WIN32
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
        if (base_) munmap(base_, total_);
#endif
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    bool Guarded() const { return guarded_; }
    uint8_t* Data() const { return data_; }
    void Clear() const { std::memset(data_, 0, size_); }

private:
    static size_t PageSize()
    {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    }
    size_t size_ = 0, total_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    bool guarded_ = false;
};

const std::set<uint32_t> kPropertyCodes = {KOVRA_OK,           0x1u,          0x2u,
                                           KOVRA_NOT_FOUND,    KOVRA_NULL_ARGUMENT, KOVRA_WRITE_FAILED,
                                           KOVRA_READ_FAILED,  KOVRA_RENDER_LIST_EMPTY, KOVRA_CAPTURE_LIST_EMPTY,
                                           KOVRA_UNSUPPORTED};

std::vector<const WCHAR*> EveryName()
{
    std::vector<const WCHAR*> names;
    for (const EffectParameterRow& row : kEffectParameterRows) names.push_back(row.name);
    for (const CommandRow& row : kCommandRows) names.push_back(row.name);
    return names;
}

const WCHAR* kSpeakersId = WIDE("{0.0.0.00000000}.{787b3d4a-3152-4edd-8f7d-b4c2527bc3ca}");
const WCHAR* kHeadphonesId = WIDE("{0.0.0.00000000}.{cf529066-33b0-4306-b4ec-0b45bdfc02d9}");

class BadHost : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        std::string error;
        ASSERT_TRUE(sim::BuildDefaultMachine(sim::Machine::Current(), &error)) << error;
        sim::Machine::Current().Flush();
        UseDefaultMachine();  // what Start builds again before the library starts
    }
    static tDeviceIdentifier Listed(uint32_t flow, uint32_t id)
    {
        tDeviceIdentifier device{};
        EXPECT_EQ(GetDeviceById(flow, id, &device), KOVRA_OK);
        return device;
    }
};

// Every name, get and set, on a listed render and capture device and on identifiers no list
// holds, with no argument, with an argument whose pointer is null, and with one pointing to
// a pointer to 16 zero bytes that end at a guard page.
TEST_F(BadHost, EveryNameStaysInsideTheHostsBufferAndItsArgument)
{
    GuardedBytes buffer(kHostBufferBytes), selector(16);
    ASSERT_TRUE(buffer.Guarded() && selector.Guarded()) << "no guard page could be set up";
    Start();
    const tDeviceIdentifier devices[] = {Listed(0, 0), Listed(1, 0), {99, 1, 0, 1}, {0, 2, 7, 1}};
    const void* nullInner = nullptr;
    const void* zeros = selector.Data();
    const uint64_t arguments[] = {0, reinterpret_cast<uintptr_t>(&nullInner), reinterpret_cast<uintptr_t>(&zeros)};

    size_t calls = 0, answered = 0;
    for (const WCHAR* name : EveryName()) {
        for (const tDeviceIdentifier& device : devices) {
            for (uint64_t argument : arguments) {
                for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
                    buffer.Clear();
                    buffer.Data()[0] = flag;  // a set's value: 1, which switches most things on
                    selector.Clear();
                    KovraChar* pointer = reinterpret_cast<KovraChar*>(buffer.Data());
                    const uint32_t rc = PropertyControl(&device, name, &pointer, argument, flag);
                    ++calls;
                    answered += rc == KOVRA_OK;
                    EXPECT_TRUE(kPropertyCodes.count(rc))
                        << platform::ToUtf8(name) << " flag " << int(flag) << " flow " << device.DataFlow << " id "
                        << device.Id << ": 0x" << std::hex << rc;
                    EXPECT_EQ(pointer, reinterpret_cast<KovraChar*>(buffer.Data())) << platform::ToUtf8(name);
                }
            }
        }
    }
    EXPECT_GT(answered, calls / 10) << "too few calls reached a handler's own work";
    EXPECT_EQ(calls, (kCommandCount + std::size(kEffectParameterRows)) * 4 * 3 * 2);
    KovraUnInit();
    sim::Machine::Current().Flush();
    EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
}

// Missing pointers, each where the library answers with a result code.
TEST_F(BadHost, NullPointersAreAnsweredWithTheirCodes)
{
    Start();
    const tDeviceIdentifier speakers = Listed(0, 0), microphone = Listed(1, 0);
    const platform::WString name = W("GetDeviceFriendlyName");
    KovraChar units[512] = {};
    KovraChar* pointer = units;
    KovraChar* nowhere = nullptr;
    struct Case {
        const char* call;
        std::function<uint32_t()> run;
        uint32_t expected;
    };
    const Case cases[] = {
        {"PropertyControl, no identifier", [&] { return PropertyControl(nullptr, name.c_str(), &pointer, 0, 0); },
         KOVRA_NULL_ARGUMENT},
        {"PropertyControl, no name", [&] { return PropertyControl(&speakers, nullptr, &pointer, 0, 0); },
         KOVRA_NULL_ARGUMENT},
        {"PropertyControl get, no buffer", [&] { return PropertyControl(&speakers, name.c_str(), nullptr, 0, 0); },
         KOVRA_NULL_ARGUMENT},
        {"PropertyControl get, null buffer", [&] { return PropertyControl(&speakers, name.c_str(), &nowhere, 0, 0); },
         KOVRA_NULL_ARGUMENT},
        {"PropertyControl set, no buffer",
         [&] { return PropertyControl(&speakers, W("MuteControl").c_str(), nullptr, 0, 1); }, KOVRA_NULL_ARGUMENT},
        {"PropertyControl set, null buffer",
         [&] { return PropertyControl(&speakers, W("MuteControl").c_str(), &nowhere, 0, 1); }, KOVRA_NULL_ARGUMENT},
        {"GetDeviceById", [] { return GetDeviceById(0, 0, nullptr); }, KOVRA_NULL_ARGUMENT},
        {"GetDeviceCount", [] { return GetDeviceCount(1, nullptr); }, KOVRA_NULL_ARGUMENT},
        {"EnableLogFile", [] { return EnableLogFile(1, nullptr); }, KOVRA_NULL_ARGUMENT},
        {"RunListen2Device", [] { return RunListen2Device(nullptr); }, KOVRA_NULL_ARGUMENT},
        {"StopListen2Device", [] { return StopListen2Device(nullptr); }, KOVRA_NULL_ARGUMENT},
        {"PlayTestSound, no identifier", [] { return PlayTestSound(WIDE("x.wav"), 0x3, nullptr); }, KOVRA_NOT_FOUND},
        {"PlayTestSoundLoop, no identifier", [] { return PlayTestSoundLoop(WIDE("x.wav"), 0x3, nullptr, 2); },
         KOVRA_NOT_FOUND},
        {"PlayTestSound, no path", [&] { return PlayTestSound(nullptr, 0x3, &speakers); }, KOVRA_NOT_FOUND},
        {"ShowAsioPanel", [] { return ShowAsioPanel(nullptr); }, KOVRA_UNSUPPORTED},
        {"RunListen2Device, stale identifier",
         [&] {
             tDeviceIdentifier stale = microphone;
             stale.Id = 77;
             return RunListen2Device(&stale);
         },
         KOVRA_NO_DEVICE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.call;
    EXPECT_EQ(units[0], 0) << "no call wrote the buffer it was not given";
    KovraUnInit();
    EXPECT_EQ(KovraInitWithGUID(nullptr), KOVRA_NULL_ARGUMENT);
    // The identifiers of lists that KovraUnInit freed now name nothing.
    HostBuffer host;
    const uint32_t stale = PropertyControl(&speakers, name.c_str(), &host.pointer, 0, 0);
    EXPECT_TRUE(stale == KOVRA_NO_DEVICE || stale == KOVRA_NOT_FOUND) << std::hex << stale;
    EXPECT_EQ(PlayTestSound(WIDE("x.wav"), 0x3, &speakers), KOVRA_NOT_FOUND);
}

// Counts what reaches the host while the library is torn down.
struct LateEvents {
    static inline std::atomic<bool> tornDown{false};
    static inline std::atomic<uint64_t> before{0};
    static inline std::atomic<uint64_t> after{0};
    static void KOVRA_CALL Callback(uint32_t, uint32_t, uint32_t, uint32_t)
    {
        (tornDown.load() ? after : before).fetch_add(1);
    }
};

TEST_F(BadHost, UnInitWhileNotificationsArriveOnOtherThreadsLeavesTheHostInPeace)
{
    RegisterCallbackFunction(&LateEvents::Callback, nullptr);
    LateEvents::tornDown = false;
    LateEvents::before = 0;
    LateEvents::after = 0;
    std::atomic<bool> stop{false};
    std::thread machine([&] {
        sim::Machine& m = sim::Machine::Current();
        for (uint32_t round = 0; !stop.load(); ++round) {
            m.SetEndpointState(kHeadphonesId, DEVICE_STATE_UNPLUGGED);
            m.SetEndpointState(kHeadphonesId, DEVICE_STATE_ACTIVE);
            m.ChangeEndpointVolumeFromAnotherApplication(kSpeakersId, -float(round % 40));
            m.SetDefaultEndpoint(eRender, eConsole, round % 2 ? kHeadphonesId : kSpeakersId);
        }
    });
    for (int cycle = 0; cycle < 25; ++cycle) {
        LateEvents::tornDown = false;
        EXPECT_EQ(KovraInit(), KOVRA_OK);  // no ASSERT: the machine's thread must be joined
        CreateDeviceList();
        HostBuffer buffer;
        buffer.Put(1);
        tDeviceIdentifier speakers{};
        if (GetDeviceById(0, 0, &speakers) == KOVRA_OK)
            PropertyControl(&speakers, W("EnableDriverEventCallback").c_str(), &buffer.pointer, 0, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(KovraUnInit(), KOVRA_OK);
        LateEvents::tornDown = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    machine.join();
    sim::Machine::Current().Flush();
    EXPECT_GT(LateEvents::before.load(), 0u) << "no notification reached the host while it ran";
    EXPECT_EQ(LateEvents::after.load(), 0u) << "notifications reached the host after KovraUnInit";
    EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
    EXPECT_EQ(sim::Machine::Current().RegisteredClientCount(), 0u);
    RegisterCallbackFunction(&EventRecorder::Callback, nullptr);
}

#if defined(__GLIBC__)
size_t HeapInUse() { return mallinfo2().uordblks; }
#else
size_t HeapInUse() { return 0; }  // only glibc tells; the other counts still hold
#endif

std::atomic<uint64_t> g_events{0};
void KOVRA_CALL CountEvent(uint32_t, uint32_t, uint32_t, uint32_t) { g_events.fetch_add(1); }

// 1000 cycles of KovraInit, CreateDeviceList and KovraUnInit (KOVRA_CYCLES sets another
// count). The heap may move by allocator noise, never by a cycle's worth of leaks.
TEST_F(BadHost, ThousandInitCyclesKeepHeapHandlesAndReferencesFlat)
{
    const char* asked = std::getenv("KOVRA_CYCLES");
    const int cycles = asked ? std::atoi(asked) : 1000;
    auto cycle = [] {
        ASSERT_EQ(KovraInit(), KOVRA_OK);
        ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
        ASSERT_EQ(KovraUnInit(), KOVRA_OK);
    };
    // The fixture's recorder keeps every event, which would grow the heap by the events of a
    // cycle; count them instead, so that the heap holds only what the library keeps.
    RegisterCallbackFunction(&CountEvent, nullptr);
    for (int i = 0; i < 20; ++i) cycle();  // caches and the allocator settle
    sim::Machine::Current().Flush();
    const uint64_t eventsBefore = g_events.load();
    const size_t heap = HeapInUse(), handles = sim::OpenHandleCount(), keys = sim::OpenKeyCount();
    const uint64_t objects = sim::LiveObjectCount();
    for (int i = 0; i < cycles; ++i) cycle();
    sim::Machine::Current().Flush();
    EXPECT_EQ(sim::OpenHandleCount(), handles);
    EXPECT_EQ(sim::OpenKeyCount(), keys);
    EXPECT_EQ(sim::LiveObjectCount(), objects);
    EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
    const long long growth = static_cast<long long>(HeapInUse()) - static_cast<long long>(heap);
    EXPECT_LT(growth, 64 * 1024) << "heap grew by " << growth << " bytes over " << cycles << " cycles";
    RecordProperty("heap_growth_bytes", static_cast<int>(growth));
    EXPECT_GE(g_events.load() - eventsBefore, static_cast<uint64_t>(cycles)) << "the cycles raised no events";
    RegisterCallbackFunction(&EventRecorder::Callback, nullptr);
}

}  // namespace
}  // namespace kovra::test
