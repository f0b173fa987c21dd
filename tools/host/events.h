// The host callback's notifications as a host keeps them: queued from whatever thread the
// library calls back on, taken in arrival order on the host's own thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace kovra::host {

// One call of the host callback: its four values.
struct Event {
    uint32_t dataFlow = 0, deviceId = 0, controlKind = 0, code = 0;
};

// Whether an event can mean that the device lists changed: a device's state, the default
// device of a role, or a jack. A host compares the lists after one (the library's events
// of the system carry no device of a list).
bool ChangesTheLists(const Event& event);

class EventQueue {
public:
    // From any thread.
    void Push(const Event& event);
    // Every event queued so far, oldest first; the queue is then empty.
    std::vector<Event> Take();
    // Waits until an event is queued or `timeout` passes; true when one is queued.
    bool WaitFor(std::chrono::milliseconds timeout);
    // How many events were ever pushed.
    uint64_t Pushed() const;

private:
    mutable std::mutex lock_;
    std::condition_variable queued_;
    std::deque<Event> events_;
    uint64_t pushed_ = 0;
};

}  // namespace kovra::host
