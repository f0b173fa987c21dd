#include "dispatch/effect_parameters.h"

#include "dispatch/guid_literal.h"

namespace kovra {
namespace {

// The format ids of the effect objects' property sets.
constexpr GUID kMicDrcFormat = GuidLiteral("{540CEEEB-FC13-4001-87DA-4E9FE93B4990}");
constexpr GUID kMicArrayFormat = GuidLiteral("{B1132012-70C8-49CF-B860-E34ADA163170}");
constexpr GUID kAiCaptureFormat = GuidLiteral("{D9D2C54D-289D-4BF2-8BEF-3270C977AE33}");
constexpr GUID kAiPlaybackFormat = GuidLiteral("{8B7C7133-B9D4-4ADA-BC89-E23220EAE4B3}");
constexpr GUID kEqualizerFormat = GuidLiteral("{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}");
constexpr GUID kBmFormat = GuidLiteral("{5860EE50-9705-436A-96DB-BB18A130E08B}");
constexpr GUID kSurrSensFormat = GuidLiteral("{3BDB362E-2722-4CF3-BF07-5F44BF350FC9}");
constexpr GUID kNeoPcFormat = GuidLiteral("{D77F6FDC-386F-44B5-9278-70B636002B3D}");
constexpr GUID kVocalCancelFormat = GuidLiteral("{64805010-C7E7-4408-9BE0-658ED5DD0ED2}");
constexpr GUID kNoiseReductionFormat = GuidLiteral("{A9334B7E-12FD-4918-B565-461073332B91}");
constexpr GUID kRfxFormat = GuidLiteral("{686AD5B3-9A96-4723-87BC-EBCD95B407DE}");
constexpr GUID kSmartVolumeFormat = GuidLiteral("{E34C0B43-5F18-49B3-96ED-3F07E8028F69}");
constexpr GUID kSpeakerChannelFormat = GuidLiteral("{CD1455A5-D63C-4830-91CD-206DA24E10F1}");
constexpr GUID kSwapLfeCenterFormat = GuidLiteral("{1D7D6D22-151D-49AC-A999-EFF4CAA5178D}");
constexpr GUID kSwapSurroundBackFormat = GuidLiteral("{3A053648-49C9-4FD5-8500-CF595DDB08E2}");
constexpr GUID kMicEchoFormat = GuidLiteral("{3BC6329A-2397-4FF3-92F5-2CD9894BB889}");
constexpr GUID kConlabFormat = GuidLiteral("{C020CDBF-756F-4B6D-9031-BE6E20CF1C9F}");
constexpr GUID kAudioBrilliantFormat = GuidLiteral("{5E96E4D9-FF2C-4D84-9BD6-FE10CF815009}");
constexpr GUID kUltraPcFormat = GuidLiteral("{F7A79467-4169-406A-9244-46ED00E3F2F6}");
constexpr GUID kUltraPcBoostFormat = GuidLiteral("{19BDC9B1-3CD1-4BAC-B4CD-580E6D89063A}");
constexpr GUID kVocalEffectFormat = GuidLiteral("{5870CD4B-2F03-4DFB-9D08-4CD844B4BF61}");
constexpr GUID kVrmsLimiterFormat = GuidLiteral("{9287D038-9DDE-4472-9509-D1EE9371C1D6}");
constexpr GUID kMicEqFormat = GuidLiteral("{9306F425-13AE-4078-8147-1EA5CB55CBF1}");
constexpr GUID kChannelCopyFormat = GuidLiteral("{31AF2432-4E37-47C5-9785-9D9529E07129}");
constexpr GUID kSpeakerShiftFormat = GuidLiteral("{F9736E6B-5342-4690-82B7-95E78DF992A0}");
constexpr GUID kHeadTrackingFormat = GuidLiteral("{85546CD9-8513-4FCD-BFBF-289AE49FBBBB}");

constexpr EffectCategory Mfx = EffectCategory::Mfx;
constexpr EffectCategory Sfx = EffectCategory::Sfx;
constexpr EffectCategory Efx = EffectCategory::Efx;
constexpr bool kFxStore = true;    // also persisted in the endpoint's FxProperties
constexpr bool kLiveOnly = false;  // live effect object only

}  // namespace

// Property ids are neither dense nor in name order everywhere (NoiseReduction_Level is 25,
// SS_LFE_ANGLE comes after the eight distances, the UltraPC format has no property 0), and
// CONLAB_DIPOLE_SPK (Mfx) shares its key with CONLAB_HPSPK_MODE (Efx): both read and
// write the same FxProperties value.
const EffectParameterRow kEffectParameterRows[148] = {
    {WIDE("MicDRC_Enable"),                     {kMicDrcFormat, 0}, Mfx, kLiveOnly},
    {WIDE("MicDRC_DecayRate"),                  {kMicDrcFormat, 1}, Mfx, kLiveOnly},
    {WIDE("MicDRC_MaxGain"),                    {kMicDrcFormat, 2}, Mfx, kLiveOnly},

    {WIDE("NR_Enable"),                         {kMicArrayFormat, 0}, Mfx, kLiveOnly},
    {WIDE("NR_Level"),                          {kMicArrayFormat, 1}, Mfx, kLiveOnly},
    {WIDE("AEC_Enable"),                        {kMicArrayFormat, 2}, Mfx, kLiveOnly},
    {WIDE("AEC_Level"),                         {kMicArrayFormat, 3}, Mfx, kLiveOnly},
    {WIDE("AEC_DelayTime"),                     {kMicArrayFormat, 4}, Mfx, kLiveOnly},
    {WIDE("MicArray_Enable"),                   {kMicArrayFormat, 5}, Mfx, kLiveOnly},
    {WIDE("MicArray_Level"),                    {kMicArrayFormat, 6}, Mfx, kLiveOnly},
    {WIDE("MicArray_MicDist"),                  {kMicArrayFormat, 7}, Mfx, kLiveOnly},
    {WIDE("MicArray_BeamWidth"),                {kMicArrayFormat, 8}, Mfx, kLiveOnly},
    {WIDE("AEC_DUMP_Enable"),                   {kMicArrayFormat, 9}, Mfx, kLiveOnly},

    {WIDE("AI_Main_Switch"),                    {kAiCaptureFormat, 0}, Mfx, kLiveOnly},
    {WIDE("AI_NR_Enable"),                      {kAiCaptureFormat, 1}, Mfx, kLiveOnly},
    {WIDE("AI_AEC_Enable"),                     {kAiCaptureFormat, 2}, Mfx, kLiveOnly},
    {WIDE("AI_MicArray_Enable"),                {kAiCaptureFormat, 3}, Mfx, kLiveOnly},
    {WIDE("AI_MicArray_MicDist"),               {kAiCaptureFormat, 4}, Mfx, kLiveOnly},
    {WIDE("AI_MicArray_BeamWidth"),             {kAiCaptureFormat, 5}, Mfx, kLiveOnly},
    {WIDE("AI_NR_Level"),                       {kAiCaptureFormat, 6}, Mfx, kLiveOnly},
    {WIDE("AI_DUMP_Enable"),                    {kAiCaptureFormat, 7}, Mfx, kLiveOnly},
    {WIDE("AI_AGC_MaxGain"),                    {kAiCaptureFormat, 8}, Mfx, kLiveOnly},

    {WIDE("AI_Playback_NR_Enable"),             {kAiPlaybackFormat, 0}, Mfx, kLiveOnly},
    {WIDE("AI_Playback_NR_Level"),              {kAiPlaybackFormat, 1}, Mfx, kLiveOnly},
    {WIDE("AI_Playback_AGC_MaxGain"),           {kAiPlaybackFormat, 2}, Mfx, kLiveOnly},
    {WIDE("AI_Playback_DUMP_Enable"),           {kAiPlaybackFormat, 3}, Mfx, kLiveOnly},

    {WIDE("Enable_EQ_GFX"),                     {kEqualizerFormat, 0}, Mfx, kFxStore},
    {WIDE("EQ_Slider1"),                        {kEqualizerFormat, 1}, Mfx, kFxStore},
    {WIDE("EQ_Slider2"),                        {kEqualizerFormat, 2}, Mfx, kFxStore},
    {WIDE("EQ_Slider3"),                        {kEqualizerFormat, 3}, Mfx, kFxStore},
    {WIDE("EQ_Slider4"),                        {kEqualizerFormat, 4}, Mfx, kFxStore},
    {WIDE("EQ_Slider5"),                        {kEqualizerFormat, 5}, Mfx, kFxStore},
    {WIDE("EQ_Slider6"),                        {kEqualizerFormat, 6}, Mfx, kFxStore},
    {WIDE("EQ_Slider7"),                        {kEqualizerFormat, 7}, Mfx, kFxStore},
    {WIDE("EQ_Slider8"),                        {kEqualizerFormat, 8}, Mfx, kFxStore},
    {WIDE("EQ_Slider9"),                        {kEqualizerFormat, 9}, Mfx, kFxStore},
    {WIDE("EQ_Slider10"),                       {kEqualizerFormat, 10}, Mfx, kFxStore},

    {WIDE("Enable_BM_GFX"),                     {kBmFormat, 0}, Mfx, kFxStore},
    {WIDE("BM_Slider_Frequency"),               {kBmFormat, 1}, Mfx, kFxStore},
    {WIDE("BM_LargeSpeaker"),                   {kBmFormat, 2}, Mfx, kFxStore},
    {WIDE("SpeakerDelay_C"),                    {kBmFormat, 3}, Mfx, kFxStore},
    {WIDE("SpeakerDelay_S"),                    {kBmFormat, 4}, Mfx, kFxStore},
    {WIDE("SpeakerDelay_B"),                    {kBmFormat, 5}, Mfx, kFxStore},
    {WIDE("BM_Slider_BassLevel"),               {kBmFormat, 6}, Mfx, kFxStore},

    {WIDE("Enable_SURRSENS_LFX"),               {kSurrSensFormat, 0}, Mfx, kFxStore},
    {WIDE("Enable_SURRSENS_USEHP"),             {kSurrSensFormat, 1}, Mfx, kFxStore},
    {WIDE("SURRSENS_EXPFACTOR"),                {kSurrSensFormat, 2}, Mfx, kFxStore},
    {WIDE("ENABLE_NEOPC_FOR_SURRSENS"),         {kSurrSensFormat, 3}, Mfx, kFxStore},
    {WIDE("ENABLE_SURRSENS_BASSENHANCEMENT"),   {kSurrSensFormat, 4}, Mfx, kFxStore},
    {WIDE("SURRSENS_BASSENHANCEMENT_GAIN"),     {kSurrSensFormat, 5}, Mfx, kFxStore},
    {WIDE("ENABLE_SURRSENS_DIALOGCLARITY"),     {kSurrSensFormat, 6}, Mfx, kFxStore},
    {WIDE("SURRSENS_DIALOGCLARITY_GAIN"),       {kSurrSensFormat, 7}, Mfx, kFxStore},
    {WIDE("SURRSENS_CONTENTTYPE"),              {kSurrSensFormat, 8}, Mfx, kFxStore},
    {WIDE("SURRSENS_SPEAKERANGLE"),             {kSurrSensFormat, 9}, Mfx, kFxStore},
    {WIDE("SURRSENS_MIXLFE"),                   {kSurrSensFormat, 10}, Mfx, kFxStore},

    {WIDE("Enable_NEOPC_LFX"),                  {kNeoPcFormat, 0}, Mfx, kFxStore},
    {WIDE("NEOPC_SLIDER_DIMENSION"),            {kNeoPcFormat, 1}, Mfx, kFxStore},
    {WIDE("NEOPC_SLIDER_CENTERGAIN"),           {kNeoPcFormat, 2}, Mfx, kFxStore},
    {WIDE("NEOPC_MODE"),                        {kNeoPcFormat, 3}, Mfx, kFxStore},

    {WIDE("Enable_VOCALCANCEL_GFX"),            {kVocalCancelFormat, 0}, Mfx, kFxStore},
    {WIDE("VOCALCANCEL_LEVEL"),                 {kVocalCancelFormat, 1}, Mfx, kFxStore},
    {WIDE("Enable_KEYSHIFT_GFX"),               {kVocalCancelFormat, 2}, Mfx, kFxStore},
    {WIDE("KEYSHIFT_LEVEL"),                    {kVocalCancelFormat, 3}, Mfx, kFxStore},

    {WIDE("Enable_NOISEREDUCTION_LFX"),         {kNoiseReductionFormat, 0}, Mfx, kFxStore},
    {WIDE("Enable_ENC_LFX"),                    {kNoiseReductionFormat, 1}, Mfx, kFxStore},
    {WIDE("ENC_SELFCALIB"),                     {kNoiseReductionFormat, 2}, Mfx, kFxStore},
    {WIDE("Enable_MICARRAY_LFX"),               {kNoiseReductionFormat, 3}, Mfx, kFxStore},
    {WIDE("MICARRAY_BEAMWIDTH"),                {kNoiseReductionFormat, 4}, Mfx, kFxStore},
    {WIDE("Enable_AEC_LFX"),                    {kNoiseReductionFormat, 5}, Mfx, kFxStore},
    {WIDE("NoiseReduction_Level"),              {kNoiseReductionFormat, 25}, Mfx, kFxStore},

    {WIDE("Enable_RFX_GFX"),                    {kRfxFormat, 0}, Mfx, kFxStore},
    {WIDE("RFX_ENVIRONMENT"),                   {kRfxFormat, 1}, Mfx, kFxStore},
    {WIDE("RFX_ROOMSIZE"),                      {kRfxFormat, 2}, Mfx, kFxStore},

    {WIDE("Enable_SMART_VOLUME_GFX"),           {kSmartVolumeFormat, 0}, Mfx, kFxStore},

    {WIDE("Speaker_Channel_Setting"),           {kSpeakerChannelFormat, 0}, Mfx, kFxStore},

    {WIDE("Enable_SwapLfeCn_LFX"),              {kSwapLfeCenterFormat, 0}, Mfx, kFxStore},

    {WIDE("Enable_SwapSrBk_LFX"),               {kSwapSurroundBackFormat, 0}, Mfx, kFxStore},

    {WIDE("Enable_MICECHO"),                    {kMicEchoFormat, 0}, Mfx, kFxStore},
    {WIDE("MICECHO_Level"),                     {kMicEchoFormat, 1}, Mfx, kFxStore},
    {WIDE("Enable_MAGICVOICE"),                 {kMicEchoFormat, 2}, Mfx, kFxStore},
    {WIDE("MagicVoice_Selection"),              {kMicEchoFormat, 3}, Mfx, kFxStore},

    {WIDE("Enable_CONLAB_HPSPK_LFX"),           {kConlabFormat, 0}, Efx, kFxStore},
    {WIDE("CONLAB_HPSPK_USEHP"),                {kConlabFormat, 1}, Efx, kFxStore},
    {WIDE("CONLAB_HPSPK_ROOMSIZE"),             {kConlabFormat, 2}, Efx, kFxStore},
    {WIDE("CONLAB_HPSPK_SFX"),                  {kConlabFormat, 3}, Efx, kFxStore},
    {WIDE("CONLAB_HPSPK_SPKANGLE"),             {kConlabFormat, 4}, Efx, kFxStore},
    {WIDE("CONLAB_DIPOLE_SPK"),                 {kConlabFormat, 5}, Mfx, kFxStore},
    {WIDE("CONLAB_HPSPK_MODE"),                 {kConlabFormat, 5}, Efx, kFxStore},
    {WIDE("CONLAB_DIPOLE_SRC"),                 {kConlabFormat, 6}, Mfx, kFxStore},
    {WIDE("CONLAB_DIPOLE_ALPHA"),               {kConlabFormat, 7}, Mfx, kFxStore},
    {WIDE("Enable_SURRMAX_FOR_HPSPK"),          {kConlabFormat, 8}, Mfx, kFxStore},

    {WIDE("Enable_AUDIOBRILLIANT_LFX"),         {kAudioBrilliantFormat, 0}, Sfx, kFxStore},
    {WIDE("AUDIOBRILLIANT_LEVEL"),              {kAudioBrilliantFormat, 1}, Sfx, kFxStore},
    {WIDE("Enable_VOICECLARITY_LFX"),           {kAudioBrilliantFormat, 2}, Sfx, kFxStore},
    {WIDE("VOICECLARITY_LEVEL"),                {kAudioBrilliantFormat, 3}, Sfx, kFxStore},
    {WIDE("VOICECLARITY_NOISESUPP_LEVEL"),      {kAudioBrilliantFormat, 4}, Sfx, kFxStore},
    {WIDE("Enable_VIRTUALBASS_LFX"),            {kAudioBrilliantFormat, 5}, Sfx, kFxStore},
    {WIDE("VIRTUALBASS_Mode"),                  {kAudioBrilliantFormat, 6}, Sfx, kFxStore},
    {WIDE("VIRTUALBASS_Level"),                 {kAudioBrilliantFormat, 7}, Sfx, kFxStore},
    {WIDE("VIRTUALBASS_CutOffFrequency"),       {kAudioBrilliantFormat, 8}, Sfx, kFxStore},
    {WIDE("Enable_ADAPTIVEVOLUME_GFX"),         {kAudioBrilliantFormat, 9}, Mfx, kFxStore},
    {WIDE("ADAPTIVEVOLUME_LEVEL"),              {kAudioBrilliantFormat, 10}, Mfx, kFxStore},
    {WIDE("ADAPTIVEVOLUME_MODE"),               {kAudioBrilliantFormat, 11}, Mfx, kFxStore},

    {WIDE("Enable_UltraPCIIPlus"),              {kUltraPcFormat, 1}, Mfx, kFxStore},
    {WIDE("Enable_SonicMapper"),                {kUltraPcFormat, 2}, Mfx, kFxStore},

    {WIDE("DTSUPCII_Boost_Level"),              {kUltraPcBoostFormat, 2}, Mfx, kFxStore},

    {WIDE("Enable_VOCALEFFECT_LFX"),            {kVocalEffectFormat, 0}, Mfx, kFxStore},
    {WIDE("VOCALEFFECT_LEVEL"),                 {kVocalEffectFormat, 1}, Mfx, kFxStore},

    {WIDE("VrmsLimiter_Enable"),                {kVrmsLimiterFormat, 0}, Efx, kLiveOnly},
    {WIDE("VrmsLimiter_Level"),                 {kVrmsLimiterFormat, 1}, Efx, kLiveOnly},
    {WIDE("VrmsLimiter_Attack"),                {kVrmsLimiterFormat, 2}, Efx, kLiveOnly},
    {WIDE("VrmsLimiter_Release"),               {kVrmsLimiterFormat, 3}, Efx, kLiveOnly},
    {WIDE("VrmsLimiter_PreGain"),               {kVrmsLimiterFormat, 4}, Efx, kLiveOnly},

    {WIDE("MicEQ_Enable"),                      {kMicEqFormat, 0}, Efx, kLiveOnly},
    {WIDE("MicEQ_LPF_Enable"),                  {kMicEqFormat, 1}, Efx, kLiveOnly},
    {WIDE("MicEQ_LPF_FC"),                      {kMicEqFormat, 2}, Efx, kLiveOnly},
    {WIDE("MicEQ_HPF_Enable"),                  {kMicEqFormat, 3}, Efx, kLiveOnly},
    {WIDE("MicEQ_HPF_FC"),                      {kMicEqFormat, 4}, Efx, kLiveOnly},
    {WIDE("MicEQ_PreGain"),                     {kMicEqFormat, 5}, Efx, kLiveOnly},

    {WIDE("Enable_Channel_COPY_LFX"),           {kChannelCopyFormat, 0}, Efx, kFxStore},

    {WIDE("Enable_SS_LFX"),                     {kSpeakerShiftFormat, 0}, Efx, kFxStore},
    {WIDE("SS_LF_ANGLE"),                       {kSpeakerShiftFormat, 1}, Efx, kFxStore},
    {WIDE("SS_C_ANGLE"),                        {kSpeakerShiftFormat, 2}, Efx, kFxStore},
    {WIDE("SS_RF_ANGLE"),                       {kSpeakerShiftFormat, 3}, Efx, kFxStore},
    {WIDE("SS_RS_ANGLE"),                       {kSpeakerShiftFormat, 4}, Efx, kFxStore},
    {WIDE("SS_RB_ANGLE"),                       {kSpeakerShiftFormat, 5}, Efx, kFxStore},
    {WIDE("SS_LB_ANGLE"),                       {kSpeakerShiftFormat, 6}, Efx, kFxStore},
    {WIDE("SS_LS_ANGLE"),                       {kSpeakerShiftFormat, 7}, Efx, kFxStore},
    {WIDE("SS_LF_DIST"),                        {kSpeakerShiftFormat, 8}, Efx, kFxStore},
    {WIDE("SS_C_DIST"),                         {kSpeakerShiftFormat, 9}, Efx, kFxStore},
    {WIDE("SS_RF_DIST"),                        {kSpeakerShiftFormat, 10}, Efx, kFxStore},
    {WIDE("SS_RS_DIST"),                        {kSpeakerShiftFormat, 11}, Efx, kFxStore},
    {WIDE("SS_RB_DIST"),                        {kSpeakerShiftFormat, 12}, Efx, kFxStore},
    {WIDE("SS_LB_DIST"),                        {kSpeakerShiftFormat, 13}, Efx, kFxStore},
    {WIDE("SS_LS_DIST"),                        {kSpeakerShiftFormat, 14}, Efx, kFxStore},
    {WIDE("SS_LFE_DIST"),                       {kSpeakerShiftFormat, 15}, Efx, kFxStore},
    {WIDE("SS_LFE_ANGLE"),                      {kSpeakerShiftFormat, 16}, Efx, kFxStore},

    {WIDE("HeadTracking_Enable"),               {kHeadTrackingFormat, 0}, Efx, kFxStore},
    {WIDE("HeadTracking_Algorithm"),            {kHeadTrackingFormat, 1}, Efx, kFxStore},
    {WIDE("HeadTracking_PositionFront"),        {kHeadTrackingFormat, 2}, Efx, kFxStore},
    {WIDE("HeadTracking_PositionRight"),        {kHeadTrackingFormat, 3}, Efx, kFxStore},
    {WIDE("HeadTracking_PositionTop"),          {kHeadTrackingFormat, 4}, Efx, kFxStore},
    {WIDE("HeadTracking_OrientationYaw"),       {kHeadTrackingFormat, 5}, Efx, kFxStore},
    {WIDE("HeadTracking_OrientationPitch"),     {kHeadTrackingFormat, 6}, Efx, kFxStore},
    {WIDE("HeadTracking_OrientationRoll"),      {kHeadTrackingFormat, 7}, Efx, kFxStore},
    {WIDE("HeadTracking_RoomSize"),             {kHeadTrackingFormat, 8}, Efx, kFxStore},
    {WIDE("HeadTracking_ReverbEnable"),         {kHeadTrackingFormat, 9}, Efx, kFxStore},
    {WIDE("HeadTracking_ReverbConfig"),         {kHeadTrackingFormat, 10}, Efx, kFxStore},
};

namespace {

// The rows of one table: those of its category, or for FxStore those persisted as well.
EffectParameterTable BuildTable(EffectCategory category)
{
    EffectParameterTable table;
    for (const EffectParameterRow& row : kEffectParameterRows) {
        bool member = category == EffectCategory::FxStore ? row.inFxStore : row.category == category;
        if (member) table.emplace(platform::WStringView(row.name), row.key);
    }
    return table;
}

}  // namespace

const EffectParameterTable MfxParameterTable = BuildTable(EffectCategory::Mfx);
const EffectParameterTable SfxParameterTable = BuildTable(EffectCategory::Sfx);
const EffectParameterTable EfxParameterTable = BuildTable(EffectCategory::Efx);
const EffectParameterTable FxStoreParameterTable = BuildTable(EffectCategory::FxStore);

}  // namespace kovra
