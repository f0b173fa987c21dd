/*
 * Drives the log file through EnableLogFile, WriteLog, LogFormatted and FormatLogMessage, then
 * reads the bytes back and checks them. A test closes the log with EnableLogFile(0, ...) or
 * KovraUnInit before it calls ReadAll, so that the text is complete when it is examined. Searches
 * for a message include the tab before it and the carriage return after it, which tells a whole
 * record from a fragment.
 */
#include <regex>
#include <thread>

#include "frame/log.h"
#include "library_fixture.h"

namespace kovra::test {
namespace {

using LogFile = LibraryTest;

#ifdef _WIN32
// The C run time's text mode turns every line feed into CR LF.
const std::string kLineFeed = "\r\n";
#else
const std::string kLineFeed = "\n";
#endif

TEST_F(LogFile, RecordIsTheLocalTimeInAsctimeLayoutThenTabMessageCrLf)
{
    auto path = TempFile("record.log");
    ASSERT_EQ(EnableLogFile(1, Wide(path).c_str()), KOVRA_OK);
    WriteLog(WIDE("Vantor=>GetDeviceCount:: start"));
    EnableLogFile(0, nullptr);

    std::string text = ReadAll(path);
    // The day is padded with a blank, as in " 3", hence [ 123]. The time brings its own line feed,
    // so the message stands on a second line. regex_match has to consume the whole file: a second
    // record or a stray byte fails the test.
    std::regex record("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] "
                      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}" +
                      kLineFeed + "\tVantor=>GetDeviceCount:: start\r" + kLineFeed);
    EXPECT_TRUE(std::regex_match(text, record)) << text;
}

TEST_F(LogFile, EnableAndDisableFollowTheirResultCodes)
{
    auto first = TempFile("first.log");
    auto second = TempFile("second.log");
    auto missingFolder = std::filesystem::temp_directory_path() / "kovra-no-such-folder" / "x.log";

    EXPECT_EQ(EnableLogFile(0, nullptr), KOVRA_OK);
    EXPECT_EQ(EnableLogFile(1, nullptr), KOVRA_NULL_ARGUMENT);
    WriteLog(WIDE("lost"));
    // A failed open must leave logging off, so the next record is dropped and the file does not
    // come into being.
    EXPECT_EQ(EnableLogFile(1, Wide(missingFolder).c_str()), KOVRA_INIT_FAILED);
    WriteLog(WIDE("lost"));

    ASSERT_EQ(EnableLogFile(1, Wide(first).c_str()), KOVRA_OK);
    WriteLog(WIDE("one"));
    // Enabling while a log is open switches files without a disable in between: "two" must not
    // reach the first file.
    ASSERT_EQ(EnableLogFile(1, Wide(second).c_str()), KOVRA_OK);
    WriteLog(WIDE("two"));
    EXPECT_EQ(EnableLogFile(0, Wide(first).c_str()), KOVRA_OK) << "disabling closes the file whatever the path";
    WriteLog(WIDE("three"));

    std::string a = ReadAll(first), b = ReadAll(second);
    EXPECT_EQ(Count(a, "\tone\r"), 1u);
    // The counts are unsigned, so a sum of zero means that each of them is zero.
    EXPECT_EQ(Count(a, "two") + Count(a, "three") + Count(a, "lost"), 0u);
    EXPECT_EQ(Count(b, "\ttwo\r"), 1u);
    EXPECT_EQ(Count(b, "three") + Count(b, "lost"), 0u);
    EXPECT_FALSE(std::filesystem::exists(missingFolder));
}

TEST_F(LogFile, EnablingAppendsToAnExistingFile)
{
    auto path = TempFile("append.log");
    { std::ofstream(path, std::ios::binary) << "earlier\n"; }
    ASSERT_EQ(EnableLogFile(1, Wide(path).c_str()), KOVRA_OK);
    WriteLog(WIDE("later"));
    EnableLogFile(0, nullptr);
    std::string text = ReadAll(path);
    // rfind from position 0 can match only at the very start, which makes this a prefix test: the
    // old bytes must still come first.
    EXPECT_EQ(text.rfind("earlier\n", 0), 0u) << text;
    EXPECT_EQ(Count(text, "\tlater\r"), 1u);
}

TEST_F(LogFile, FormattedMessagesAreCutAt255Characters)
{
    std::string longText(300, 'x');
    platform::WString message = FormatLogMessage(WIDE("%S"), longText.c_str());
    EXPECT_EQ(message.size(), 255u);
    EXPECT_EQ(FormatLogMessage(WIDE("\tVantor=>GetDeviceCount:: Render Device Count is %d"), 3),
              platform::WString(WIDE("\tVantor=>GetDeviceCount:: Render Device Count is 3")));

    auto path = TempFile("long.log");
    ASSERT_EQ(EnableLogFile(1, Wide(path).c_str()), KOVRA_OK);
    LogFormatted(WIDE("%S"), longText.c_str());
    EnableLogFile(0, nullptr);
    std::string text = ReadAll(path);
    EXPECT_EQ(Count(text, "\t" + std::string(255, 'x') + "\r"), 1u);
    EXPECT_EQ(Count(text, std::string(256, 'x')), 0u);
}

TEST_F(LogFile, AFileOfTenMebibytesIsAppendedToOneByteMoreStartsAfresh)
{
    auto path = TempFile("rotate.log");
    // The comma expression creates the empty file before resize_file gets its path, since
    // resize_file fails on a file that does not exist. Resizing reaches the limit without writing
    // the data.
    std::filesystem::resize_file((std::ofstream(path), path), kLogRotationSize);
    ASSERT_EQ(std::filesystem::file_size(path), kLogRotationSize);

    ASSERT_EQ(EnableLogFile(1, Wide(path).c_str()), KOVRA_OK);
    // The file is at the limit, not above it, so this record is appended and pushes it over. The
    // size is tested before a record is written, so it is the next WriteLog that starts afresh.
    WriteLog(WIDE("appended"));
    // Read while the log is still open: a record must have reached the file when WriteLog returns.
    uint64_t grown = std::filesystem::file_size(path);
    EXPECT_GT(grown, kLogRotationSize) << "a file of exactly the limit is appended to";
    WriteLog(WIDE("fresh"));
    EnableLogFile(0, nullptr);

    std::string text = ReadAll(path);
    EXPECT_LT(text.size(), 100u) << "the record that found the file too large starts a new one";
    EXPECT_EQ(Count(text, "\tfresh\r"), 1u);
    EXPECT_EQ(Count(text, "appended"), 0u);
}

TEST_F(LogFile, UnInitClosesTheLogAndLogsItsOwnLineFirst)
{
    auto path = TempFile("uninit.log");
    ASSERT_EQ(EnableLogFile(1, Wide(path).c_str()), KOVRA_OK);
    ASSERT_EQ(KovraInit(), KOVRA_OK);
    ASSERT_EQ(KovraUnInit(), KOVRA_OK);
    WriteLog(WIDE("after"));
    ASSERT_EQ(KovraInit(), KOVRA_OK);  // logging stays off until EnableLogFile opens a file again
    ASSERT_EQ(KovraUnInit(), KOVRA_OK);

    std::string text = ReadAll(path);
    EXPECT_EQ(Count(text, "\tVantor=>KovraInit()\r" + kLineFeed), 1u) << text;
    // This message ends in a line feed of its own, which therefore stands before the carriage
    // return.
    EXPECT_EQ(Count(text, "\tVantor=>KovraUnInit" + kLineFeed + "\r" + kLineFeed), 1u) << text;
    EXPECT_EQ(Count(text, "after"), 0u);
}

TEST_F(LogFile, RecordsFromManyThreadsAreNeverInterleaved)
{
    auto path = TempFile("threads.log");
    ASSERT_EQ(EnableLogFile(1, Wide(path).c_str()), KOVRA_OK);
    constexpr int kThreads = 4, kRecords = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) LogFormatted(WIDE("writer %d record %d end"), t, i);
        });
    // The file is switched while the writers run: no record may be lost in a closed stream.
    EXPECT_EQ(EnableLogFile(1, Wide(path).c_str()), KOVRA_OK);
    // The writers must be done before the log is closed, or their last records would be dropped
    // and the count would fall short.
    for (auto& thread : threads) thread.join();
    EnableLogFile(0, nullptr);

    std::string text = ReadAll(path);
    std::regex line("\twriter [0-9] record [0-9]+ end\r");
    size_t matched = std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator());
    // A record broken up by another one would not match. 4 threads with 200 records each give 800,
    // which also shows that the switch lost none.
    EXPECT_EQ(matched, size_t(kThreads * kRecords));
}

}  // namespace
}  // namespace kovra::test
