// The analog-path ("AA") controls: the volume and mute nodes on the path along which the
// codec mixes an analog input (microphone, line in, ...) straight into an output. They are
// reached two ways:
// - from a capture device whose input feeds such a path: its AAVolumeNode and AAMuteNode
//   (GetAAMaxVol, GetAAMinVol, GetAAVolStep, AAVolumeControl, AAVolumeScalarControl,
//   AAMuteControl);
// - from a render device, which lists every path mixed into it in AAPath: GetAANum and
//   GetAAInfo enumerate the list, the Ex commands pick one entry by its pair of device
//   types (a tAAPathSelector).
// Each call activates the part's IAudioVolumeLevel or IAudioMute anew and releases it
// before returning; nothing is cached. Levels are dB, written "%f"; mute states "%d". A
// set takes its value raw from the buffer's first four bytes; every write carries
// LibraryEventContext.
//
// Where a level or scalar command needs the part's range it reads it exactly as the range
// commands report it: printed "%f" and scanned back, so -34.5 dB is used as the value of
// "-34.500000".
#include "commands/analog_path.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/log.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "notify/client_callback.h"
#include "platform/format.h"
#include "platform/scan.h"

namespace kovra {
namespace {

using platform::ComPtr;
using platform::IidOf;

// One record of GetAAInfo, written raw and little-endian.
using tAAInfoRecord = KovraAAInfoRecord;
static_assert(sizeof(tAAInfoRecord) == 12, "the host reads 12-byte records");

// As many records as fit whole into the host's 1024 bytes; GetAAInfo writes no more.
inline constexpr uint32_t kMaxAAInfoRecords = KOVRA_BUFFER_BYTES / sizeof(tAAInfoRecord);  // 85

// The capture-side commands take a capture device (data flow 1) and its AAVolumeNode or
// AAMuteNode; the render-side (Ex) commands a render device (data flow 0) and one entry of
// its AAPath.
enum class Side { Capture, Render };
enum class Control { Volume, Mute };

// The data flow each side refuses with KOVRA_UNSUPPORTED before anything else.
bool RefusedFlow(Side side, const tDeviceIdentifier& device)
{
    return device.DataFlow == (side == Side::Capture ? kRender : kCapture);
}

// The requested part, or the result code of the step that found none: KOVRA_NO_DEVICE for no
// device, KOVRA_UNSUPPORTED for no interface record, no matching entry or no such part.
struct FoundPart {
    uint32_t code = KOVRA_OK;
    IPart* part = nullptr;
};

FoundPart FindCapturePart(const tDeviceIdentifier& device, Control control)
{
    if (device.DataFlow != kCapture) return {KOVRA_NO_DEVICE};
    tDeviceRecord* record = FindDevice(device);
    if (!record) return {KOVRA_NO_DEVICE};
    if (!record->CaptureInterface) return {KOVRA_UNSUPPORTED};
    const tCaptureDeviceInterface& i = *record->CaptureInterface;
    IPart* part = control == Control::Volume ? i.AAVolumeNode.Node.Get() : i.AAMuteNode.Node.Get();
    if (!part) return {KOVRA_UNSUPPORTED};
    return {KOVRA_OK, part};
}

FoundPart FindRenderPart(const tDeviceIdentifier& device, const tAAPathSelector& selector, Control control)
{
    if (device.DataFlow != kRender) return {KOVRA_NO_DEVICE};
    tDeviceRecord* record = FindDevice(device);
    if (!record) return {KOVRA_NO_DEVICE};
    if (!record->RenderInterface) return {KOVRA_UNSUPPORTED};
    // The first entry with both types, complete or not.
    for (const tAAPathEntry& entry : record->RenderInterface->AAPath) {
        if (entry.InputType != selector.InputType || entry.OutputType != selector.OutputType) continue;
        IPart* part = control == Control::Volume ? entry.Volume.Node.Get() : entry.Mute.Node.Get();
        if (!part) return {KOVRA_UNSUPPORTED};
        return {KOVRA_OK, part};
    }
    return {KOVRA_UNSUPPORTED};
}

FoundPart FindPart(Side side, const tDeviceIdentifier& device, const tAAPathSelector* selector, Control control)
{
    return side == Side::Capture ? FindCapturePart(device, control) : FindRenderPart(device, *selector, control);
}

// Activates a part's control interface; a failure, or a success without an interface,
// is KOVRA_NOT_FOUND.
template <class I>
uint32_t ActivateControl(IPart* part, ComPtr<I>* control)
{
    if (FAILED(part->Activate(CLSCTX_ALL, IidOf<I>(), control->ReceiveVoid())) || !*control) {
        control->Reset();
        return KOVRA_NOT_FOUND;
    }
    return KOVRA_OK;
}

// A command's part, activated: the channel selector (the capture side's u32 channel, or the
// render side's selector) comes from the argument.
struct ActivatedVolume {
    uint32_t code = KOVRA_OK;
    ComPtr<IAudioVolumeLevel> level;
    uint32_t channel = 0;
};

// The selector a side reads from the argument (the address of a pointer to it); null when
// either level of the indirection is null.
const tAAPathSelector* RenderSelector(uint64_t argument) { return Selector<tAAPathSelector>(argument); }

// Data-flow refusal, argument test, look-up of the volume part and its activation, as every
// level and scalar command begins.
ActivatedVolume OpenVolume(Side side, const tDeviceIdentifier& device, uint64_t argument)
{
    ActivatedVolume v;
    if (RefusedFlow(side, device)) {
        v.code = KOVRA_UNSUPPORTED;
        return v;
    }
    const tAAPathSelector* selector = nullptr;
    if (side == Side::Capture) {
        const uint32_t* channel = Selector<uint32_t>(argument);
        if (!channel) {
            v.code = KOVRA_NULL_ARGUMENT;
            return v;
        }
        v.channel = *channel;
    } else {
        selector = RenderSelector(argument);
        if (!selector) {
            v.code = KOVRA_NULL_ARGUMENT;
            return v;
        }
        v.channel = selector->Channel;
    }
    FoundPart found = FindPart(side, device, selector, Control::Volume);
    if (found.code != KOVRA_OK) {
        v.code = found.code;
        return v;
    }
    v.code = ActivateControl(found.part, &v.level);
    return v;
}

// ---- Range ------------------------------------------------------------------------------

enum class RangeMember { Minimum, Maximum, Stepping };

// The range procedure after its refusals of a set: the part's range for channel 0, one
// member written "%f" into `out` (512 units). A part without channels has no range to read;
// it reports 0.
uint32_t WriteRange(Side side, const tDeviceIdentifier& device, uint64_t argument, RangeMember member, KovraChar* out)
{
    if (RefusedFlow(side, device)) return KOVRA_UNSUPPORTED;
    const tAAPathSelector* selector = nullptr;
    if (side == Side::Render) {
        selector = RenderSelector(argument);
        if (!selector) return KOVRA_NULL_ARGUMENT;
    }
    FoundPart found = FindPart(side, device, selector, Control::Volume);
    if (found.code != KOVRA_OK) return found.code;
    ComPtr<IAudioVolumeLevel> level;
    if (uint32_t code = ActivateControl(found.part, &level); code != KOVRA_OK) return code;

    UINT channels = 0;
    if (FAILED(level->GetChannelCount(&channels))) return KOVRA_READ_FAILED;
    float range[3] = {0, 0, 0};  // minimum, maximum, stepping
    if (channels >= 1 && FAILED(level->GetLevelRange(0, &range[0], &range[1], &range[2]))) return KOVRA_READ_FAILED;
    if (out) WriteResultText(out, kHostBufferUnits, WIDE("%f"), static_cast<double>(range[static_cast<int>(member)]));
    return KOVRA_OK;
}

uint32_t RangeCommand(Side side, const tDeviceIdentifier& device, KovraChar** buffer, uint64_t argument, uint8_t flag,
                      RangeMember member)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    return WriteRange(side, device, argument, member, buffer ? *buffer : nullptr);
}

// One end of the range as the range commands report it: the "%f" text scanned back. A text
// that does not scan (none does that the formatter wrote) counts as 0 dB.
uint32_t RangeAsText(Side side, const tDeviceIdentifier& device, uint64_t argument, RangeMember member, float* value)
{
    KovraChar text[kHostBufferUnits] = {};
    *value = 0.0f;
    uint32_t code = WriteRange(side, device, argument, member, text);
    if (code == KOVRA_OK && platform::ScanWideFloat(text, value) != 1) *value = 0.0f;
    return code;
}

// 10^(dB/20), computed in double and kept as a float.
float Linear(float db) { return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0)); }
float Decibel(float linear) { return static_cast<float>(20.0 * std::log10(static_cast<double>(linear))); }

// ---- Levels -----------------------------------------------------------------------------

// The level of every channel of the part, the loudest from -9999 dB up; KOVRA_READ_FAILED when a
// reading fails.
uint32_t ReadChannelLevels(IAudioVolumeLevel* level, std::vector<float>* levels, float* highest)
{
    UINT channels = 0;
    if (FAILED(level->GetChannelCount(&channels))) return KOVRA_READ_FAILED;
    levels->assign(channels, 0.0f);
    *highest = -9999.0f;
    for (UINT c = 0; c < channels; ++c) {
        if (FAILED(level->GetLevel(c, &(*levels)[c]))) return KOVRA_READ_FAILED;
        if ((*levels)[c] > *highest) *highest = (*levels)[c];
    }
    return KOVRA_OK;
}

// The new levels of a master set: the loudest channel lands on `requested` and the others
// keep their distance to it in linear amplitude; a channel that would fall below the
// minimum, or whose amplitude would vanish, takes the minimum. A request of exactly the
// minimum sets every channel to the minimum.
void BalanceToMaster(std::vector<float>& levels, float highest, float requested, float minimum)
{
    if (requested == minimum) {
        for (float& l : levels) l = minimum;
        return;
    }
    const float offset = Linear(highest) - Linear(requested);
    for (float& l : levels) {
        const float amplitude = Linear(l) - offset;
        const float next = amplitude <= 0.0f ? minimum : Decibel(amplitude);
        // A request that is not a number stays one, for the part to refuse.
        l = next < minimum ? minimum : next;
    }
}

uint32_t LevelCommand(Side side, const tDeviceIdentifier& device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    ActivatedVolume v = OpenVolume(side, device, argument);
    if (v.code != KOVRA_OK) return v.code;
    const float requested = BufferValue<float>(buffer);  // read on a get too, unused there

    float maximum = 0, minimum = 0;
    if (uint32_t code = RangeAsText(side, device, argument, RangeMember::Maximum, &maximum); code != KOVRA_OK)
        return code;
    if (uint32_t code = RangeAsText(side, device, argument, RangeMember::Minimum, &minimum); code != KOVRA_OK)
        return code;

    std::vector<float> levels;
    float highest = 0;
    if (uint32_t code = ReadChannelLevels(v.level.Get(), &levels, &highest); code != KOVRA_OK) return code;

    if (!IsSet(flag)) {
        if (v.channel == kMasterChannel) {
            AnswerFloat(buffer, highest);  // -9999.000000 for a part without channels
            return KOVRA_OK;
        }
        float level = 0;
        if (v.level->GetLevel(v.channel, &level) != S_OK) return KOVRA_READ_FAILED;
        AnswerFloat(buffer, level);
        return KOVRA_OK;
    }
    if (v.channel != kMasterChannel)
        return v.level->SetLevel(v.channel, requested, &LibraryEventContext) == S_OK ? KOVRA_OK : KOVRA_WRITE_FAILED;
    if (levels.empty()) return KOVRA_UNSUPPORTED;
    BalanceToMaster(levels, highest, requested, minimum);
    HRESULT hr = v.level->SetLevelAllChannels(levels.data(), static_cast<ULONG>(levels.size()), &LibraryEventContext);
    return hr == S_OK ? KOVRA_OK : KOVRA_WRITE_FAILED;
}

// ---- Scalars ----------------------------------------------------------------------------

// Scalars map onto the range linearly in amplitude: 0 is the minimum, 1 the maximum. The
// capture side's scale starts at the minimum's amplitude, the render side's at silence.
uint32_t ScalarCommand(Side side, const tDeviceIdentifier& device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    ActivatedVolume v = OpenVolume(side, device, argument);
    if (v.code != KOVRA_OK) return v.code;
    const float scalar = BufferValue<float>(buffer);

    // A range that cannot be read counts as 0 dB.
    float maximum = 0, minimum = 0;
    if (RangeAsText(side, device, argument, RangeMember::Maximum, &maximum) != KOVRA_OK) maximum = 0.0f;
    if (RangeAsText(side, device, argument, RangeMember::Minimum, &minimum) != KOVRA_OK) minimum = 0.0f;
    const float maxLin = Linear(maximum);
    const float minLin = side == Side::Capture ? Linear(minimum) : 0.0f;
    const float span = maxLin - minLin;

    if (IsSet(flag)) {
        const float level = scalar == 0.0f ? minimum : Decibel(minLin + scalar * span);
        return v.level->SetLevel(v.channel, level, &LibraryEventContext) == S_OK ? KOVRA_OK : KOVRA_WRITE_FAILED;
    }
    float level = 0;
    if (v.level->GetLevel(v.channel, &level) != S_OK) return KOVRA_READ_FAILED;
    // A range without span (maximum equal to minimum) has only the one position, read as 0.
    const float value = (level == minimum || !(span > 0.0f)) ? 0.0f : (Linear(level) - minLin) / span;
    AnswerFloat(buffer, value);
    return KOVRA_OK;
}

// ---- Mute -------------------------------------------------------------------------------

// Sets (the buffer's first u32, unchanged) or reads the mute state; success is exactly S_OK.
// `log` names the steps in the log (AAMuteControl) or is off (AAMuteControlEx).
uint32_t AccessMute(IAudioMute* mute, KovraChar** buffer, uint8_t flag, bool log)
{
    auto trace = [log](const WCHAR* line) {
        if (log) WriteLog(line);
    };
    if (IsSet(flag)) {
        trace(WIDE("\tVantor=>AAMuteControl:: SetMute()..."));
        if (mute->SetMute(static_cast<BOOL>(BufferValue<uint32_t>(buffer)), &LibraryEventContext) != S_OK) {
            trace(WIDE("\tVantor=>AAMuteControl:: failed in SetMute()"));
            return KOVRA_WRITE_FAILED;
        }
        trace(WIDE("\tVantor=>AAMuteControl:: SetMute() OK"));
        return KOVRA_OK;
    }
    trace(WIDE("\tVantor=>AAMuteControl:: GetMute()..."));
    BOOL muted = FALSE;
    if (mute->GetMute(&muted) != S_OK) {
        trace(WIDE("\tVantor=>AAMuteControl:: failed in GetMute()"));
        return KOVRA_READ_FAILED;
    }
    AnswerInt(buffer, muted);
    trace(WIDE("\tVantor=>AAMuteControl:: GetMute() OK"));
    return KOVRA_OK;
}

// Complete entries: both the volume and the mute node present.
bool IsComplete(const tAAPathEntry& entry) { return entry.Volume.Node && entry.Mute.Node; }

}  // namespace

uint32_t GetAAMaxVol(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return RangeCommand(Side::Capture, device, buffer, argument, flag, RangeMember::Maximum);
}

uint32_t GetAAMinVol(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return RangeCommand(Side::Capture, device, buffer, argument, flag, RangeMember::Minimum);
}

uint32_t GetAAVolStep(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return RangeCommand(Side::Capture, device, buffer, argument, flag, RangeMember::Stepping);
}

uint32_t AAVolumeControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return LevelCommand(Side::Capture, device, buffer, argument, flag);
}

uint32_t AAVolumeScalarControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return ScalarCommand(Side::Capture, device, buffer, argument, flag);
}

uint32_t AAMuteControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    WriteLog(WIDE("Vantor=>AAMuteControl:: start"));
    if (device.DataFlow == kRender) return KOVRA_UNSUPPORTED;
    if (device.DataFlow != kCapture || !FindDevice(device)) {
        WriteLog(WIDE("Vantor=>AAMuteControl:: GetDevListPosById failed, return."));
        return KOVRA_NO_DEVICE;
    }
    WriteLog(WIDE("\tVantor=>AAMuteControl:: Getting IPart..."));
    FoundPart found = FindCapturePart(device, Control::Mute);
    if (found.code != KOVRA_OK) return found.code;
    WriteLog(WIDE("\tVantor=>AAMuteControl:: Activating IAudioMute..."));
    ComPtr<IAudioMute> mute;
    if (uint32_t code = ActivateControl(found.part, &mute); code != KOVRA_OK) return code;
    WriteLog(WIDE("\tVantor=>AAMuteControl:: Activate IAudioMute OK."));
    uint32_t result = AccessMute(mute.Get(), buffer, flag, true);
    mute.Reset();
    WriteLog(WIDE("Vantor=>AAMuteControl:: end\n"));
    return result;
}

uint32_t GetAANum(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag) || device.DataFlow == kCapture) return KOVRA_UNSUPPORTED;
    if (device.DataFlow != kRender) return KOVRA_NO_DEVICE;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    uint32_t count = 0;
    if (tRenderDeviceInterface* i = record->RenderInterface.get()) {
        for (const tAAPathEntry& entry : i->AAPath)
            if (IsComplete(entry)) ++count;
        i->AANum = count;
    }
    AnswerInt(buffer, static_cast<int>(count));
    return KOVRA_OK;
}

uint32_t GetAAInfo(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag) || device.DataFlow == kCapture) return KOVRA_UNSUPPORTED;
    if (device.DataFlow != kRender) return KOVRA_NO_DEVICE;
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    const tRenderDeviceInterface* i = record->RenderInterface.get();
    if (!i || i->AAPath.empty()) return KOVRA_OK;
    if (i->AANum < 1) return KOVRA_UNSUPPORTED;  // GetAANum comes first
    if (!buffer || !*buffer) return KOVRA_OK;
    // Records follow one another from the buffer's start; the host's 1024 bytes hold 85 of
    // them, and paths beyond the 85th are not reported.
    uint8_t* out = reinterpret_cast<uint8_t*>(*buffer);
    const uint32_t limit = i->AANum < kMaxAAInfoRecords ? i->AANum : kMaxAAInfoRecords;
    uint32_t written = 0;
    for (const tAAPathEntry& entry : i->AAPath) {
        if (written == limit) break;
        if (!IsComplete(entry)) continue;
        const tAAInfoRecord r{entry.InputType, entry.OutputType, entry.Reserved};
        std::memcpy(out + written * sizeof r, &r, sizeof r);
        ++written;
    }
    return KOVRA_OK;
}

uint32_t GetAAMaxVolEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return RangeCommand(Side::Render, device, buffer, argument, flag, RangeMember::Maximum);
}

uint32_t GetAAMinVolEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return RangeCommand(Side::Render, device, buffer, argument, flag, RangeMember::Minimum);
}

uint32_t GetAAVolStepEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return RangeCommand(Side::Render, device, buffer, argument, flag, RangeMember::Stepping);
}

uint32_t AAVolumeControlEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return LevelCommand(Side::Render, device, buffer, argument, flag);
}

uint32_t AAVolumeScalarControlEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    return ScalarCommand(Side::Render, device, buffer, argument, flag);
}

uint32_t AAMuteControlEx(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag)
{
    if (RefusedFlow(Side::Render, device)) return KOVRA_UNSUPPORTED;
    const tAAPathSelector* selector = RenderSelector(argument);
    if (!selector) return KOVRA_NULL_ARGUMENT;
    FoundPart found = FindRenderPart(device, *selector, Control::Mute);
    if (found.code != KOVRA_OK) return found.code;
    ComPtr<IAudioMute> mute;
    if (uint32_t code = ActivateControl(found.part, &mute); code != KOVRA_OK) return code;
    return AccessMute(mute.Get(), buffer, flag, false);
}

}  // namespace kovra
