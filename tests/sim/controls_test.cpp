// Topology controls with real state, and the control-change notifications they raise on
// the machine's notification thread with the changer's event context.
#include "sim_fixture.h"

namespace simtest {
namespace {

// An arbitrary event context. A callback must receive this same GUID when a change was made with
// it, which lets a client recognise its own changes.
const GUID kMyContext{0xc0ffee00, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

class Controls : public SimMachineTest {};

// Part 2 has two channels that start at -12 dB. The test first changes single channels, then tries
// values and channel numbers outside the limits, and ends by reading the state from the machine
// itself.
TEST_F(Controls, LevelsHaveChannelsRangesAndSteps)
{
    ComPtr<IAudioVolumeLevel> level = ControlOf<IAudioVolumeLevel>(kTopo, 2);
    ASSERT_TRUE(level);
    UINT channels = 0;
    ASSERT_EQ(level->GetChannelCount(&channels), S_OK);
    EXPECT_EQ(channels, 2u);
    float minDb = 0, maxDb = 0, step = 0;
    ASSERT_EQ(level->GetLevelRange(1, &minDb, &maxDb, &step), S_OK);
    EXPECT_FLOAT_EQ(minDb, -96.0f);
    EXPECT_FLOAT_EQ(maxDb, 0.0f);
    EXPECT_FLOAT_EQ(step, 0.375f);
    // Channels are counted from zero, so with two of them index 2 is the first one refused.
    EXPECT_EQ(level->GetLevelRange(2, &minDb, &maxDb, &step), E_INVALIDARG);

    EXPECT_EQ(level->SetLevel(1, -30.0f, nullptr), S_OK);
    float db = 0;
    ASSERT_EQ(level->GetLevel(1, &db), S_OK);
    EXPECT_FLOAT_EQ(db, -30.0f);
    ASSERT_EQ(level->GetLevel(0, &db), S_OK);
    EXPECT_FLOAT_EQ(db, -12.0f) << "the other channel keeps its level";
    // Levels land on the control's steps, as hardware volume nodes do.
    EXPECT_EQ(level->SetLevel(0, -10.0f, nullptr), S_OK);
    ASSERT_EQ(level->GetLevel(0, &db), S_OK);
    // Steps are counted up from the minimum. -10 dB lies 86 dB above -96, which is 229.33 steps of
    // 0.375; the nearest whole number, 229, gives 85.875 dB and so a level of -10.125.
    EXPECT_FLOAT_EQ(db, -10.125f);

    // A level outside the range is refused and not clamped to the nearest limit, on either side.
    EXPECT_EQ(level->SetLevel(0, 1.0f, nullptr), E_INVALIDARG);
    EXPECT_EQ(level->SetLevel(0, -97.0f, nullptr), E_INVALIDARG);
    EXPECT_EQ(level->SetLevel(2, -3.0f, nullptr), E_INVALIDARG);
    EXPECT_EQ(level->SetLevelUniform(-6.0f, nullptr), S_OK);
    float both[2] = {-3.0f, -9.0f};
    EXPECT_EQ(level->SetLevelAllChannels(both, 2, nullptr), S_OK);
    // The count has to equal the number of channels; a shorter array is not taken as a partial
    // update.
    EXPECT_EQ(level->SetLevelAllChannels(both, 1, nullptr), E_INVALIDARG);
    float outOfRange[2] = {-3.0f, 5.0f};
    // The first value is valid and the second is not. The array must be checked as a whole before
    // anything is stored, or channel 0 could change in a call that fails.
    EXPECT_EQ(level->SetLevelAllChannels(outOfRange, 2, nullptr), E_INVALIDARG);
    std::optional<sim::ControlDescription> state = sim::Machine::Current().CurrentControl(kTopo, 2, Kind::VolumeLevel);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->levelsDb, (std::vector<float>{-3.0f, -9.0f})) << "a refused change changes nothing";
}

TEST_F(Controls, SwitchesSelectorAndDeviceSpecificValueKeepTheirState)
{
    ComPtr<IAudioMute> mute = ControlOf<IAudioMute>(kTopo, 3);
    // Starts as the opposite of the expected answer, so the check passes only if GetMute really
    // wrote to it.
    BOOL muted = TRUE;
    ASSERT_EQ(mute->GetMute(&muted), S_OK);
    EXPECT_FALSE(muted);
    EXPECT_EQ(mute->SetMute(TRUE, nullptr), S_OK);
    EXPECT_EQ(mute->SetMute(TRUE, nullptr), S_OK) << "the topology mute answers S_OK when nothing changes";
    ASSERT_EQ(mute->GetMute(&muted), S_OK);
    EXPECT_TRUE(muted);

    ComPtr<IAudioAutoGainControl> agc = ControlOf<IAudioAutoGainControl>(kTopo, 13);
    EXPECT_EQ(agc->SetEnabled(TRUE, nullptr), S_OK);
    BOOL enabled = FALSE;
    ASSERT_EQ(agc->GetEnabled(&enabled), S_OK);
    EXPECT_TRUE(enabled);

    ComPtr<IAudioInputSelector> selector = ControlOf<IAudioInputSelector>(kTopo, 14);
    UINT selection = 0;
    ASSERT_EQ(selector->GetSelection(&selection), S_OK);
    // A selection is the id of the part feeding the selector, not an index. Part 13 is the one
    // whose gain control was switched on above.
    EXPECT_EQ(selection, 13u);
    EXPECT_EQ(selector->SetSelection(16, nullptr), S_OK);
    EXPECT_EQ(selector->SetSelection(2, nullptr), E_INVALIDARG) << "part 2 is not an input of the selector";
    ASSERT_EQ(selector->GetSelection(&selection), S_OK);
    EXPECT_EQ(selection, 16u);

    ComPtr<IDeviceSpecificProperty> property = ControlOf<IDeviceSpecificProperty>(kTopo, 20);
    // The property is a four-byte integer from 0 to 10. The calls below rely on both facts: 9 is
    // accepted, 11 is past the maximum, and a two-byte value is refused for its size although 1 is
    // within the range.
    VARTYPE type = VT_EMPTY;
    ASSERT_EQ(property->GetType(&type), S_OK);
    EXPECT_EQ(type, VT_I4);
    LONG minimum = -1, maximum = -1, stepping = -1;
    ASSERT_EQ(property->Get4BRange(&minimum, &maximum, &stepping), S_OK);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 10);
    EXPECT_EQ(stepping, 1);
    int32_t value = 9;
    EXPECT_EQ(property->SetValue(&value, sizeof value, nullptr), S_OK);
    value = 11;
    EXPECT_EQ(property->SetValue(&value, sizeof value, nullptr), E_INVALIDARG);
    int16_t small = 1;
    EXPECT_EQ(property->SetValue(&small, sizeof small, nullptr), E_INVALIDARG);
    int32_t read = 0;
    // The size works in both directions. It goes in as 2, too small, and comes back as the 4 bytes
    // needed, so the next call can pass the same variable and succeed.
    DWORD size = 2;
    EXPECT_EQ(property->GetValue(&read, &size), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(property->GetValue(&read, &size), S_OK);
    EXPECT_EQ(read, 9);
}

// Two sinks listen to two parts, so the test can tell whose change reached whom. It goes through
// changes made with and without a context, then changes made by another process, and finally
// removal of the registrations.
TEST_F(Controls, AChangeNotifiesTheCallbacksOfItsInterfaceOnTheNotificationThreadWithTheCallersContext)
{
    sim::Machine& machine = sim::Machine::Current();
    // The sinks live on the stack while the machine holds references to them, so both are
    // unregistered before the test ends.
    Sink volumeSink, muteSink;
    ComPtr<IPart> volumePart = PartOf(kTopo, 2);
    ComPtr<IPart> mutePart = PartOf(kTopo, 3);
    ASSERT_EQ(volumePart->RegisterControlChangeCallback(platform::IidOf<IAudioVolumeLevel>(), &volumeSink), S_OK);
    ASSERT_EQ(mutePart->RegisterControlChangeCallback(platform::IidOf<IAudioMute>(), &muteSink), S_OK);
    EXPECT_EQ(volumeSink.References(), 2u) << "a registration holds a reference";
    EXPECT_EQ(machine.ControlChangeRegistrationCount(), 2u);
    // The count can be narrowed to a part and then to an interface on that part. Part 2 has a
    // volume registration and therefore counts zero for mute.
    EXPECT_EQ(machine.ControlChangeRegistrationCount(kTopo, 2), 1u);
    EXPECT_EQ(machine.ControlChangeRegistrationCount(kTopo, 2, platform::IidOf<IAudioVolumeLevel>()), 1u);
    EXPECT_EQ(machine.ControlChangeRegistrationCount(kTopo, 2, platform::IidOf<IAudioMute>()), 0u);
    // A part registers callbacks only for the interfaces it has.
    Sink stray;
    EXPECT_EQ(volumePart->RegisterControlChangeCallback(platform::IidOf<IAudioMute>(), &stray), E_NOINTERFACE);
    // A refused registration must not keep a reference, so the count stays at the one the sink
    // starts with.
    EXPECT_EQ(stray.References(), 1u);

    ComPtr<IAudioVolumeLevel> level = ControlOf<IAudioVolumeLevel>(kTopo, 2);
    ASSERT_EQ(level->SetLevel(0, -24.0f, &kMyContext), S_OK);
    ASSERT_EQ(level->SetLevel(0, -24.0f, &kMyContext), S_OK);  // no change, no notification
    // Both channels move in this call, channel 0 from -24 and channel 1 from -12, yet it raises
    // one notification. With the first SetLevel and the silent repeat, that makes two in total.
    ASSERT_EQ(level->SetLevelUniform(-6.0f, nullptr), S_OK);
    // Callbacks arrive on another thread, so the queue is flushed before the recorded calls are
    // read.
    machine.Flush();
    std::vector<Received> calls = volumeSink.Calls();
    ASSERT_EQ(calls.size(), 2u);
    const std::thread::id notifier = NotificationThread();
    EXPECT_NE(notifier, std::this_thread::get_id());
    for (const Received& r : calls) {
        EXPECT_EQ(r.what, "control");
        EXPECT_EQ(r.thread, notifier);
        EXPECT_EQ(r.processId, sim::ThisProcessId());
    }
    ASSERT_TRUE(calls[0].hasContext);
    EXPECT_TRUE(IsEqualGUID(calls[0].context, kMyContext));
    EXPECT_FALSE(calls[1].hasContext) << "no context given, none passed on";
    EXPECT_TRUE(muteSink.Calls().empty()) << "the other part's callbacks hear nothing";

    // Another application changes the mute.
    EXPECT_TRUE(machine.ChangeControlFromAnotherApplication(kTopo, 3, Kind::Mute, 1));
    // The last argument picks the channel, here channel 1, while -48.0 is the new level. For a
    // mute the single number is the new value.
    EXPECT_TRUE(machine.ChangeControlFromAnotherApplication(kTopo, 2, Kind::VolumeLevel, -48.0, 1));
    EXPECT_FALSE(machine.ChangeControlFromAnotherApplication(kTopo, 2, Kind::Mute, 1)) << "part 2 has no mute";
    EXPECT_FALSE(machine.ChangeControlFromAnotherApplication(kTopo, 2, Kind::VolumeLevel, 12.0)) << "out of range";
    machine.Flush();
    std::vector<Received> muteCalls = muteSink.Calls();
    ASSERT_EQ(muteCalls.size(), 1u);
    EXPECT_EQ(muteCalls[0].processId, sim::kAnotherApplicationProcessId);
    ASSERT_TRUE(muteCalls[0].hasContext);
    EXPECT_TRUE(IsEqualGUID(muteCalls[0].context, sim::kAnotherApplicationContext));
    EXPECT_EQ(muteCalls[0].thread, notifier);
    // Two calls from before plus the change to -48 dB. The two refused changes above add nothing
    // to either sink.
    EXPECT_EQ(volumeSink.Calls().size(), 3u);
    float db = 0;
    ASSERT_EQ(level->GetLevel(1, &db), S_OK);
    EXPECT_FLOAT_EQ(db, -48.0f);

    // Unregistered, a callback hears nothing more and is released.
    ASSERT_EQ(volumePart->UnregisterControlChangeCallback(&volumeSink), S_OK);
    EXPECT_EQ(volumePart->UnregisterControlChangeCallback(&volumeSink), E_NOTFOUND);
    EXPECT_EQ(volumeSink.References(), 1u);
    // This is a real change, from -6 to -3 dB, so the unchanged count of 3 below shows that the
    // registration is gone and not that the level stayed the same.
    ASSERT_EQ(level->SetLevel(0, -3.0f, &kMyContext), S_OK);
    machine.Flush();
    EXPECT_EQ(volumeSink.Calls().size(), 3u);
    ASSERT_EQ(mutePart->UnregisterControlChangeCallback(&muteSink), S_OK);
    EXPECT_EQ(machine.ControlChangeRegistrationCount(), 0u);
}

// A callback that unregisters itself from inside its notification does not deadlock, and
// an unregistration from another thread waits for a delivery under way.
class SlowSink : public Sink {
public:
    // Keeps the notification thread inside the callback until release_ is set. The call is
    // recorded by the base class only after that, so a recorded call means the delivery ran to its
    // end.
    HRESULT STDMETHODCALLTYPE OnNotify(DWORD processId, LPCGUID context) override
    {
        entered_ = true;
        while (!release_) std::this_thread::yield();
        return Sink::OnNotify(processId, context);
    }
    using Sink::OnNotify;
    // Atomic because the notification thread and the test thread both use them: the callback sets
    // entered_ and the test waits for it, while release_ goes the other way.
    std::atomic<bool> entered_{false}, release_{false};
};

// The order matters: the callback has to be running before the unregistration starts, and must not
// be released until the test has seen the unregistration wait.
TEST_F(Controls, UnregisteringWaitsForADeliveryUnderWay)
{
    SlowSink sink;
    ComPtr<IPart> part = PartOf(kTopo, 3);
    ASSERT_EQ(part->RegisterControlChangeCallback(platform::IidOf<IAudioMute>(), &sink), S_OK);
    ASSERT_TRUE(sim::Machine::Current().ChangeControlFromAnotherApplication(kTopo, 3, Kind::Mute, 1));
    while (!sink.entered_) std::this_thread::yield();
    std::atomic<bool> unregistered{false};
    // Unregistering blocks until the callback returns, so it needs a thread of its own. On the
    // test thread it would wait for a callback that is itself waiting for this thread to set
    // release_.
    std::thread other([&] {
        EXPECT_EQ(part->UnregisterControlChangeCallback(&sink), S_OK);
        unregistered = true;
    });
    // Gives the other thread time to reach the blocking call. If that thread is slow to start,
    // unregistered is still false, so a busy machine cannot make the next check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(unregistered) << "returned while the callback still ran";
    sink.release_ = true;
    other.join();
    EXPECT_TRUE(unregistered);
    // The join means that UnregisterControlChangeCallback has returned, and it returns only after
    // the delivery is over, so no flush is needed here.
    EXPECT_EQ(sink.Calls().size(), 1u);
    EXPECT_EQ(sink.References(), 1u);
}

// Part 5 carries the jack of the speakers. Changing the endpoint's state must show in the jack's
// IsConnected and raise one notification each way, so the count goes from 1 when unplugged to 2
// when active again.
TEST_F(Controls, UnpluggingAnEndpointShowsInItsJackAndNotifiesItsCallbacks)
{
    Sink sink;
    ComPtr<IPart> jack = PartOf(kTopo, 5);
    ASSERT_EQ(jack->RegisterControlChangeCallback(platform::IidOf<IKsJackDescription>(), &sink), S_OK);
    ASSERT_TRUE(sim::Machine::Current().SetEndpointState(kSpeakers, DEVICE_STATE_UNPLUGGED));
    sim::Machine::Current().Flush();
    ComPtr<IKsJackDescription> jacks = ControlOf<IKsJackDescription>(kTopo, 5);
    KSJACK_DESCRIPTION description{};
    ASSERT_EQ(jacks->GetJackDescription(0, &description), S_OK);
    EXPECT_FALSE(description.IsConnected);
    ASSERT_EQ(sink.Calls().size(), 1u);
    ASSERT_TRUE(sim::Machine::Current().SetEndpointState(kSpeakers, DEVICE_STATE_ACTIVE));
    sim::Machine::Current().Flush();
    EXPECT_TRUE(sim::Machine::Current().CurrentJacks(kTopo, 5)->at(0).IsConnected);
    EXPECT_EQ(sink.Calls().size(), 2u);
    ASSERT_EQ(jack->UnregisterControlChangeCallback(&sink), S_OK);
}

TEST_F(Controls, ARegistrationLeftBehindIsDroppedWithTheMachine)
{
    Sink sink;
    {
        // The part is released at the end of this block while the registration stays. The machine
        // holds the registration, not the IPart object, so the sink still has two references until
        // Reset.
        ComPtr<IPart> part = PartOf(kTopo, 2);
        ASSERT_EQ(part->RegisterControlChangeCallback(platform::IidOf<IAudioVolumeLevel>(), &sink), S_OK);
    }
    EXPECT_EQ(sink.References(), 2u);
    sim::Machine::Current().Reset();
    EXPECT_EQ(sink.References(), 1u);
}

TEST_F(Controls, TonePartsCarryBassAndTrebleAndLoudnessIsASwitch)
{
    // Replaces the fixture's machine with one small adapter. It reuses the id kTopo, so the part
    // and control lookups below work on the new parts.
    sim::MachineDescription d;
    sim::AdapterDescription adapter;
    adapter.deviceId = kTopo;
    sim::PartDescription tone = MakeSubunit(7, kovra::guids::kTone, WIDE("Tone"));
    // Two controls of the same shape on one part, each with two channels at 0 dB and a range of
    // -12 to 12. Their order counts: bass comes first, so it must be control interface 0 below.
    tone.controls = {Levels(Kind::Bass, {0, 0}, -12, 12, 1), Levels(Kind::Treble, {0, 0}, -12, 12, 1)};
    adapter.parts = {tone, With(MakeSubunit(8, kovra::guids::kLoudness, WIDE("Loudness")), Control(Kind::Loudness))};
    d.adapters = {adapter};
    sim::Machine::Current().Build(d);

    ComPtr<IPart> part = PartOf(kTopo, 7);
    UINT count = 0;
    ASSERT_EQ(part->GetControlInterfaceCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    ComPtr<IControlInterface> first;
    ASSERT_EQ(part->GetControlInterface(0, first.Receive()), S_OK);
    GUID iid{};
    ASSERT_EQ(first->GetIID(&iid), S_OK);
    EXPECT_TRUE(IsEqualGUID(iid, platform::IidOf<IAudioBass>()));

    Sink sink;
    // Registered for treble alone, although bass lives on the same part. The bass change further
    // down must therefore not reach this sink.
    ASSERT_EQ(part->RegisterControlChangeCallback(platform::IidOf<IAudioTreble>(), &sink), S_OK);
    ComPtr<IAudioBass> bass = ControlOf<IAudioBass>(kTopo, 7);
    ComPtr<IAudioTreble> treble = ControlOf<IAudioTreble>(kTopo, 7);
    ASSERT_EQ(bass->SetLevelUniform(6.0f, nullptr), S_OK);
    ASSERT_EQ(treble->SetLevel(1, -4.0f, nullptr), S_OK);
    float db = 0;
    ASSERT_EQ(bass->GetLevel(1, &db), S_OK);
    EXPECT_FLOAT_EQ(db, 6.0f);
    // Channel 0 of the treble was never set. It would read 6 if the bass change had leaked into
    // it, or -4 if the change to channel 1 had spread.
    ASSERT_EQ(treble->GetLevel(0, &db), S_OK);
    EXPECT_FLOAT_EQ(db, 0.0f) << "bass and treble are separate controls";
    sim::Machine::Current().Flush();
    EXPECT_EQ(sink.Calls().size(), 1u) << "only the treble change reaches treble callbacks";
    ASSERT_EQ(part->UnregisterControlChangeCallback(&sink), S_OK);

    ComPtr<IAudioLoudness> loudness = ControlOf<IAudioLoudness>(kTopo, 8);
    ASSERT_EQ(loudness->SetEnabled(TRUE, nullptr), S_OK);
    BOOL enabled = FALSE;
    ASSERT_EQ(loudness->GetEnabled(&enabled), S_OK);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(sim::Machine::Current().ChangeControlFromAnotherApplication(kTopo, 8, Kind::Loudness, 0));
    EXPECT_FALSE(sim::Machine::Current().CurrentControl(kTopo, 8, Kind::Loudness)->enabled);
}

TEST_F(Controls, AFailedControlCallChangesNothing)
{
    ComPtr<IAudioVolumeLevel> level = ControlOf<IAudioVolumeLevel>(kTopo, 2);
    sim::ScopedFaultPlan plan;
    // With no result given, the planned failure returns E_FAIL; the plan for GetLevel below names
    // its own result. The level must still be the initial -12 dB afterwards.
    sim::FaultPlan::FailCall("IAudioVolumeLevel::SetLevel");
    EXPECT_EQ(level->SetLevel(0, -30.0f, nullptr), E_FAIL);
    float db = 0;
    ASSERT_EQ(level->GetLevel(0, &db), S_OK);
    EXPECT_FLOAT_EQ(db, -12.0f);
    sim::FaultPlan::FailCall("IAudioVolumeLevel::GetLevel", 1, static_cast<int32_t>(E_OUTOFMEMORY));
    // A value that is neither the real level nor zero, so the 0 found after the failed call must
    // have been written by it.
    db = 5;
    EXPECT_EQ(level->GetLevel(0, &db), E_OUTOFMEMORY);
    EXPECT_EQ(db, 0.0f) << "a failed call clears its out-parameter";
}

}  // namespace
}  // namespace simtest
