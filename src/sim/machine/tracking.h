// Reference accounting for simulated COM objects. Every simulated object registers itself
// here for its lifetime with its class name and counts its references; references that the
// simulated system holds itself (a machine owning its endpoints, a cache) are marked as
// internal. What remains are the references that someone outside holds, which a test uses
// to prove that the library released everything it obtained.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class TrackedObject {
public:
    explicit TrackedObject(const char* className);
    virtual ~TrackedObject();
    TrackedObject(const TrackedObject&) = delete;
    TrackedObject& operator=(const TrackedObject&) = delete;

    const char* ClassName() const { return className_; }
    uint32_t References() const { return refs_.load(); }
    uint32_t InternalReferences() const { return internal_.load(); }

    // Reference counting as IUnknown::AddRef/Release do it; the last Release deletes.
    uint32_t AddReference() { return ++refs_; }
    uint32_t ReleaseReference();

    // A reference that the simulated system holds itself.
    void AddInternalReference();
    // The creator's own reference (the one the object starts with) counts as internal.
    void AdoptCreatorReferenceAsInternal() { ++internal_; }
    void ReleaseInternalReference();

private:
    const char* className_;
    std::atomic<uint32_t> refs_{1};
    std::atomic<uint32_t> internal_{0};
};

struct HeldReference {
    std::string className;
    uint32_t external;
};

// Objects alive now with references held outside the simulated system.
std::vector<HeldReference> ExternallyHeldReferences();
// Sum of those references.
uint64_t ExternalReferenceCount();
// Human-readable list, for test failure messages.
std::string DescribeExternalReferences();
// Number of simulated objects alive.
uint64_t LiveObjectCount();

}  // namespace sim
