#include "devices/device_list.h"

#include "frame/log.h"

namespace kovra {

void FreeDeviceList(uint32_t dataFlow, tDeviceRecord** head)
{
    WriteLog(WIDE("Vantor=>FreeDeviceList:: start"));
    tDeviceRecord* record = head ? *head : nullptr;
    while (record) {
        if (dataFlow == 0) WriteLog(WIDE("\tVantor=>FreeDeviceList:: Free render device..."));
        if (dataFlow == 1) WriteLog(WIDE("\tVantor=>FreeDeviceList:: Free capture device..."));
        WriteLog(WIDE("\tVantor=>FreeDeviceList:: Free current device..."));
        tDeviceRecord* next = record->Next;
        delete[] record->DeviceInstanceId;
        delete[] record->EndpointId;
        delete[] record->TopologyDeviceId;
        delete[] record->SymbolicLink;
        delete record;
        WriteLog(WIDE("\tVantor=>FreeDeviceList:: Free current device done, next..."));
        record = next;
    }
    if (head) *head = nullptr;
    WriteLog(WIDE("Vantor=>FreeDeviceList:: end"));
}

}  // namespace kovra
