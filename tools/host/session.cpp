#include "host/session.h"

#include "host/words.h"

namespace kovra::host {

LibrarySession::Failure LibrarySession::Start(const std::string& logPath, KovraCallback callback,
                                              const SessionRecorder& recorder)
{
    if (started_) return {};
    const auto call = [&](const char* name, uint32_t code) {
        if (recorder) recorder(name, code);
        return code;
    };
    if (!logPath.empty()) {
        const KovraString path = KovraText(logPath);
        if (const uint32_t rc = call("EnableLogFile", kovra_.EnableLogFile(1, path.c_str())); rc != KOVRA_OK)
            return {"EnableLogFile", rc};
    }
    // KovraInit's result is the host's to record: it may first read the log for the step.
    if (const uint32_t rc = kovra_.KovraInit(); rc != KOVRA_OK) return {"KovraInit", rc};
    call("KovraInit", KOVRA_OK);
    if (const uint32_t rc = call("CreateDeviceList", kovra_.CreateDeviceList()); rc != KOVRA_OK) {
        kovra_.KovraUnInit();
        return {"CreateDeviceList", rc};
    }
    // Building the lists stores each device's feature words as endpoint properties.
    if (kovra_.KovraSimFlush) kovra_.KovraSimFlush();
    call("RegisterCallbackFunction", kovra_.RegisterCallbackFunction(callback, nullptr));
    started_ = true;
    return {};
}

void LibrarySession::End()
{
    if (!started_) return;
    kovra_.RegisterCallbackFunction(nullptr, nullptr);
    // Notifications already on their way are delivered (and find no callback) before the
    // library lets go of what raised them.
    if (kovra_.KovraSimFlush) kovra_.KovraSimFlush();
    kovra_.KovraUnInit();
    started_ = false;
}

}  // namespace kovra::host
