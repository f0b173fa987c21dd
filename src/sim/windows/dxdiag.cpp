// The simulated DirectX diagnostics provider: once initialised, it hands out a tree of
// containers taken from the machine when the root is asked for:
//   DxDiag_SystemInfo                   szDirectXVersionLongEnglish
//   DxDiag_DirectSound
//     DxDiag_SoundDevices               "0", "1", ...: szDescription of each active
//     DxDiag_SoundCaptureDevices        render or capture endpoint, in the machine's order
// Child containers are found by name or by a dotted path ("DxDiag_DirectSound.
// DxDiag_SoundDevices"), compared exactly; properties are strings (VT_BSTR).
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/machine/machine.h"
#include "sim/windows/com.h"

#ifndef CO_E_ALREADYINITIALIZED
#define CO_E_ALREADYINITIALIZED ((HRESULT)0x800401F1L)
#endif
#ifndef DXDIAG_E_INSUFFICIENT_BUFFER
#define DXDIAG_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#endif

namespace sim {
namespace {

using platform::WString;

// Children and properties are vectors of pairs and not maps, so they keep the order in which they
// were added, which is what the index-based enumeration returns. Shared ownership lets a container
// of a subtree outlive the container it came from.
struct DiagNode {
    std::vector<std::pair<WString, std::shared_ptr<DiagNode>>> children;
    std::vector<std::pair<WString, WString>> properties;

    std::shared_ptr<DiagNode> Child(const WString& name) const
    {
        for (const auto& c : children)
            if (c.first == name) return c.second;
        return nullptr;
    }
};

// Names are copied into the nodes, so the result does not follow later changes to the endpoints.
std::shared_ptr<DiagNode> SoundDevices(EDataFlow flow)
{
    auto node = std::make_shared<DiagNode>();
    for (Endpoint* endpoint : Machine::Current().Endpoints(flow, DEVICE_STATE_ACTIVE)) {
        auto device = std::make_shared<DiagNode>();
        // A device is listed whether or not a friendly name is read, so the numbering covers each
        // active endpoint of this flow.
        WString name;
        endpoint->Properties().ReadString(platform::ids::PKEY_Device_FriendlyName, &name);
        device->properties.emplace_back(WIDE("szDescription"), name);
        // The name is the number of children before this one is added: "0" for the first device,
        // "1" for the second.
        node->children.emplace_back(platform::FromUtf8(std::to_string(node->children.size())), device);
    }
    return node;
}

// Builds a new tree on each call. Every root container is thus a snapshot: to see an endpoint that
// arrived later, a client has to ask the provider for the root again.
std::shared_ptr<DiagNode> BuildTree()
{
    auto root = std::make_shared<DiagNode>();
    auto system = std::make_shared<DiagNode>();
    system->properties.emplace_back(WIDE("szDirectXVersionLongEnglish"),
                                    Machine::Current().Diagnostics().directXVersion);
    auto sound = std::make_shared<DiagNode>();
    sound->children.emplace_back(WIDE("DxDiag_SoundDevices"), SoundDevices(eRender));
    sound->children.emplace_back(WIDE("DxDiag_SoundCaptureDevices"), SoundDevices(eCapture));
    root->children.emplace_back(WIDE("DxDiag_SystemInfo"), system);
    root->children.emplace_back(WIDE("DxDiag_DirectSound"), sound);
    return root;
}

HRESULT CopyName(const WString& name, LPWSTR out, DWORD capacity)
{
    if (!out) return E_POINTER;
    // The capacity is in characters and includes the terminating null: "DxDiag_SystemInfo" has 17
    // characters and needs 18. Nothing is written when it is too small.
    if (capacity < name.size() + 1) return DXDIAG_E_INSUFFICIENT_BUFFER;
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

// A view of one node. None of its methods changes the tree, so they read it without a lock.
class DxDiagContainer : public ComObject<IDxDiagContainer> {
public:
    explicit DxDiagContainer(std::shared_ptr<DiagNode> node) : ComObject("DxDiagContainer"), node_(std::move(node)) {}

    HRESULT STDMETHODCALLTYPE GetNumberOfChildContainers(DWORD* count) override
    {
        if (!count) return E_POINTER;
        SIM_CHECKPOINT_HR("IDxDiagContainer::GetNumberOfChildContainers");
        *count = static_cast<DWORD>(node_->children.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumChildContainerNames(DWORD index, LPWSTR container, DWORD capacity) override
    {
        SIM_CHECKPOINT_HR("IDxDiagContainer::EnumChildContainerNames");
        if (index >= node_->children.size()) return E_INVALIDARG;
        return CopyName(node_->children[index].first, container, capacity);
    }
    HRESULT STDMETHODCALLTYPE GetChildContainer(LPCWSTR container, IDxDiagContainer** instance) override
    {
        if (!container || !instance) return E_POINTER;
        *instance = nullptr;
        SIM_CHECKPOINT_HR("IDxDiagContainer::GetChildContainer");
        std::shared_ptr<DiagNode> node = node_;
        WString path(container);
        if (path.empty()) return E_INVALIDARG;
        size_t start = 0;
        // Goes down one level for each part of the path:
        // "DxDiag_DirectSound.DxDiag_SoundDevices.0" takes three rounds, the last one finding no
        // further dot. An unknown part makes `node` null and ends the loop. A doubled or trailing
        // dot looks for a child with an empty name, which the tree does not have, and so fails the
        // same way.
        while (node) {
            size_t dot = path.find(u'.', start);
            node = node->Child(path.substr(start, dot == WString::npos ? WString::npos : dot - start));
            if (dot == WString::npos) break;
            start = dot + 1;
        }
        if (!node) return E_INVALIDARG;
        *instance = new DxDiagContainer(node);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumberOfProps(DWORD* count) override
    {
        if (!count) return E_POINTER;
        SIM_CHECKPOINT_HR("IDxDiagContainer::GetNumberOfProps");
        *count = static_cast<DWORD>(node_->properties.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPropNames(DWORD index, LPWSTR name, DWORD capacity) override
    {
        SIM_CHECKPOINT_HR("IDxDiagContainer::EnumPropNames");
        if (index >= node_->properties.size()) return E_INVALIDARG;
        return CopyName(node_->properties[index].first, name, capacity);
    }
    // Like VariantCopy into the caller's variant: what it held is cleared first.
    HRESULT STDMETHODCALLTYPE GetProp(LPCWSTR name, VARIANT* value) override
    {
        if (!name || !value) return E_POINTER;
        SIM_CHECKPOINT_HR("IDxDiagContainer::GetProp");
        for (const auto& p : node_->properties) {
            if (p.first != name) continue;
            // VariantClear acts on the type the variant holds, so the caller must have initialised
            // it. It is left empty if the allocation below fails, and untouched when no property
            // has the name.
            HRESULT hr = platform::VariantClear(value);
            if (FAILED(hr)) return hr;
            BSTR text = platform::SysAllocString(p.second.c_str());
            if (!text) return E_OUTOFMEMORY;
            value->vt = VT_BSTR;
            value->bstrVal = text;
            return S_OK;
        }
        return E_INVALIDARG;
    }

private:
    std::shared_ptr<DiagNode> node_;
};

class DxDiagProvider : public ComObject<IDxDiagProvider> {
public:
    DxDiagProvider() : ComObject("DxDiagProvider") {}

    HRESULT STDMETHODCALLTYPE Initialize(DXDIAG_INIT_PARAMS* params) override
    {
        if (!params) return E_POINTER;
        SIM_CHECKPOINT_HR("IDxDiagProvider::Initialize");
        // Checked before the initialised state, so wrong parameters give E_INVALIDARG on a second
        // call too. A refused call leaves the provider uninitialised, and it can be tried again.
        if (params->dwSize != sizeof(DXDIAG_INIT_PARAMS) || params->dwDxDiagHeaderVersion != DXDIAG_DX9_SDK_VERSION)
            return E_INVALIDARG;
        if (initialized_) return CO_E_ALREADYINITIALIZED;
        initialized_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRootContainer(IDxDiagContainer** instance) override
    {
        if (!instance) return E_POINTER;
        *instance = nullptr;
        SIM_CHECKPOINT_HR("IDxDiagProvider::GetRootContainer");
        if (!initialized_) return CO_E_NOTINITIALIZED;
        *instance = new DxDiagContainer(BuildTree());
        return S_OK;
    }

private:
    bool initialized_ = false;
};

}  // namespace

HRESULT CreateDxDiagProvider(REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // A machine without diagnostics looks to the caller like one where the class is not
    // registered.
    if (!Machine::Current().Diagnostics().present) return REGDB_E_CLASSNOTREG;
    DxDiagProvider* provider = new DxDiagProvider;
    HRESULT hr = provider->QueryInterface(iid, ppv);
    // Gives up the creator's reference: after a successful QueryInterface the caller's is the only
    // one left, and after a failed one there is none.
    provider->Release();
    return hr;
}

}  // namespace sim
