// The machine file's vocabularies: the name a machine file gives each value a field can
// take. The reader (machine_file.cpp) reads them, and the writer (machine_writer.h) and
// machine capture (src/capture/) write them, so all speak the same words.
#pragma once
#include <cstddef>

#include "machine_format/machine_description.h"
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
// The kinds of a part's control interfaces (ControlDescription::Kind).
constexpr Named<sim::ControlDescription::Kind> kControlKinds[] = {
    {"volume", sim::ControlDescription::Kind::VolumeLevel},
    {"mute", sim::ControlDescription::Kind::Mute},
    {"bass", sim::ControlDescription::Kind::Bass},
    {"treble", sim::ControlDescription::Kind::Treble},
    {"agc", sim::ControlDescription::Kind::AutoGainControl},
    {"loudness", sim::ControlDescription::Kind::Loudness},
    {"input_selector", sim::ControlDescription::Kind::InputSelector},
    {"device_specific", sim::ControlDescription::Kind::DeviceSpecific},
};
// The standard basic-support reply of a driver node ("range").
constexpr Named<sim::DriverNodeDescription::RangeForm> kRangeForms[] = {
    {"none", sim::DriverNodeDescription::RangeForm::None},
    {"stepping", sim::DriverNodeDescription::RangeForm::Stepping},
    {"bounds", sim::DriverNodeDescription::RangeForm::Bounds},
};
// The device-interface classes of SetupAPI's audio enumeration, which capture lists and
// writes by name (a device interface's "class"; any other class is a GUID).
constexpr Named<GUID> kInterfaceClasses[] = {
    {"kscategory_audio", {0x6994ad04, 0x93ef, 0x11d0, {0xa3, 0xcc, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}}},
    {"kscategory_render", {0x65e8773e, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}}},
    {"kscategory_capture", {0x65e8773d, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}}},
    {"kscategory_topology", {0xdda54a40, 0x1e4c, 0x11d1, {0xa0, 0x50, 0x40, 0x57, 0x05, 0xc1, 0x00, 0x00}}},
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
