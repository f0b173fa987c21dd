// Registrations of client callbacks on a simulated object (control-change callbacks of a
// topology part, endpoint-volume callbacks, audio-session events), delivered as the audio
// service delivers them:
// - a registration holds a reference to the callback until it is unregistered (or the
//   object goes away);
// - callbacks are called on the machine's notification thread, never while a lock that
//   registration takes is held;
// - an unregistration returns only after a delivery to that callback that is under way
//   has returned, unless it is made from inside a delivery (on the notification thread).
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace sim {

// True on the machine's notification thread (defined in machine.cpp).
bool OnNotificationThread();

template <class T>
class Registrations {
public:
    Registrations() = default;
    Registrations(const Registrations&) = delete;
    Registrations& operator=(const Registrations&) = delete;
    ~Registrations() { Clear(); }

    // Registers `callback` under `key` (an interface id, or none).
    HRESULT Add(T* callback, const GUID& key = GUID{})
    {
        if (!callback) return E_POINTER;
        callback->AddRef();
        std::lock_guard<std::mutex> hold(lock_);
        entries_.push_back({callback, key});
        return S_OK;
    }

    // Removes every registration of `callback`; E_NOTFOUND when there is none.
    HRESULT Remove(T* callback)
    {
        if (!callback) return E_POINTER;
        size_t removed = 0;
        {
            std::unique_lock<std::mutex> hold(lock_);
            removed = std::erase_if(entries_, [&](const Entry& e) { return e.callback == callback; });
            if (removed == 0) return E_NOTFOUND;
            if (!OnNotificationThread()) idle_.wait(hold, [&] { return delivering_ != callback; });
        }
        for (size_t i = 0; i < removed; ++i) callback->Release();
        return S_OK;
    }

    // Calls `call(callback)` for every registration (of `key`, when given), in the order of
    // registration. Runs on the notification thread.
    template <class F>
    void Deliver(const GUID* key, F&& call)
    {
        std::vector<Entry> snapshot;
        {
            std::lock_guard<std::mutex> hold(lock_);
            snapshot = entries_;
        }
        for (const Entry& e : snapshot) {
            if (key && !IsEqualGUID(e.key, *key)) continue;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (!IsRegisteredLocked(e)) continue;  // unregistered meanwhile
                delivering_ = e.callback;
            }
            call(e.callback);
            {
                std::lock_guard<std::mutex> hold(lock_);
                delivering_ = nullptr;
            }
            idle_.notify_all();
        }
    }

    size_t Count() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return entries_.size();
    }
    size_t Count(const GUID& key) const
    {
        std::lock_guard<std::mutex> hold(lock_);
        size_t n = 0;
        for (const Entry& e : entries_)
            if (IsEqualGUID(e.key, key)) ++n;
        return n;
    }

    // Drops every registration, releasing the callbacks.
    void Clear()
    {
        std::vector<Entry> old;
        {
            std::lock_guard<std::mutex> hold(lock_);
            old.swap(entries_);
        }
        for (const Entry& e : old) e.callback->Release();
    }

private:
    struct Entry {
        T* callback;
        GUID key;
    };
    bool IsRegisteredLocked(const Entry& e) const
    {
        for (const Entry& x : entries_)
            if (x.callback == e.callback && IsEqualGUID(x.key, e.key)) return true;
        return false;
    }

    mutable std::mutex lock_;
    std::condition_variable idle_;
    std::vector<Entry> entries_;
    T* delivering_ = nullptr;
};

}  // namespace sim
