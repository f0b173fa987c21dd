/*
 * Keeps one process-wide log file behind a mutex that is held for every use of the shared state.
 * Enabling opens the file in append mode, and each record is then stamped, written and flushed
 * under the lock. LogFormatted fills a stack buffer before the lock is taken. Closing drops the
 * stream but not the flag, so records are discarded until the file is enabled again.
 */
#include "frame/log.h"

#include <cstdarg>
#include <mutex>

#include "kovra.h"
#include "platform/text_file.h"

namespace kovra {
namespace {

struct LogState {
    std::mutex lock;  // one record, a rotation, or a close-and-open at a time
    uint32_t enabled = 0;
    platform::WString path;
    FILE* file = nullptr;
};

LogState& TheLog()
{
    static LogState* state = new LogState;  // usable from static destructors too
    return *state;
}

// The caller holds the lock, which is not recursive, so this must not take it again.
void CloseLocked(LogState& log)
{
    if (log.file) {
        std::fclose(log.file);
        log.file = nullptr;
    }
}

// "Wed Jan  2 02:03:55 1980\n" for now, local time.
void LocalTimeText(char (&text)[64])
{
    SYSTEMTIME local{};
    platform::GetLocalTime(&local);
    // The C library's asctime layout, with its English names whatever the locale.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // wMonth counts from 1: January gives (1 + 11) % 12 = 0, December 23 % 12 = 11.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[local.wDayOfWeek % 7],
                  kMonths[(local.wMonth + 11) % 12], int(local.wDay), int(local.wHour), int(local.wMinute),
                  int(local.wSecond), int(local.wYear));
}

}  // namespace

uint32_t EnableLogFileImpl(uint32_t enable, const WCHAR* path)
{
    LogState& log = TheLog();
    std::lock_guard<std::mutex> hold(log.lock);
    log.enabled = enable;
    // The old stream goes before the arguments are judged, so a null path also ends the current
    // log.
    CloseLocked(log);
    if (enable == 0) return 0;
    if (!path) return KOVRA_NULL_ARGUMENT;
    log.path = path;
    log.file = platform::OpenTextStream(log.path.c_str(), WIDE("a+"));
    return log.file ? KOVRA_OK : KOVRA_INIT_FAILED;
}

void WriteLog(const WCHAR* message)
{
    LogState& log = TheLog();
    std::lock_guard<std::mutex> hold(log.lock);
    if (log.enabled == 0 || !log.file) return;

    uint64_t size = 0;
    // Checked before writing, so the file may pass the limit by one record; "w+" then empties it.
    // If reopening fails, the null stream silences later records.
    if (platform::QueryFileSize(log.path.c_str(), &size) && size > kLogRotationSize) {
        std::fclose(log.file);
        log.file = platform::OpenTextStream(log.path.c_str(), WIDE("w+"));
        if (!log.file) return;
    }

    char time[64];
    LocalTimeText(time);
    platform::WString record = platform::FormatWideString(WIDE("%S\t%s\r\n"), time, message ? message : WIDE(""));
    platform::WriteStreamText(log.file, record.c_str());
    // Flushed so that the next size query, which goes by path, can count this record.
    std::fflush(log.file);
}

platform::WString FormatLogMessage(const WCHAR* format, ...)
{
    WCHAR buffer[kLogMessageCapacity];
    va_list args;
    va_start(args, format);
    platform::FormatWideV(buffer, kLogMessageCapacity, format, args);
    va_end(args);
    return buffer;
}

void LogFormatted(const WCHAR* format, ...)
{
    WCHAR buffer[kLogMessageCapacity];
    va_list args;
    va_start(args, format);
    platform::FormatWideV(buffer, kLogMessageCapacity, format, args);
    va_end(args);
    WriteLog(buffer);
}

bool LogEnabled()
{
    LogState& log = TheLog();
    std::lock_guard<std::mutex> hold(log.lock);
    return log.enabled != 0 && log.file != nullptr;
}

void CloseLogFile()
{
    LogState& log = TheLog();
    std::lock_guard<std::mutex> hold(log.lock);
    CloseLocked(log);
}

}  // namespace kovra
