// The host model on its own (tools/host): text folded and compared, the closest word at a
// bounded cost, durations the clock can hold, events in arrival order, the lists compared.
#include <gtest/gtest.h>

#include <thread>

#include "host/arguments.h"
#include "host/asio.h"
#include "host/device_lists.h"
#include "host/events.h"
#include "host/features.h"
#include "host/text.h"

using namespace kovra::host;

namespace {

TEST(HostText, CaseFoldsByUnicodesSimpleFolding)
{
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } kCases[] = {
        {"Kopfh\xc3\xb6rer", "KOPFH\xc3\x96RER", true},                 // o with diaeresis
        {"\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1", "\xcf\x83\xce\x9f\xce\xa6\xce\x8a\xce\x91", true},  // Greek
        {"\xcf\x82", "\xce\xa3", true},                                   // final sigma, capital sigma
        {"\xe2\x84\xaa", "k", true},                                      // the Kelvin sign
        {"\xc5\xbf", "S", true},                                          // long s
        {"\xd0\x94\xd0\xb8\xd0\xbd\xd0\xb0\xd0\xbc\xd0\xb8\xd0\xba", "\xd0\xb4\xd0\x98\xd0\x9d\xd0\x90\xd0\x9c\xd0\x98\xd0\x9a", true},  // Cyrillic
        {"\xef\xbc\xa1", "\xef\xbd\x81", true},                           // fullwidth A, a
        {"\xe1\xba\x9e", "\xc3\x9f", true},                               // capital sharp s, sharp s
        {"\xc3\x9f", "ss", false},                                        // simple folding: one letter stays one
        {"\xc4\xb0", "i", false},                                         // capital I with dot has no simple folding
        {"\xe6\x89\xac\xe5\xa3\xb0", "\xe6\x89\xac\xe5\xa3\xb0", true},   // no case
        {"o", "\xc3\xb6", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(EqualsFolded(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_TRUE(StartsWithFolded("Kopfh\xc3\xb6rer (Norvane)", "KOPFH\xc3\x96"));
    EXPECT_FALSE(StartsWithFolded("Kopf", "KOPFH\xc3\x96"));
    // Bytes that are no UTF-8 are kept as they are; ASCII folds.
    EXPECT_EQ(FoldCase(std::string("A\xff\xc3(B")), std::string("a\xff\xc3(b"));
    EXPECT_EQ(FoldCase(U'\x00C0'), U'\x00E0');
    EXPECT_EQ(FoldCase(U'\x0130'), U'\x0130');
}

TEST(HostText, TheClosestWordIsFoundAtABoundedCost)
{
    const std::vector<std::string> verbs = {"devices", "volume", "watch", "capture"};
    EXPECT_EQ(Closest("volme", verbs, 2), "volume");
    EXPECT_EQ(Closest("VOLUME", verbs, 0), "volume");  // case folded
    EXPECT_EQ(Closest("zzzzzzzz", verbs, 2), "");
    EXPECT_EQ(EditDistance("kitten", "sitting"), 3u);
    // A word past the longest suggested one is as far as its length, and has no closest word.
    const std::string huge(kLongestSuggestedWord + 1, 'v');
    EXPECT_EQ(EditDistance(huge, "volume"), huge.size());
    EXPECT_EQ(Closest(huge, {huge}, huge.size()), "");
}

TEST(HostArguments, ADeadlineIsOneTheClockCanHold)
{
    const auto now = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point deadline{};
    ASSERT_TRUE(DeadlineAfter(5, now, &deadline));
    EXPECT_EQ(deadline - now, std::chrono::seconds(5));
    const uint64_t longest = LongestWaitSeconds(now);
    EXPECT_TRUE(DeadlineAfter(longest, now, &deadline));
    EXPECT_GT(deadline, now);
    EXPECT_FALSE(DeadlineAfter(longest + 1, now, &deadline));
    EXPECT_FALSE(DeadlineAfter(UINT64_MAX, now, &deadline));
    uint64_t n = 0;
    EXPECT_FALSE(ParseNumber("18446744073709551616", &n));  // past 64 bits
}

TEST(HostArguments, EachNameTakesTheFormsOfTheReference)
{
    EXPECT_EQ(ClosestName("VolumeContrl"), "VolumeControl");
    EXPECT_EQ(ClosestName("eq_slider1"), "EQ_Slider1");  // an effect parameter, case folded
    EXPECT_EQ(ClosestName(std::string(kLongestSuggestedWord + 1, 'V')), "");
    const SelectorForm* path = FormOf(kovra::reference::Argument::AAPathSelector);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path->fields[0].option, "--input");
    EXPECT_FALSE(path->fields[2].required);  // the channel: the master when left out
    EXPECT_EQ(FormOf(kovra::reference::Argument::FormatQuery)->fields[0].size, 2);
    EXPECT_EQ(FormOf(kovra::reference::Argument::None), nullptr);
    EXPECT_EQ(ValueForm(kovra::reference::SetValue::U16), "a number from 0 to 65535");
}

TEST(HostEvents, EventsFromManyThreadsAreTakenInArrivalOrder)
{
    EventQueue queue;
    std::thread other([&] {
        for (uint32_t i = 0; i < 100; ++i) queue.Push({0, i, 7, 1});
    });
    other.join();
    queue.Push({1, 100, 18, 0});
    const std::vector<Event> taken = queue.Take();
    ASSERT_EQ(taken.size(), 101u);
    for (uint32_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].deviceId, i);
    EXPECT_TRUE(queue.Take().empty());
    EXPECT_EQ(queue.Pushed(), 101u);
    EXPECT_FALSE(queue.WaitFor(std::chrono::milliseconds(0)));

    EXPECT_TRUE(ChangesTheLists({0, 0, 18, 0}));      // a jack
    EXPECT_TRUE(ChangesTheLists({0, 0, 7, 8}));       // unplugged
    EXPECT_TRUE(ChangesTheLists({0, 0, 7, 1024}));    // default communications device
    EXPECT_FALSE(ChangesTheLists({0, 0, 7, 128}));    // a property
    EXPECT_FALSE(ChangesTheLists({0, 0, 0, 8}));      // endpoint volume
}

const char* State(uint32_t state) { return state == 1 ? "active" : state == 8 ? "unplugged" : "other"; }

// Two render and two capture devices: render:0 the console default, render:1 the default of
// the other roles, capture:0 of all three.
std::vector<ListedDevice> FourDevices()
{
    return {
        {0, 0, 12, 1, "{0.0.0.00000000}.{aa}", "Speakers (Norvane)", 0x1},
        {0, 1, 16, 1, "{0.0.0.00000000}.{bb}", "Kopfh\xc3\xb6rer (Norvane)", 0x6},
        {1, 0, 2, 1, "{0.0.1.00000000}.{cc}", "Microphone (Norvane)", 0x7},
        {1, 1, 3, 1, "{0.0.1.00000000}.{dd}", "Line In (Norvane)", 0},
    };
}

TEST(HostDeviceLists, ComparingTheListsNamesWhatMoved)
{
    const std::vector<ListedDevice> before = FourDevices();
    std::vector<ListedDevice> after = before;
    after[1].state = 8;            // unplugged
    after[0].defaultRoles = 0;     // console moves
    after[1].defaultRoles = 0x7;
    after.erase(after.begin() + 3);  // line in gone
    after.push_back({1, 1, 8, 1, "{mix}", "Stereo Mix", 0});
    std::vector<std::string> said;
    for (const ListChange& c : CompareLists(before, after)) said.push_back(DescribeChange(c, State));
    EXPECT_EQ(said, (std::vector<std::string>{"render:1 Kopfh\xc3\xb6rer (Norvane): active \u2192 unplugged",
                                              "capture:1 Stereo Mix: listed (active)",
                                              "capture:1 Line In (Norvane): no longer listed",
                                              "default console: render:0 \u2192 render:1"}));
    EXPECT_TRUE(CompareLists(before, before).empty());
    // A device that keeps its role under another id (the list rebuilt) is no change of default.
    std::vector<ListedDevice> renumbered = {before[1], before[0], before[2], before[3]};
    renumbered[0].id = 0;
    renumbered[1].id = 1;
    EXPECT_TRUE(CompareLists(before, renumbered).empty());
}

TEST(HostDeviceLists, ADeviceIsSelectedByEveryFormAHostTakes)
{
    const std::vector<ListedDevice> lists = FourDevices();
    const struct {
        const char* word;
        const char* device;   // the word of the device found, or null
        const char* message;  // what the refusal says
    } kCases[] = {
        {"render:1", "render:1", nullptr},
        {"capture:0", "capture:0", nullptr},
        {"render:2", nullptr, "no device render:2 (the render list has 2)"},
        {"render:4294967297", nullptr, "no device render:4294967297"},
        {"render:x", nullptr, "render: takes a number"},
        {"{0.0.1.00000000}.{DD}", "capture:1", nullptr},
        {"speak", "render:0", nullptr},
        {"KOPFH\xc3\x96", "render:1", nullptr},
        {"Line In (Norvane)", "capture:1", nullptr},
        {"default", "render:0", nullptr},
        {"default:communications", "render:1", nullptr},
        {"default-capture:multimedia", "capture:0", nullptr},
        {"default:loud", nullptr, "no role \"loud\""},
        {"default-capture:console", "capture:0", nullptr},
        {"Headset", nullptr, "no device \"Headset\""},
    };
    for (const auto& c : kCases) {
        const Selection s = SelectDevice(lists, c.word);
        EXPECT_EQ(s.found, c.device != nullptr) << c.word << ": " << s.message;
        if (c.device) {
            EXPECT_EQ(DeviceWord(s.device.flow, s.device.id), c.device) << c.word;
        }
        if (c.message) {
            EXPECT_NE(s.message.find(c.message), std::string::npos) << c.word << ": " << s.message;
        }
    }
    // An ambiguous start names its candidates.
    const Selection both = SelectDevice({lists[2], lists[3], {1, 2, 3, 1, "{ee}", "Line In 2", 0}}, "line");
    EXPECT_FALSE(both.found);
    EXPECT_EQ(both.message, "\"line\" names 2 devices");
    EXPECT_EQ(both.hint, "one of: capture:1 \"Line In (Norvane)\", capture:2 \"Line In 2\"");
    EXPECT_TRUE(NamesADefault("default-capture:console"));
    EXPECT_FALSE(NamesADefault("defaults"));
}

TEST(HostFeatures, TheFeatureWordsAreReadWholeAndNamed)
{
    uint32_t words[8] = {};
    ASSERT_TRUE(ParseFeatureWords("96,0,0,0,0,0,0,2147483648", words));
    EXPECT_EQ(FeatureNames(words),
              (std::vector<std::string>{"surround 7.1 on headphones",
                                        "surround 7.1 on speakers, DTS interactive on digital outputs", "word 7 bit 31"}));
    for (const char* bad : {"1,2,3", "1,2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,x", "1,2,3,4,5,6,7,4294967296", ""})
        EXPECT_FALSE(ParseFeatureWords(bad, words)) << bad;
    ASSERT_TRUE(ParseFeatureWords("96,0,0,0,0,0,0,2147483648", words));
    const std::vector<AnnouncedFeature> announced = AnnouncedFeatures(words);
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced[0].word, 0u);
    EXPECT_EQ(announced[0].bit, 5u);
    EXPECT_EQ(announced[1].bit, 6u);
    EXPECT_EQ(announced[2].word, 7u);
    EXPECT_EQ(announced[2].bit, 31u);
    EXPECT_EQ(announced[2].name, "word 7 bit 31");
}

// ShowAsioPanel takes the class id's 16 bytes as the GUID lies in memory: three
// little-endian fields, then eight bytes as written.
TEST(HostAsio, AClassIdIsReadIntoTheGuidsOwnLayout)
{
    uint8_t id[16] = {};
    ASSERT_TRUE(ParseClassId("{4b6f7672-4153-494F-8000-0000000000A1}", id));
    const uint8_t expected[16] = {0x72, 0x76, 0x6F, 0x4B, 0x53, 0x41, 0x4F, 0x49,
                                  0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1};
    EXPECT_EQ(std::vector<uint8_t>(id, id + 16), std::vector<uint8_t>(expected, expected + 16));
    for (const char* bad : {"4B6F7672-4153-494F-8000-000000000001", "{4B6F7672-4153-494F-8000-00000000001}",
                            "{4B6F7672-4153-494F-8000-00000000000G}", "{4B6F7672 4153-494F-8000-000000000001}"})
        EXPECT_FALSE(ParseClassId(bad, id)) << bad;
}

}  // namespace
