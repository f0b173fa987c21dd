/*
 * Keeps a numbered log of bounded length that threads post to, and lets readers wait for entries
 * newer than the last number they saw.
 */
#include "event_bus.h"

namespace kovractl::panel {

void EventBus::Post(const std::string& kind, Json document)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // Numbering starts at 1, so After(0) returns everything still kept.
        entries_.push_back({++last_, kind, std::move(document), std::chrono::duration_cast<std::chrono::milliseconds>(now).count()});
        while (entries_.size() > keep_) entries_.pop_front();
    }
    posted_.notify_all();
}

std::vector<LogEntry> EventBus::After(uint64_t sequence) const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<LogEntry> out;
    for (const LogEntry& e : entries_)
        if (e.sequence > sequence) out.push_back(e);
    return out;
}

void EventBus::WaitAfter(uint64_t sequence, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is tested before sleeping, so an entry posted earlier is not missed. A timeout
    // returns the same way, so callers look with After.
    posted_.wait_for(hold, timeout, [&] { return closed_ || last_ > sequence; });
}

uint64_t EventBus::Last() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return last_;
}

void EventBus::Close()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
    }
    posted_.notify_all();
}

bool EventBus::Closed() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return closed_;
}

}  // namespace kovractl::panel
