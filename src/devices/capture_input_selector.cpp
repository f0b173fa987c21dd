/*
 * Turns the path stored in a capture record into a selection on its input multiplexer. The path is
 * searched for the part just before the multiplexer, whose local id becomes the input, while the
 * selector itself is activated on the MuxNode of the record's capture interface. Selecting runs
 * only after both halves have succeeded, and the found parts are borrowed from the record, which
 * must outlive their use.
 */
#include "devices/capture_input_selector.h"

#include "devices/node_types.h"
#include "notify/client_callback.h"

namespace kovra {
namespace {

// A null part or an unreadable subtype counts as no match.
bool HasSubType(IPart* part, const GUID& subType)
{
    GUID type{};
    return part && SUCCEEDED(part->GetSubType(&type)) && IsEqualGUID(type, subType);
}

}  // namespace

// The first path that reaches a host pin, walked from its first part (the jack) to its
// first multiplexer.
CaptureMultiplexer FindCaptureMultiplexer(const tDeviceRecord& record)
{
    for (const tDataPathElement& element : record.DataPath) {
        bool reachesHost = false;
        for (const tPathEntry& entry : element.Path)
            if (HasSubType(entry.Part.Get(), guids::kCategoryAudio)) reachesHost = true;
        if (!reachesHost) continue;
        IPart* previous = nullptr;
        for (const tPathEntry& entry : element.Path) {
            // For a path of jack, volume, mux and host pin this returns the mux with the volume as
            // input. A mux in first place has a null input, which OpenCaptureInputSelector reports
            // as KOVRA_NO_DEVICE.
            if (HasSubType(entry.Part.Get(), guids::kMux)) return CaptureMultiplexer{entry.Part.Get(), previous};
            previous = entry.Part.Get();
        }
        return {};
    }
    return {};
}

CaptureInputSelector OpenCaptureInputSelector(const tDeviceRecord& record)
{
    CaptureInputSelector opened;
    if (!record.CaptureInterface || !record.CaptureInterface->MuxNode) {
        opened.code = KOVRA_UNSUPPORTED;
        return opened;
    }
    const CaptureMultiplexer path = FindCaptureMultiplexer(record);
    if (!path.mux || !path.input || FAILED(path.input->GetLocalId(&opened.input))) {
        opened.code = KOVRA_NO_DEVICE;
        return opened;
    }
    if (FAILED(record.CaptureInterface->MuxNode->Activate(CLSCTX_ALL, platform::IidOf<IAudioInputSelector>(),
                                                          opened.selector.ReceiveVoid())) ||
        !opened.selector) {
        opened.selector.Reset();
        opened.code = KOVRA_NOT_FOUND;
    }
    return opened;
}

uint32_t SelectCaptureInput(const tDeviceRecord& record)
{
    CaptureInputSelector opened = OpenCaptureInputSelector(record);
    if (opened.code != KOVRA_OK) return opened.code;
    return SUCCEEDED(opened.selector->SetSelection(opened.input, &kFeatureLevelContext)) ? KOVRA_OK
                                                                                         : KOVRA_WRITE_FAILED;
}

}  // namespace kovra
