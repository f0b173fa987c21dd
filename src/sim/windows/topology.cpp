// Device topologies of the simulated machine: parts, their links and connections, their
// control interfaces with real state, and the filter device of each adapter.
#include "sim/windows/topology.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "sim/machine/machine.h"
#include "sim/windows/com.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace sim {
namespace {

using Kind = ControlDescription::Kind;
using platform::IidOf;
using platform::WString;

// Levels are compared with this tolerance against their range (floats from text).
constexpr float kRangeTolerance = 1e-4f;

// Both ends are inclusive and widened by the tolerance: with a maximum of 0 dB, 0.00005 passes and
// 0.001 is refused. An accepted overshoot is never stored, because the setters put the level
// through Snap, which clamps it.
bool InRange(const ControlDescription& c, float db)
{
    return db >= c.minDb - kRangeTolerance && db <= c.maxDb + kRangeTolerance;  // false for NaN
}

// Hardware volume nodes move in steps: a level lands on the nearest step of its range.
float Snap(const ControlDescription& c, float db)
{
    // A step of zero or less means a continuous range, so the level is only clamped.
    float value = db;
    // Steps are counted from minDb, not from 0 dB. With a range of -10 to 0 and a step of 1.5, a
    // request for -5 is 3.33 steps up, rounds to 3 and lands on -5.5.
    if (c.stepDb > 0) value = c.minDb + std::round((db - c.minDb) / c.stepDb) * c.stepDb;
    // Rounding can pass the top when the range is not a whole number of steps. With -10 to 0 and a
    // step of 4, a request for 0 is 2.5 steps, rounds to 3 and gives +2, which the clamp brings
    // back to 0.
    return std::clamp(value, c.minDb, c.maxDb);
}

// Builds checkpoint names such as "IAudioBass::GetLevel" for the templates, whose interface is
// known only through their kind. The shape matches the literals the other objects use.
std::string Name(const char* interfaceName, const char* method) { return std::string(interfaceName) + "::" + method; }

// Gives eight lower-case hex digits with leading zeros, so 0x2001F becomes "0002001f". Part uses
// it as the tail of the global id.
WString HexLocalId(uint32_t id)
{
    static const char kDigits[] = "0123456789abcdef";
    WString text(8, u'0');
    // The lowest four bits go to the rightmost place first, then the id is shifted down, so the
    // digits fill from right to left.
    for (int i = 7; i >= 0; --i, id >>= 4) text[i] = static_cast<WCHAR>(kDigits[id & 0xF]);
    return text;
}

// ---------------------------------------------------------------------------------------
// Control objects. Each works on the part's shared state; a change notifies the callbacks
// registered on the part for the control's interface, with the caller's event context.

template <class I>
class LevelControl : public ComObject<I> {
public:
    // The state must hold a control of this kind, since the getters read it without checking.
    // Sharing ownership keeps the state alive for a client that holds the control longer than the
    // Part.
    LevelControl(std::shared_ptr<PartState> state, Kind kind)
        : ComObject<I>(InterfaceName(kind)), state_(std::move(state)), kind_(kind)
    {
    }

    // A level control is also an IPerChannelDbLevel.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv && IsEqualIID(iid, IidOf<IPerChannelDbLevel>())) {
            *ppv = nullptr;
            SIM_CHECKPOINT_HR(Check("QueryInterface").c_str());
            *ppv = static_cast<IPerChannelDbLevel*>(static_cast<I*>(this));
            // The caller gets a reference of its own, as COM requires of a successful
            // QueryInterface.
            this->AddRef();
            return S_OK;
        }
        return ComObject<I>::QueryInterface(iid, ppv);
    }

    // The number of channels is simply the number of levels kept, so levelsDb defines which
    // channel indexes the other methods accept.
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* channels) override
    {
        if (!channels) return E_POINTER;
        *channels = 0;
        SIM_CHECKPOINT_HR_ON(Check("GetChannelCount").c_str(), state_->FailureTarget());
        ControlDescription c = Current();
        *channels = static_cast<UINT>(c.levelsDb.size());
        return S_OK;
    }
    // The range belongs to the control and not to a channel: the index is checked, but every valid
    // channel gets the same three numbers.
    HRESULT STDMETHODCALLTYPE GetLevelRange(UINT channel, float* minLevelDB, float* maxLevelDB,
                                            float* stepping) override
    {
        if (!minLevelDB || !maxLevelDB || !stepping) return E_POINTER;
        *minLevelDB = *maxLevelDB = *stepping = 0;
        SIM_CHECKPOINT_HR_ON(Check("GetLevelRange").c_str(), state_->FailureTarget());
        ControlDescription c = Current();
        if (channel >= c.levelsDb.size()) return E_INVALIDARG;
        *minLevelDB = c.minDb;
        *maxLevelDB = c.maxDb;
        *stepping = c.stepDb;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLevel(UINT channel, float* levelDB) override
    {
        if (!levelDB) return E_POINTER;
        *levelDB = 0;
        SIM_CHECKPOINT_HR_ON(Check("GetLevel").c_str(), state_->FailureTarget());
        // One copy serves both the index check and the read, so a change from another thread
        // cannot slip between them.
        ControlDescription c = Current();
        if (channel >= c.levelsDb.size()) return E_INVALIDARG;
        *levelDB = c.levelsDb[channel];
        return S_OK;
    }
    // Range check, snapping and notification happen in PartState::SetLevels. The control only adds
    // its kind and the process id that listeners will be told.
    HRESULT STDMETHODCALLTYPE SetLevel(UINT channel, float levelDB, LPCGUID eventContext) override
    {
        SIM_CHECKPOINT_HR(Check("SetLevel").c_str());
        return state_->SetLevels(kind_, channel, levelDB, ThisProcessId(), eventContext);
    }
    HRESULT STDMETHODCALLTYPE SetLevelUniform(float levelDB, LPCGUID eventContext) override
    {
        SIM_CHECKPOINT_HR(Check("SetLevelUniform").c_str());
        // No channel means all channels, so they are set under one lock and give at most one
        // notification.
        return state_->SetLevels(kind_, std::nullopt, levelDB, ThisProcessId(), eventContext);
    }
    HRESULT STDMETHODCALLTYPE SetLevelAllChannels(float levelsDB[], ULONG channels, LPCGUID eventContext) override
    {
        if (!levelsDB) return E_POINTER;
        SIM_CHECKPOINT_HR(Check("SetLevelAllChannels").c_str());
        // The count goes along unchecked; SetLevelArray refuses one that differs from the
        // control's channel count.
        return state_->SetLevelArray(kind_, levelsDB, channels, ThisProcessId(), eventContext);
    }

private:
    std::string Check(const char* method) const { return Name(InterfaceName(kind_), method); }
    // Dereferences without a check. That holds because Part creates a control object only for a
    // kind listed in the state, and nothing here removes an entry from that list later.
    ControlDescription Current() const { return *state_->Control(kind_); }

    std::shared_ptr<PartState> state_;
    Kind kind_;
};

// Keeps no mute flag itself. Both methods go to the PartState, so all holders of the part's mute
// control see the same setting.
class MuteControl : public ComObject<IAudioMute> {
public:
    explicit MuteControl(std::shared_ptr<PartState> state) : ComObject("IAudioMute"), state_(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID eventContext) override
    {
        SIM_CHECKPOINT_HR("IAudioMute::SetMute");
        // A BOOL may hold any non-zero number, so it is reduced to true or false first. Otherwise
        // 1 and 2 could look like different settings.
        return state_->SetEnabled(Kind::Mute, mute != FALSE, ThisProcessId(), eventContext);
    }
    HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) override
    {
        if (!mute) return E_POINTER;
        *mute = FALSE;
        SIM_CHECKPOINT_HR_ON("IAudioMute::GetMute", state_->FailureTarget());
        *mute = state_->Control(Kind::Mute)->enabled ? TRUE : FALSE;
        return S_OK;
    }

private:
    std::shared_ptr<PartState> state_;
};

// IAudioAutoGainControl and IAudioLoudness: an on/off switch.
template <class I>
class SwitchControl : public ComObject<I> {
public:
    // The kind chooses which entry of the shared state is switched, and has to match I, because
    // the interface name is taken from the kind alone.
    SwitchControl(std::shared_ptr<PartState> state, Kind kind)
        : ComObject<I>(InterfaceName(kind)), state_(std::move(state)), kind_(kind)
    {
    }
    HRESULT STDMETHODCALLTYPE GetEnabled(BOOL* enabled) override
    {
        if (!enabled) return E_POINTER;
        *enabled = FALSE;
        SIM_CHECKPOINT_HR_ON(Name(InterfaceName(kind_), "GetEnabled").c_str(), state_->FailureTarget());
        *enabled = state_->Control(kind_)->enabled ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetEnabled(BOOL enable, LPCGUID eventContext) override
    {
        SIM_CHECKPOINT_HR(Name(InterfaceName(kind_), "SetEnabled").c_str());
        return state_->SetEnabled(kind_, enable != FALSE, ThisProcessId(), eventContext);
    }

private:
    std::shared_ptr<PartState> state_;
    Kind kind_;
};

// The selection is the local id of a part that feeds the selector, not an index into its inputs.
// PartState::SetSelection checks it against the linked parts.
class InputSelectorControl : public ComObject<IAudioInputSelector> {
public:
    explicit InputSelectorControl(std::shared_ptr<PartState> state)
        : ComObject("IAudioInputSelector"), state_(std::move(state))
    {
    }
    HRESULT STDMETHODCALLTYPE GetSelection(UINT* id) override
    {
        if (!id) return E_POINTER;
        *id = 0;
        SIM_CHECKPOINT_HR_ON("IAudioInputSelector::GetSelection", state_->FailureTarget());
        *id = state_->Control(Kind::InputSelector)->selection;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSelection(UINT id, LPCGUID eventContext) override
    {
        SIM_CHECKPOINT_HR("IAudioInputSelector::SetSelection");
        return state_->SetSelection(id, ThisProcessId(), eventContext);
    }

private:
    std::shared_ptr<PartState> state_;
};

// A 32-bit value with a range; on a driver node it is the value the driver keeps for the
// node's KSPROPERTY_AUDIO_DEV_SPECIFIC, as Windows serves this interface from it.
class DeviceSpecificControl : public ComObject<IDeviceSpecificProperty> {
public:
    explicit DeviceSpecificControl(std::shared_ptr<PartState> state)
        : ComObject("IDeviceSpecificProperty"), state_(std::move(state))
    {
    }
    // The type is fixed, since the value is kept as an int32_t; GetValue and SetValue count on the
    // same four bytes.
    HRESULT STDMETHODCALLTYPE GetType(VARTYPE* type) override
    {
        if (!type) return E_POINTER;
        *type = VT_EMPTY;
        SIM_CHECKPOINT_HR_ON("IDeviceSpecificProperty::GetType", state_->FailureTarget());
        *type = VT_I4;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(void* value, DWORD* size) override
    {
        if (!value || !size) return E_POINTER;
        SIM_CHECKPOINT_HR_ON("IDeviceSpecificProperty::GetValue", state_->FailureTarget());
        // A buffer that is too small gets the needed size back with the error: a size of 2 comes
        // back as 4 and nothing is written to value. A larger buffer is accepted, and its size is
        // set to the 4 bytes used.
        if (*size < sizeof(int32_t)) {
            *size = sizeof(int32_t);
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        }
        int32_t current = state_->Control(Kind::DeviceSpecific)->value;
        // Copied byte by byte because the caller's untyped buffer need not be aligned for an
        // int32_t.
        std::memcpy(value, &current, sizeof current);
        *size = sizeof current;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(void* value, DWORD size, LPCGUID eventContext) override
    {
        if (!value) return E_POINTER;
        SIM_CHECKPOINT_HR("IDeviceSpecificProperty::SetValue");
        // Unlike GetValue, which accepts a larger buffer, a write must be exactly four bytes long.
        if (size != sizeof(int32_t)) return E_INVALIDARG;
        int32_t next;
        std::memcpy(&next, value, sizeof next);
        return state_->SetDeviceSpecific(next, ThisProcessId(), eventContext);
    }
    HRESULT STDMETHODCALLTYPE Get4BRange(LONG* minimum, LONG* maximum, LONG* stepping) override
    {
        if (!minimum || !maximum || !stepping) return E_POINTER;
        *minimum = *maximum = *stepping = 0;
        SIM_CHECKPOINT_HR_ON("IDeviceSpecificProperty::Get4BRange", state_->FailureTarget());
        // Takes minimum, maximum and stepping from one copy, so that the three belong together.
        ControlDescription c = *state_->Control(Kind::DeviceSpecific);
        *minimum = c.minimum;
        *maximum = c.maximum;
        *stepping = c.stepping;
        return S_OK;
    }

private:
    std::shared_ptr<PartState> state_;
};

// Jacks are not among the part's controls, so this object reads the state's jack list directly and
// takes the state's lock itself.
class JackDescription : public ComObject<IKsJackDescription> {
public:
    explicit JackDescription(std::shared_ptr<PartState> state) : ComObject("IKsJackDescription"), state_(std::move(state))
    {
    }
    HRESULT STDMETHODCALLTYPE GetJackCount(UINT* jacks) override
    {
        if (!jacks) return E_POINTER;
        *jacks = 0;
        SIM_CHECKPOINT_HR_ON("IKsJackDescription::GetJackCount", state_->FailureTarget());
        // SetJacksConnected rewrites the entries under the same lock, so a reader never sees a
        // list that is half updated. The count may be 0, as a part can offer this interface
        // without listing a jack.
        std::lock_guard<std::mutex> hold(state_->lock);
        *jacks = static_cast<UINT>(state_->jacks.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetJackDescription(UINT jack, KSJACK_DESCRIPTION* description) override
    {
        if (!description) return E_POINTER;
        SIM_CHECKPOINT_HR_ON("IKsJackDescription::GetJackDescription", state_->FailureTarget());
        std::lock_guard<std::mutex> hold(state_->lock);
        if (jack >= state_->jacks.size()) return E_INVALIDARG;
        *description = state_->jacks[jack];
        return S_OK;
    }

private:
    std::shared_ptr<PartState> state_;
};

// Describes a control without giving access to it. Part makes one for each control, with the
// part's own name, and the IID it answers is the one to pass to Part::Activate.
class ControlInterfaceInfo : public ComObject<IControlInterface> {
public:
    ControlInterfaceInfo(std::shared_ptr<PartState> part, WString name, const IID& iid)
        : ComObject("IControlInterface"), part_(std::move(part)), name_(std::move(name)), iid_(iid)
    {
    }
    HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = nullptr;
        SIM_CHECKPOINT_HR_ON("IControlInterface::GetName", part_->FailureTarget());
        return HandOutString(name_, name);
    }
    HRESULT STDMETHODCALLTYPE GetIID(GUID* iid) override
    {
        if (!iid) return E_POINTER;
        *iid = GUID{};
        SIM_CHECKPOINT_HR_ON("IControlInterface::GetIID", part_->FailureTarget());
        *iid = iid_;
        return S_OK;
    }

private:
    std::shared_ptr<PartState> part_;
    WString name_;
    IID iid_;
};

// A snapshot of neighbouring parts. It copies the pointers and holds an internal reference on
// each, so the parts outlive the topology model for as long as the list exists.
class PartsList : public ComObject<IPartsList> {
public:
    explicit PartsList(const std::vector<Part*>& parts) : ComObject("PartsList"), parts_(parts)
    {
        for (Part* p : parts_) p->AddInternalReference();
    }
    ~PartsList() override
    {
        // Balances the constructor's references one for one, which needs parts_ to stay unchanged
        // in between.
        for (Part* p : parts_) p->ReleaseInternalReference();
    }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        SIM_CHECKPOINT_HR("IPartsList::GetCount");
        *count = static_cast<UINT>(parts_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPart(UINT index, IPart** part) override
    {
        if (!part) return E_POINTER;
        *part = nullptr;
        SIM_CHECKPOINT_HR("IPartsList::GetPart");
        if (index >= parts_.size()) return E_INVALIDARG;
        return HandOut<IPart>(parts_[index], part);
    }

private:
    std::vector<Part*> parts_;
};

// The model owns this object, so the way back is a weak pointer; a shared one would form a cycle
// and the model would never be destroyed. Once the model is gone, the methods that need it answer
// kDeviceInvalidated.
class DeviceTopologyObject : public ComObject<IDeviceTopology> {
public:
    DeviceTopologyObject(std::weak_ptr<TopologyModel> model, WString deviceId)
        : ComObject("DeviceTopology"), model_(std::move(model)), deviceId_(std::move(deviceId))
    {
    }
    HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        SIM_CHECKPOINT_HR("IDeviceTopology::GetConnectorCount");
        // The shared pointer keeps the model, and with it the part vectors, alive until the method
        // returns, even if the machine drops the device meanwhile.
        auto model = model_.lock();
        if (!model) return kDeviceInvalidated;
        *count = static_cast<UINT>(model->Connectors().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnector(UINT index, IConnector** connector) override
    {
        if (!connector) return E_POINTER;
        *connector = nullptr;
        SIM_CHECKPOINT_HR("IDeviceTopology::GetConnector");
        auto model = model_.lock();
        if (!model) return kDeviceInvalidated;
        if (index >= model->Connectors().size()) return E_INVALIDARG;
        return HandOut<IConnector>(model->Connectors()[index], connector);
    }
    HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        SIM_CHECKPOINT_HR("IDeviceTopology::GetSubunitCount");
        auto model = model_.lock();
        if (!model) return kDeviceInvalidated;
        *count = static_cast<UINT>(model->Subunits().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSubunit(UINT index, ISubunit** subunit) override
    {
        if (!subunit) return E_POINTER;
        *subunit = nullptr;
        SIM_CHECKPOINT_HR("IDeviceTopology::GetSubunit");
        auto model = model_.lock();
        if (!model) return kDeviceInvalidated;
        if (index >= model->Subunits().size()) return E_INVALIDARG;
        return HandOut<ISubunit>(model->Subunits()[index], subunit);
    }
    HRESULT STDMETHODCALLTYPE GetPartById(UINT id, IPart** part) override
    {
        if (!part) return E_POINTER;
        *part = nullptr;
        SIM_CHECKPOINT_HR("IDeviceTopology::GetPartById");
        auto model = model_.lock();
        if (!model) return kDeviceInvalidated;
        // The lookup takes the full local id, so one that differs only in its high bits is not
        // found.
        Part* found = model->FindPart(id);
        if (!found) return E_INVALIDARG;
        return HandOut<IPart>(found, part);
    }
    HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR* deviceId) override
    {
        if (!deviceId) return E_POINTER;
        *deviceId = nullptr;
        SIM_CHECKPOINT_HR("IDeviceTopology::GetDeviceId");
        // Answered from the object's own copy, so the id can still be read after the model has
        // gone.
        return HandOutString(deviceId_, deviceId);
    }
    // Not simulated: the library does not follow signal paths this way.
    HRESULT STDMETHODCALLTYPE GetSignalPath(IPart*, IPart*, BOOL, IPartsList** parts) override
    {
        if (!parts) return E_POINTER;
        *parts = nullptr;
        SIM_CHECKPOINT_HR("IDeviceTopology::GetSignalPath");
        return E_NOTIMPL;
    }

private:
    std::weak_ptr<TopologyModel> model_;
    WString deviceId_;
};

// An adapter's filter as an IMMDevice (what IMMDeviceEnumerator::GetDevice gives for the
// device id of a topology): it activates the driver's IKsControl and the topology.
class FilterDeviceObject : public ComObject<IMMDevice> {
public:
    FilterDeviceObject(std::weak_ptr<TopologyModel> model, WString deviceId)
        : ComObject("FilterDevice"), model_(std::move(model)), deviceId_(std::move(deviceId))
    {
        // The object owns its property store. The creator's reference is turned into an internal
        // one, which the destructor gives back.
        properties_ = new PropertyStore("FilterPropertyStore");
        properties_->AdoptCreatorReferenceAsInternal();
    }
    ~FilterDeviceObject() override { properties_->ReleaseInternalReference(); }

    // Only the interface id matters; the class context and the activation parameters are ignored.
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        SIM_CHECKPOINT_HR("IMMDevice::Activate");
        auto model = model_.lock();
        if (!model) return kDeviceInvalidated;
        if (IsEqualIID(iid, IidOf<IKsControl>())) {
            // An adapter whose description does not answer IKsControl has no such object, and a
            // client sees that as an unsupported interface.
            if (!model->KsControl()) return E_NOINTERFACE;
            return HandOut<IKsControl>(model->KsControl(), reinterpret_cast<IKsControl**>(ppv));
        }
        if (IsEqualIID(iid, IidOf<IDeviceTopology>()))
            return HandOut<IDeviceTopology>(model->Topology(), reinterpret_cast<IDeviceTopology**>(ppv));
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** store) override
    {
        if (!store) return E_POINTER;
        *store = nullptr;
        SIM_CHECKPOINT_HR("IMMDevice::OpenPropertyStore");
        return HandOut<IPropertyStore>(properties_, store);
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override
    {
        if (!id) return E_POINTER;
        *id = nullptr;
        SIM_CHECKPOINT_HR("IMMDevice::GetId");
        return HandOutString(deviceId_, id);
    }
    // A vanished adapter is no error here: the call succeeds and reports DEVICE_STATE_NOTPRESENT,
    // where Activate answers kDeviceInvalidated.
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override
    {
        if (!state) return E_POINTER;
        SIM_CHECKPOINT_HR("IMMDevice::GetState");
        *state = model_.expired() ? DEVICE_STATE_NOTPRESENT : DEVICE_STATE_ACTIVE;
        return S_OK;
    }

private:
    std::weak_ptr<TopologyModel> model_;
    WString deviceId_;
    PropertyStore* properties_;
};

// For objects just made with new: the creator's reference becomes an internal one, which the owner
// must later return with ReleaseInternalReference. The common base type lets different control
// classes sit in one vector.
template <class T>
TrackedObject* Adopt(T* object)
{
    object->AdoptCreatorReferenceAsInternal();
    return object;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Kinds of controls

const IID& InterfaceOf(Kind kind)
{
    // Part::Activate, callback registration and notifications all match interfaces through this
    // table, so a new kind needs a case here as well as in InterfaceName. Without a default label,
    // compilers can warn about a kind left out.
    switch (kind) {
    case Kind::VolumeLevel: return IidOf<IAudioVolumeLevel>();
    case Kind::Mute: return IidOf<IAudioMute>();
    case Kind::Bass: return IidOf<IAudioBass>();
    case Kind::Treble: return IidOf<IAudioTreble>();
    case Kind::AutoGainControl: return IidOf<IAudioAutoGainControl>();
    case Kind::Loudness: return IidOf<IAudioLoudness>();
    case Kind::InputSelector: return IidOf<IAudioInputSelector>();
    case Kind::DeviceSpecific: return IidOf<IDeviceSpecificProperty>();
    }
    return IidOf<IUnknown>();
}

// The names end up in checkpoint names such as "IAudioMute::SetMute", so changing one changes the
// checkpoint that the name reaches.
const char* InterfaceName(Kind kind)
{
    switch (kind) {
    case Kind::VolumeLevel: return "IAudioVolumeLevel";
    case Kind::Mute: return "IAudioMute";
    case Kind::Bass: return "IAudioBass";
    case Kind::Treble: return "IAudioTreble";
    case Kind::AutoGainControl: return "IAudioAutoGainControl";
    case Kind::Loudness: return "IAudioLoudness";
    case Kind::InputSelector: return "IAudioInputSelector";
    case Kind::DeviceSpecific: return "IDeviceSpecificProperty";
    }
    return "IUnknown";
}

// These kinds keep one decibel value per channel in levelsDb; the level setters refuse all others.
bool IsLevelKind(Kind kind) { return kind == Kind::VolumeLevel || kind == Kind::Bass || kind == Kind::Treble; }

// The controls pass this id to the setters, and it reaches listeners as the first argument of
// OnNotify.
DWORD ThisProcessId()
{
#ifdef _WIN32
    return ::GetCurrentProcessId();
#else
    return static_cast<DWORD>(::getpid());
#endif
}

// ---------------------------------------------------------------------------------------
// PartState

PartState::PartState(Machine& m, WString topologyId, const PartDescription& d, std::vector<uint32_t> partInputs)
    : machine(m), deviceId(std::move(topologyId)), localId(d.localId), controls(d.controls), jacks(d.jacks), offersJacks(!d.jacks.empty() || d.offersJacks), driver(d.driver), inputs(std::move(partInputs))
{
    // A driver node's device-specific value is the driver's: Windows serves
    // IDeviceSpecificProperty from the node's KSPROPERTY_AUDIO_DEV_SPECIFIC, so a node the
    // driver answers has that control even when the description does not list it.
    if (driver) {
        // No lock is needed although the helper's name asks for one: the object is still being
        // constructed and no other thread can know it.
        int index = FindLocked(Kind::DeviceSpecific);
        if (index < 0) {
            // The new entry gets only its kind here; its value and range follow below, where the
            // driver's numbers also replace those of an entry the description did list.
            controls.push_back(ControlDescription{});
            controls.back().kind = Kind::DeviceSpecific;
            index = static_cast<int>(controls.size()) - 1;
        }
        // The reference is taken after push_back, which may move the vector's elements.
        ControlDescription& c = controls[index];
        c.value = driver->value;
        c.minimum = driver->minimum;
        c.maximum = driver->maximum;
        c.stepping = driver->stepping;
    }
}

// The caller holds the lock, except in the constructor. The first entry wins, so if a description
// repeats a kind, both control objects work on that first entry's values.
int PartState::FindLocked(Kind kind) const
{
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].kind == kind) return static_cast<int>(i);
    return -1;
}

// Returns a copy, so the caller can read it after the lock is released. The setters use FindLocked
// instead, because the mutex is not recursive and calling this under the lock would deadlock.
std::optional<ControlDescription> PartState::Control(Kind kind) const
{
    std::lock_guard<std::mutex> hold(lock);
    int index = FindLocked(kind);
    if (index < 0) return std::nullopt;
    return controls[index];
}

bool PartState::SupportsCallbacksFor(const IID& iid) const
{
    std::lock_guard<std::mutex> hold(lock);
    // Goes by the flag and not by the list, so a part that offers jacks but lists none still
    // accepts the callback. Part uses the same flag to decide whether to create the jack object.
    if (offersJacks && IsEqualIID(iid, IidOf<IKsJackDescription>())) return true;
    for (const ControlDescription& c : controls)
        if (IsEqualIID(iid, InterfaceOf(c.kind))) return true;
    return false;
}

// Callers leave the state's lock before they come here, and call only after a real change.
// Everything the posted function needs is copied, so it does not matter when the machine runs it.
void PartState::NotifyChanged(const IID& iid, DWORD processId, const GUID* context)
{
    if (callbacks.Count(iid) == 0) return;
    // Whether a context was given is kept apart from its value, so that a listener gets a null
    // pointer when the caller passed null, and not a GUID of zeros.
    bool hasContext = context != nullptr;
    GUID contextCopy = hasContext ? *context : GUID{};
    IID key = iid;
    // Keeps the state alive until delivery, even if the topology is torn down first. It requires
    // the state to be owned by a shared_ptr, which Part ensures with make_shared.
    std::shared_ptr<PartState> self = shared_from_this();
    machine.Post([self, key, processId, hasContext, contextCopy] {
        self->callbacks.Deliver(&key, [&](IControlChangeNotify* notify) {
            // The context pointer refers to the copy inside the posted function, so a listener
            // that wants it later must copy the GUID.
            notify->OnNotify(processId, hasContext ? &contextCopy : nullptr);
        });
    });
}

// Sets one channel, or all of them when no channel is given. All checks come before the first
// write, so a refused call leaves the levels as they were.
HRESULT PartState::SetLevels(Kind kind, std::optional<UINT> channel, float levelDb, DWORD processId,
                             const GUID* context)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        int index = FindLocked(kind);
        if (index < 0 || !IsLevelKind(kind)) return E_NOINTERFACE;
        ControlDescription& c = controls[index];
        if (channel && *channel >= c.levelsDb.size()) return E_INVALIDARG;
        if (!InRange(c, levelDb)) return E_INVALIDARG;
        // Snapped before it is compared, so only a real move counts. With a range of -10 to 0, a
        // step of 2 and a stored level of -4, a request for -4.5 lands on -4 again: the call
        // succeeds and nobody is notified.
        float value = Snap(c, levelDb);
        for (size_t i = 0; i < c.levelsDb.size(); ++i) {
            if (channel && i != *channel) continue;
            changed |= c.levelsDb[i] != value;
            c.levelsDb[i] = value;
        }
    }
    // Done after the lock is released, since a listener that reads the level back takes the same
    // mutex.
    if (changed) NotifyChanged(InterfaceOf(kind), processId, context);
    return S_OK;
}

// Sets every channel from an array that must have exactly one level per channel. However many
// channels move, listeners get a single notification.
HRESULT PartState::SetLevelArray(Kind kind, const float* levelsDb, ULONG count, DWORD processId, const GUID* context)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        int index = FindLocked(kind);
        if (index < 0 || !IsLevelKind(kind)) return E_NOINTERFACE;
        ControlDescription& c = controls[index];
        if (count != c.levelsDb.size()) return E_INVALIDARG;
        // A pass of its own before any write: if only the last level is out of range, the first
        // channels must not have moved already.
        for (ULONG i = 0; i < count; ++i)
            if (!InRange(c, levelsDb[i])) return E_INVALIDARG;
        for (ULONG i = 0; i < count; ++i) {
            float value = Snap(c, levelsDb[i]);
            changed |= c.levelsDb[i] != value;
            c.levelsDb[i] = value;
        }
    }
    if (changed) NotifyChanged(InterfaceOf(kind), processId, context);
    return S_OK;
}

HRESULT PartState::SetEnabled(Kind kind, bool enabled, DWORD processId, const GUID* context)
{
    // Every control entry has an enabled field, so without this check a volume or selector entry
    // could be switched through a call that makes no sense for it.
    if (kind != Kind::Mute && kind != Kind::AutoGainControl && kind != Kind::Loudness) return E_NOINTERFACE;
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        int index = FindLocked(kind);
        if (index < 0) return E_NOINTERFACE;
        // Compared before it is overwritten; setting the present value again succeeds without a
        // notification.
        changed = controls[index].enabled != enabled;
        controls[index].enabled = enabled;
    }
    if (changed) NotifyChanged(InterfaceOf(kind), processId, context);
    return S_OK;
}

// An id outside the linked inputs is refused: with inputs 0x10 and 0x11, selecting 0x12 gives
// E_INVALIDARG. A selector without any known inputs accepts every id.
HRESULT PartState::SetSelection(uint32_t localId, DWORD processId, const GUID* context)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        int index = FindLocked(Kind::InputSelector);
        if (index < 0) return E_NOINTERFACE;
        // The selection names one of the parts linked into the selector.
        if (!inputs.empty() && std::find(inputs.begin(), inputs.end(), localId) == inputs.end()) return E_INVALIDARG;
        changed = controls[index].selection != localId;
        controls[index].selection = localId;
    }
    if (changed) NotifyChanged(IidOf<IAudioInputSelector>(), processId, context);
    return S_OK;
}

HRESULT PartState::SetDeviceSpecific(int32_t value, DWORD processId, const GUID* context)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        int index = FindLocked(Kind::DeviceSpecific);
        if (index < 0) return E_NOINTERFACE;
        ControlDescription& c = controls[index];
        // Both ends of the range are allowed. The stepping is not applied here, so with a range of
        // 0 to 10 and a stepping of 5 a value of 3 is stored as 3.
        if (value < c.minimum || value > c.maximum) return E_INVALIDARG;
        changed = c.value != value;
        c.value = value;
    }
    if (changed) NotifyChanged(IidOf<IDeviceSpecificProperty>(), processId, context);
    return S_OK;
}

// Plugs or unplugs all jacks of the part together. Listeners hear of it once, and not at all when
// there are no jacks or each already has the wanted state.
void PartState::SetJacksConnected(bool connected)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (KSJACK_DESCRIPTION& jack : jacks) {
            BOOL next = connected ? TRUE : FALSE;
            changed |= jack.IsConnected != next;
            jack.IsConnected = next;
        }
    }
    // No client caused this change, so listeners get process id 0 and the hardware context in
    // place of a caller's.
    if (changed) NotifyChanged(IidOf<IKsJackDescription>(), 0, &platform::ids::EventContext_HardwareInitiated);
}

// ---------------------------------------------------------------------------------------
// Part

Part::Part(std::weak_ptr<TopologyModel> model, const WString& deviceId, const PartDescription& d,
           std::vector<uint32_t> inputs, Machine& machine)
    : ComObject("Part"),
      model_(std::move(model)),
      machine_(machine),
      localId_(d.localId),
      kind_(d.kind),
      subType_(d.subType),
      name_(d.name),
      globalId_(deviceId + WIDE("/") + HexLocalId(d.localId)),
      connectorType_(d.connectorType),
      dataFlow_(d.dataFlow),
      state_(std::make_shared<PartState>(machine, deviceId, d, std::move(inputs)))
{
    // Walks the state's list and not the description's, because PartState may have added a
    // device-specific control for a driver node.
    for (const ControlDescription& c : state_->controls) {
        TrackedObject* object = nullptr;
        IUnknown* unknown = nullptr;
        // Each control class has its own type, so a generic lambda takes the two views that are
        // kept: one for reference counting, one for QueryInterface.
        auto keep = [&](auto* control) {
            object = Adopt(control);
            unknown = UnknownOf(control);
        };
        switch (c.kind) {
        case Kind::VolumeLevel: keep(new LevelControl<IAudioVolumeLevel>(state_, c.kind)); break;
        case Kind::Bass: keep(new LevelControl<IAudioBass>(state_, c.kind)); break;
        case Kind::Treble: keep(new LevelControl<IAudioTreble>(state_, c.kind)); break;
        case Kind::Mute: keep(new MuteControl(state_)); break;
        case Kind::AutoGainControl: keep(new SwitchControl<IAudioAutoGainControl>(state_, c.kind)); break;
        case Kind::Loudness: keep(new SwitchControl<IAudioLoudness>(state_, c.kind)); break;
        case Kind::InputSelector: keep(new InputSelectorControl(state_)); break;
        case Kind::DeviceSpecific: keep(new DeviceSpecificControl(state_)); break;
        }
        // Exactly one entry is added per control, in the same order, because Activate uses one
        // index for both controls_ and state_->controls.
        controls_.push_back({object, unknown});
        auto* info = new ControlInterfaceInfo(state_, name_, InterfaceOf(c.kind));
        infos_.push_back({Adopt(info), UnknownOf(info)});
    }
    // The jack object gets no ControlInterfaceInfo, so the control interface count leaves it out
    // and clients reach it only through Activate.
    if (state_->offersJacks) {
        auto* jacks = new JackDescription(state_);
        jacks_ = ControlObject{Adopt(jacks), UnknownOf(jacks)};
    }
}

// Gives back only the part's own references. A control that a client still holds keeps working on
// the state through its own shared pointer.
Part::~Part()
{
    for (ControlObject& c : controls_) c.object->ReleaseInternalReference();
    for (ControlObject& c : infos_) c.object->ReleaseInternalReference();
    if (jacks_) jacks_->object->ReleaseInternalReference();
}

// The class implements both IConnector and ISubunit, but a part is only one of them. The interface
// that does not fit is refused here, before the base class could answer it.
HRESULT Part::QueryInterface(REFIID iid, void** ppv)
{
    if (ppv && ((IsConnector() && IsEqualIID(iid, IidOf<ISubunit>())) ||
                (!IsConnector() && IsEqualIID(iid, IidOf<IConnector>())))) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(iid, ppv);
}

HRESULT Part::GetName(LPWSTR* name)
{
    if (!name) return E_POINTER;
    *name = nullptr;
    SIM_CHECKPOINT_HR_ON("IPart::GetName", state_->FailureTarget());
    return HandOutString(name_, name);
}

HRESULT Part::GetLocalId(UINT* id)
{
    if (!id) return E_POINTER;
    *id = 0;
    SIM_CHECKPOINT_HR_ON("IPart::GetLocalId", state_->FailureTarget());
    *id = localId_;
    return S_OK;
}

// The id is the device id, a slash and the local id in hex: local id 0x2001F on device "dev" gives
// "dev/0002001f". It was built once in the constructor.
HRESULT Part::GetGlobalId(LPWSTR* globalId)
{
    if (!globalId) return E_POINTER;
    *globalId = nullptr;
    SIM_CHECKPOINT_HR_ON("IPart::GetGlobalId", state_->FailureTarget());
    return HandOutString(globalId_, globalId);
}

HRESULT Part::GetPartType(PartType* partType)
{
    if (!partType) return E_POINTER;
    SIM_CHECKPOINT_HR_ON("IPart::GetPartType", state_->FailureTarget());
    *partType = kind_;
    return S_OK;
}

HRESULT Part::GetSubType(GUID* subType)
{
    if (!subType) return E_POINTER;
    *subType = GUID{};
    SIM_CHECKPOINT_HR_ON("IPart::GetSubType", state_->FailureTarget());
    *subType = subType_;
    return S_OK;
}

HRESULT Part::GetControlInterfaceCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    SIM_CHECKPOINT_HR_ON("IPart::GetControlInterfaceCount", state_->FailureTarget());
    *count = static_cast<UINT>(infos_.size());
    return S_OK;
}

HRESULT Part::GetControlInterface(UINT index, IControlInterface** controlInterface)
{
    if (!controlInterface) return E_POINTER;
    *controlInterface = nullptr;
    SIM_CHECKPOINT_HR_ON("IPart::GetControlInterface", state_->FailureTarget());
    if (index >= infos_.size()) return E_INVALIDARG;
    // This reference is the caller's. The downcast that follows is valid because infos_ receives
    // nothing but ControlInterfaceInfo objects.
    infos_[index].unknown->AddRef();
    *controlInterface = static_cast<IControlInterface*>(static_cast<ControlInterfaceInfo*>(infos_[index].object));
    return S_OK;
}

// Shared by both directions. The caller has already checked and cleared the out parameter, so each
// failure leaves it null.
HRESULT Part::EnumParts(bool incoming, IPartsList** parts)
{
    auto model = model_.lock();
    if (!model) return kDeviceInvalidated;
    // The reference points into the model, which the local shared pointer keeps alive until
    // PartsList has copied the vector.
    const std::vector<Part*>& found = incoming ? model->Incoming(*this) : model->Outgoing(*this);
    if (found.empty()) return E_NOTFOUND;  // Windows' answer at the edge of a topology
    *parts = new PartsList(found);
    return S_OK;
}

HRESULT Part::EnumPartsIncoming(IPartsList** parts)
{
    if (!parts) return E_POINTER;
    *parts = nullptr;
    SIM_CHECKPOINT_HR_ON("IPart::EnumPartsIncoming", state_->FailureTarget());
    return EnumParts(true, parts);
}

HRESULT Part::EnumPartsOutgoing(IPartsList** parts)
{
    if (!parts) return E_POINTER;
    *parts = nullptr;
    SIM_CHECKPOINT_HR_ON("IPart::EnumPartsOutgoing", state_->FailureTarget());
    return EnumParts(false, parts);
}

HRESULT Part::GetTopologyObject(IDeviceTopology** topology)
{
    if (!topology) return E_POINTER;
    *topology = nullptr;
    SIM_CHECKPOINT_HR_ON("IPart::GetTopologyObject", state_->FailureTarget());
    auto model = model_.lock();
    if (!model) return kDeviceInvalidated;
    return HandOut<IDeviceTopology>(model->Topology(), topology);
}

// Finds the control by exact interface id and lets its QueryInterface add the caller's reference.
// Repeated calls therefore give the same object, and the class context is ignored.
HRESULT Part::Activate(DWORD, REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    SIM_CHECKPOINT_HR_ON("IPart::Activate", state_->FailureTarget());
    for (size_t i = 0; i < controls_.size(); ++i) {
        // Reading the kind needs no lock, as the setters change values but never the kind or the
        // order of the entries.
        if (IsEqualIID(iid, InterfaceOf(state_->controls[i].kind))) return controls_[i].unknown->QueryInterface(iid, object);
    }
    if (jacks_ && IsEqualIID(iid, IidOf<IKsJackDescription>())) return jacks_->unknown->QueryInterface(iid, object);
    return E_NOINTERFACE;
}

HRESULT Part::RegisterControlChangeCallback(REFGUID iid, IControlChangeNotify* notify)
{
    if (!notify) return E_POINTER;
    SIM_CHECKPOINT_HR("IPart::RegisterControlChangeCallback");
    // Callbacks are accepted only for interfaces the part has, which are also the ones its setters
    // notify.
    if (!state_->SupportsCallbacksFor(iid)) return E_NOINTERFACE;
    return state_->callbacks.Add(notify, iid);
}

HRESULT Part::UnregisterControlChangeCallback(IControlChangeNotify* notify)
{
    if (!notify) return E_POINTER;
    SIM_CHECKPOINT_HR("IPart::UnregisterControlChangeCallback");
    return state_->callbacks.Remove(notify);
}

HRESULT Part::GetType(ConnectorType* type)
{
    if (!type) return E_POINTER;
    SIM_CHECKPOINT_HR_ON("IConnector::GetType", state_->FailureTarget());
    *type = connectorType_;
    return S_OK;
}

HRESULT Part::GetDataFlow(DataFlow* flow)
{
    if (!flow) return E_POINTER;
    SIM_CHECKPOINT_HR_ON("IConnector::GetDataFlow", state_->FailureTarget());
    *flow = dataFlow_;
    return S_OK;
}

// Connections are the system's business; clients cannot make or break them.
HRESULT Part::ConnectTo(IConnector*)
{
    SIM_CHECKPOINT_HR("IConnector::ConnectTo");
    return E_NOTIMPL;
}

HRESULT Part::Disconnect()
{
    SIM_CHECKPOINT_HR("IConnector::Disconnect");
    return E_NOTIMPL;
}

// Resolves the stored peer address anew on each call: first this topology's record, then the
// peer's topology from the machine, then the part in it. On success the caller owns a reference
// and must release it; on failure the out parameter is left untouched.
HRESULT Part::ConnectedPart(Part** part)
{
    auto model = model_.lock();
    if (!model) return kDeviceInvalidated;
    std::optional<ConnectorAddress> peer = model->PeerOf(localId_);
    if (!peer) return E_NOTFOUND;
    std::shared_ptr<TopologyModel> other = machine_.FindTopology(peer->deviceId);
    // The record may name a device that is not present, which counts as not connected. If that
    // device appears later, the same record resolves.
    if (!other) return E_NOTFOUND;
    Part* found = other->FindPart(peer->localId);
    if (!found || !found->IsConnector()) return E_NOTFOUND;
    found->AddRef();  // before `other` lets go of the topology
    *part = found;
    return S_OK;
}

HRESULT Part::IsConnected(BOOL* connected)
{
    if (!connected) return E_POINTER;
    *connected = FALSE;
    SIM_CHECKPOINT_HR_ON("IConnector::IsConnected", state_->FailureTarget());
    Part* peer = nullptr;
    HRESULT hr = ConnectedPart(&peer);
    // Only the loss of the part's own topology is an error. E_NOTFOUND means no connection, so the
    // call then succeeds with FALSE.
    if (hr == kDeviceInvalidated) return hr;
    if (peer) {
        *connected = TRUE;
        // The reference from ConnectedPart was needed only for the test.
        peer->Release();
    }
    return S_OK;
}

HRESULT Part::GetConnectedTo(IConnector** connectedTo)
{
    if (!connectedTo) return E_POINTER;
    *connectedTo = nullptr;
    SIM_CHECKPOINT_HR_ON("IConnector::GetConnectedTo", state_->FailureTarget());
    Part* peer = nullptr;
    HRESULT hr = ConnectedPart(&peer);
    // On success the reference that ConnectedPart took passes to the caller, so there is no
    // Release in this method.
    if (FAILED(hr)) return hr;
    *connectedTo = static_cast<IConnector*>(peer);
    return S_OK;
}

HRESULT Part::GetConnectorIdConnectedTo(LPWSTR* connectorId)
{
    if (!connectorId) return E_POINTER;
    *connectorId = nullptr;
    SIM_CHECKPOINT_HR_ON("IConnector::GetConnectorIdConnectedTo", state_->FailureTarget());
    Part* peer = nullptr;
    HRESULT hr = ConnectedPart(&peer);
    if (FAILED(hr)) return hr;
    // The string belongs to the peer, so it is handed out before the peer's reference is released.
    hr = HandOutString(peer->GlobalId(), connectorId);
    peer->Release();
    return hr;
}

// Looks the peer up itself, because it needs the other topology and not just the part. The id
// comes from that topology, and only if the peer's part exists there.
HRESULT Part::GetDeviceIdConnectedTo(LPWSTR* deviceId)
{
    if (!deviceId) return E_POINTER;
    *deviceId = nullptr;
    SIM_CHECKPOINT_HR_ON("IConnector::GetDeviceIdConnectedTo", state_->FailureTarget());
    auto model = model_.lock();
    if (!model) return kDeviceInvalidated;
    std::optional<ConnectorAddress> peer = model->PeerOf(localId_);
    if (!peer) return E_NOTFOUND;
    std::shared_ptr<TopologyModel> other = machine_.FindTopology(peer->deviceId);
    if (!other || !other->FindPart(peer->localId)) return E_NOTFOUND;
    return HandOutString(other->DeviceId(), deviceId);
}

// ---------------------------------------------------------------------------------------
// TopologyModel

TopologyModel::TopologyModel(Machine& machine, WString deviceId, bool isAdapter)
    : machine_(machine), deviceId_(std::move(deviceId)), isAdapter_(isAdapter)
{
}

// The members may be null, since an endpoint has neither a filter nor an IKsControl object. By now
// the weak pointers to this model have expired, so parts and topology objects that clients still
// hold answer kDeviceInvalidated where they need it.
TopologyModel::~TopologyModel()
{
    if (ks_) ks_->ReleaseInternalReference();
    if (filter_) filter_->ReleaseInternalReference();
    if (topology_) topology_->ReleaseInternalReference();
    for (Part* part : parts_) part->ReleaseInternalReference();
}

std::shared_ptr<TopologyModel> TopologyModel::ForAdapter(Machine& machine, const AdapterDescription& adapter)
{
    // The shared_ptr has to exist before Populate runs, because Populate hands out weak pointers
    // to the model.
    std::shared_ptr<TopologyModel> model(new TopologyModel(machine, adapter.deviceId, true));
    model->driver_ = adapter;
    // The kept description drops its parts and links, which live on as Part objects; Populate
    // below reads them from the untouched original.
    model->driver_.parts.clear();
    model->driver_.links.clear();
    model->Populate(adapter.parts, adapter.links);
    auto* filter = new FilterDeviceObject(model, adapter.deviceId);
    model->filter_ = Adopt(filter);
    model->filterInterface_ = filter;
    // Without this object KsControl() has nothing to give, and the filter device answers
    // E_NOINTERFACE for it.
    if (adapter.answersKsControl) {
        ComObject<IKsControl>* ks = NewKsControl(model);
        model->ks_ = Adopt(ks);
        model->ksInterface_ = ks;
    }
    return model;
}

// An endpoint's topology is a single connector with a fixed local id and no links. Its only way on
// is the peer record that leads to the adapter's connector.
std::shared_ptr<TopologyModel> TopologyModel::ForEndpoint(Machine& machine, const EndpointDescription& endpoint)
{
    std::shared_ptr<TopologyModel> model(new TopologyModel(machine, endpoint.id, false));
    PartDescription connector;
    connector.localId = kEndpointConnectorLocalId;
    connector.kind = Connector;
    connector.name = endpoint.friendlyName;
    connector.connectorType = Software_Fixed;
    // Connected connectors have opposite flows: a render endpoint takes in what the
    // adapter's jack gives out, a capture endpoint gives out what the jack takes in.
    connector.dataFlow = endpoint.flow == eCapture ? Out : In;
    model->Populate({connector}, {});
    // An endpoint without an adapter gets no peer, so its connector reports that it is not
    // connected. No lock is needed, as nobody else has the model yet.
    if (!endpoint.adapter.empty())
        model->peers_[kEndpointConnectorLocalId] = ConnectorAddress{endpoint.adapter, endpoint.connector};
    return model;
}

// Runs once per model, after a shared_ptr owns it. Inputs are gathered first because a Part takes
// them at construction; links between parts are made last, when every part exists.
void TopologyModel::Populate(const std::vector<PartDescription>& parts, const std::vector<LinkDescription>& links)
{
    // Local ids are unique within a topology; a repeated one is ignored.
    std::unordered_map<uint32_t, size_t> index;
    std::vector<const PartDescription*> kept;
    // The index maps each id to its place in kept. For ids 5, 7, 5 the third emplace fails, so
    // kept holds the first 5 at place 0 and the 7 at place 1.
    for (const PartDescription& d : parts)
        if (index.emplace(d.localId, kept.size()).second) kept.push_back(&d);
    std::vector<std::vector<uint32_t>> inputs(kept.size());
    std::vector<const LinkDescription*> validLinks;
    for (const LinkDescription& link : links) {
        auto from = index.find(link.from);
        auto to = index.find(link.to);
        // A link with an unknown end is dropped here, so the lookups by id further down always
        // find a part.
        if (from == index.end() || to == index.end()) continue;
        inputs[to->second].push_back(link.from);
        validLinks.push_back(&link);
    }

    // In the constructor this pointer would be empty, and every part would then report an
    // invalidated device.
    std::weak_ptr<TopologyModel> self = weak_from_this();
    for (size_t i = 0; i < kept.size(); ++i) {
        auto* part = new Part(self, deviceId_, *kept[i], std::move(inputs[i]), machine_);
        part->AdoptCreatorReferenceAsInternal();
        // The place in parts_ is also the part's row in incoming_ and outgoing_, so the three
        // vectors must keep the same order.
        part->SetIndex(i);
        parts_.push_back(part);
        byLocalId_[part->LocalId()] = part;
        (part->IsConnector() ? connectors_ : subunits_).push_back(part);
    }
    for (Part* part : parts_) {
        // Node ids are the low 16 bits of local ids, so 0x20003 and 0x3 both stand for node 3.
        uint32_t node = part->LocalId() & 0xFFFF;
        auto it = byNodeId_.find(node);
        // When several parts share a node id, a subunit displaces a connector whatever their
        // order. Otherwise the first part stays.
        if (it == byNodeId_.end() || (it->second->IsConnector() && !part->IsConnector())) byNodeId_[node] = part;
    }
    incoming_.assign(parts_.size(), {});
    outgoing_.assign(parts_.size(), {});
    for (const LinkDescription* link : validLinks) {
        Part* from = byLocalId_[link->from];
        Part* to = byLocalId_[link->to];
        // The link tables hold plain pointers without references; parts_ keeps the parts alive for
        // as long as the model exists.
        outgoing_[from->Index()].push_back(to);
        incoming_[to->Index()].push_back(from);
    }

    auto* topology = new DeviceTopologyObject(self, deviceId_);
    topology_ = Adopt(topology);
    topologyInterface_ = topology;
}

// The pointer is borrowed and valid only while the model lives. A caller that keeps it longer
// needs a reference, as ConnectedPart takes.
Part* TopologyModel::FindPart(uint32_t localId) const
{
    auto it = byLocalId_.find(localId);
    return it == byLocalId_.end() ? nullptr : it->second;
}

// Accepts a node id or a full local id, since only the low 16 bits count: 0x20003 finds the same
// part as 3.
Part* TopologyModel::FindNode(uint32_t nodeId) const
{
    auto it = byNodeId_.find(nodeId & 0xFFFF);
    return it == byNodeId_.end() ? nullptr : it->second;
}

IDeviceTopology* TopologyModel::Topology() const { return topologyInterface_; }
// Only ForAdapter sets this and the IKsControl object. These getters add no reference, so the
// results are borrowed from the model.
IMMDevice* TopologyModel::FilterDevice() const { return filterInterface_; }
IKsControl* TopologyModel::KsControl() const { return ksInterface_; }

std::optional<ConnectorAddress> TopologyModel::PeerOf(uint32_t localId) const
{
    std::lock_guard<std::mutex> hold(peerLock_);
    auto it = peers_.find(localId);
    if (it == peers_.end()) return std::nullopt;
    // Returns a copy, so the caller can go on to the other topology without holding this one's
    // lock. Two models that look at each other therefore never hold both locks.
    return it->second;
}

// Records the peer on this side only, so the other topology needs a call of its own. Returns false
// for an unknown id, for a subunit, and for a connector already in use when replace is false.
bool TopologyModel::Connect(uint32_t localId, const ConnectorAddress& peer, bool replace)
{
    // Looked up before the lock is taken: the lock guards only the peers, and the set of parts
    // does not change after Populate.
    Part* part = FindPart(localId);
    if (!part || !part->IsConnector()) return false;
    std::lock_guard<std::mutex> hold(peerLock_);
    auto it = peers_.find(localId);
    if (it != peers_.end() && !replace) return false;
    peers_[localId] = peer;
    return true;
}

void TopologyModel::DisconnectFrom(uint32_t localId, platform::WStringView peerDeviceId)
{
    std::lock_guard<std::mutex> hold(peerLock_);
    auto it = peers_.find(localId);
    // The record goes only if it still names the given device, ignoring case. A connector that has
    // since been joined to another device keeps its new peer.
    if (it != peers_.end() && platform::WideEqualsNoCase(it->second.deviceId, peerDeviceId)) peers_.erase(it);
}

}  // namespace sim
