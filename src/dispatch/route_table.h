// Where each name of PropertyControl goes, resolved once: the whole route of a name (its
// persisted FxProperties key, its live effect category and key, its command) in one entry,
// so that a request costs one look-up however many tables know the name.
//
// The routes are built straight from the constant rows (effect_parameter_rows.def and
// command_rows.def) the first time they are needed and never change afterwards. A name
// that no row knows has no route. Example: L"EQ_Slider1" -> persisted {BD341FFB-...},1; live Mfx {BD341FFB-...},1.
#pragma once
#include <cstdint>
#include <vector>

#include "dispatch/command_table.h"
#include "dispatch/effect_parameters.h"
#include "platform/platform.h"

namespace kovra {

struct Route {
    const PROPERTYKEY* persisted = nullptr;  // the row's key, when FxProperties persists it
    const PROPERTYKEY* live = nullptr;       // the row's key in its live category
    EffectCategory liveCategory = EffectCategory::Mfx;
    CommandHandler command = nullptr;
};

// An open-addressed table over the constant names. A NUL-terminated name is measured and
// hashed in the same pass, so a request reads its name once before the one probe.
class RouteTable {
public:
    RouteTable();

    // The route of `name` (NUL-terminated, or a view), or null when no table knows it.
    const Route* Find(const WCHAR* name) const;
    const Route* Find(platform::WStringView name) const;

    size_t size() const { return count_; }

private:
    struct Slot {
        const WCHAR* name = nullptr;  // null: empty slot
        uint32_t length = 0;
        uint32_t hash = 0;
        Route route;
    };
    Route& Insert(platform::WStringView name);
    const Route* Probe(const WCHAR* name, uint32_t length, uint32_t hash) const;

    std::vector<Slot> slots_;
    uint32_t mask_ = 0;
    size_t count_ = 0;
};

// The routes of every effect-parameter row and every command row.
const RouteTable& Routes();

inline const Route* FindRoute(const WCHAR* name) { return Routes().Find(name); }
inline const Route* FindRoute(platform::WStringView name) { return Routes().Find(name); }

}  // namespace kovra
