#include "dispatch/command_table.h"

#include "commands/analog_path.h"
#include "commands/default_device.h"
#include "commands/device_format.h"
#include "commands/device_info.h"
#include "commands/endpoint_enable.h"
#include "commands/endpoint_volume.h"
#include "commands/supported_format.h"
#include "dispatch/dts_ultra_pc2.h"
#include "dispatch/property_control.h"
#include "driver/driver_event_listener.h"
#include "driver/feature_bitmap.h"
#include "features/capture_multiplexer.h"
#include "features/device_format_switches.h"
#include "features/driver_node_values.h"
#include "features/dts_apo4.h"
#include "features/dummy_capture_stream.h"
#include "features/level_controls.h"
#include "features/mic_position.h"
#include "features/registry_switches.h"
#include "features/retasking.h"
#include "features/sound_radar.h"
#include "features/speaker_shift.h"
#include "features/speaker_shifter.h"
#include "features/spectrum.h"
#include "features/stereo_mix.h"
#include "features/virtual_surround.h"

namespace kovra {

uint32_t NotYetAvailable(tDeviceIdentifier, KovraChar**, uint64_t, uint8_t) { return KOVRA_UNSUPPORTED; }

// In the order of definition. A name whose subsystem is not built yet is bound to
// NotYetAvailable; binding it to its handler later is a change of this one row.
const CommandRow kCommandRows[kCommandCount] = {
    {WIDE("GetMaxVol"),                               GetMaxVol},
    {WIDE("GetMinVol"),                               GetMinVol},
    {WIDE("GetVolStep"),                              GetVolStep},
    {WIDE("GetAAMaxVol"),                             GetAAMaxVol},
    {WIDE("GetAAMinVol"),                             GetAAMinVol},
    {WIDE("GetAAVolStep"),                            GetAAVolStep},
    {WIDE("VolumeControl"),                           VolumeControl},
    {WIDE("MuteControl"),                             MuteControl},
    {WIDE("AAVolumeControl"),                         AAVolumeControl},
    {WIDE("AAMuteControl"),                           AAMuteControl},
    {WIDE("DefaultDeviceControl"),                    DefaultDeviceControl},
    {WIDE("DevFormatControl"),                        DevFormatControl},
    {WIDE("DevChannelNumControl"),                    DevChannelNumControl},
    {WIDE("DevSampleRateControl"),                    DevSampleRateControl},
    {WIDE("DevBitDepthControl"),                      DevBitDepthControl},
    {WIDE("DevChanMaskControl"),                      DevChanMaskControl},
    {WIDE("OemChannelNumControl"),                    UnsupportedCommand},
    {WIDE("OemSampleRateControl"),                    UnsupportedCommand},
    {WIDE("OemBitDepthControl"),                      UnsupportedCommand},
    {WIDE("OemChanMaskControl"),                      UnsupportedCommand},
    {WIDE("GetChannelPeakMeter"),                     UnsupportedCommand},
    {WIDE("GetPeakMeter"),                            GetPeakMeter},
    {WIDE("GetMeterChannelCount"),                    GetMeterChannelCount},
    {WIDE("IsSupportFormat"),                         IsSupportFormat},
    {WIDE("SoraiSurround71Control"),                  SoraiSurround71Control},
    {WIDE("DTSInteractiveControl"),                   DTSInteractiveControl},
    {WIDE("EndpointEnableControl"),                   EndpointEnableControl},
    {WIDE("AAVolumeScalarControl"),                   AAVolumeScalarControl},
    {WIDE("VolumeScalarControl"),                     VolumeScalarControl},
    {WIDE("GetFirmwareVer"),                          GetFirmwareVer},
    {WIDE("GetDriverVer"),                            GetDriverVer},
    {WIDE("GetDirectXVer"),                           GetDirectXVer},
    {WIDE("GetAudioCodecName"),                       GetAudioCodecName},
    {WIDE("GetSpectrumData"),                         GetSpectrumData},
    {WIDE("SpectrumControl"),                         SpectrumControl},
    {WIDE("IsSupportSoraiSurround71"),                IsSupportSoraiSurround71},
    {WIDE("IsSupportDTSInteractive"),                 IsSupportDTSInteractive},
    {WIDE("AmplifierControl"),                        AmplifierControl},
    {WIDE("EXControl"),                               EXControl},
    {WIDE("GFSControl"),                              GFSControl},
    {WIDE("IsShareADC"),                              IsShareADC},
    {WIDE("ADCSelectorControl"),                      ADCSelectorControl},
    {WIDE("HWEQBassControl"),                         HWEQBassControl},
    {WIDE("HWEQTrebleControl"),                       HWEQTrebleControl},
    {WIDE("GetSupportFeature"),                       GetSupportFeature},
    {WIDE("GetDeviceFriendlyName"),                   GetDeviceFriendlyName},
    {WIDE("GetDeviceDesc"),                           GetDeviceDesc},
    {WIDE("GetDeviceID"),                             GetDeviceID},
    {WIDE("GetExtraInfo"),                            GetExtraInfo},
    {WIDE("GetSymbolicLink"),                         GetSymbolicLink},
    {WIDE("GetSpeakerShiftVolumeLevel"),              GetSpeakerShiftVolumeLevel},
    {WIDE("GetSpeakerShiftDistanceByDB"),             GetSpeakerShiftDistanceByDB},
    {WIDE("BoostControl"),                            BoostControl},
    {WIDE("AGCControl"),                              AGCControl},
    {WIDE("HPAmplifierControl"),                      HPAmplifierControl},
    {WIDE("DeviceSpecificControl"),                   DeviceSpecificControl},
    {WIDE("OutputTerminalTypeControl"),               OutputTerminalTypeControl},
    {WIDE("ThirdPartyFeatureControl"),                ThirdPartyFeatureControl},
    {WIDE("Orvix_Z4Max_GetSpectrumControl"),          Orvix_Z4Max_GetSpectrumControl},
    {WIDE("MixWithWaveControl"),                      MixWithWaveControl},
    {WIDE("RecordingPreviewControl"),                 RecordingPreviewControl},
    {WIDE("HWENCControl"),                            HWENCControl},
    {WIDE("VirtualSurroundEffectControl"),            VirtualSurroundEffectControl},
    {WIDE("SoundRadarControl"),                       SoundRadarControl},
    {WIDE("DTSUPCII_GetDefaultPropertiesForProfile"), DTSUPCII_GetDefaultPropertiesForProfile},
    {WIDE("DTSUPCII_Bass_Enable"),                    DTSUPCII_Bass_Enable},
    {WIDE("DTSUPCII_Bass_Level"),                     DTSUPCII_Bass_Level},
    {WIDE("DTSUPCII_S2_Enable"),                      DTSUPCII_S2_Enable},
    {WIDE("DTSUPCII_S2_Mode"),                        DTSUPCII_S2_Mode},
    {WIDE("DTSUPCII_S2_VoiceGain"),                   DTSUPCII_S2_VoiceGain},
    {WIDE("DTSUPCII_S2_StageExpansion"),              DTSUPCII_S2_StageExpansion},
    {WIDE("DTSUPCII_LEQ_Enable"),                     DTSUPCII_LEQ_Enable},
    {WIDE("DTSUPCII_LEQ_LF_Level"),                   DTSUPCII_LEQ_LF_Level},
    {WIDE("DTSUPCII_LEQ_HF_Level"),                   DTSUPCII_LEQ_HF_Level},
    {WIDE("DTSUPCII_Boost_Enable"),                   DTSUPCII_Boost_Enable},
    {WIDE("DTSUPCII_Symmetry_Enable"),                DTSUPCII_Symmetry_Enable},
    {WIDE("DTSUPCII_ADE_Enable"),                     DTSUPCII_ADE_Enable},
    {WIDE("DTSUPCII_HWVol_Control"),                  DTSUPCII_HWVol_Control},
    {WIDE("GetAANum"),                                GetAANum},
    {WIDE("GetAAInfo"),                               GetAAInfo},
    {WIDE("GetAAMaxVolEx"),                           GetAAMaxVolEx},
    {WIDE("GetAAMinVolEx"),                           GetAAMinVolEx},
    {WIDE("GetAAVolStepEx"),                          GetAAVolStepEx},
    {WIDE("AAVolumeControlEx"),                       AAVolumeControlEx},
    {WIDE("AAVolumeScalarControlEx"),                 AAVolumeScalarControlEx},
    {WIDE("AAMuteControlEx"),                         AAMuteControlEx},
    {WIDE("MicPositionControl"),                      MicPositionControl},
    {WIDE("DTSAPO4_Enable"),                          DTSAPO4_Enable},
    {WIDE("DTSAPO4_GetOpModeList"),                   DTSAPO4_GetOpModeList},
    {WIDE("DTSAPO4_OpModeControl"),                   DTSAPO4_OpModeControl},
    {WIDE("SpeakerShifterControl"),                   SpeakerShifterControl},
    {WIDE("GetVolumeChannelCount"),                   GetVolumeChannelCount},
    {WIDE("RetaskingControl"),                        RetaskingControl},
    {WIDE("EnableDriverEventCallback"),               EnableDriverEventCallback},
    {WIDE("StartDummyCaptureStream"),                 StartDummyCaptureStream},
    {WIDE("StereoMixControl"),                        StereoMixControl},
};

namespace {

CommandMap BuildCommandTable()
{
    CommandMap map;
    map.reserve(kCommandCount);
    for (const CommandRow& row : kCommandRows) map.emplace(platform::WStringView(row.name), row.handler);
    return map;
}

}  // namespace

const CommandMap CommandTable = BuildCommandTable();

}  // namespace kovra
