// The panel's event log: what the host callback received and every export call the page
// caused, numbered in order. The callback writes from the library's notifying threads, the
// API from the library thread, and the event streams read from the server's threads; the
// bus's lock is held only to copy an entry in or out, never while the library is called.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "json_words.h"

namespace kovractl::panel {

struct LogEntry {
    uint64_t sequence = 0;
    std::string kind;  // "callback" or "call"
    Json document;     // an event document, or a result document
    int64_t at = 0;    // when it was posted: milliseconds since 1970 (the page shows the time)
};

class EventBus {
public:
    explicit EventBus(size_t keep = 1000) : keep_(keep) {}

    // Adds an entry and wakes the waiting streams.
    void Post(const std::string& kind, Json document);
    // The entries after `sequence` that are still kept, oldest first.
    std::vector<LogEntry> After(uint64_t sequence) const;
    // Waits until an entry after `sequence` exists, Close() was called or `timeout` passed.
    void WaitAfter(uint64_t sequence, std::chrono::milliseconds timeout) const;
    uint64_t Last() const;
    // Wakes every waiter for good: the server is stopping.
    void Close();
    bool Closed() const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable posted_;
    std::deque<LogEntry> entries_;
    uint64_t last_ = 0;
    size_t keep_;
    bool closed_ = false;
};

}  // namespace kovractl::panel
