/*
 * Carries events from the threads that push them to the host thread that takes them, and picks out
 * those after which the device lists should be compared again. One mutex guards both the deque and
 * the running count, and a push wakes waiters once it has released the lock.
 */
#include "host/events.h"

#include "host/words.h"

namespace kovra::host {
namespace {

// The system's events of a device state (active, disabled, not present, unplugged) and of
// a default device (multimedia, communications).
constexpr uint32_t kListEvents[] = {1, 2, 4, 8, 64, 1024};

}  // namespace

bool ChangesTheLists(const Event& event)
{
    if (event.controlKind == kKindJack) return true;
    if (event.controlKind != kKindSystem) return false;
    for (uint32_t code : kListEvents)
        if (event.code == code) return true;
    return false;
}

void EventQueue::Push(const Event& event)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(event);
        ++pushed_;
    }
    queued_.notify_all();
}

std::vector<Event> EventQueue::Take()
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Event> taken(events_.begin(), events_.end());
    events_.clear();
    return taken;
}

bool EventQueue::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate is tested under the lock before sleeping, so an event queued earlier returns
    // at once. The event stays queued for Take.
    return queued_.wait_for(hold, timeout, [&] { return !events_.empty(); });
}

uint64_t EventQueue::Pushed() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return pushed_;
}

}  // namespace kovra::host
