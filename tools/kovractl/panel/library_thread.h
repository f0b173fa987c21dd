// One thread that makes every call into the library, as a control panel's UI thread would:
// KovraInit initialises COM on it, and the library's state is never touched by two threads
// at once. Other threads hand it work and wait for the answer.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kovractl::panel {

class LibraryThread {
public:
    LibraryThread();
    ~LibraryThread();  // runs what is queued, then ends the thread
    LibraryThread(const LibraryThread&) = delete;
    LibraryThread& operator=(const LibraryThread&) = delete;

    // Runs `work` on the library thread and returns when it has run (at once when called
    // from the library thread itself).
    void Run(const std::function<void()>& work);

private:
    void Loop();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>*> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kovractl::panel
