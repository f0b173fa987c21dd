// Message boxes of the simulated system: recorded, never shown, and answered with IDOK at
// once, so that a test or a headless host is never blocked.
#include <mutex>

#include "sim/machine/faults.h"
#include "sim/windows/media.h"

namespace sim {
namespace {

struct Boxes {
    std::mutex lock;
    std::vector<MessageBoxRecord> shown;
};

Boxes& TheBoxes()
{
    static Boxes* boxes = new Boxes;
    return *boxes;
}

int Record(std::string text, std::string caption, UINT type)
{
    Boxes& b = TheBoxes();
    std::lock_guard<std::mutex> hold(b.lock);
    b.shown.push_back({std::move(text), std::move(caption), type});
    return IDOK;
}

}  // namespace

std::vector<MessageBoxRecord> MessageBoxes()
{
    Boxes& b = TheBoxes();
    std::lock_guard<std::mutex> hold(b.lock);
    return b.shown;
}

void ClearMessageBoxes()
{
    Boxes& b = TheBoxes();
    std::lock_guard<std::mutex> hold(b.lock);
    b.shown.clear();
}

}  // namespace sim

namespace platform {

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    if (sim::Checkpoint("MessageBoxA", 0)) return 0;
    return sim::Record(text ? text : "", caption ? caption : "Error", type);
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    if (sim::Checkpoint("MessageBoxW", 0)) return 0;
    return sim::Record(text ? ToUtf8(WString(text)) : "", caption ? ToUtf8(WString(caption)) : "Error", type);
}

}  // namespace platform
