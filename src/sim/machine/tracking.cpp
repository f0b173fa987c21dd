/*
 * Keeps a mutex-guarded set of live objects, updated by the base constructor and destructor, and
 * compares two counters on each object to find references held outside. The sum and the text list
 * both work from what ExternallyHeldReferences returns, and that function takes the lock itself. A
 * fresh object has one reference and none internal, so it shows as held until its creator's
 * reference is adopted or released.
 */
#include "sim/machine/tracking.h"

#include <mutex>
#include <sstream>
#include <unordered_set>

namespace sim {
namespace {

// Every live object, found in constant time however many a large machine has.
struct ObjectRegistry {
    std::mutex lock;
    std::unordered_set<TrackedObject*> objects;
};

ObjectRegistry& Objects()
{
    static ObjectRegistry* registry = new ObjectRegistry;  // outlives every static simulated object
    return *registry;
}

}  // namespace

TrackedObject::TrackedObject(const char* className) : className_(className)
{
    std::lock_guard<std::mutex> hold(Objects().lock);
    Objects().objects.insert(this);
}

TrackedObject::~TrackedObject()
{
    std::lock_guard<std::mutex> hold(Objects().lock);
    Objects().objects.erase(this);
}

uint32_t TrackedObject::ReleaseReference()
{
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

void TrackedObject::AddInternalReference()
{
    ++internal_;
    ++refs_;
}

void TrackedObject::ReleaseInternalReference()
{
    // Must come first, since ReleaseReference may delete the object and this counter with it.
    --internal_;
    ReleaseReference();
}

std::vector<HeldReference> ExternallyHeldReferences()
{
    std::vector<HeldReference> held;
    std::lock_guard<std::mutex> hold(Objects().lock);
    for (TrackedObject* object : Objects().objects) {
        uint32_t refs = object->References();
        uint32_t internal = object->InternalReferences();
        // With 3 references of which 1 is internal, 2 are reported. The test also keeps the
        // unsigned subtraction from wrapping when internal_ has been raised but refs_ has not yet.
        if (refs > internal) held.push_back({object->ClassName(), refs - internal});
    }
    return held;
}

uint64_t ExternalReferenceCount()
{
    uint64_t total = 0;
    for (const HeldReference& h : ExternallyHeldReferences()) total += h.external;
    return total;
}

std::string DescribeExternalReferences()
{
    std::ostringstream out;
    for (const HeldReference& h : ExternallyHeldReferences()) out << h.className << " x" << h.external << "\n";
    return out.str();
}

uint64_t LiveObjectCount()
{
    std::lock_guard<std::mutex> hold(Objects().lock);
    return Objects().objects.size();
}

}  // namespace sim
