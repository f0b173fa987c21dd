/*
 * Runs work handed over by other threads, one piece at a time and in order of arrival, on a single
 * thread. Run queues a pointer to its task and sleeps until Loop has run it; the destructor lets
 * the queue drain before it joins.
 */
#include "library_thread.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kovractl::panel {

LibraryThread::LibraryThread() : thread_([this] { Loop(); }) {}

LibraryThread::~LibraryThread()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LibraryThread::Run(const std::function<void()>& work)
{
    // Queuing from the library thread would wait for itself forever, so nested calls run in place.
    if (std::this_thread::get_id() == thread_.get_id()) {
        work();
        return;
    }
    bool done = false;
    std::condition_variable finished;
    // The task and what it refers to live on the caller's stack, which holds because Run does not
    // return before `done`. No exception may leave `work` here: it would escape the thread and end
    // the process.
    std::function<void()> task = [&] {
        work();
        // Notifying under the lock keeps the caller from waking and destroying `finished` while it
        // is still in use.
        std::lock_guard<std::mutex> hold(lock_);
        done = true;
        finished.notify_all();
    };
    std::unique_lock<std::mutex> hold(lock_);
    queue_.push_back(&task);
    wake_.notify_all();
    finished.wait(hold, [&] { return done; });
}

void LibraryThread::Loop()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // The library initialises a single-threaded apartment on this thread: its window
        // messages are dispatched between calls.
#ifdef _WIN32
        hold.unlock();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        hold.lock();
        wake_.wait_for(hold, std::chrono::milliseconds(10), [&] { return stopping_ || !queue_.empty(); });
#else
        wake_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
#endif
        if (!queue_.empty()) {
            std::function<void()>* task = queue_.front();
            queue_.pop_front();
            hold.unlock();
            (*task)();
            hold.lock();
            // Looks at the queue again before `stopping_`, so queued work runs even during
            // shutdown.
            continue;
        }
        if (stopping_) return;
    }
}

}  // namespace kovractl::panel
