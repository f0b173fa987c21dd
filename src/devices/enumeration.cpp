#include "devices/enumeration.h"

#include <cstring>
#include <optional>

#include "devices/discovery.h"
#include "devices/node_types.h"
#include "driver/feature_bitmap.h"
#include "frame/library_state.h"
#include "frame/log.h"
#include "kovra.h"
#include "notify/client_callback.h"

namespace kovra {
namespace {

using platform::ComPtr;
using platform::WString;

// What EnumPartsIncoming/EnumPartsOutgoing answer for a part with nothing further.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490);

// The render and capture builders run one algorithm; they differ in these.
struct Builder {
    uint32_t dataFlow;  // also the direction of the topology walk
    EDataFlow endpointFlow;
};

// Log texts are written in their render form; the capture builder logs the same texts
// with its own names.
void Say(const Builder& b, const WCHAR* renderText, ...)
{
    if (!LogEnabled()) return;
    WString text = renderText;
    if (b.dataFlow == 1) {
        static const struct {
            const WCHAR* from;
            const WCHAR* to;
        } kRenames[] = {
            {WIDE("GetRenderDeviceList"), WIDE("GetCaptureDeviceList")},
            {WIDE("RenderDevList"), WIDE("CaptureDevList")},
            {WIDE("GetRenderInterface"), WIDE("GetCaptureInterface")},
            {WIDE("render"), WIDE("capture")},
        };
        // Names are exchanged in the format text before the arguments go in, so a device text
        // containing one of them is logged unchanged. No replacement contains the text it
        // replaces, so the inner loop ends.
        for (const auto& rename : kRenames) {
            WString from = rename.from;
            for (size_t at = text.find(from); at != WString::npos; at = text.find(from, at + 1))
                text.replace(at, from.size(), rename.to);
        }
    }
    WCHAR message[kLogMessageCapacity];
    va_list args;
    va_start(args, renderText);
    platform::FormatWideV(message, kLogMessageCapacity, text.c_str(), args);
    va_end(args);
    WriteLog(message);
}

// The text after the first '.', lower-cased; empty when there is no '.'.
WString AfterFirstDot(const WCHAR* text)
{
    if (!text) return {};
    WString value = text;
    // Only the first dot counts: "{1}.ABC.D" gives "abc.d".
    size_t dot = value.find(u'.');
    if (dot == WString::npos) return {};
    WString rest = value.substr(dot + 1);
    platform::WideToLowerAscii(rest);
    return rest;
}

// Keeps two answers apart: the result is what the store returned, the return value says whether
// there was a text. A property of another type gives false with S_OK, and the caller's text is
// then untouched.
bool ReadString(IPropertyStore* store, const PROPERTYKEY& key, HRESULT* result, WString* text)
{
    platform::ScopedPropVariant value;
    *result = store->GetValue(key, value.Receive());
    if (*result != S_OK || value.Get().vt != VT_LPWSTR || !value.Get().pwszVal) return false;
    *text = value.Get().pwszVal;
    return true;
}

// The cores of every present device interface of the class: the device path cut before
// its first '{', without its first four characters and its last one.
bool CollectInterfacePaths(const Builder& b, const GUID& interfaceClass, std::vector<WString>* paths)
{
    HDEVINFO set = platform::SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE || !set) {
        Say(b, WIDE("Vantor=>GetRenderDeviceList:: SetupDiGetClassDevs failed, return."));
        return false;
    }
    alignas(8) BYTE detailBuffer[528];
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!platform::SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &interfaceData)) break;
        std::memset(detailBuffer, 0, sizeof detailBuffer);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBuffer);
        // SetupAPI expects the size of the fixed structure here, not of the whole buffer, and
        // refuses the call otherwise; the buffer's size is passed separately.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        platform::SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, sizeof detailBuffer, nullptr, &info);
        // The two zero bytes form one closing wide character, so reading the path stops inside the
        // buffer.
        detailBuffer[sizeof detailBuffer - 1] = 0;
        detailBuffer[sizeof detailBuffer - 2] = 0;
        WString path = FormatLogMessage(WIDE("%s"), detail->DevicePath);
        // For \\?\hdaudio#func_01#4&1a#{...}, cutting at the brace leaves 25 characters; taking 20
        // from position 4 drops the prefix and the last '#', giving hdaudio#func_01#4&1a.
        size_t brace = path.find(u'{');
        if (brace != WString::npos) path.resize(brace);
        // Device paths begin with a four-character prefix (\\?\); a shorter text has no core.
        paths->push_back(path.size() > 4 ? path.substr(4, path.size() - 5) : WString());
    }
    platform::SetupDiDestroyDeviceInfoList(set);
    return true;
}

bool MatchesInterfacePath(const WString& instancePath, const std::vector<WString>& paths)
{
    // Instance paths use backslashes where interface paths use '#', so HDAUDIO\FUNC_01\4&1A
    // becomes HDAUDIO#FUNC_01#4&1A and equals the core hdaudio#func_01#4&1a without regard to
    // case. The whole text has to match, not just a part of it.
    WString candidate = FormatLogMessage(WIDE("%s"), instancePath.c_str());
    for (WCHAR& c : candidate)
        if (c == u'\\') c = u'#';
    for (const WString& path : paths)
        if (platform::WideEqualsNoCase(candidate, path)) return true;
    return false;
}

// One effect with its log texts and the member its store goes to. There are two member pointers
// because the render and capture records are unrelated types; the caller of AttachEndpointObjects
// names the one that fits.
struct EffectObject {
    const WCHAR* activate;
    const WCHAR* failed;
    const GUID* effectClass;
    ComPtr<IPropertyStore> tRenderDeviceInterface::*renderStore;
    ComPtr<IPropertyStore> tCaptureDeviceInterface::*captureStore;
};
const EffectObject kEffects[] = {
    {WIDE("----CQZEffectEFX endpoint->Activate..."), WIDE("----CQZEffectEFX endpoint->Activate FAILED"),
     &guids::kEffectEfx, &tRenderDeviceInterface::EfxStore, &tCaptureDeviceInterface::EfxStore},
    {WIDE("----CQZEffectMFX endpoint->Activate..."), WIDE("----CQZEffectMFX endpoint->Activate FAILED"),
     &guids::kEffectMfx, &tRenderDeviceInterface::MfxStore, &tCaptureDeviceInterface::MfxStore},
    {WIDE("----CQZEffectSFX endpoint->Activate..."), WIDE("----CQZEffectSFX endpoint->Activate FAILED"),
     &guids::kEffectSfx, &tRenderDeviceInterface::SfxStore, &tCaptureDeviceInterface::SfxStore},
};

// Effect stores, endpoint volume with its sink, meter, and the default session with its
// sink: shared by both kinds of interface record.
template <class Interface>
void AttachEndpointObjects(const Builder& b, tDeviceRecord& record, IMMDevice* endpoint, Interface& i,
                           ComPtr<IPropertyStore> Interface::*EffectObject::*member)
{
    // Nothing in this function can fail the endpoint: an object that cannot be had leaves its
    // member empty and the record is kept.
    for (const EffectObject& effect : kEffects) {
        WriteLog(effect.activate);
        GUID effectClass = *effect.effectClass;
        PROPVARIANT activation{};
        activation.vt = VT_CLSID;
        // The variant points at a local copy of the class id. It must not be cleared, as that
        // would try to free stack memory.
        activation.puuid = &effectClass;
        ComPtr<IAudioSystemEffectsPropertyStore> effects;
        if (FAILED(endpoint->Activate(platform::IidOf<IAudioSystemEffectsPropertyStore>(), CLSCTX_INPROC_SERVER,
                                      &activation, effects.ReceiveVoid())) ||
            !effects) {
            WriteLog(effect.failed);
            continue;
        }
        // Two steps: the row yields a pointer to a member of the interface record, and that
        // pointer yields the store itself. Only the user store is kept; the effects object is
        // released at the end of the round.
        ComPtr<IPropertyStore>& store = i.*(effect.*member);
        store.Reset();
        if (FAILED(effects->OpenUserPropertyStore(STGM_READWRITE, store.Receive()))) store.Reset();
    }

    Say(b, WIDE("\tVantor=>GetRenderDeviceList:: Get DevVolume.Node..."));
    if (FAILED(endpoint->Activate(platform::IidOf<IAudioEndpointVolume>(), CLSCTX_ALL, nullptr, i.DevVolume.ReceiveVoid())))
        i.DevVolume.Reset();
    if (FAILED(endpoint->Activate(platform::IidOf<IAudioMeterInformation>(), CLSCTX_ALL, nullptr, i.Meter.ReceiveVoid())))
        i.Meter.Reset();
    if (i.DevVolume) {
        // The notification object is made with the list and id of the record, so the id must be
        // set before this and must not change afterwards.
        i.DevVolumeCallback = NewCallback(b.dataFlow, record.Id, kKindEndpointVolume);
        if (i.DevVolumeCallback) i.DevVolume->RegisterControlChangeNotify(i.DevVolumeCallback->AsVolumeCallback());
    }

    Say(b, WIDE("\tVantor=>GetRenderDeviceList:: Get IAudioSessionManager..."));
    ComPtr<IAudioSessionManager> sessions;
    if (SUCCEEDED(endpoint->Activate(platform::IidOf<IAudioSessionManager>(), CLSCTX_ALL, nullptr,
                                     sessions.ReceiveVoid())) &&
        sessions) {
        // A null session GUID asks for the default session.
        if (SUCCEEDED(sessions->GetAudioSessionControl(nullptr, 0, i.AudioSession.Receive())) && i.AudioSession) {
            i.AudioSessionCallback = NewCallback(b.dataFlow, record.Id, kKindAudioSession);
            if (i.AudioSessionCallback) {
                HRESULT hr = i.AudioSession->RegisterAudioSessionNotification(i.AudioSessionCallback->AsSessionEvents());
                // The endpoint is kept as soon as a notification object exists; the result of the
                // registration is only logged.
                i.Device = ComPtr<IMMDevice>::Share(endpoint);
                Say(b, WIDE("\tVantor=>GetRenderDeviceList:: RegisterAudioSessionNotification(), returned=(%X)"), hr);
            }
        } else {
            i.AudioSession.Reset();
        }
    }
}

uint32_t BuildList(const Builder& b)
{
    LibraryState& library = Library();
    Say(b, WIDE("Vantor=>GetRenderDeviceList:: start"));
    if (DeviceListHead(b.dataFlow)) {
        Say(b, WIDE("\tVantor=>GetRenderDeviceList:: RenderDevList != NULL, clear it first..."));
        FreeDeviceList(b.dataFlow);
    }

    std::vector<WString> interfacePaths;
    const bool filtered = library.InitialisedWithGuid == 1;
    if (filtered) {
        Say(b, WIDE("\tVantor=>GetRenderDeviceList:: Enumerate render devices with GUID..."));
        if (!CollectInterfacePaths(b, library.DeviceInterfaceGuid, &interfacePaths)) return KOVRA_ENUM_NOT_STARTED;
    }

    Say(b, WIDE("\tVantor=>GetRenderDeviceList:: enumerate render devices..."));
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (CreateDeviceEnumerator(&enumerator) != S_OK) {
        Say(b, WIDE("Vantor=>GetRenderDeviceList:: Create enumerator fail, return."));
        return KOVRA_ENUM_NOT_STARTED;
    }
    ComPtr<IMMDeviceCollection> collection;
    if (enumerator->EnumAudioEndpoints(b.endpointFlow, DEVICE_STATE_ACTIVE | DEVICE_STATE_DISABLED | DEVICE_STATE_UNPLUGGED,
                                       collection.Receive()) != S_OK ||
        !collection) {
        Say(b, WIDE("Vantor=>GetRenderDeviceList:: EnumAudioEndpoints fail, return."));
        return KOVRA_ENUM_FAILED;
    }
    UINT count = 0;
    collection->GetCount(&count);
    Say(b, WIDE("\tVantor=>GetRenderDeviceList:: Get render device count is %d"), count);

    // The render records' analog-path search looks up the capture list, built before.
    std::optional<CaptureInstanceIndex> captures;
    if (b.dataFlow == 0) captures.emplace(DeviceListHead(1));

    uint32_t nextId = 0;
    for (UINT index = 0; index < count; ++index) {
        Say(b, WIDE("\tVantor=>GetRenderDeviceList:: Get render device(%d) info..."), index);
        // Skipping an endpoint discards what was built for it, its record (the list's last)
        // included.
        auto skip = [&](const WCHAR* message, tDeviceRecord* appended) {
            Say(b, message);
            if (appended) DiscardLastRecord(b.dataFlow);
        };

        ComPtr<IMMDevice> endpoint;
        if (collection->Item(index, endpoint.Receive()) != S_OK || !endpoint) {
            skip(WIDE("\tVantor=>GetRenderDeviceList:: get Item fail, continue..."), nullptr);
            continue;
        }
        platform::CoTaskMemString endpointId;
        if (endpoint->GetId(endpointId.Receive()) != S_OK || !endpointId) {
            skip(WIDE("\tVantor=>GetRenderDeviceList:: get EndpointId fail, continue..."), nullptr);
            continue;
        }
        ComPtr<IPropertyStore> properties;
        if (endpoint->OpenPropertyStore(STGM_READ, properties.Receive()) != S_OK || !properties) {
            skip(WIDE("\tVantor=>GetRenderDeviceList:: get OpenPropertyStore fail, continue..."), nullptr);
            continue;
        }
        HRESULT hr = S_OK;
        WString uniqueId;
        ReadString(properties.Get(), guids::kDeviceAndPortUniqueId, &hr, &uniqueId);
        if (hr != S_OK) {
            skip(WIDE("\tVantor=>GetRenderDeviceList:: get PKEY_AUDIO_DEVICE_AND_PORT_UNIQUE_ID fail, continue..."),
                 nullptr);
            continue;
        }
        WString instancePath;
        size_t dot = uniqueId.find(u'.');
        if (dot != WString::npos) instancePath = uniqueId.substr(dot + 1);
        if (filtered && !instancePath.empty() && !MatchesInterfacePath(instancePath, interfacePaths)) {
            skip(WIDE("\tVantor=>GetRenderDeviceList:: GUID doesn't match, continue..."), nullptr);
            continue;
        }

        tDeviceRecord* record = AppendDeviceRecord(b.dataFlow, std::make_unique<tDeviceRecord>());
        record->Id = nextId;
        record->DeviceInstanceId = instancePath;
        platform::WideToLowerAscii(record->DeviceInstanceId);
        WString link;
        if (ReadString(properties.Get(), guids::kSymbolicLink, &hr, &link)) record->SymbolicLink = AfterFirstDot(link.c_str());

        Say(b, WIDE("\tVantor=>GetRenderDeviceList:: GetFirstIPart..."));
        ComPtr<IPart> firstPart;
        if (GetFirstIPart(endpointId.Get(), &firstPart) != 0) {
            skip(WIDE("\tVantor=>GetRenderDeviceList:: GetFirstIPart failed, continue..."), record);
            continue;
        }
        Say(b, WIDE("\tVantor=>GetRenderDeviceList:: check if IsNorvaneDevice..."));
        if (IsNorvaneDevice(enumerator.Get(), endpointId.Get()) != 0) {
            skip(WIDE("\tVantor=>GetRenderDeviceList:: not NorvaneDevice, continue..."), record);
            continue;
        }
        Say(b, WIDE("\tVantor=>GetRenderDeviceList:: TopologyTraversal..."));
        std::vector<tPathEntry> chain;
        if (TopologyTraversal(b.dataFlow, firstPart.Get(), &chain, &record->DataPath) != 0) {
            skip(WIDE("\tVantor=>GetRenderDeviceList:: TopologyTraversal failed, continue..."), record);
            continue;
        }
        {
            ComPtr<IDeviceTopology> topology;
            platform::CoTaskMemString topologyId;
            if (SUCCEEDED(firstPart->GetTopologyObject(topology.Receive())) && topology &&
                SUCCEEDED(topology->GetDeviceId(topologyId.Receive())) && topologyId)
                record->TopologyDeviceId = topologyId.Get();
        }
        firstPart.Reset();
        record->EndpointId = endpointId.Get();
        DWORD state = 0;
        endpoint->GetState(&state);
        record->State = state;

        if (state == DEVICE_STATE_ACTIVE || state == DEVICE_STATE_UNPLUGGED) {
            Say(b, WIDE("\tVantor=>GetRenderDeviceList:: DeviceState == %s, GetRenderInterface..."),
                state == DEVICE_STATE_ACTIVE ? WIDE("DEVICE_STATE_ACTIVE") : WIDE("DEVICE_STATE_UNPLUGGED"));
            uint32_t discovered;
            if (b.dataFlow == 0) {
                record->RenderInterface = std::make_unique<tRenderDeviceInterface>();
                discovered = GetRenderInterface(*record, enumerator.Get(), &*captures);
            } else {
                record->CaptureInterface = std::make_unique<tCaptureDeviceInterface>();
                discovered = GetCaptureInterface(*record, enumerator.Get());
            }
            if (discovered != 0) {
                skip(WIDE("\tVantor=>GetRenderDeviceList:: GetRenderInterface failed, continue..."), record);
                continue;
            }
            if (b.dataFlow == 0)
                AttachEndpointObjects(b, *record, endpoint.Get(), *record->RenderInterface, &EffectObject::renderStore);
            else
                AttachEndpointObjects(b, *record, endpoint.Get(), *record->CaptureInterface, &EffectObject::captureStore);
        } else {
            Say(b, WIDE("\tVantor=>GetRenderDeviceList:: DeviceState is not active(%d), continue..."), state);
        }
        ++nextId;
    }
    Say(b, WIDE("Vantor=>GetRenderDeviceList:: end"));
    return KOVRA_OK;
}

}  // namespace

uint32_t GetRenderDeviceList() { return BuildList({0, eRender}); }
uint32_t GetCaptureDeviceList() { return BuildList({1, eCapture}); }

// Walks depth first and stores a copy of the chain at each part with nothing further. If A leads
// to B and C, and both end there, the paths are A(0), B(1) and A(0), C(1). Render walks against
// the signal from the jack, capture along with it.
uint32_t TopologyTraversal(uint32_t dataFlow, IPart* part, std::vector<tPathEntry>* chain, DataPathList* dataPath)
{
    if (!part || dataFlow > 1) return 2;
    // The chain's length before the push is the depth, so the part the walk starts from gets 0,
    // provided the caller passes an empty chain.
    chain->push_back({static_cast<uint32_t>(chain->size()), ComPtr<IPart>::Share(part)});
    ComPtr<IPartsList> parts;
    HRESULT hr = dataFlow == 0 ? part->EnumPartsIncoming(parts.Receive()) : part->EnumPartsOutgoing(parts.Receive());
    uint32_t result = 0;
    // This value is itself a failure code, so it has to be tested before FAILED; otherwise the end
    // of a path would count as an error.
    if (hr == kNotFound) {
        dataPath->push_back(tDataPathElement{*chain});
    } else if (FAILED(hr) || !parts) {
        result = 1;
    } else {
        UINT count = 0;
        parts->GetCount(&count);
        for (UINT index = 0; index < count; ++index) {
            ComPtr<IPart> next;
            if (FAILED(parts->GetPart(index, next.Receive())) || !next) continue;
            // A failure further down ends the loop over this part's neighbours but is not passed
            // up: the result here stays 0 and paths stored earlier remain.
            if (TopologyTraversal(dataFlow, next.Get(), chain, dataPath) != 0) break;
        }
    }
    // Each outcome after the push comes through here, so the caller gets its chain back as it was
    // and the next branch starts from the right depth.
    chain->pop_back();
    return result;
}

}  // namespace kovra
