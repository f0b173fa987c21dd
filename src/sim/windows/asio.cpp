// ASIO drivers of the simulated system: the registry entries a driver's installer writes
// (HKLM "SOFTWARE\ASIO\<name>" with "CLSID" and "Description", the class's InprocServer32
// under HKCR "CLSID\{...}") and a driver object per class that answers init and
// controlPanel as the description says. The object is created by CoCreateInstance with
// the interface id equal to its class id, as ASIO hosts ask for it.
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "sim/machine/faults.h"
#include "sim/machine/tracking.h"
#include "sim/windows/com.h"
#include "sim/windows/media.h"
#include "sim/windows/registry.h"

namespace sim {
namespace {

// The lock guards both members. Counters are keyed by class id, so they add up over all driver
// objects of one class and outlast each of them.
struct Installed {
    std::mutex lock;
    std::vector<AsioDriverDescription> drivers;
    std::map<CLSID, AsioDriverStats, GuidLess> stats;
};

Installed& TheInstalled()
{
    // Never freed, so a driver object destroyed during static destruction can still update its
    // counters.
    static Installed* installed = new Installed;
    return *installed;
}

// Adds delta to one counter, chosen by member pointer; the first count for a class creates its
// entry. A delta of -1 becomes 4294967295, and unsigned addition wraps, so a counter at 3 ends at
// 2. Takes the lock itself, so it must not be called with the lock held.
void Count(REFCLSID id, uint32_t AsioDriverStats::*field, int delta)
{
    Installed& i = TheInstalled();
    std::lock_guard<std::mutex> hold(i.lock);
    i.stats[id].*field += uint32_t(delta);
}

platform::WString GuidText(const GUID& g) { return platform::FromUtf8(platform::GuidText(g)); }

// Works from its own copy of the description, so a later install does not change how an existing
// object answers. Calls that would need real audio hardware report ASE_NotPresent.
class AsioDriver final : public TrackedObject, public IASIO {
public:
    explicit AsioDriver(const AsioDriverDescription& d) : TrackedObject("AsioDriver"), d_(d)
    {
        Count(d_.classId, &AsioDriverStats::created, 1);
        Count(d_.classId, &AsioDriverStats::alive, 1);
    }
    ~AsioDriver() override { Count(d_.classId, &AsioDriverStats::alive, -1); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The class id doubles as the id of the IASIO interface; apart from it only IUnknown is
        // answered. For other ids the caller's pointer has already been set to null.
        if (!IsEqualIID(iid, d_.classId) && !IsEqualIID(iid, platform::IidOf<IUnknown>())) return E_NOINTERFACE;
        *ppv = static_cast<IASIO*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    ASIOBool init(void*) override
    {
        // Counted before the checkpoint, so a call that is made to fail there still shows in the
        // statistics.
        Count(d_.classId, &AsioDriverStats::initCalls, 1);
        if (Checkpoint("IASIO::init", 0)) return 0;
        return d_.initSucceeds ? 1 : 0;
    }
    void getDriverName(char* name) override { CopyText(name, platform::ToUtf8(d_.name), kAsioDriverNameSize); }
    LONG getDriverVersion() override { return 1; }
    void getErrorMessage(char* text) override { CopyText(text, d_.errorMessage, kAsioErrorMessageSize); }
    ASIOError start() override { return ASE_NotPresent; }
    ASIOError stop() override { return ASE_NotPresent; }
    ASIOError getChannels(LONG*, LONG*) override { return ASE_NotPresent; }
    ASIOError getLatencies(LONG*, LONG*) override { return ASE_NotPresent; }
    ASIOError getBufferSize(LONG*, LONG*, LONG*, LONG*) override { return ASE_NotPresent; }
    ASIOError canSampleRate(ASIOSampleRate) override { return ASE_NotPresent; }
    ASIOError getSampleRate(ASIOSampleRate*) override { return ASE_NotPresent; }
    ASIOError setSampleRate(ASIOSampleRate) override { return ASE_NotPresent; }
    ASIOError getClockSources(ASIOClockSource*, LONG*) override { return ASE_NotPresent; }
    ASIOError setClockSource(LONG) override { return ASE_NotPresent; }
    ASIOError getSamplePosition(ASIOSamples*, ASIOTimeStamp*) override { return ASE_NotPresent; }
    ASIOError getChannelInfo(ASIOChannelInfo*) override { return ASE_NotPresent; }
    ASIOError createBuffers(ASIOBufferInfo*, LONG, LONG, ASIOCallbacks*) override { return ASE_NotPresent; }
    ASIOError disposeBuffers() override { return ASE_NotPresent; }
    ASIOError controlPanel() override
    {
        Count(d_.classId, &AsioDriverStats::controlPanelCalls, 1);
        // A fault set for this checkpoint replaces the described result, and its value is returned
        // as the ASIO error.
        if (auto fault = Checkpoint("IASIO::controlPanel", ASE_HWMalfunction)) return ASIOError(*fault);
        return d_.controlPanelResult;
    }
    ASIOError future(LONG, void*) override { return ASE_InvalidParameter; }
    ASIOError outputReady() override { return ASE_NotPresent; }

private:
    // The capacity includes the terminating zero: with 32, a text of 40 bytes is cut to 31 and the
    // zero goes to out[31]. A null buffer is left alone.
    static void CopyText(char* out, const std::string& text, size_t capacity)
    {
        if (!out) return;
        size_t n = std::min(text.size(), capacity - 1);
        std::memcpy(out, text.data(), n);
        out[n] = 0;
    }

    AsioDriverDescription d_;
};

constexpr const WCHAR* kAsioKey = WIDE("SOFTWARE\\ASIO");

}  // namespace

// Replaces the whole installed set and resets the statistics; an empty list just uninstalls. The
// lock is held only to take out the old list and to store the new one, so the registry and COM
// class calls run without it, and InstalledAsioDrivers returns an empty list in between.
void InstallAsioDrivers(const std::vector<AsioDriverDescription>& drivers)
{
    Installed& installed = TheInstalled();
    std::vector<AsioDriverDescription> old;
    {
        std::lock_guard<std::mutex> hold(installed.lock);
        old.swap(installed.drivers);
        installed.stats.clear();
    }
    for (const AsioDriverDescription& d : old) {
        UnregisterComClass(d.classId);
        DeleteKey(HKEY_CLASSES_ROOT, WIDE("CLSID\\") + GuidText(d.classId));
    }
    DeleteKey(HKEY_LOCAL_MACHINE, kAsioKey);

    std::vector<AsioDriverDescription> added;
    // Taken by value because serverFile may be filled in below, and the completed copy is what
    // gets stored.
    for (AsioDriverDescription d : drivers) {
        const platform::WString key = platform::WString(kAsioKey) + WIDE("\\") + d.name;
        SetString(HKEY_LOCAL_MACHINE, key, WIDE("CLSID"), GuidText(d.classId));
        SetString(HKEY_LOCAL_MACHINE, key, WIDE("Description"), d.description.empty() ? d.name : d.description);
        // Without registerClass the driver is still listed under the ASIO key, but no server entry
        // or class factory is set up for its class id.
        if (d.registerClass) {
            if (d.serverFile.empty()) {
                // Passing an error code keeps temp_directory_path from throwing; on failure it
                // returns an empty path, and the file name is then relative to the current
                // directory.
                std::error_code ignored;
                auto path = std::filesystem::temp_directory_path(ignored) /
                            ("kovra-sim-asio-" + platform::ToUtf8(GuidText(d.classId)) + ".dll");
                // Gives the server entry a file on disk to point at. It holds just the two
                // signature bytes that begin a Windows executable, so it cannot be loaded as a
                // DLL.
                std::ofstream(path, std::ios::binary) << "MZ";
                d.serverFile = path.string();
            }
            const platform::WString classKey = WIDE("CLSID\\") + GuidText(d.classId) + WIDE("\\InprocServer32");
            SetString(HKEY_CLASSES_ROOT, classKey, WIDE(""), platform::FromUtf8(d.serverFile));
            SetString(HKEY_CLASSES_ROOT, classKey, WIDE("ThreadingModel"), WIDE("Apartment"));
            // The factory captures its own copy of d, which must happen before d is moved into the
            // list below.
            RegisterComClass(d.classId, [d](REFIID iid, void** ppv) -> HRESULT {
                auto* driver = new AsioDriver(d);
                HRESULT hr = driver->QueryInterface(iid, ppv);
                // Drops the creation reference. After a successful query the count goes from 2 to
                // 1, the one the caller owns; after a refused one it goes from 1 to 0 and the
                // object is deleted, though it stays counted as created.
                driver->Release();
                return hr;
            });
        }
        added.push_back(std::move(d));
    }
    std::lock_guard<std::mutex> hold(installed.lock);
    installed.drivers = std::move(added);
}

// Returns a copy made under the lock, with serverFile filled in where a placeholder was written.
std::vector<AsioDriverDescription> InstalledAsioDrivers()
{
    Installed& i = TheInstalled();
    std::lock_guard<std::mutex> hold(i.lock);
    return i.drivers;
}

AsioDriverStats AsioStats(REFCLSID classId)
{
    Installed& i = TheInstalled();
    std::lock_guard<std::mutex> hold(i.lock);
    // Uses find, not the index operator, so asking about a class that was never counted gives
    // zeros without adding an entry.
    auto it = i.stats.find(classId);
    return it == i.stats.end() ? AsioDriverStats{} : it->second;
}

}  // namespace sim
