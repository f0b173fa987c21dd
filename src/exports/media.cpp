// The test sound, listen and ASIO exports over media/, and DirectShowNotifyProc.
#include "kovra.h"
#include "media/asio_panel.h"
#include "media/listen_monitor.h"
#include "media/test_sound_player.h"
#include "trace/export_call.h"

using namespace kovra;

namespace {

// Records a null path as an explicit null, which keeps it distinct from an empty string in the
// trace.
void WritePath(trace::JsonLine& in, const KovraChar* path)
{
    in.Key("file");
    if (path)
        in.Wide(reinterpret_cast<const WCHAR*>(path), SIZE_MAX);
    else
        in.Null();
}

}  // namespace

// Shows the pattern of the exports here: with tracing off the implementation is called directly,
// otherwise Traced receives one callable that writes the inputs and one that makes the same call.
// The implementation's code is the result either way.
extern "C" uint32_t KOVRA_CALL PlayTestSound(const KovraChar* wavePath, uint32_t channelMask,
                                             const tDeviceIdentifier* device)
{
    // The cast converts no text; it relies on KovraChar and WCHAR having the same representation.
    // A null path stays null.
    const WCHAR* path = reinterpret_cast<const WCHAR*>(wavePath);
    if (!trace::MayTrace()) return PlayTestSoundImpl(path, channelMask, device);
    return trace::Traced(
        trace::Export::PlayTestSound,
        [&](trace::JsonLine& in) {
            WritePath(in, wavePath);
            in.Field("channelMask", channelMask);
            trace::WriteDevice(in, "device", device);
        },
        [&] { return PlayTestSoundImpl(path, channelMask, device); });
}

// Differs from PlayTestSound only in the loop count, which is passed on unchecked and recorded
// after the device.
extern "C" uint32_t KOVRA_CALL PlayTestSoundLoop(const KovraChar* wavePath, uint32_t channelMask,
                                                 const tDeviceIdentifier* device, uint32_t loopCount)
{
    const WCHAR* path = reinterpret_cast<const WCHAR*>(wavePath);
    if (!trace::MayTrace()) return PlayTestSoundLoopImpl(path, channelMask, device, loopCount);
    return trace::Traced(
        trace::Export::PlayTestSoundLoop,
        [&](trace::JsonLine& in) {
            WritePath(in, wavePath);
            in.Field("channelMask", channelMask);
            trace::WriteDevice(in, "device", device);
            in.Field("loopCount", loopCount);
        },
        [&] { return PlayTestSoundLoopImpl(path, channelMask, device, loopCount); });
}

// With no arguments to record, NoInputs takes the place of the input writer.
extern "C" uint32_t KOVRA_CALL StopTestSound(void)
{
    if (!trace::MayTrace()) return StopTestSoundImpl();
    return trace::Traced(trace::Export::StopTestSound, trace::NoInputs, [] { return StopTestSoundImpl(); });
}

// KovraUnInit also closes a test sound that is still open, before it releases the playback buffer.
extern "C" uint32_t KOVRA_CALL CloseTestSound(void)
{
    if (!trace::MayTrace()) return CloseTestSoundImpl();
    return trace::Traced(trace::Export::CloseTestSound, trace::NoInputs, [] { return CloseTestSoundImpl(); });
}

// The session does not last beyond its device list: CreateDeviceList and KovraUnInit end a list's
// listening before they rebuild or free it.
extern "C" uint32_t KOVRA_CALL RunListen2Device(const tDeviceIdentifier* device)
{
    if (!trace::MayTrace()) return RunListen2DeviceImpl(device);
    return trace::Traced(
        trace::Export::RunListen2Device, [&](trace::JsonLine& in) { trace::WriteDevice(in, "device", device); },
        [&] { return RunListen2DeviceImpl(device); });
}

// Takes a device identifier as RunListen2Device does, and the trace records it in the same form.
extern "C" uint32_t KOVRA_CALL StopListen2Device(const tDeviceIdentifier* device)
{
    if (!trace::MayTrace()) return StopListen2DeviceImpl(device);
    return trace::Traced(
        trace::Export::StopListen2Device, [&](trace::JsonLine& in) { trace::WriteDevice(in, "device", device); },
        [&] { return StopListen2DeviceImpl(device); });
}

extern "C" uint32_t KOVRA_CALL ShowAsioPanel(const void* asioClassId)
{
    // Only reinterprets the caller's pointer, so it must address a complete 16-byte class id or be
    // null; null is passed on to the implementation.
    const CLSID* classId = static_cast<const CLSID*>(asioClassId);
    if (!trace::MayTrace()) return ShowAsioPanelImpl(classId);
    return trace::Traced(
        trace::Export::ShowAsioPanel,
        [&](trace::JsonLine& in) { trace::WriteGuid(in, "classId", classId); },
        [&] { return ShowAsioPanelImpl(classId); });
}

// Kept in the export table for hosts that call it; there is nothing for it to do.
extern "C" void KOVRA_CALL DirectShowNotifyProc(void)
{
    // With tracing off the call ends here. Otherwise the record is written by hand, because there
    // is no result code to return through Traced.
    if (!trace::MayTrace()) return;
    trace::CallRecord record;
    // The inputs are closed before the record is finished, even though there are none; if Begin
    // declines, nothing more is written.
    if (record.Begin(trace::Export::DirectShowNotifyProc)) {
        record.EndInputs();
        record.FinishWithoutResult();
    }
}
