// The simulation's control that reads the library's device lists (KovraSimDeviceEndpoint),
// loaded as kovractl loads libkovra.so: each device of a list leads to its own endpoint of
// the simulated machine, of the list's data flow, with the endpoint's friendly name.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "kovra.h"
#include "kovra_sim.h"

namespace {

struct DeviceControlsLibrary {
    void* handle = nullptr;
    decltype(&::KovraInit) KovraInit = nullptr;
    decltype(&::KovraUnInit) KovraUnInit = nullptr;
    decltype(&::CreateDeviceList) CreateDeviceList = nullptr;
    decltype(&::GetDeviceCount) GetDeviceCount = nullptr;
    decltype(&::KovraSimLoadMachine) LoadMachine = nullptr;
    decltype(&::KovraSimEndpointCount) EndpointCount = nullptr;
    decltype(&::KovraSimEndpointId) EndpointId = nullptr;
    decltype(&::KovraSimEndpointInfo) EndpointInfo = nullptr;
    decltype(&::KovraSimDeviceEndpoint) DeviceEndpoint = nullptr;

    template <class F>
    void Resolve(const char* name, F* function)
    {
        *function = reinterpret_cast<F>(dlsym(handle, name));
    }

    DeviceControlsLibrary()
    {
        const std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libkovra.so").string();
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        Resolve("KovraInit", &KovraInit);
        Resolve("KovraUnInit", &KovraUnInit);
        Resolve("CreateDeviceList", &CreateDeviceList);
        Resolve("GetDeviceCount", &GetDeviceCount);
        Resolve("KovraSimLoadMachine", &LoadMachine);
        Resolve("KovraSimEndpointCount", &EndpointCount);
        Resolve("KovraSimEndpointId", &EndpointId);
        Resolve("KovraSimEndpointInfo", &EndpointInfo);
        Resolve("KovraSimDeviceEndpoint", &DeviceEndpoint);
    }
    bool Ready() const
    {
        return KovraInit && KovraUnInit && CreateDeviceList && GetDeviceCount && LoadMachine && EndpointCount && EndpointId &&
               EndpointInfo && DeviceEndpoint;
    }
};

TEST(DeviceControls, EachDeviceLeadsToItsOwnEndpointOfItsFlow)
{
    static DeviceControlsLibrary kovra;
    ASSERT_TRUE(kovra.Ready());
    ASSERT_EQ(kovra.LoadMachine(nullptr, nullptr, 0), 0u);  // the default machine
    // The simulated machine's endpoints: id -> (data flow, friendly name).
    std::map<std::string, std::pair<uint32_t, std::string>> endpoints;
    for (uint32_t i = 0; i < kovra.EndpointCount(); ++i) {
        char id[512] = "", name[512] = "";
        uint32_t flow = 9, state = 0;
        ASSERT_EQ(kovra.EndpointId(i, id, sizeof id), 0u);
        ASSERT_EQ(kovra.EndpointInfo(i, &flow, &state, name, sizeof name), 0u);
        endpoints[id] = {flow, name};
    }
    ASSERT_EQ(kovra.KovraInit(), 0u);
    // Whatever fails below, the library ends initialised by this test only.
    struct End {
        DeviceControlsLibrary& kovra;
        ~End() { kovra.KovraUnInit(); }
    } end{kovra};
    ASSERT_EQ(kovra.CreateDeviceList(), 0u);
    std::set<std::string> seen;
    uint32_t devices = 0;
    for (uint32_t flow : {KOVRA_RENDER, KOVRA_CAPTURE}) {
        uint32_t count = 0;
        ASSERT_EQ(kovra.GetDeviceCount(flow, &count), 0u);
        devices += count;
        for (uint32_t id = 0; id < count; ++id) {
            char endpointId[512] = "", name[512] = "";
            ASSERT_EQ(kovra.DeviceEndpoint(flow, id, endpointId, sizeof endpointId, name, sizeof name), 0u)
                << flow << ":" << id;
            auto endpoint = endpoints.find(endpointId);
            ASSERT_NE(endpoint, endpoints.end()) << endpointId;
            EXPECT_EQ(endpoint->second.first, flow) << endpointId;
            EXPECT_EQ(endpoint->second.second, name) << endpointId;
            EXPECT_TRUE(seen.insert(endpointId).second) << "two devices lead to " << endpointId;
        }
        // Past the end of the list there is no device; the texts are left alone.
        char endpointId[16] = "unchanged", name[16] = "unchanged";
        EXPECT_EQ(kovra.DeviceEndpoint(flow, count, endpointId, sizeof endpointId, name, sizeof name), 1u);
        EXPECT_STREQ(endpointId, "unchanged");
        EXPECT_STREQ(name, "unchanged");
    }
    EXPECT_GT(devices, 0u);
    EXPECT_EQ(kovra.DeviceEndpoint(2, 0, nullptr, 0, nullptr, 0), 1u);  // no such list
    // A short buffer takes what fits, terminated.
    char shortId[8] = "", shortName[4] = "";
    ASSERT_EQ(kovra.DeviceEndpoint(KOVRA_RENDER, 0, shortId, sizeof shortId, shortName, sizeof shortName), 0u);
    EXPECT_EQ(std::string(shortId).size(), sizeof shortId - 1);
    EXPECT_EQ(std::string(shortName).size(), sizeof shortName - 1);
}

}  // namespace
#endif
