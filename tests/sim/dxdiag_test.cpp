// The simulated DirectX diagnostics provider: initialisation, the container tree taken from
// the machine, string properties, and its failures.
#include "sim/windows/com.h"
#include "sim_fixture.h"

namespace simtest {
namespace {

#ifndef DXDIAG_E_INSUFFICIENT_BUFFER
// The header in use may lack this name. The value equals
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER).
#define DXDIAG_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#endif
constexpr HRESULT kAlreadyInitialized = static_cast<HRESULT>(0x800401F1L);

class DxDiag : public SimMachineTest {
protected:
    void SetUp() override
    {
        SimMachineTest::SetUp();
        ASSERT_EQ(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    // The base checks that every BSTR was freed.
    void TearDown() override
    {
        platform::CoUninitialize();
        SimMachineTest::TearDown();
    }

    // A set of parameters that Initialize accepts. The misuse test spoils one field at a time and
    // starts again from here.
    static DXDIAG_INIT_PARAMS Params()
    {
        DXDIAG_INIT_PARAMS params{};
        params.dwSize = sizeof params;
        params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
        params.bAllowWHQLChecks = TRUE;
        return params;
    }
    static ComPtr<IDxDiagProvider> Provider()
    {
        ComPtr<IDxDiagProvider> provider;
        HRESULT hr = platform::CoCreateInstance(platform::ids::CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER,
                                                platform::IidOf<IDxDiagProvider>(), provider.ReceiveVoid());
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded and
        // the pointer comes back null. Callers have to test it.
        EXPECT_EQ(hr, S_OK) << Hex(hr);
        return provider;
    }
    static ComPtr<IDxDiagContainer> Root()
    {
        ComPtr<IDxDiagProvider> provider = Provider();
        ComPtr<IDxDiagContainer> root;
        // Without a provider the failure is already recorded; returning the null root avoids a
        // crash on the next line.
        if (!provider) return root;
        DXDIAG_INIT_PARAMS params = Params();
        EXPECT_EQ(provider->Initialize(&params), S_OK);
        EXPECT_EQ(provider->GetRootContainer(root.Receive()), S_OK);
        return root;
    }
    // A dot in the path goes down one level, so "A.B" finds B inside A in one call. `parent` must
    // not be null.
    static ComPtr<IDxDiagContainer> Child(IDxDiagContainer* parent, const WCHAR* path)
    {
        ComPtr<IDxDiagContainer> child;
        HRESULT hr = parent->GetChildContainer(path, child.Receive());
        EXPECT_EQ(hr, S_OK) << Text(path) << ": " << Hex(hr);
        return child;
    }
    // Returns an empty string after a failure or for a value that is not a BSTR, with the failure
    // recorded. The text is a copy, so it outlives the variant, which frees its BSTR on return.
    static std::string Prop(IDxDiagContainer* container, const WCHAR* name)
    {
        platform::ScopedVariant value;
        HRESULT hr = container->GetProp(name, value.Receive());
        EXPECT_EQ(hr, S_OK) << Text(name) << ": " << Hex(hr);
        if (FAILED(hr)) return "";
        EXPECT_EQ(value.Get().vt, VT_BSTR) << Text(name);
        return value.Get().vt == VT_BSTR ? Text(value.Get().bstrVal) : "";
    }
};

TEST_F(DxDiag, TheSystemInfoCarriesTheMachinesDirectXVersion)
{
    sim::DiagnosticsDescription d;
    d.directXVersion = WIDE("DirectX 11.1");
    // Set before the provider is created, so that the tree read below comes from this description.
    sim::Machine::Current().SetDiagnostics(d);
    ComPtr<IDxDiagContainer> root = Root();
    ASSERT_TRUE(root);
    ComPtr<IDxDiagContainer> system = Child(root.Get(), WIDE("DxDiag_SystemInfo"));
    ASSERT_TRUE(system);
    EXPECT_EQ(Prop(system.Get(), WIDE("szDirectXVersionLongEnglish")), "DirectX 11.1");

    // GetProp clears what the variant held before.
    platform::ScopedVariant value;
    ASSERT_EQ(system->GetProp(WIDE("szDirectXVersionLongEnglish"), value.Receive()), S_OK);
    // Mutable() passes the variant with the first string still in it, so GetProp has something to
    // clear.
    EXPECT_EQ(system->GetProp(WIDE("szDirectXVersionLongEnglish"), value.Mutable()), S_OK);
    // One string is live, the one in `value`. It would be two if the second call had overwritten
    // the first without freeing it.
    EXPECT_EQ(sim::OutstandingBstrs(), bstrsAtStart_ + 1);
}

TEST_F(DxDiag, TheSoundDevicesAreTheActiveEndpointsByName)
{
    ComPtr<IDxDiagContainer> root = Root();
    ASSERT_TRUE(root);
    ComPtr<IDxDiagContainer> render = Child(root.Get(), WIDE("DxDiag_DirectSound.DxDiag_SoundDevices"));
    ComPtr<IDxDiagContainer> capture = Child(root.Get(), WIDE("DxDiag_DirectSound.DxDiag_SoundCaptureDevices"));
    ASSERT_TRUE(render && capture);
    // The test machine's active endpoints: speakers and a virtual render endpoint, one mic.
    DWORD count = 0;
    ASSERT_EQ(render->GetNumberOfChildContainers(&count), S_OK);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(capture->GetNumberOfChildContainers(&count), S_OK);
    EXPECT_EQ(count, 1u);
    WCHAR name[8] = {};
    ASSERT_EQ(render->EnumChildContainerNames(1, name, 8), S_OK);
    // Children are named by their position, which is why "0" below opens the first device.
    EXPECT_EQ(Text(name), "1");
    // Two children have the indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(render->EnumChildContainerNames(2, name, 8), E_INVALIDARG);
    ComPtr<IDxDiagContainer> first = Child(render.Get(), WIDE("0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(Prop(first.Get(), WIDE("szDescription")), "Speakers (HD Audio)");
    ASSERT_EQ(first->GetNumberOfProps(&count), S_OK);
    EXPECT_EQ(count, 1u);
    WCHAR shortName[4] = {};
    // "szDescription" needs 14 characters with its terminator and the buffer has 4.
    EXPECT_EQ(first->EnumPropNames(0, shortName, 4), DXDIAG_E_INSUFFICIENT_BUFFER);
}

TEST_F(DxDiag, MisuseAndUnknownNamesAreRefused)
{
    ComPtr<IDxDiagProvider> provider = Provider();
    ASSERT_TRUE(provider);
    ComPtr<IDxDiagContainer> root;
    // The root can be had only after a successful Initialize.
    EXPECT_EQ(provider->GetRootContainer(root.Receive()), CO_E_NOTINITIALIZED);
    DXDIAG_INIT_PARAMS params = Params();
    params.dwSize = 16;
    EXPECT_EQ(provider->Initialize(&params), E_INVALIDARG);
    params = Params();
    params.dwDxDiagHeaderVersion = 110;
    EXPECT_EQ(provider->Initialize(&params), E_INVALIDARG);
    params = Params();
    // The two refused attempts must leave the provider uninitialised, or this valid one would be
    // answered like the repeated call below.
    EXPECT_EQ(provider->Initialize(&params), S_OK);
    EXPECT_EQ(provider->Initialize(&params), kAlreadyInitialized);
    ASSERT_EQ(provider->GetRootContainer(root.Receive()), S_OK);

    ComPtr<IDxDiagContainer> none;
    EXPECT_EQ(root->GetChildContainer(WIDE("DxDiag_Nothing"), none.Receive()), E_INVALIDARG);
    EXPECT_EQ(root->GetChildContainer(WIDE("dxdiag_systeminfo"), none.Receive()), E_INVALIDARG) << "names are exact";
    // The trailing dot asks for a child with an empty name, which is refused and not taken for the
    // parent.
    EXPECT_EQ(root->GetChildContainer(WIDE("DxDiag_DirectSound."), none.Receive()), E_INVALIDARG);
    EXPECT_FALSE(none);
    platform::ScopedVariant value;
    EXPECT_EQ(root->GetProp(WIDE("szDirectXVersionLongEnglish"), value.Receive()), E_INVALIDARG)
        << "the root holds containers only";
    // The refused call leaves the variant empty, so there is nothing to free.
    EXPECT_EQ(value.Get().vt, VT_EMPTY);
}

TEST_F(DxDiag, AnAbsentProviderAndInjectedFaults)
{
    sim::DiagnosticsDescription absent;
    absent.present = false;
    sim::Machine::Current().SetDiagnostics(absent);
    ComPtr<IDxDiagProvider> provider;
    EXPECT_EQ(platform::CoCreateInstance(platform::ids::CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER,
                                         platform::IidOf<IDxDiagProvider>(), provider.ReceiveVoid()),
              REGDB_E_CLASSNOTREG);
    // The default description has the provider present again, as the loop needs.
    sim::Machine::Current().SetDiagnostics({});

    // Fails each step of the chain in turn. Later steps run only while `hr` is a success, so the
    // final `hr` is the error of the step that was made to fail, carried through unchanged.
    for (const char* checkpoint : {"IDxDiagProvider::Initialize", "IDxDiagProvider::GetRootContainer",
                                   "IDxDiagContainer::GetChildContainer", "IDxDiagContainer::GetProp"}) {
        sim::ScopedFaultPlan plan;
        sim::FaultPlan::FailCall(checkpoint, 1, static_cast<int32_t>(E_OUTOFMEMORY));
        ComPtr<IDxDiagProvider> p = Provider();
        ASSERT_TRUE(p);
        DXDIAG_INIT_PARAMS params = Params();
        HRESULT hr = p->Initialize(&params);
        ComPtr<IDxDiagContainer> root, system;
        if (SUCCEEDED(hr)) hr = p->GetRootContainer(root.Receive());
        if (SUCCEEDED(hr)) hr = root->GetChildContainer(WIDE("DxDiag_SystemInfo"), system.Receive());
        platform::ScopedVariant value;
        if (SUCCEEDED(hr)) hr = system->GetProp(WIDE("szDirectXVersionLongEnglish"), value.Receive());
        EXPECT_EQ(hr, E_OUTOFMEMORY) << checkpoint;
        // The error code is the same in all rounds, so the name is what proves that the intended
        // step failed.
        EXPECT_EQ(sim::FaultPlan::LastInjected(), checkpoint);
    }
}

}  // namespace
}  // namespace simtest
