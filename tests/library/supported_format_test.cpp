// IsSupportFormat: the audio-engine search on a render device whose topology has the
// engine node (the default machine's speakers), the probe through the audio client and
// the driver's format check where it has none, and the log lines of both.
#include <algorithm>
#include <vector>

#include "commands/supported_format.h"
#include "dispatch/property_control.h"
#include "dispatch_fixture.h"
#include "format_helpers.h"
#include "sim/machine/default_machine.h"
#include "test_machine.h"

namespace kovra::test {
namespace {

// The speakers' symbolic link names the topology filter itself, so that the driver's
// format check reaches the vendor driver.
inline const WCHAR* kTopoLink = WIDE("{2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo");

// The tests share one pattern: start a library on one of two simulated machines, ask format
// queries, then check the answers, the recorded call counts and the log text. A test must start a
// machine before Ask or Calls means anything.
class SupportedFormatTest : public LibraryTest {
protected:
    void TearDown() override
    {
        // The fault plan is static, so a FailAlways left by a test would outlive it. Clearing it
        // first keeps injected failures out of the base teardown.
        sim::FaultPlan::Reset();
        LibraryTest::TearDown();
    }

    // The vendor machine (no audio-engine node), its speakers taking `accepted`.
    void StartVendorMachine(std::vector<WAVEFORMATEXTENSIBLE> accepted)
    {
        description_ = VendorMachine();
        // The bend changes render endpoints only, so the microphone keeps the formats
        // VendorMachine() gave it.
        StartRecording([&](sim::MachineDescription& machine) {
            for (sim::EndpointDescription& e : machine.endpoints) {
                if (e.flow != eRender) continue;
                e.symbolicLink = kTopoLink;
                e.acceptedFormats = accepted;
            }
        });
    }
    void StartDefaultMachine()
    {
        UseDefaultMachine();
        // An empty bend leaves the default machine unchanged.
        StartRecording({});
    }
    // Starts the library with its log, then records the checkpoints the test's calls pass.
    void StartRecording(const MachineBend& bend)
    {
        Start(bend, Logging::On);
        // Recording begins after Start has returned, so the calls made while starting don't enter
        // the counts.
        sim::FaultPlan::StartRecording();
    }

    // Both parts matter: an unsupported format is KOVRA_OK with text "0", while a failed lookup
    // shows in the result code.
    struct Answer {
        uint32_t result;
        std::string text;
    };
    // The query's fields run channels, bit depth, sample rate: {2, 24, 48000} is logged as 2
    // channels, 48000 Hz, 24 bits.
    static Answer Ask(tDeviceIdentifier device, tFormatQuery query)
    {
        const Indirect<tFormatQuery> argument(query);
        HostBuffer buffer;
        const uint32_t result = Get(device, "IsSupportFormat", buffer, argument.Argument());
        return {result, buffer.Text()};
    }
    // Names are compared whole, so a misspelt one counts 0 and would satisfy a check for no calls.
    // The count covers the queries since recording started, not just the last one.
    static size_t Calls(const char* name)
    {
        size_t n = 0;
        for (const std::string& call : sim::FaultPlan::Recorded()) n += call == name;
        return n;
    }
    // The log so far, closed first and with its line ends as LF only (a Windows build
    // writes a message's LF as CR LF).
    std::string Log()
    {
        // Logging stops here, so a test calls Log() after its last query and keeps the text in a
        // local if it needs it more than once.
        EnableLogFile(0, nullptr);
        std::string text = LibraryTest::Log();
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
};

// The third field is the flow, 0 for render and 1 for capture; the first is the index within that
// flow's list.
constexpr tDeviceIdentifier kRender0{0, 0, 0, 1};
constexpr tDeviceIdentifier kCapture0{0, 0, 1, 1};
// A macro rather than a constant, so that it joins the neighbouring string literals into one
// search text.
#define ENGINE "Vantor=>GetSupportedDeviceFormatsByAudioEngine:: "

TEST_F(SupportedFormatTest, RenderWithAnEngineNodeAnswersFromItsFormatList)
{
    StartDefaultMachine();
    Answer listed = Ask(kRender0, {2, 24, 48000});
    EXPECT_EQ(listed.result, KOVRA_OK);
    EXPECT_EQ(listed.text, "1");
    // This format is absent from the engine's list. The zero call counts below then show that a
    // "no" from the engine isn't retried through the client or driver.
    Answer missing = Ask(kRender0, {6, 24, 44100});
    EXPECT_EQ(missing.result, KOVRA_OK);
    EXPECT_EQ(missing.text, "0");
    EXPECT_EQ(Calls("IAudioClient::IsFormatSupported"), 0u) << "the engine's answer is final";
    EXPECT_EQ(Calls("DeviceIoControl"), 0u);

    const std::string log = Log();
    EXPECT_NE(log.find("Vantor=>IsSupportFormat:: Channels: 2, Sample Rates: 48000, Bit Depth: 24\n"), std::string::npos);
    EXPECT_NE(log.find(ENGINE "pTopology->GetDeviceId: {2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897&subsys_1043874f"
                              "&rev_1000#4&2f1a6a5a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave\n"),
              std::string::npos);
    // The 24-bit query is matched by an entry with 24 valid bits in a 32-bit container, so the
    // query's depth corresponds to the valid bits.
    EXPECT_NE(log.find(ENGINE "Supported format, nChannels: 2, wBitsPerSample: 32, nSamplesPerSec: 48000, "
                              "wValidBitsPerSample: 24\n"),
              std::string::npos);
    EXPECT_NE(log.find(ENGINE "i=0, nChannels=2, nSamplesPerSec=44100, wBitsPerSample=16, wValidBitsPerSample=16, "
                              "localId: 22\n"),
              std::string::npos);
    // Two queries were asked, so the start and end lines each appear twice.
    EXPECT_EQ(Count(log, ENGINE "start\n"), 2u);
    EXPECT_EQ(Count(log, ENGINE "end\n"), 2u);
    EXPECT_EQ(Count(log, "Vantor=>IsSupportFormat:: end\n"), 2u);
    EXPECT_EQ(log.find("Use original method"), std::string::npos);
}

TEST_F(SupportedFormatTest, WithoutAnEngineNodeItLogsTheFallbackAndProbes)
{
    StartVendorMachine({Pcm(2, 48000, 16, 16, 0x3)});
    Answer a = Ask(kRender0, {2, 16, 48000});
    EXPECT_EQ(a.result, KOVRA_OK);
    EXPECT_EQ(a.text, "1");
    // The accepted format is the first one tried, so a single client call is enough.
    EXPECT_EQ(Calls("IAudioClient::IsFormatSupported"), 1u);
    const std::string log = Log();
    EXPECT_NE(log.find(ENGINE "Audio engine node not found\n"), std::string::npos);
    EXPECT_NE(log.find("Vantor=>IsSupportFormat:: GetSupportedDeviceFormatsByAudioEngine is unsupported. Use original "
                       "method.\n"),
              std::string::npos);
    // The engine search is nested: its start follows the command's start and its end precedes the
    // command's end.
    EXPECT_LT(log.find("Vantor=>IsSupportFormat:: start\n"), log.find(ENGINE "start\n"));
    EXPECT_LT(log.find(ENGINE "end\n"), log.find("Vantor=>IsSupportFormat:: end\n"));
}

// Every attempt asks the audio client first and the driver second; the counts show which
// formats were tried before one was taken.
TEST_F(SupportedFormatTest, ProbeAttemptsInTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<WAVEFORMATEXTENSIBLE> accepted;
        tFormatQuery query;
        const char* text;
        // Client calls up to and including the accepted one, or the whole sequence when nothing is
        // accepted.
        size_t clientCalls;
    };
    // Mono tries mask 0x4, then mask 0. At 16 bits that makes two attempts a pass and four over
    // two passes; at 24 bits a second container size doubles it to four a pass and eight in all.
    const Case cases[] = {
        {"mono front centre first", {Pcm(1, 48000, 16, 16, 0x4)}, {1, 16, 48000}, "1", 1},
        {"mono mask 0 second", {Pcm(1, 48000, 16, 16, 0)}, {1, 16, 48000}, "1", 2},
        {"mono refused: two passes of two", {Pcm(2, 48000, 16, 16, 0x3)}, {1, 16, 48000}, "0", 4},
        {"mono 24 in 24 with mask 0 last", {Pcm(1, 48000, 24, 24, 0)}, {1, 24, 48000}, "1", 4},
        {"mono 24 refused: two passes of four", {Pcm(2, 48000, 16, 16, 0x3)}, {1, 24, 48000}, "0", 8},
        {"stereo 24 in 24 second", {Pcm(2, 96000, 24, 24, 0x3)}, {2, 24, 96000}, "1", 2},
        {"six channels second layout in the second pass", {Pcm(6, 48000, 16, 16, 0x60F)}, {6, 16, 48000}, "1", 2},
        {"three channels front centre", {Pcm(3, 48000, 16, 16, 0x4)}, {3, 16, 48000}, "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartVendorMachine(c.accepted);
        Answer a = Ask(kRender0, c.query);
        EXPECT_EQ(a.result, KOVRA_OK);
        EXPECT_EQ(a.text, c.text);
        // For the mono 24-bit case taken last, the client is asked 4 times and the driver 3, since
        // the accepted attempt needs no driver check. A refused query gives equal counts, such as
        // 8 and 8.
        EXPECT_EQ(Calls("IAudioClient::IsFormatSupported"), c.clientCalls);
        // The driver is asked after each refusal of the client.
        EXPECT_EQ(Calls("DeviceIoControl"), c.text[0] == '1' ? c.clientCalls - 1 : c.clientCalls);
        // Each case compares absolute counts, so the library is shut down and the log closed
        // before the next machine starts.
        KovraUnInit();
        EnableLogFile(0, nullptr);
    }
}

TEST_F(SupportedFormatTest, TheDriversCheckDecidesWhenTheClientRefuses)
{
    StartVendorMachine({Pcm(2, 48000, 16, 16, 0x3)});
    // The endpoint does accept this format, so only the forced client refusal makes the driver's
    // check decide.
    sim::FaultPlan::FailAlways("IAudioClient::IsFormatSupported", AUDCLNT_E_UNSUPPORTED_FORMAT);
    EXPECT_EQ(Ask(kRender0, {2, 16, 48000}).text, "1");
    EXPECT_EQ(Calls("DeviceIoControl"), 1u);
    // The client's failure is still in force here; with it lifted, the client would accept the
    // format and the text would be "1".
    sim::FaultPlan::FailAlways("DeviceIoControl", ERROR_NOT_SUPPORTED);
    Answer refused = Ask(kRender0, {2, 16, 48000});
    EXPECT_EQ(refused.result, KOVRA_OK) << "an unsupported format is a successful answer";
    EXPECT_EQ(refused.text, "0");
}

TEST_F(SupportedFormatTest, CaptureNeverAsksTheEngine)
{
    StartDefaultMachine();
    Answer a = Ask(kCapture0, {2, 16, 44100});
    EXPECT_EQ(a.result, KOVRA_OK);
    EXPECT_EQ(a.text, "1");
    EXPECT_EQ(Log().find(ENGINE), std::string::npos);
    // The default machine has an engine node, so the absence of property calls comes from the
    // capture flow and not from the machine.
    EXPECT_EQ(Calls("IKsControl::KsProperty"), 0u);
    EXPECT_GE(Calls("IAudioClient::IsFormatSupported"), 1u);
}

TEST_F(SupportedFormatTest, AFailedEngineQueryFallsBackToTheProbe)
{
    StartDefaultMachine();
    // Set after the start, so that only the query meets the failure.
    sim::FaultPlan::FailAlways("IKsControl::KsProperty");
    Answer a = Ask(kRender0, {2, 16, 48000});
    EXPECT_EQ(a.result, KOVRA_OK);
    EXPECT_EQ(a.text, "1");
    const std::string log = Log();
    // The match starts at the comma, leaving the earlier part of the log line unchecked.
    EXPECT_NE(log.find(", requiredSize 60848\n"), std::string::npos);
    EXPECT_NE(log.find("Use original method.\n"), std::string::npos);
    EXPECT_EQ(Calls("IAudioClient::IsFormatSupported"), 1u);
}

TEST_F(SupportedFormatTest, FailuresAndWhetherTheEndIsLogged)
{
    struct Case {
        const char* call;
        tDeviceIdentifier device;
        uint32_t result;
        bool endLogged;
    };
    // A failure to create the enumerator returns without the end line; the two later failures
    // still log it. Activate is failed on the capture device because capture skips the engine
    // search, which leaves the probe as the caller.
    const Case cases[] = {
        {"CoCreateInstance", kRender0, KOVRA_NOT_FOUND, false},
        {"IMMDeviceEnumerator::GetDevice", kRender0, KOVRA_NOT_FOUND, true},
        {"IMMDevice::Activate", kCapture0, KOVRA_NOT_FOUND, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        StartVendorMachine({Pcm(2, 48000, 16, 16, 0x3)});
        sim::FaultPlan::FailAlways(c.call);
        EXPECT_EQ(Ask(c.device, {2, 16, 48000}).result, c.result);
        // Cleared before the log is read and the library shut down, so the failure touches the
        // query alone.
        sim::FaultPlan::Reset();
        EXPECT_EQ(Log().find("Vantor=>IsSupportFormat:: end\n") != std::string::npos, c.endLogged);
        KovraUnInit();
        EnableLogFile(0, nullptr);
    }
}

// Every call of the search and the probe failing in turn: the answer is a result code of the
// command (an unsupported format being an answer too), and nothing is held afterwards.
TEST_F(SupportedFormatTest, EachFailingCallGivesAnAnswerOrNotFoundAndReleasesEverything)
{
    struct Case {
        const char* name;
        bool engine;  // the default machine's speakers, or the vendor machine's (no engine)
        tFormatQuery query;
    };
    // The second machine takes only the fourth attempt of the mono 24-bit sequence, so the run
    // passes through several client and driver refusals before it succeeds.
    const Case cases[] = {
        {"engine list", true, {2, 24, 48000}},
        {"probe to the last attempt", false, {1, 24, 48000}},
    };
    for (const Case& c : cases) {
        auto start = [&] {
            if (c.engine)
                StartDefaultMachine();
            else
                StartVendorMachine({Pcm(1, 48000, 24, 24, 0)});
        };
        start();
        // Drops what the start recorded, so that Passes() below counts the query's checkpoints
        // only.
        sim::FaultPlan::Reset();
        ASSERT_EQ(Ask(kRender0, c.query).text, "1") << c.name;
        const uint64_t passes = sim::FaultPlan::Passes();
        // With no checkpoints the loop below would run zero times and the test would pass without
        // testing anything.
        ASSERT_GT(passes, 0u);
        KovraUnInit();
        EnableLogFile(0, nullptr);
        for (uint64_t n = 1; n <= passes; ++n) {
            SCOPED_TRACE(::testing::Message() << c.name << ", failing pass " << n);
            start();
            // Armed after start(), so the numbering matches the clean run: n from 1 to passes
            // reaches each checkpoint of the query once.
            sim::FaultPlan::FailNthCheckpoint(static_cast<uint32_t>(n));
            const Answer a = Ask(kRender0, c.query);
            const std::string injected = sim::FaultPlan::LastInjected();
            sim::FaultPlan::Reset();
            // Either text is valid: a failed call may be made good by a later attempt or fallback,
            // or may end in a refusal.
            if (a.result == KOVRA_OK) {
                EXPECT_TRUE(a.text == "0" || a.text == "1") << a.text << " after " << injected;
            } else {
                EXPECT_EQ(a.result, KOVRA_NOT_FOUND) << injected;
            }
            KovraUnInit();
            EnableLogFile(0, nullptr);
            sim::Machine::Current().Flush();
            // Counted after shutdown, so a reference still held is one that the failed path did
            // not release. The injected call's name is printed to locate it.
            EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << injected << ": " << sim::DescribeExternalReferences();
        }
    }
}

}  // namespace
}  // namespace kovra::test
