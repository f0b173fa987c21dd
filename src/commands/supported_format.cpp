// IsSupportFormat: whether a PCM format can be played or recorded on an endpoint. A render
// endpoint first asks its adapter's audio-engine node for the device formats it supports;
// without one (or on capture) the format is probed through the endpoint's audio client in
// exclusive mode and through the vendor driver's own format check.
#include "commands/supported_format.h"

#include <cstring>
#include <memory>
#include <new>

#include "commands/device_format.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"
#include "platform/ids.h"

#define KOVRA_ENGINE_LOG "Vantor=>GetSupportedDeviceFormatsByAudioEngine:: "

namespace kovra {
namespace {

// Size of the engine's reply buffer and of one entry in it (KSDATAFORMAT and
// WAVEFORMATEXTENSIBLE): room for 585 entries after the KSMULTIPLE_ITEM header.
inline constexpr size_t kEngineReplyBytes = 60848;
inline constexpr size_t kEngineEntryBytes = 104;

inline constexpr size_t kEngineEntryCapacity = (kEngineReplyBytes - sizeof(KSMULTIPLE_ITEM)) / kEngineEntryBytes;
static_assert(kEngineEntryCapacity == 585, "the reply buffer holds 585 entries");
static_assert(sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEXTENSIBLE) == kEngineEntryBytes, "an entry is 104 bytes");

// The KSPROPERTY flags of a topology (node) get.
inline constexpr ULONG kNodeGet = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY;

// Walks from the endpoint's connector towards the audio engine across the connectors
// that lead on (Physical_External, Software_Fixed), going upstream through each filter by
// the first incoming part. Ends at a Software_IO connector, an unconnected one, or one of
// another type. KOVRA_OK with `engine` set or left empty; KOVRA_NOT_FOUND on a failure.
uint32_t FindEngine(IMMDevice* endpoint, platform::ComPtr<IPart>* engine)
{
    platform::ComPtr<IDeviceTopology> topology;
    if (endpoint->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_INPROC_SERVER, nullptr, topology.ReceiveVoid()) !=
            S_OK ||
        !topology) {
        WriteLog(WIDE(KOVRA_ENGINE_LOG "IDeviceTopology failed\n"));
        return KOVRA_NOT_FOUND;
    }
    platform::ComPtr<IConnector> connector;
    if (topology->GetConnector(0, connector.Receive()) != S_OK || !connector) {
        WriteLog(WIDE(KOVRA_ENGINE_LOG "GetConnector failed\n"));
        return KOVRA_NOT_FOUND;
    }
    BOOL connected = FALSE;
    if (connector->IsConnected(&connected) != S_OK) {
        WriteLog(WIDE(KOVRA_ENGINE_LOG "IsConnected failed\n"));
        return KOVRA_NOT_FOUND;
    }
    for (;;) {
        ConnectorType type = Unknown_Connector;
        if (connector->GetType(&type) != S_OK) {
            WriteLog(WIDE(KOVRA_ENGINE_LOG "GetType failed\n"));
            return KOVRA_NOT_FOUND;
        }
        if (!connected || (type != Physical_External && type != Software_Fixed)) return KOVRA_OK;

        platform::ComPtr<IConnector> other;
        if (connector->GetConnectedTo(other.Receive()) != S_OK || !other) {
            WriteLog(WIDE(KOVRA_ENGINE_LOG "GetConnectedTo failed\n"));
            return KOVRA_NOT_FOUND;
        }
        platform::ComPtr<IPart> part;
        if (other.As(&part) != S_OK || !part) {
            WriteLog(WIDE(KOVRA_ENGINE_LOG "pCurrPart QueryInterface failed\n"));
            return KOVRA_NOT_FOUND;
        }
        // Upstream from that part until a connector (the next hop) or the engine.
        for (;;) {
            platform::ComPtr<IPartsList> incoming;
            if (part->EnumPartsIncoming(incoming.Receive()) != S_OK || !incoming) {
                WriteLog(WIDE(KOVRA_ENGINE_LOG "EnumPartsIncoming failed\n"));
                return KOVRA_NOT_FOUND;
            }
            platform::ComPtr<IPart> next;
            if (FAILED(incoming->GetPart(0, next.Receive())) || !next) return KOVRA_OK;  // nothing further upstream
            PartType partType = Subunit;
            if (next->GetPartType(&partType) != S_OK) {
                WriteLog(WIDE(KOVRA_ENGINE_LOG "GetPartType failed\n"));
                return KOVRA_NOT_FOUND;
            }
            if (partType == Connector) {
                platform::ComPtr<IConnector> hop;
                if (next.As(&hop) != S_OK || !hop) {
                    WriteLog(WIDE(KOVRA_ENGINE_LOG "QueryInterface IID_IConnector failed\n"));
                    return KOVRA_NOT_FOUND;
                }
                if (hop->GetType(&type) != S_OK) {
                    WriteLog(WIDE(KOVRA_ENGINE_LOG "GetType failed\n"));
                    return KOVRA_NOT_FOUND;
                }
                connector = hop;
                break;
            }
            GUID subType{};
            if (FAILED(next->GetSubType(&subType))) return KOVRA_NOT_FOUND;
            if (IsEqualGUID(subType, platform::ids::KsNodeType_AudioEngine)) {
                *engine = next;
                return KOVRA_OK;
            }
            part = next;
        }
        if (connector->IsConnected(&connected) != S_OK) {
            WriteLog(WIDE(KOVRA_ENGINE_LOG "IsConnected failed\n"));
            return KOVRA_NOT_FOUND;
        }
    }
}

// Reads the engine's device formats and looks for the query among them.
uint32_t SearchEngineFormats(IMMDeviceEnumerator* enumerator, IPart* engine, const tFormatQuery& query, uint8_t* found)
{
    platform::ComPtr<IDeviceTopology> filter;
    if (FAILED(engine->GetTopologyObject(filter.Receive())) || !filter) return KOVRA_NOT_FOUND;
    platform::CoTaskMemString filterId;
    if (FAILED(filter->GetDeviceId(filterId.Receive())) || !filterId || !filterId.Get()[0]) return KOVRA_NOT_FOUND;
    LogFormatted(WIDE(KOVRA_ENGINE_LOG "pTopology->GetDeviceId: %s\n"), filterId.Get());
    platform::ComPtr<IMMDevice> filterDevice;
    if (FAILED(enumerator->GetDevice(filterId.Get(), filterDevice.Receive())) || !filterDevice) return KOVRA_NOT_FOUND;
    platform::ComPtr<IKsControl> control;
    if (FAILED(filterDevice->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, control.ReceiveVoid())) ||
        !control)
        return KOVRA_NOT_FOUND;
    UINT localId = 0;
    if (FAILED(engine->GetLocalId(&localId))) return KOVRA_NOT_FOUND;

    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kEngineReplyBytes]());
    if (!reply) {
        WriteLog(WIDE(KOVRA_ENGINE_LOG "GetDeviceFormatsCount NULL\n"));
        return 1;
    }
    KSP_NODE request{};
    request.Property.Set = platform::ids::KsPropSet_AudioEngine;
    request.Property.Id = platform::ids::KsProperty_AudioEngine_SupportedDeviceFormats;
    request.Property.Flags = kNodeGet;
    request.NodeId = localId & 0xFFFF;
    ULONG returned = 0;
    if (control->KsProperty(&request.Property, sizeof request, reply.get(), kEngineReplyBytes, &returned) != S_OK) {
        LogFormatted(WIDE(KOVRA_ENGINE_LOG "fail: %d, ulReturn 0x%X, requiredSize %d\n"),
                     static_cast<int>(platform::GetLastError()), static_cast<unsigned>(returned),
                     static_cast<int>(kEngineReplyBytes));
        return KOVRA_NOT_FOUND;
    }

    KSMULTIPLE_ITEM header{};
    std::memcpy(&header, reply.get(), sizeof header);
    LogFormatted(WIDE(KOVRA_ENGINE_LOG "GetDeviceFormatsCount1 Count=%d\n"), static_cast<int>(header.Count));
    const size_t count = header.Count < kEngineEntryCapacity ? header.Count : kEngineEntryCapacity;
    for (size_t i = 0; i < count; ++i) {
        WAVEFORMATEXTENSIBLE entry;
        std::memcpy(&entry, reply.get() + sizeof header + i * kEngineEntryBytes + sizeof(KSDATAFORMAT), sizeof entry);
        const WAVEFORMATEX& f = entry.Format;
        LogFormatted(WIDE(KOVRA_ENGINE_LOG "i=%lu, nChannels=%d, nSamplesPerSec=%d, wBitsPerSample=%d, "
                                           "wValidBitsPerSample=%u, localId: %u\n"),
                     static_cast<unsigned>(i), f.nChannels, static_cast<int>(f.nSamplesPerSec), f.wBitsPerSample,
                     static_cast<unsigned>(entry.Samples.wValidBitsPerSample), static_cast<unsigned>(localId));
        if (f.nChannels == query.Channels && f.nSamplesPerSec == query.SampleRate &&
            entry.Samples.wValidBitsPerSample == query.BitDepth) {
            LogFormatted(WIDE(KOVRA_ENGINE_LOG "Supported format, nChannels: %u, wBitsPerSample: %u, "
                                               "nSamplesPerSec: %lu, wValidBitsPerSample: %u\n"),
                         static_cast<unsigned>(f.nChannels), static_cast<unsigned>(f.wBitsPerSample),
                         static_cast<unsigned>(f.nSamplesPerSec), static_cast<unsigned>(entry.Samples.wValidBitsPerSample));
            *found = 1;
            break;
        }
    }
    return KOVRA_OK;
}

// The vendor driver's verdict on a 40-byte format, asked on the device interface of the
// record's symbolic link: 0 accepted, KOVRA_UNSUPPORTED refused, KOVRA_NOT_FOUND no such
// device, KOVRA_NO_DEVICE the interface could not be opened.
uint32_t DriverFormatCheck(tDeviceIdentifier device, const WAVEFORMATEXTENSIBLE& format)
{
    const tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    platform::ScopedHandle file(platform::CreateFileW(record->SymbolicLink.c_str(), GENERIC_READ,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                      nullptr));
    if (!file.IsValid()) return KOVRA_NO_DEVICE;
    KSPROPERTY request{};
    request.Set = platform::ids::KsPropSet_DriverFilter;
    request.Id = platform::ids::KsProperty_DriverFilter_FormatCheck;
    request.Flags = KSPROPERTY_TYPE_SET;
    WAVEFORMATEXTENSIBLE data = format;
    DWORD returned = 0;
    const BOOL accepted = platform::DeviceIoControl(file.Get(), IOCTL_KS_PROPERTY, &request, sizeof request, &data,
                                                    sizeof data, &returned, nullptr);
    file.Reset();
    return accepted ? KOVRA_OK : KOVRA_UNSUPPORTED;
}

// The channel mask a probe pass uses: stereo front left and right, the layouts of
// kChannelMasks (their second choice in the second pass), front centre for any other count.
uint32_t ProbeMask(uint32_t channels, int pass)
{
    if (channels == 2) return kStereoMask;
    if (const ChannelMaskChoice* row = MaskChoiceFor(channels)) return pass == 0 ? row->first : row->second;
    return kFrontCentreMask;
}

// One attempt: the audio client in exclusive mode, then the driver's own check.
bool Accepted(IAudioClient* client, const tDeviceIdentifier& device, WAVEFORMATEXTENSIBLE format)
{
    if (client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &format.Format, nullptr) == S_OK) return true;
    return DriverFormatCheck(device, format) == KOVRA_OK;
}

// The two probe passes over the attempts of the query's format.
bool Probe(IAudioClient* client, const tDeviceIdentifier& device, const tFormatQuery& query)
{
    const bool wide = query.BitDepth >= 24;
    for (int pass = 0; pass < 2; ++pass) {
        WAVEFORMATEXTENSIBLE built{};
        built.Format.nChannels = query.Channels;
        built.Format.nSamplesPerSec = query.SampleRate;
        built.Samples.wValidBitsPerSample = query.BitDepth;
        built.Format.wBitsPerSample = ContainerBitsFor(query.BitDepth);
        built.dwChannelMask = ProbeMask(query.Channels, pass);
        NormaliseTag(built);
        NormaliseLayout(built);

        if (Accepted(client, device, built)) return true;
        WAVEFORMATEXTENSIBLE tight = built;
        UseTightContainer(tight);
        if (wide && Accepted(client, device, tight)) return true;
        if (query.Channels == 1) {
            built.dwChannelMask = tight.dwChannelMask = 0;
            if (Accepted(client, device, built)) return true;
            if (wide && Accepted(client, device, tight)) return true;
        }
    }
    return false;
}

// Searches the device formats of the audio-engine node upstream of `endpoint`. Returns 0
// when the list was read (`found` says whether the query's channels, rate and valid bits
// are in it), 1 when no reply buffer could be had, KOVRA_NOT_FOUND on any failure or when
// the topology has no audio-engine node.
uint32_t GetSupportedDeviceFormatsByAudioEngine(IMMDeviceEnumerator* enumerator, IMMDevice* endpoint,
                                                const tFormatQuery& query, uint8_t* found)
{
    *found = 0;
    WriteLog(WIDE(KOVRA_ENGINE_LOG "start\n"));
    platform::ComPtr<IPart> engine;
    uint32_t result = FindEngine(endpoint, &engine);
    if (result == KOVRA_OK && !engine) {
        WriteLog(WIDE(KOVRA_ENGINE_LOG "Audio engine node not found\n"));
        result = KOVRA_NOT_FOUND;
    }
    if (result == KOVRA_OK) result = SearchEngineFormats(enumerator, engine.Get(), query, found);
    WriteLog(WIDE(KOVRA_ENGINE_LOG "end\n"));
    return result;
}

}  // namespace

uint32_t IsSupportFormat(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t)
{
    WriteLog(WIDE("Vantor=>IsSupportFormat:: start\n"));
    const tFormatQuery* asked = Selector<tFormatQuery>(argument);
    if (!asked) return KOVRA_NULL_ARGUMENT;
    const tFormatQuery query = *asked;
    LogFormatted(WIDE("Vantor=>IsSupportFormat:: Channels: %u, Sample Rates: %lu, Bit Depth: %u\n"),
                 static_cast<unsigned>(query.Channels), static_cast<unsigned>(query.SampleRate),
                 static_cast<unsigned>(query.BitDepth));
    const tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CreateDeviceEnumerator(&enumerator))) return KOVRA_NOT_FOUND;

    uint32_t result = KOVRA_NOT_FOUND;
    platform::ComPtr<IMMDevice> endpoint;
    platform::ComPtr<IAudioClient> client;
    bool answered = false;
    if (SUCCEEDED(enumerator->GetDevice(record->EndpointId.c_str(), endpoint.Receive())) && endpoint) {
        if (device.DataFlow == kRender) {
            uint8_t found = 0;
            if (GetSupportedDeviceFormatsByAudioEngine(enumerator.Get(), endpoint.Get(), query, &found) == KOVRA_OK) {
                AnswerInt(buffer, found ? 1 : 0);
                result = KOVRA_OK;
                answered = true;
            } else {
                WriteLog(WIDE("Vantor=>IsSupportFormat:: GetSupportedDeviceFormatsByAudioEngine is unsupported. "
                              "Use original method.\n"));
            }
        }
        if (!answered && SUCCEEDED(endpoint->Activate(platform::IidOf<IAudioClient>(), CLSCTX_ALL, nullptr,
                                                      client.ReceiveVoid())) &&
            client) {
            const bool supported = Probe(client.Get(), device, query);
            AnswerInt(buffer, supported ? 1 : 0);
            result = KOVRA_OK;
        }
    }
    client.Reset();
    endpoint.Reset();
    enumerator.Reset();
    WriteLog(WIDE("Vantor=>IsSupportFormat:: end\n"));
    return result;
}

}  // namespace kovra
