// The DTS APO4 effect of an endpoint, reached through the configuration component that the
// library holds from KovraInit to KovraUnInit: its enable switch and its operating modes.
#include <algorithm>
#include <vector>

#include "frame/library_state.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {
namespace {

// Operating-mode names in the list answer are separated by this character.
constexpr WCHAR kOpModeSeparator = ',';

using platform::ComPtr;

constexpr HRESULT kVarCmpEqual = 1;  // VARCMP_EQ

// How walking from the component to an endpoint's effect ended.
enum class ChainReach {
    Opened,
    NoComponent,  // the component was not created at start-up
    StepFailed,   // no such device, or the enumerator, the device or its id failed
    ChainFailed   // the manager or the endpoint's effect could not be had
};

ChainReach OpenEffect(tDeviceIdentifier device, ComPtr<IDtsApo4Effect>* effect)
{
    IDtsApo4Control* component = Library().DtsApo4Control.Get();
    if (!component) return ChainReach::NoComponent;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return ChainReach::StepFailed;
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) return ChainReach::StepFailed;
    ComPtr<IMMDevice> endpoint;
    if (FAILED(enumerator->GetDevice(record->EndpointId.c_str(), endpoint.Receive())) || !endpoint)
        return ChainReach::StepFailed;
    platform::CoTaskMemString id;
    if (FAILED(endpoint->GetId(id.Receive())) || !id) return ChainReach::StepFailed;
    ComPtr<IDtsApo4Manager> manager;
    if (FAILED(component->GetManager(manager.Receive())) || !manager) return ChainReach::ChainFailed;
    if (FAILED(manager->GetEndpointEffect(id.Get(), effect->Receive())) || !*effect) return ChainReach::ChainFailed;
    return ChainReach::Opened;
}

// The result of a chain that did not reach the effect.
// A get that cannot reach the effect answers 0 with no text; a set that cannot reach it
// has written nothing and answers the write failure.
uint32_t ResultOf(ChainReach reach, uint8_t flag)
{
    switch (reach) {
    case ChainReach::NoComponent: return KOVRA_UNSUPPORTED;
    case ChainReach::StepFailed: return KOVRA_NOT_FOUND;
    default: return IsSet(flag) ? KOVRA_WRITE_FAILED : KOVRA_OK;
    }
}

// Copies a name into `text` (which holds `capacity` characters with the terminator); false
// when it does not fit.
bool Append(platform::WString* text, BSTR name, size_t capacity)
{
    const UINT length = platform::SysStringLen(name);
    if (text->size() + length + 1 > capacity) return false;
    text->append(name, length);
    return true;
}

// The effect's operating-mode names, in its order; false when one cannot be read.
bool ReadOpModes(IDtsApo4Effect* effect, std::vector<platform::WString>* names)
{
    UINT count = 0;
    if (FAILED(effect->GetOpModeCount(&count))) return false;
    for (UINT index = 0; index < count; ++index) {
        platform::ScopedBstr name;
        if (FAILED(effect->GetOpModeName(index, name.Receive())) || !name.Get()) return false;
        names->emplace_back(name.Get(), platform::SysStringLen(name.Get()));
    }
    return true;
}

void WriteText(KovraChar** buffer, const platform::WString& text)
{
    if (!buffer || !*buffer) return;
    std::copy(text.begin(), text.end(), reinterpret_cast<WCHAR*>(*buffer));
    reinterpret_cast<WCHAR*>(*buffer)[text.size()] = 0;
}

// The mode name a set carries: the buffer's text, which must end within the buffer.
bool RequestedName(KovraChar** buffer, platform::WString* name)
{
    if (!buffer || !*buffer) return false;
    const WCHAR* text = reinterpret_cast<const WCHAR*>(*buffer);
    for (size_t n = 0; n < kHostBufferUnits; ++n) {
        if (text[n] == 0) {
            if (n == 0) return false;
            name->assign(text, n);
            return true;
        }
    }
    return false;
}

}  // namespace

// Get ("%d" of the enable value) or set (flag 1: the buffer's first 32-bit word).
uint32_t DTSAPO4_Enable(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    ComPtr<IDtsApo4Effect> effect;
    ChainReach reach = OpenEffect(device, &effect);
    if (reach != ChainReach::Opened) return ResultOf(reach, flag);
    ComPtr<IDtsApo4EnableControl> enable;
    if (FAILED(effect->GetEnableControl(enable.Receive())) || !enable) return ResultOf(ChainReach::ChainFailed, flag);

    if (IsSet(flag)) return enable->SetValue(BufferValue<uint32_t>(buffer)) != S_OK ? KOVRA_WRITE_FAILED : KOVRA_OK;
    DWORD value = 0;
    if (enable->GetValue(&value) != S_OK) return KOVRA_READ_FAILED;
    AnswerText(buffer, WIDE("%d"), static_cast<int32_t>(value));
    return KOVRA_OK;
}

// Get only: the effect's operating-mode names, in its order, separated by commas.
uint32_t DTSAPO4_GetOpModeList(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    ComPtr<IDtsApo4Effect> effect;
    ChainReach reach = OpenEffect(device, &effect);
    if (reach != ChainReach::Opened) return ResultOf(reach, flag);

    std::vector<platform::WString> names;
    if (!ReadOpModes(effect.Get(), &names)) return KOVRA_READ_FAILED;
    platform::WString list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list.push_back(kOpModeSeparator);
        if (list.size() + names[i].size() + 1 > kHostBufferUnits) return KOVRA_READ_FAILED;  // does not fit
        list += names[i];
    }
    WriteText(buffer, list);
    return KOVRA_OK;
}

// Get: the current operating mode's name. Set (flag 1): the buffer holds the name of one
// of the listed modes as text.
uint32_t DTSAPO4_OpModeControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    ComPtr<IDtsApo4Effect> effect;
    ChainReach reach = OpenEffect(device, &effect);
    if (reach != ChainReach::Opened) return ResultOf(reach, flag);

    if (!IsSet(flag)) {
        platform::ScopedBstr current;
        if (FAILED(effect->GetOpMode(current.Receive())) || !current.Get()) return KOVRA_READ_FAILED;
        platform::WString text;
        if (!Append(&text, current.Get(), kHostBufferUnits)) return KOVRA_READ_FAILED;
        WriteText(buffer, text);
        return KOVRA_OK;
    }

    platform::WString requested;
    if (!RequestedName(buffer, &requested)) return KOVRA_NULL_ARGUMENT;
    platform::ScopedBstr wanted(requested.c_str());
    if (!wanted.Get()) return KOVRA_WRITE_FAILED;
    UINT count = 0;
    if (FAILED(effect->GetOpModeCount(&count))) return KOVRA_WRITE_FAILED;
    for (UINT index = 0; index < count; ++index) {
        platform::ScopedBstr name;
        if (FAILED(effect->GetOpModeName(index, name.Receive())) || !name.Get()) return KOVRA_WRITE_FAILED;
        if (platform::VarBstrCmp(wanted.Get(), name.Get(), 0, 0) == kVarCmpEqual)
            return effect->SetOpMode(name.Get()) != S_OK ? KOVRA_WRITE_FAILED : KOVRA_OK;
    }
    return KOVRA_NULL_ARGUMENT;  // not one of the effect's modes
}

}  // namespace kovra
