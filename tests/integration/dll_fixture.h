// The fixture of the DLL tests: loads the unmodified kovra.dll as a control panel does,
// resolves its exports, and registers in this process the simulated system's classes for
// the components the system lacks (stand-ins), revoking them afterwards.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kovra.h"
#include "sim/machine/default_machine.h"
#include "sim/machine/machine.h"
#include "sim/machine/tracking.h"
#include "sim/windows/com.h"

namespace kovra_dll_test {

class KovraDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        module_ = LoadLibraryW(L"kovra.dll");
        ASSERT_NE(module_, nullptr) << "LoadLibrary failed: " << GetLastError();
        init_ = Resolve<decltype(&KovraInit)>("KovraInit");
        uninit_ = Resolve<decltype(&KovraUnInit)>("KovraUnInit");
        enableLog_ = Resolve<decltype(&EnableLogFile)>("EnableLogFile");
        initWithGuid_ = Resolve<decltype(&KovraInitWithGUID)>("KovraInitWithGUID");
    }

    void TearDown() override
    {
        if (uninit_) uninit_();
        RevokeStandIns();
        if (module_) FreeLibrary(module_);
        CoUninitialize();
        EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
    }

    template <class F>
    F Resolve(const char* name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    // `context` is the server kind the class is registered as: CLSCTX_LOCAL_SERVER for a
    // class that the library creates as a local server.
    void RegisterStandIn(const CLSID& clsid, sim::ClassFactoryFunction create, DWORD context = CLSCTX_INPROC_SERVER)
    {
        IClassFactory* factory = sim::NewClassFactory(std::move(create));
        DWORD cookie = 0;
        HRESULT hr = CoRegisterClassObject(clsid, factory, context, REGCLS_MULTIPLEUSE, &cookie);
        factory->Release();
        ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        cookies_.push_back(cookie);
    }

    void RegisterStandIns()
    {
        RegisterStandIn(platform::ids::CLSID_PolicyConfig, sim::CreatePolicyConfig);
        RegisterStandIn(platform::ids::CLSID_DtsApo4Control, sim::CreateDtsApo4Control);
    }

    // The default machine, with the stand-ins and the simulated endpoint enumerator in place
    // of Wine's, whose endpoints have no topology. Callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void UseDefaultMachine()
    {
        ASSERT_TRUE(sim::BuildDefaultMachine(sim::Machine::Current()));
        RegisterStandIns();
        RegisterStandIn(platform::ids::CLSID_MMDeviceEnumerator, sim::CreateDeviceEnumerator);
    }

    void RevokeStandIns()
    {
        for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        cookies_.clear();
    }

    static std::string ReadAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    HMODULE module_ = nullptr;
    decltype(&KovraInit) init_ = nullptr;
    decltype(&KovraUnInit) uninit_ = nullptr;
    decltype(&EnableLogFile) enableLog_ = nullptr;
    decltype(&KovraInitWithGUID) initWithGuid_ = nullptr;
    std::vector<DWORD> cookies_;
};

}  // namespace kovra_dll_test
