/*
 * Checks how audio notifications turn into the flow, id, kind and event numbers that the host
 * callback gets, first with the whole library on a simulated machine, then with a single
 * ICallbackInterface object. In the first part notifications arrive on another thread, so the
 * tests call Flush before they read EventRecorder; in the second they call the interface methods
 * directly and find the events on return. The registered callback, the attached state, the event
 * context and the disconnect reason decide what gets through. A takeover handler, if one is set,
 * runs before the host is told.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "frame/library_state.h"
#include "library_fixture.h"
#include "notify/callback_interface.h"
#include "notify/client_callback.h"

namespace kovra::test {
namespace {

using NotificationSink = LibraryTest;
// Expected as flow and id where an event of the library-wide sink names no device.
constexpr uint32_t kNone = 0xFFFFFFFF;

TEST_F(NotificationSink, EndpointEventsReachTheHostFromTheNotificationThread)
{
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    sim::Machine& machine = sim::Machine::Current();
    PROPVARIANT name{};
    name.vt = VT_LPWSTR;
    // The string member of PROPVARIANT is a pointer to writable text, so the const is cast away.
    // The text is a literal: it must not be written to, nor freed with PropVariantClear.
    name.pwszVal = const_cast<WCHAR*>(WIDE("Renamed"));

    machine.SetEndpointState(kHeadphones, DEVICE_STATE_UNPLUGGED);
    machine.SetEndpointState(kHeadphones, DEVICE_STATE_ACTIVE);
    machine.SetEndpointState(kHeadphones, DEVICE_STATE_DISABLED);
    machine.SetEndpointState(kHeadphones, DEVICE_STATE_NOTPRESENT);
    machine.SetDefaultEndpoint(eRender, eConsole, kHeadphones);
    machine.SetDefaultEndpoint(eRender, eMultimedia, kHeadphones);
    machine.SetDefaultEndpoint(eCapture, eMultimedia, kMicrophone);
    machine.SetDefaultEndpoint(eRender, eCommunications, kHeadphones);
    machine.SetEndpointProperty(kSpeakers, platform::ids::PKEY_Device_FriendlyName, name);
    machine.NotifyPropertyChanged(kSpeakers, platform::ids::PKEY_AudioEngine_DeviceFormat);
    // Same format GUID, other property id: not the device format.
    machine.NotifyPropertyChanged(kSpeakers, PROPERTYKEY{platform::ids::PKEY_AudioEngine_DeviceFormat.fmtid, 1});
    AddEndpoint(WIDE("{0.0.0.00000000}.{added}"), eRender, DEVICE_STATE_ACTIVE, WIDE("Added"));
    machine.RemoveEndpoint(WIDE("{0.0.0.00000000}.{added}"));
    machine.Flush();

    // The first four events carry the device states in the order of the calls: unplugged 8, active
    // 1, disabled 2, not present 4. There are fewer events than calls, and the comparison also
    // fails on an extra one, so it proves that the ignored notifications stayed silent.
    const std::vector<Event> expected = {
        {kNone, kNone, 7, 8},    {kNone, kNone, 7, 1}, {kNone, kNone, 7, 2}, {kNone, kNone, 7, 4},
        {kNone, kNone, 7, 64},   {kNone, kNone, 7, 64}, {kNone, kNone, 7, 1024}, {0, 0, 7, 128},
        {0, 0, 7, 256},          {0, 0, 7, 128},
    };
    EXPECT_EQ(EventRecorder::Instance().Events(), expected);
    // With no threads recorded this loop would pass unnoticed; the comparison above rules that
    // out.
    for (DWORD thread : EventRecorder::Instance().Threads()) EXPECT_NE(thread, platform::GetCurrentThreadId());
}

TEST_F(NotificationSink, NoCallbackMeansNoEventAndTheContextIsNeverPassed)
{
    // The callback takes four numbers and has no parameter for a context, so this address is
    // accepted at registration and goes no further.
    int context = 42;
    // A null function is a valid registration, and it may come before KovraInit.
    ASSERT_EQ(RegisterCallbackFunction(nullptr, &context), KOVRA_OK);
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    sim::Machine::Current().SetEndpointState(kSpeakers, DEVICE_STATE_UNPLUGGED);
    sim::Machine::Current().Flush();
    EXPECT_TRUE(EventRecorder::Instance().Events().empty());

    ASSERT_EQ(RegisterCallbackFunction(&EventRecorder::Callback, &context), KOVRA_OK);
    sim::Machine::Current().SetEndpointState(kSpeakers, DEVICE_STATE_ACTIVE);
    sim::Machine::Current().Flush();
    // Only the change to active is here. The unplugging that happened without a callback was
    // dropped, not kept for a later one.
    EXPECT_EQ(EventRecorder::Instance().Events(), (std::vector<Event>{{kNone, kNone, 7, 1}}));
}

TEST_F(NotificationSink, EventsRacingWithUnInitAndCallbackChangesNeverCrash)
{
    std::atomic<bool> stop{false};
    std::thread machineActions([&] {
        for (int i = 0; !stop; ++i) {
            // Even rounds unplug and odd rounds activate, so each call asks for another state than
            // the one before it.
            sim::Machine::Current().SetEndpointState(kSpeakers, i % 2 ? DEVICE_STATE_ACTIVE : DEVICE_STATE_UNPLUGGED);
            // Waiting at every 64th change keeps undelivered notifications from piling up when
            // this loop outruns their delivery.
            if (i % 64 == 0) sim::Machine::Current().Flush();
        }
    });
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(KovraInit(), KOVRA_OK);
        // The callback changes while events may be in flight. Rounds 0, 3, 6 up to 48 unset it,
        // which is 17 of the 50; the others set it.
        RegisterCallbackFunction(round % 3 ? &EventRecorder::Callback : nullptr, nullptr);
        ASSERT_EQ(KovraUnInit(), KOVRA_OK);
    }
    stop = true;
    machineActions.join();
    // The order matters: with the writer joined, Flush delivers what it left behind, and only then
    // can Clear empty the list for good. Otherwise a late event could look like one sent after
    // KovraUnInit.
    sim::Machine::Current().Flush();
    EventRecorder::Instance().Clear();
    sim::Machine::Current().SetEndpointState(kSpeakers, DEVICE_STATE_UNPLUGGED);
    sim::Machine::Current().Flush();
    EXPECT_TRUE(EventRecorder::Instance().Events().empty()) << "no sink is registered after KovraUnInit";
}

// The notification object on its own, as the per-device and per-control owners use it.
class CallbackObject : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The three arguments come back as flow, id and kind of the events this object reports.
        // The new object starts with one reference, which belongs to the fixture; it is given up
        // with Release, not with delete.
        sink_ = new ICallbackInterface(1, 3, kKindAnalogVolume);
    }
    void TearDown() override
    {
        if (sink_) {
            // Zero proves that the test returned each reference it took: a QueryInterface without
            // its Release would leave the count higher.
            EXPECT_EQ(sink_->AsControlChangeNotify()->Release(), 0u);
        }
        LibraryTest::TearDown();
    }
    ICallbackInterface* sink_ = nullptr;
};

TEST_F(CallbackObject, HandsOutItsFourInterfacesWithOneReferenceCount)
{
    struct Case {
        const char* name;
        const IID& iid;
        // Compared as a bare address. The interfaces are separate bases with addresses of their
        // own, so a pointer to the wrong base would fail even though it belongs to the same
        // object.
        void* expected;
    } cases[] = {
        {"IUnknown", platform::IidOf<IUnknown>(), sink_->AsControlChangeNotify()},
        {"IControlChangeNotify", platform::IidOf<IControlChangeNotify>(), sink_->AsControlChangeNotify()},
        {"IAudioSessionEvents", platform::IidOf<IAudioSessionEvents>(), sink_->AsSessionEvents()},
        {"IMMNotificationClient", platform::IidOf<IMMNotificationClient>(), sink_->AsNotificationClient()},
        {"IAudioEndpointVolumeCallback", platform::IidOf<IAudioEndpointVolumeCallback>(), sink_->AsVolumeCallback()},
    };
    uint32_t refs = 1;
    for (const Case& c : cases) {
        void* out = nullptr;
        // The query for IUnknown goes through the session interface and still has to give the
        // control-change pointer: COM requires one IUnknown address per object, whichever
        // interface is asked.
        EXPECT_EQ(sink_->AsSessionEvents()->QueryInterface(c.iid, &out), S_OK) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        // Each successful query adds one reference, so the count runs from 2 to 6 over the five
        // cases.
        EXPECT_EQ(sink_->ReferenceCount(), ++refs) << c.name;
    }
    // Starts as a pointer that is not null, so that finding null afterwards proves the failed
    // query wrote it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(sink_->AsVolumeCallback()->QueryInterface(platform::IidOf<IMMDevice>(), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sink_->AsVolumeCallback()->QueryInterface(platform::IidOf<IUnknown>(), nullptr), E_POINTER);
    // Release through each interface in turn: one count for all of them.
    for (const Case& c : cases) static_cast<IUnknown*>(c.expected)->Release();
    // 6 less the five releases leaves the fixture's own reference.
    EXPECT_EQ(sink_->ReferenceCount(), 1u);
    EXPECT_EQ(sink_->CurrentTakeoverHandler(), nullptr);
}

TEST_F(CallbackObject, ChangesMadeWithTheLibrarysEventContextAreFilteredOut)
{
    const GUID foreign{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    AUDIO_VOLUME_NOTIFICATION_DATA own{};
    own.guidEventContext = LibraryEventContext;
    AUDIO_VOLUME_NOTIFICATION_DATA other{};
    other.guidEventContext = foreign;

    sink_->AsVolumeCallback()->OnNotify(&own);
    sink_->AsVolumeCallback()->OnNotify(&other);
    sink_->AsControlChangeNotify()->OnNotify(0, &LibraryEventContext);
    sink_->AsControlChangeNotify()->OnNotify(0, &foreign);
    sink_->AsControlChangeNotify()->OnNotify(0, nullptr);
    // Five calls give three events. The library's own context is filtered on both interfaces,
    // while a null context counts as foreign and is reported.
    EXPECT_EQ(EventRecorder::Instance().Events(),
              (std::vector<Event>{{1, 3, 1, 0}, {1, 3, 1, 0}, {1, 3, 1, 0}}));
}

TEST_F(CallbackObject, OnlyAnExclusiveModeTakeoverOfASessionReachesTheHost)
{
    IAudioSessionEvents* events = sink_->AsSessionEvents();
    float volumes[2] = {0.5f, 0.5f};
    EXPECT_EQ(events->OnDisplayNameChanged(WIDE("x"), nullptr), S_OK);
    EXPECT_EQ(events->OnIconPathChanged(WIDE("x"), nullptr), S_OK);
    EXPECT_EQ(events->OnSimpleVolumeChanged(0.5f, FALSE, nullptr), S_OK);
    EXPECT_EQ(events->OnChannelVolumeChanged(2, volumes, 0, nullptr), S_OK);
    EXPECT_EQ(events->OnGroupingParamChanged(nullptr, nullptr), S_OK);
    EXPECT_EQ(events->OnStateChanged(AudioSessionStateActive), S_OK);
    // Each of these reasons is answered with S_OK but gives no event. The exclusive-mode override
    // below is the one that does.
    for (auto reason : {DisconnectReasonDeviceRemoval, DisconnectReasonServerShutdown, DisconnectReasonFormatChanged,
                        DisconnectReasonSessionLogoff, DisconnectReasonSessionDisconnected})
        EXPECT_EQ(events->OnSessionDisconnected(reason), S_OK);
    EXPECT_TRUE(EventRecorder::Instance().Events().empty());
    EXPECT_EQ(events->OnSessionDisconnected(DisconnectReasonExclusiveModeOverride), S_OK);
    EXPECT_EQ(EventRecorder::Instance().Events(), (std::vector<Event>{{1, 3, 1, 512}}));
}

// A takeover handler of a test: it lets the test act while a takeover runs it, and says
// whether the host heard of the takeover before it returned and when it went away.
class RecordingHandler : public TakeoverHandler {
public:
    // The flag is read after the handler is gone, so it has to live outside the handler and
    // outlive it.
    RecordingHandler(std::atomic<bool>* destroyed, std::function<void()> during)
        : destroyed_(destroyed), during_(std::move(during))
    {
    }
    ~RecordingHandler() override { destroyed_->store(true); }
    void BeforeTakeoverReport() override
    {
        ++calls;
        // An empty function, as made from nullptr, is skipped, since calling one would throw
        // std::bad_function_call.
        if (during_) during_();
        // Read last, after during_ has returned: true would mean that the host was told before the
        // handler had finished.
        eventsBeforeReturn = !EventRecorder::Instance().Events().empty();
    }
    std::atomic<int> calls{0};
    std::atomic<bool> eventsBeforeReturn{false};

private:
    std::atomic<bool>* destroyed_;
    std::function<void()> during_;
};

TEST_F(CallbackObject, ATakeoverRunsTheHandlerBeforeTellingTheHost)
{
    std::atomic<bool> destroyed{false};
    auto handler = std::make_shared<RecordingHandler>(&destroyed, nullptr);
    // The exchange returns the handler that was set before, here none.
    EXPECT_EQ(sink_->ExchangeTakeoverHandler(handler), nullptr);
    EXPECT_EQ(sink_->CurrentTakeoverHandler(), handler);
    sink_->AsSessionEvents()->OnSessionDisconnected(DisconnectReasonExclusiveModeOverride);
    EXPECT_EQ(handler->calls.load(), 1);
    EXPECT_FALSE(handler->eventsBeforeReturn);
    EXPECT_EQ(EventRecorder::Instance().Events(), (std::vector<Event>{{1, 3, 1, 512}}));
    // Other disconnections and a detached object leave the handler alone.
    sink_->AsSessionEvents()->OnSessionDisconnected(DisconnectReasonDeviceRemoval);
    // While the object is detached even the override does not run the handler, so the call count
    // stays at 1.
    sink_->Detach();
    sink_->AsSessionEvents()->OnSessionDisconnected(DisconnectReasonExclusiveModeOverride);
    sink_->Attach();
    EXPECT_EQ(handler->calls.load(), 1);
    EXPECT_EQ(sink_->ExchangeTakeoverHandler(nullptr), handler);
    // Without a handler the host hears of the takeover at once.
    EventRecorder::Instance().Clear();
    sink_->AsSessionEvents()->OnSessionDisconnected(DisconnectReasonExclusiveModeOverride);
    EXPECT_EQ(EventRecorder::Instance().Events(), (std::vector<Event>{{1, 3, 1, 512}}));
    // The sink has given up its reference, but the local shared_ptr still keeps the handler alive.
    EXPECT_FALSE(destroyed);
}

// The owner replaces the handler and drops its reference while a takeover runs it: the
// handler lives until that takeover is done, and goes with the takeover's reference.
TEST_F(CallbackObject, AHandlerReplacedDuringATakeoverLivesUntilTheTakeoverIsDone)
{
    std::atomic<bool> destroyed{false};
    std::atomic<bool> inside{false};
    std::atomic<bool> replaced{false};
    std::atomic<bool> aliveAfterReplacement{false};
    // The handler holds the takeover open: it reports that it has been entered, then spins until
    // the test has replaced it, and only then looks whether it is still alive.
    auto handler = std::make_shared<RecordingHandler>(&destroyed, [&] {
        inside = true;
        while (!replaced) std::this_thread::yield();
        aliveAfterReplacement = !destroyed.load();
    });
    // Moving leaves the sink with the only reference, so no local pointer of the test can keep the
    // handler alive.
    sink_->ExchangeTakeoverHandler(std::move(handler));
    std::thread notifier(
        [&] { sink_->AsSessionEvents()->OnSessionDisconnected(DisconnectReasonExclusiveModeOverride); });
    while (!inside) std::this_thread::yield();
    // The exchange must not wait for the running handler, which itself waits for replaced; the two
    // would block each other. The test gets here only once the handler has been entered, or the
    // takeover might find none to run.
    EXPECT_NE(sink_->ExchangeTakeoverHandler(nullptr), nullptr);  // the owner's reference goes here
    EXPECT_FALSE(destroyed);
    replaced = true;
    // The join comes before the last checks, because the takeover drops its reference on the other
    // thread.
    notifier.join();
    EXPECT_TRUE(aliveAfterReplacement);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(EventRecorder::Instance().Events(), (std::vector<Event>{{1, 3, 1, 512}}));
}

// A host whose callback detaches the object that is calling it.
ICallbackInterface* g_detachFromCallback = nullptr;
// A plain function cannot capture anything, so the object comes through the global, which has to
// be set before an event arrives. The event is recorded before the detach.
void KOVRA_CALL DetachingCallback(uint32_t flow, uint32_t id, uint32_t kind, uint32_t event)
{
    EventRecorder::Callback(flow, id, kind, event);
    g_detachFromCallback->Detach();  // must not wait for the call it is made from
}

TEST_F(CallbackObject, ADetachedObjectIsSilentUntilAttachedAgain)
{
    sink_->Detach();
    EXPECT_TRUE(sink_->Detached());
    // The device id may be null; the event is made from the object's own numbers and the state.
    sink_->AsNotificationClient()->OnDeviceStateChanged(nullptr, DEVICE_STATE_ACTIVE);
    sink_->AsSessionEvents()->OnSessionDisconnected(DisconnectReasonExclusiveModeOverride);
    EXPECT_EQ(EventRecorder::Instance().Events(), std::vector<Event>{});
    sink_->Attach();
    sink_->AsNotificationClient()->OnDeviceStateChanged(nullptr, DEVICE_STATE_ACTIVE);
    // One event only: what arrived while the object was detached was dropped, not saved for
    // Attach.
    EXPECT_EQ(EventRecorder::Instance().Events(), (std::vector<Event>{{1, 3, kKindAnalogVolume, DEVICE_STATE_ACTIVE}}));
}

TEST_F(CallbackObject, AHostMayDetachTheCallingObjectFromItsCallback)
{
    g_detachFromCallback = sink_;
    RegisterCallbackFunction(&DetachingCallback, nullptr);
    sink_->AsNotificationClient()->OnDeviceStateChanged(nullptr, DEVICE_STATE_UNPLUGGED);
    sink_->AsNotificationClient()->OnDeviceStateChanged(nullptr, DEVICE_STATE_ACTIVE);
    // The first call is recorded and detaches the object from inside the callback. The second
    // finds it detached, so active never shows up.
    EXPECT_EQ(EventRecorder::Instance().Events(), (std::vector<Event>{{1, 3, kKindAnalogVolume, DEVICE_STATE_UNPLUGGED}}));
    // TearDown releases the object, and the global would be left pointing at it.
    g_detachFromCallback = nullptr;
}


}  // namespace
}  // namespace kovra::test
