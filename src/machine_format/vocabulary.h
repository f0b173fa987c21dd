// The machine file's vocabularies: the name a machine file gives each value a field can
// take. The reader (machine_file.cpp) reads them and machine capture (src/capture/) writes
// them, so both speak the same words.
#pragma once
#include <cstddef>

#include "platform/platform.h"

namespace machine_format::vocabulary {

template <class T>
struct Named {
    const char* name;
    T value;
};

constexpr Named<DWORD> kStates[] = {
    {"active", DEVICE_STATE_ACTIVE},
    {"disabled", DEVICE_STATE_DISABLED},
    {"unplugged", DEVICE_STATE_UNPLUGGED},
    {"notpresent", DEVICE_STATE_NOTPRESENT},
};
constexpr Named<EDataFlow> kEndpointFlows[] = {{"render", eRender}, {"capture", eCapture}};
constexpr Named<PartType> kPartKinds[] = {{"connector", Connector}, {"subunit", Subunit}};
constexpr Named<ConnectorType> kConnectorTypes[] = {
    {"unknown", Unknown_Connector},         {"physical_internal", Physical_Internal},
    {"physical_external", Physical_External}, {"software_io", Software_IO},
    {"software_fixed", Software_Fixed},     {"network", Network},
};
constexpr Named<DataFlow> kConnectorFlows[] = {{"in", In}, {"out", Out}};
constexpr Named<EPcxConnectionType> kJackConnections[] = {
    {"unknown", eConnTypeUnknown},
    {"3.5mm", eConnType3Point5mm},
    {"quarter", eConnTypeQuarter},
    {"atapi_internal", eConnTypeAtapiInternal},
    {"rca", eConnTypeRCA},
    {"optical", eConnTypeOptical},
    {"other_digital", eConnTypeOtherDigital},
    {"other_analog", eConnTypeOtherAnalog},
    {"multichannel_din", eConnTypeMultichannelAnalogDIN},
    {"xlr", eConnTypeXlrProfessional},
    {"rj11", eConnTypeRJ11Modem},
    {"combination", eConnTypeCombination},
};
constexpr Named<EPcxGeoLocation> kJackLocations[] = {
    {"rear", eGeoLocRear},
    {"front", eGeoLocFront},
    {"left", eGeoLocLeft},
    {"right", eGeoLocRight},
    {"top", eGeoLocTop},
    {"bottom", eGeoLocBottom},
    {"rear_panel", eGeoLocRearPanel},
    {"riser", eGeoLocRiser},
    {"inside_mobile_lid", eGeoLocInsideMobileLid},
    {"drivebay", eGeoLocDrivebay},
    {"hdmi", eGeoLocHDMI},
    {"outside_mobile_lid", eGeoLocOutsideMobileLid},
    {"atapi", eGeoLocATAPI},
};
constexpr Named<EPcxGenLocation> kJackGeneralLocations[] = {
    {"primary_box", eGenLocPrimaryBox},
    {"internal", eGenLocInternal},
    {"separate", eGenLocSeparate},
    {"other", eGenLocOther},
};
constexpr Named<EPxcPortConnection> kJackPorts[] = {
    {"jack", ePortConnJack},
    {"integrated", ePortConnIntegratedDevice},
    {"integrated_and_jack", ePortConnBothIntegratedAndJack},
    {"unknown", ePortConnUnknown},
};

// The name of `value` in `table`; null when the table has none.
template <class T, size_t N>
const char* NameOf(const Named<T> (&table)[N], T value)
{
    for (const Named<T>& entry : table)
        if (entry.value == value) return entry.name;
    return nullptr;
}

}  // namespace machine_format::vocabulary
