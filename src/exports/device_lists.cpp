// CreateDeviceList, GetDeviceCount and GetDeviceById: the host's view of the device lists.
#include "devices/device_list.h"
#include "devices/enumeration.h"
#include "driver/feature_bitmap.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "kovra.h"
#include "media/listen_monitor.h"
#include "trace/export_call.h"

namespace kovra {
namespace {

// Rebuilds the capture list, then the render list, and reads each record's feature words.
// What a list's records still run (a listen session, session monitors) ends right before
// that list is rebuilt, so a capture rebuild that fails leaves the render list's monitors
// running with the list.
uint32_t BuildDeviceLists()
{
    WriteLog(WIDE("Vantor=>CreateDeviceList:: start"));
    EndListMonitoring(KOVRA_CAPTURE);
    uint32_t result = GetCaptureDeviceList();
    if (result != 0) {
        WriteLog(WIDE("Vantor=>CreateDeviceList:: GetCaptureDeviceList failed, return."));
        return result;
    }
    // Each device's feature words, kept in its endpoint's properties.
    for (tDeviceRecord* r = DeviceListHead(KOVRA_CAPTURE); r; r = r->Next.get()) ReadFeatureBitmap(r->EndpointId.c_str());
    EndListMonitoring(KOVRA_RENDER);
    result = GetRenderDeviceList();
    if (result != 0) {
        WriteLog(WIDE("Vantor=>CreateDeviceList:: GetRenderDeviceList failed, return."));
        return result;
    }
    for (tDeviceRecord* r = DeviceListHead(KOVRA_RENDER); r; r = r->Next.get()) ReadFeatureBitmap(r->EndpointId.c_str());
    WriteLog(WIDE("Vantor=>CreateDeviceList:: end\n"));
    return KOVRA_OK;
}

uint32_t CountDevices(uint32_t dataFlow, uint32_t* count)
{
    WriteLog(WIDE("Vantor=>GetDeviceCount:: start"));
    uint32_t n = 0;
    if (dataFlow == KOVRA_RENDER || dataFlow == KOVRA_CAPTURE) {
        for (tDeviceRecord* r = DeviceListHead(dataFlow); r; r = r->Next.get()) ++n;
        LogFormatted(dataFlow == KOVRA_RENDER ? WIDE("\tVantor=>GetDeviceCount:: Render Device Count is %d")
                                              : WIDE("\tVantor=>GetDeviceCount:: Capture Device Count is %d"),
                     n);
    }
    if (count) *count = n;
    WriteLog(WIDE("Vantor=>GetDeviceCount:: end"));
    return count ? KOVRA_OK : KOVRA_NULL_ARGUMENT;
}

// The first record with the id whose endpoint's part can be reached; a record of that id
// without one is passed over (its id and data flow are written all the same).
uint32_t DescribeDevice(uint32_t dataFlow, uint32_t id, tDeviceIdentifier* device)
{
    if (!device) return KOVRA_NULL_ARGUMENT;
    tDeviceRecord* record = DeviceListHead(dataFlow);
    if (!record) return KOVRA_LIST_EMPTY;
    for (; record; record = record->Next.get()) {
        if (record->Id != id) continue;
        device->Id = id;
        device->DataFlow = dataFlow;
        uint32_t type = kTypeOther;
        if (!EndpointDeviceType(*record, dataFlow, &type)) continue;
        device->Type = type;
        device->State = record->State;
        return KOVRA_OK;
    }
    return KOVRA_NO_DEVICE;
}

}  // namespace
}  // namespace kovra

using namespace kovra;

extern "C" uint32_t KOVRA_CALL CreateDeviceList(void)
{
    if (!trace::MayTrace()) return BuildDeviceLists();
    return trace::Traced(trace::Export::CreateDeviceList, trace::NoInputs, [] { return BuildDeviceLists(); });
}

extern "C" uint32_t KOVRA_CALL GetDeviceCount(uint32_t dataFlow, uint32_t* count)
{
    if (!trace::MayTrace()) return CountDevices(dataFlow, count);
    return trace::Traced(
        trace::Export::GetDeviceCount, [&](trace::JsonLine& in) { in.Field("dataFlow", dataFlow); },
        [&] { return CountDevices(dataFlow, count); },
        [&](trace::JsonLine& out, uint32_t) {
            if (count) out.Field("count", *count);
        });
}

extern "C" uint32_t KOVRA_CALL GetDeviceById(uint32_t dataFlow, uint32_t id, tDeviceIdentifier* device)
{
    if (!trace::MayTrace()) return DescribeDevice(dataFlow, id, device);
    return trace::Traced(
        trace::Export::GetDeviceById, [&](trace::JsonLine& in) { in.Field("dataFlow", dataFlow).Field("id", id); },
        [&] { return DescribeDevice(dataFlow, id, device); },
        [&](trace::JsonLine& out, uint32_t code) {
            if (code == KOVRA_OK) trace::WriteDevice(out, "device", device);
        });
}
