#include "dispatch/effect_parameters.h"

#include "handler/guid_literal.h"

namespace kovra {
namespace {

// The format ids of the effect objects' property sets.
#define KOVRA_EFFECT_FORMAT(constant, text) constexpr GUID constant = GuidLiteral(text);
#define KOVRA_EFFECT_PARAMETER(name, format, propertyId, category, store)
#include "rows/effect_parameter_rows.def"
#undef KOVRA_EFFECT_PARAMETER
#undef KOVRA_EFFECT_FORMAT

constexpr EffectCategory Mfx = EffectCategory::Mfx;
constexpr EffectCategory Sfx = EffectCategory::Sfx;
constexpr EffectCategory Efx = EffectCategory::Efx;
constexpr bool kFxStore = true;    // also persisted in the endpoint's FxProperties
constexpr bool kLiveOnly = false;  // live effect object only

}  // namespace

// The rows of effect_parameter_rows.def, in its order.
const EffectParameterRow kEffectParameterRows[148] = {
#define KOVRA_EFFECT_FORMAT(constant, text)
#define KOVRA_EFFECT_PARAMETER(name, format, propertyId, category, store) \
    {WIDE(#name), {format, propertyId}, category, store},
#include "rows/effect_parameter_rows.def"
#undef KOVRA_EFFECT_PARAMETER
#undef KOVRA_EFFECT_FORMAT
};

}  // namespace kovra
