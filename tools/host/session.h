// A host's library session: the log switched on, KovraInit, both lists built, the host's
// callback registered, and the teardown, in the order the library's contract gives. Each
// call is told to the host's recorder, so that its result goes where the host keeps them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/library.h"

namespace kovra::host {

// Told of every call the session makes: its name and result code.
using SessionRecorder = std::function<void(const char* call, uint32_t code)>;

class LibrarySession {
public:
    explicit LibrarySession(const Exports& kovra) : kovra_(kovra) {}

    // EnableLogFile when `logPath` (UTF-8) names a log, KovraInit, CreateDeviceList, then
    // `callback` registered: after the notifications that building the lists raises have
    // been delivered, on the simulated machine, so that it hears the machine and not the
    // start. On a failure the library is left uninitialised (KovraInit's failure is left to
    // the host, which may ask the log why before KovraUnInit) and the step is returned.
    struct Failure {
        const char* call = nullptr;  // null when the session started
        uint32_t code = 0;
    };
    Failure Start(const std::string& logPath, KovraCallback callback, const SessionRecorder& recorder = {});
    // The callback unregistered, the notifications on their way delivered (over the simulated
    // machine), then KovraUnInit.
    void End();
    bool Started() const { return started_; }

private:
    const Exports& kovra_;
    bool started_ = false;
};

}  // namespace kovra::host
