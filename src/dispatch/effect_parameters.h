// The effect-parameter vocabulary of PropertyControl: four read-only maps from a setting
// name to the PROPERTYKEY under which the driver's effect objects (and the endpoint's
// persisted FxProperties store) keep it, one map per EffectCategory.
//
// Every name of FxStoreParameterTable is also in exactly one of the three live tables,
// under the same key; no name is also a command name. Example entry:
//   L"EQ_Slider1" -> {BD341FFB-9FD1-4ED4-8159-7999D546EA8A},1 (Mfx and FxStore)
#pragma once
#include <cstdint>
#include <unordered_map>

#include "platform/platform.h"

namespace kovra {

// Which store a name reaches (see effect_access.h).
enum class EffectCategory : uint32_t {
    Mfx = 0x0000,
    Sfx = 0x1000,
    Efx = 0x2000,
    FxStore = 0x3000,
};

// One row of the constant data the tables are built from. `category` names the live table
// that holds the name (Mfx, Sfx or Efx); `inFxStore` says whether FxStoreParameterTable
// holds it as well.
struct EffectParameterRow {
    const WCHAR* name;
    PROPERTYKEY key;
    EffectCategory category;
    bool inFxStore;
};

// All 148 names, grouped by format id.
extern const EffectParameterRow kEffectParameterRows[148];

// Keyed by views of the constant names above, compared exactly (UTF-16 code units,
// case-sensitive, whole name).
using EffectParameterTable = std::unordered_map<platform::WStringView, PROPERTYKEY>;

// Built from kEffectParameterRows during static initialisation; never changed afterwards.
extern const EffectParameterTable MfxParameterTable;      // 93 names
extern const EffectParameterTable SfxParameterTable;      // 9 names
extern const EffectParameterTable EfxParameterTable;      // 46 names
extern const EffectParameterTable FxStoreParameterTable;  // 111 names

// The key of `name` in `table`, or null when the table does not hold it.
inline const PROPERTYKEY* FindEffectParameter(const EffectParameterTable& table, platform::WStringView name)
{
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace kovra
