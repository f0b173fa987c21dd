/*
 * Resolves a setting name to its route through a hash table filled from the constant rows. The
 * constructor adds the effect rows and then the command rows through Insert, so rows with the same
 * name share one slot. Both Find overloads hash the name and pass it to Probe, which must walk the
 * slots in the same sequence as Insert.
 */
#include "dispatch/route_table.h"

#include <cstring>

namespace kovra {
namespace {

// FNV-1a over the UTF-16 code units.
constexpr uint32_t kFnvOffset = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

inline uint32_t Mix(uint32_t hash, WCHAR unit) { return (hash ^ static_cast<uint16_t>(unit)) * kFnvPrime; }

uint32_t HashOf(platform::WStringView name)
{
    uint32_t hash = kFnvOffset;
    for (WCHAR unit : name) hash = Mix(hash, unit);
    return hash;
}

// Room for every constant name with the table at most a quarter full.
constexpr size_t kSlotCount = 1024;

}  // namespace

// Masking replaces a modulo only because the slot count is a power of two: 1024 gives mask 1023.
RouteTable::RouteTable() : slots_(kSlotCount), mask_(kSlotCount - 1)
{
    // The live categories in the order the dispatcher has always asked them: should a name
    // have rows in two of them, the first one serves it.
    for (EffectCategory category : {EffectCategory::Mfx, EffectCategory::Sfx, EffectCategory::Efx}) {
        for (const EffectParameterRow& row : kEffectParameterRows) {
            if (row.category != category) continue;
            Route& route = Insert(row.name);
            if (row.inFxStore && !route.persisted) route.persisted = &row.key;
            if (route.live) continue;
            route.live = &row.key;
            route.liveCategory = category;
        }
    }
    // A repeated command name would take the last handler, whereas effect rows keep the first key.
    for (const CommandRow& row : kCommandRows) Insert(row.name).command = row.handler;
}

Route& RouteTable::Insert(platform::WStringView name)
{
    const uint32_t hash = HashOf(name);
    const uint32_t length = static_cast<uint32_t>(name.size());
    // Linear probing: a name whose home slot 1023 is taken tries slot 0 next. The loop has no
    // other bound, so the table must never fill up.
    for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (!slot.name) {
            // Only the pointer is kept, so the name's characters must outlive the table, as the
            // constant rows' do.
            slot.name = name.data();
            slot.length = length;
            slot.hash = hash;
            ++count_;
            return slot.route;
        }
        if (slot.hash == hash && slot.length == length && std::memcmp(slot.name, name.data(), length * sizeof(WCHAR)) == 0)
            return slot.route;
    }
}

const Route* RouteTable::Probe(const WCHAR* name, uint32_t length, uint32_t hash) const
{
    for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
        const Slot& slot = slots_[at];
        // An empty slot proves the name absent, since slots are never freed.
        if (!slot.name) return nullptr;
        if (slot.hash == hash && slot.length == length && std::memcmp(slot.name, name, length * sizeof(WCHAR)) == 0)
            return &slot.route;
    }
}

const Route* RouteTable::Find(const WCHAR* name) const
{
    // Must give the same hash as HashOf, or names stored by Insert would not be found.
    uint32_t hash = kFnvOffset;
    const WCHAR* end = name;
    for (; *end; ++end) hash = Mix(hash, *end);
    return Probe(name, static_cast<uint32_t>(end - name), hash);
}

const Route* RouteTable::Find(platform::WStringView name) const
{
    return Probe(name.data(), static_cast<uint32_t>(name.size()), HashOf(name));
}

const RouteTable& Routes()
{
    // The language runs this initialisation once, even when several threads make the first call
    // together.
    static const RouteTable routes;
    return routes;
}

}  // namespace kovra
