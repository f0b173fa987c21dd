// What an endpoint activates: endpoint volume, meter, sessions, effect property stores, and
// the values of its property store.
#include <cmath>

#include "sim_fixture.h"

namespace simtest {
namespace {

// A caller's context that is not all zeros, so that a notification carrying it differs from one
// raised without a context.
const GUID kMyContext{0xc0ffee00, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

class EndpointServices : public SimMachineTest {};

TEST_F(EndpointServices, ThePropertyStoreHoldsTheEndpointsIdentityTexts)
{
    ComPtr<IMMDevice> speakers = Device(kSpeakers);
    ComPtr<IPropertyStore> store;
    ASSERT_EQ(speakers->OpenPropertyStore(STGM_READ, store.Receive()), S_OK);
    struct Case {
        const PROPERTYKEY* key;
        const char* expected;
    } cases[] = {
        {&platform::ids::PKEY_Device_FriendlyName, "Speakers (HD Audio)"},
        {&platform::ids::PKEY_Device_DeviceDesc, "Speakers"},
        {&platform::ids::PKEY_AudioDeviceAndPortUniqueId, "{1}.HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&2F1A&0&0001"},
        {&platform::ids::PKEY_AudioEndpointSymbolicLink,
         "{2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\espeakers"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each string is freed before the next one is read.
        platform::ScopedPropVariant value;
        ASSERT_EQ(store->GetValue(*c.key, value.Receive()), S_OK);
        // The type has to be settled first: pwszVal is a union member and means nothing for
        // another type.
        ASSERT_EQ(value.Get().vt, VT_LPWSTR);
        EXPECT_EQ(Text(value.Get().pwszVal), c.expected);
    }
    // The microphone has no symbolic link: the value reads as empty.
    ComPtr<IPropertyStore> micStore;
    ASSERT_EQ(Device(kMic)->OpenPropertyStore(STGM_READ, micStore.Receive()), S_OK);
    platform::ScopedPropVariant none;
    // An absent value is not an error: the call succeeds and the type says that there is nothing.
    ASSERT_EQ(micStore->GetValue(platform::ids::PKEY_AudioEndpointSymbolicLink, none.Receive()), S_OK);
    EXPECT_EQ(none.Get().vt, VT_EMPTY);
}

TEST_F(EndpointServices, EndpointVolumeHasLevelsScalarsStepsAndMute)
{
    ComPtr<IAudioEndpointVolume> volume = Activate<IAudioEndpointVolume>(Device(kSpeakers).Get());
    ASSERT_TRUE(volume);
    UINT channels = 0;
    ASSERT_EQ(volume->GetChannelCount(&channels), S_OK);
    EXPECT_EQ(channels, 2u);
    float minDb = 0, maxDb = 0, increment = 0;
    ASSERT_EQ(volume->GetVolumeRange(&minDb, &maxDb, &increment), S_OK);
    EXPECT_FLOAT_EQ(minDb, -65.25f);
    EXPECT_FLOAT_EQ(maxDb, 0.0f);
    EXPECT_FLOAT_EQ(increment, 0.75f);

    // The master level is the loudest channel; moving it keeps the balance.
    float db = 0;
    ASSERT_EQ(volume->GetMasterVolumeLevel(&db), S_OK);
    // The channels start at -20 and -10 dB, and the louder one counts. Setting the master to -20
    // moves both down by 10, giving -30 and -20 with the 10 dB between them kept.
    EXPECT_FLOAT_EQ(db, -10.0f);
    ASSERT_EQ(volume->SetMasterVolumeLevel(-20.0f, nullptr), S_OK);
    ASSERT_EQ(volume->GetChannelVolumeLevel(0, &db), S_OK);
    EXPECT_FLOAT_EQ(db, -30.0f);
    ASSERT_EQ(volume->GetChannelVolumeLevel(1, &db), S_OK);
    EXPECT_FLOAT_EQ(db, -20.0f);

    // Scalars and levels map onto each other both ways, monotonically.
    float previous = -1000;
    // The scalars rise, so each level must be greater than the one before it.
    for (float scalar : {0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        ASSERT_EQ(volume->SetChannelVolumeLevelScalar(0, scalar, nullptr), S_OK);
        float back = -1, level = 0;
        ASSERT_EQ(volume->GetChannelVolumeLevelScalar(0, &back), S_OK);
        ASSERT_EQ(volume->GetChannelVolumeLevel(0, &level), S_OK);
        EXPECT_NEAR(back, scalar, 1e-5f);
        EXPECT_GT(level, previous);
        previous = level;
        // Writes the level just read and expects the same scalar back, which tests the mapping in
        // the other direction.
        ASSERT_EQ(volume->SetChannelVolumeLevel(0, level, nullptr), S_OK);
        ASSERT_EQ(volume->GetChannelVolumeLevelScalar(0, &back), S_OK);
        EXPECT_NEAR(back, scalar, 1e-5f);
    }
    // Out-of-range values are refused, not clamped: the range ends at 0 dB, scalars end at 1, and
    // two channels make 2 an invalid index.
    EXPECT_EQ(volume->SetMasterVolumeLevel(1.0f, nullptr), E_INVALIDARG);
    EXPECT_EQ(volume->SetMasterVolumeLevelScalar(1.5f, nullptr), E_INVALIDARG);
    EXPECT_EQ(volume->SetChannelVolumeLevel(2, -3.0f, nullptr), E_INVALIDARG);
    EXPECT_EQ(volume->GetChannelVolumeLevel(2, &db), E_INVALIDARG);

    ASSERT_EQ(volume->SetMasterVolumeLevel(-65.25f, nullptr), S_OK);
    // Starts at 9 so that the 0 expected below must come from the call.
    UINT step = 9, steps = 0;
    ASSERT_EQ(volume->GetVolumeStepInfo(&step, &steps), S_OK);
    // The range of 65.25 dB in increments of 0.75 has 87 intervals, hence 88 positions counting
    // both ends.
    EXPECT_EQ(steps, 88u);
    EXPECT_EQ(step, 0u);
    ASSERT_EQ(volume->VolumeStepUp(nullptr), S_OK);
    ASSERT_EQ(volume->GetVolumeStepInfo(&step, &steps), S_OK);
    EXPECT_EQ(step, 1u);
    ASSERT_EQ(volume->VolumeStepDown(nullptr), S_OK);
    // One step up and two down: the second finds the volume at step 0, succeeds and changes
    // nothing.
    ASSERT_EQ(volume->VolumeStepDown(nullptr), S_OK);  // stays at the bottom
    ASSERT_EQ(volume->GetVolumeStepInfo(&step, &steps), S_OK);
    EXPECT_EQ(step, 0u);

    // SetMute answers S_FALSE when nothing changes, as Windows does.
    EXPECT_EQ(volume->SetMute(TRUE, nullptr), S_OK);
    EXPECT_EQ(volume->SetMute(TRUE, nullptr), S_FALSE);
    BOOL muted = FALSE;
    ASSERT_EQ(volume->GetMute(&muted), S_OK);
    EXPECT_TRUE(muted);
    // The mute state belongs to the machine's endpoint, not to the interface object it was set
    // through.
    EXPECT_TRUE(sim::Machine::Current().CurrentEndpointVolume(kSpeakers)->muted);
}

TEST_F(EndpointServices, VolumeChangesNotifyWithTheCallersContextOnTheNotificationThread)
{
    sim::Machine& machine = sim::Machine::Current();
    ComPtr<IAudioEndpointVolume> volume = Activate<IAudioEndpointVolume>(Device(kSpeakers).Get());
    Sink sink;
    ASSERT_EQ(volume->RegisterControlChangeNotify(&sink), S_OK);
    EXPECT_EQ(machine.EndpointVolumeRegistrationCount(), 1u);
    // The test's own reference plus the one taken by the registration.
    EXPECT_EQ(sink.References(), 2u);

    ASSERT_EQ(volume->SetMasterVolumeLevelScalar(0.5f, &kMyContext), S_OK);
    ASSERT_EQ(volume->SetMute(TRUE, nullptr), S_OK);
    ASSERT_EQ(volume->SetMute(TRUE, &kMyContext), S_FALSE);  // nothing raised
    // Changes from elsewhere must reach this sink too, with a context that tells them from the
    // caller's own.
    ASSERT_TRUE(machine.ChangeEndpointVolumeFromAnotherApplication(kSpeakers, -6.0f));
    ASSERT_TRUE(machine.ChangeEndpointMuteFromAnotherApplication(kSpeakers, false));
    // Delivery is on another thread, so the queue has to be emptied before the calls are counted.
    machine.Flush();
    std::vector<Received> calls = sink.Calls();
    // Five changes are asked for but muting twice raises nothing, leaving four: scalar, mute, the
    // other application's level and its unmute, in that order.
    ASSERT_EQ(calls.size(), 4u);
    const std::thread::id notifier = NotificationThread();
    for (const Received& r : calls) {
        EXPECT_EQ(r.what, "volume");
        EXPECT_EQ(r.thread, notifier);
        EXPECT_EQ(r.channels.size(), 2u);
    }
    EXPECT_TRUE(IsEqualGUID(calls[0].context, kMyContext));
    EXPECT_NEAR(calls[0].master, 0.5f, 1e-5f);
    // Channel 1 is the louder one, so it carries the master's 0.5.
    EXPECT_NEAR(calls[0].channels[1], 0.5f, 1e-5f);
    EXPECT_FALSE(calls[0].muted);
    EXPECT_TRUE(IsEqualGUID(calls[1].context, GUID{})) << "no context reads as GUID_NULL";
    EXPECT_TRUE(calls[1].muted);
    EXPECT_TRUE(IsEqualGUID(calls[2].context, sim::kAnotherApplicationContext));
    EXPECT_FALSE(calls[3].muted);

    ASSERT_EQ(volume->UnregisterControlChangeNotify(&sink), S_OK);
    // A second removal is reported as not found and must not release the sink again; the count
    // below stays at 1.
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&sink), E_NOTFOUND);
    EXPECT_EQ(machine.EndpointVolumeRegistrationCount(), 0u);
    EXPECT_EQ(sink.References(), 1u);
}

TEST_F(EndpointServices, TheMeterShowsThePeaksATestSets)
{
    ComPtr<IAudioMeterInformation> meter = Activate<IAudioMeterInformation>(Device(kSpeakers).Get());
    ASSERT_TRUE(meter);
    // The two peaks differ, so the single peak value shows that the louder channel is taken.
    ASSERT_TRUE(sim::Machine::Current().SetMeterPeaks(kSpeakers, {0.25f, 0.75f}));
    float peak = 0;
    ASSERT_EQ(meter->GetPeakValue(&peak), S_OK);
    EXPECT_FLOAT_EQ(peak, 0.75f);
    UINT channels = 0;
    ASSERT_EQ(meter->GetMeteringChannelCount(&channels), S_OK);
    ASSERT_EQ(channels, 2u);
    float peaks[2] = {};
    ASSERT_EQ(meter->GetChannelsPeakValues(2, peaks), S_OK);
    EXPECT_FLOAT_EQ(peaks[0], 0.25f);
    // The count must match the channels of the endpoint: asking for one of two is an error, not a
    // partial answer.
    EXPECT_EQ(meter->GetChannelsPeakValues(1, peaks), E_INVALIDARG);

    ComPtr<IAudioMeterInformation> none;
    // An endpoint may lack a meter; the virtual one answers that the interface is not there.
    EXPECT_EQ(Device(kVirtual)->Activate(platform::IidOf<IAudioMeterInformation>(), CLSCTX_ALL, nullptr,
                                         none.ReceiveVoid()),
              E_NOINTERFACE);
}

TEST_F(EndpointServices, AnExclusiveTakeOverDisconnectsTheSession)
{
    ComPtr<IAudioSessionManager> manager = Activate<IAudioSessionManager>(Device(kMic).Get());
    ComPtr<IAudioSessionControl> session;
    ASSERT_EQ(manager->GetAudioSessionControl(nullptr, 0, session.Receive()), S_OK);
    ComPtr<IAudioSessionControl> same;
    const GUID null{};
    // A null pointer and a pointer to an all-zero GUID both mean the default session, so the same
    // object must come back.
    ASSERT_EQ(manager->GetAudioSessionControl(&null, 0, same.Receive()), S_OK);
    EXPECT_EQ(session.Get(), same.Get()) << "one default session per endpoint";
    // Starts with a state other than the expected one, so that the call has to write it.
    AudioSessionState state = AudioSessionStateActive;
    ASSERT_EQ(session->GetState(&state), S_OK);
    EXPECT_EQ(state, AudioSessionStateInactive);

    Sink sink;
    ASSERT_EQ(session->RegisterAudioSessionNotification(&sink), S_OK);
    EXPECT_EQ(sim::Machine::Current().SessionRegistrationCount(), 1u);
    ASSERT_TRUE(sim::Machine::Current().TakeOverExclusively(kMic));
    sim::Machine::Current().Flush();
    std::vector<Received> calls = sink.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "disconnected");
    // The reason lets a client tell an exclusive take-over from other disconnections.
    EXPECT_EQ(calls[0].reason, static_cast<int>(DisconnectReasonExclusiveModeOverride));
    EXPECT_EQ(calls[0].thread, NotificationThread());

    // The session's simple volume raises its own event.
    ComPtr<ISimpleAudioVolume> simple;
    // The null session GUID selects the default session again, which is why the sink registered on
    // `session` hears of this change.
    ASSERT_EQ(manager->GetSimpleAudioVolume(nullptr, 0, simple.Receive()), S_OK);
    ASSERT_EQ(simple->SetMasterVolume(0.5f, &kMyContext), S_OK);
    sim::Machine::Current().Flush();
    // The disconnection and the volume change; the registration outlives the disconnection until
    // it is removed below.
    EXPECT_EQ(sink.Calls().size(), 2u);

    ASSERT_EQ(session->UnregisterAudioSessionNotification(&sink), S_OK);
    EXPECT_EQ(sim::Machine::Current().SessionRegistrationCount(), 0u);
    EXPECT_EQ(sink.References(), 1u);
    EXPECT_FALSE(sim::Machine::Current().TakeOverExclusively(kVirtual)) << "an endpoint without sessions";
}

TEST_F(EndpointServices, EffectObjectsAreActivatedByTheirClass)
{
    ComPtr<IMMDevice> speakers = Device(kSpeakers);
    // A class that is not present has no key. The loop leaves such a case before the key is used.
    struct Case {
        const CLSID* effect;
        HRESULT activation;
        const PROPERTYKEY* key;
        uint32_t value;
    } cases[] = {
        {&platform::ids::CLSID_EffectEfx, S_OK, &kEfxKey, 7},
        {&platform::ids::CLSID_EffectMfx, S_OK, &kMfxKey, 9},
        {&platform::ids::CLSID_EffectSfx, E_NOTFOUND, nullptr, 0},  // not present
    };
    for (const Case& c : cases) {
        // A plain PROPVARIANT, not the scoped wrapper: clearing a VT_CLSID value would free
        // `puuid`, which points to a local here.
        PROPVARIANT param{};
        param.vt = VT_CLSID;
        CLSID effect = *c.effect;
        param.puuid = &effect;
        ComPtr<IAudioSystemEffectsPropertyStore> effects;
        HRESULT hr = speakers->Activate(platform::IidOf<IAudioSystemEffectsPropertyStore>(), CLSCTX_INPROC_SERVER,
                                        &param, effects.ReceiveVoid());
        EXPECT_EQ(hr, c.activation) << Hex(hr);
        if (FAILED(hr)) {
            EXPECT_FALSE(effects);
            continue;
        }
        ComPtr<IPropertyStore> user;
        ASSERT_EQ(effects->OpenUserPropertyStore(STGM_READWRITE, user.Receive()), S_OK);
        platform::ScopedPropVariant value;
        ASSERT_EQ(user->GetValue(*c.key, value.Receive()), S_OK);
        ASSERT_EQ(value.Get().vt, VT_UI4);
        EXPECT_EQ(value.Get().ulVal, c.value);
        // The other effect's value is not in this store.
        platform::ScopedPropVariant other;
        // Picks the key of the other effect by comparing addresses, which works because the table
        // points to the constants themselves.
        ASSERT_EQ(user->GetValue(c.key == &kEfxKey ? kMfxKey : kEfxKey, other.Receive()), S_OK);
        EXPECT_EQ(other.Get().vt, VT_EMPTY);

        // What is written stays, until the user store is reset.
        PROPVARIANT changed{};
        changed.vt = VT_UI4;
        changed.ulVal = 42;
        ASSERT_EQ(user->SetValue(*c.key, changed), S_OK);
        ComPtr<IAudioSystemEffectsPropertyStore> again;
        // Activates the same effect a second time, so the value is read through a different object
        // from the one that wrote it.
        ASSERT_EQ(speakers->Activate(platform::IidOf<IAudioSystemEffectsPropertyStore>(), CLSCTX_INPROC_SERVER, &param,
                                     again.ReceiveVoid()),
                  S_OK);
        ComPtr<IPropertyStore> userAgain;
        ASSERT_EQ(again->OpenUserPropertyStore(STGM_READ, userAgain.Receive()), S_OK);
        platform::ScopedPropVariant kept;
        ASSERT_EQ(userAgain->GetValue(*c.key, kept.Receive()), S_OK);
        // 42 is seen there too, so a written value belongs to the endpoint's effect and not to one
        // activated object.
        EXPECT_EQ(kept.Get().ulVal, 42u);
        ASSERT_EQ(again->ResetUserPropertyStore(), S_OK);
        platform::ScopedPropVariant reset;
        ASSERT_EQ(userAgain->GetValue(*c.key, reset.Receive()), S_OK);
        // `userAgain` was opened before the reset and still shows the original 7 or 9, so an open
        // store follows the reset.
        EXPECT_EQ(reset.Get().ulVal, c.value);
    }

    ComPtr<IAudioSystemEffectsPropertyStore> none;
    EXPECT_EQ(speakers->Activate(platform::IidOf<IAudioSystemEffectsPropertyStore>(), CLSCTX_INPROC_SERVER, nullptr,
                                 none.ReceiveVoid()),
              E_INVALIDARG)
        << "the effect class is required";
    PROPVARIANT wrongType{};
    wrongType.vt = VT_UI4;
    // Parameters are present this time, but their type is not a class id, and the answer is the
    // same as for none.
    EXPECT_EQ(speakers->Activate(platform::IidOf<IAudioSystemEffectsPropertyStore>(), CLSCTX_INPROC_SERVER, &wrongType,
                                 none.ReceiveVoid()),
              E_INVALIDARG);
}

TEST_F(EndpointServices, AudioServicesOfADisabledEndpointAreGone)
{
    ComPtr<IMMDevice> disabled = Device(kDisabled);
    ComPtr<IAudioEndpointVolume> volume;
    // The device itself can still be obtained; it is the activation of a service that reports it
    // as invalidated.
    EXPECT_EQ(disabled->Activate(platform::IidOf<IAudioEndpointVolume>(), CLSCTX_ALL, nullptr, volume.ReceiveVoid()),
              sim::kDeviceInvalidated);
    // An unplugged one still has them.
    EXPECT_TRUE(Activate<IAudioEndpointVolume>(Device(kLine).Get()));
    EXPECT_TRUE(Activate<IAudioSessionManager>(Device(kLine).Get()));
}

TEST_F(EndpointServices, AFailedActivationHandsOutNothing)
{
    ComPtr<IMMDevice> speakers = Device(kSpeakers);
    sim::ScopedFaultPlan plan;
    sim::FaultPlan::FailCall("IMMDevice::Activate", 1, static_cast<int32_t>(E_OUTOFMEMORY));
    ComPtr<IAudioEndpointVolume> volume;
    EXPECT_EQ(speakers->Activate(platform::IidOf<IAudioEndpointVolume>(), CLSCTX_ALL, nullptr, volume.ReceiveVoid()),
              E_OUTOFMEMORY);
    // The out pointer stays null after the failure, so the caller has nothing to release.
    EXPECT_FALSE(volume);
    // Without a number or code the next call fails with E_FAIL. The activation below works again
    // because the first fault was set for one call.
    sim::FaultPlan::FailCall("IAudioEndpointVolume::SetMute");
    volume = Activate<IAudioEndpointVolume>(speakers.Get());
    EXPECT_EQ(volume->SetMute(TRUE, nullptr), E_FAIL);
    BOOL muted = TRUE;
    ASSERT_EQ(volume->GetMute(&muted), S_OK);
    // `muted` starts as TRUE, so FALSE comes from the call and shows that the failed SetMute
    // changed nothing.
    EXPECT_FALSE(muted);
}

}  // namespace
}  // namespace simtest
