// The effect-parameter vocabulary of PropertyControl: the constant rows that give a setting
// name the PROPERTYKEY under which the driver's effect objects (and the endpoint's
// persisted FxProperties store) keep it. The route table (route_table.h) is built from
// them; a name is looked up there.
//
// Every name is in exactly one live category (Mfx 93, Sfx 9, Efx 46); 111 of them are
// persisted in the FxProperties store as well, under the same key; no name is also a
// command name. Example row:
//   L"EQ_Slider1" -> {BD341FFB-9FD1-4ED4-8159-7999D546EA8A},1 (Mfx and FxStore)
#pragma once
#include <cstdint>

#include "features/effect_parameter_access.h"
#include "platform/platform.h"

namespace kovra {

// One row. `category` names the live effect object that serves the name (Mfx, Sfx or Efx);
// `inFxStore` says whether the FxProperties store persists it as well.
struct EffectParameterRow {
    const WCHAR* name;
    PROPERTYKEY key;
    EffectCategory category;
    bool inFxStore;
};

// All 148 names, grouped by format id.
extern const EffectParameterRow kEffectParameterRows[148];

}  // namespace kovra
