// The library's trace log: off until the host names a file with EnableLogFile. Every
// record is the local time in asctime layout, then a tab, the message and CR LF.
#pragma once
#include <cstdint>
#include "platform/platform.h"

namespace kovra {

// Capacity of a formatted log message, terminator included: longer output is cut off.
inline constexpr size_t kLogMessageCapacity = 256;
// A record that finds the file larger than this starts a new, empty file.
inline constexpr uint64_t kLogRotationSize = 10 * 1024 * 1024;

uint32_t EnableLogFileImpl(uint32_t enable, const WCHAR* path);

// Appends one record when logging is enabled and a file is open; otherwise does nothing.
void WriteLog(const WCHAR* message);

// Formats like a bounded wide printf into kLogMessageCapacity units.
platform::WString FormatLogMessage(const WCHAR* format, ...);

// FormatLogMessage and WriteLog in one step.
void LogFormatted(const WCHAR* format, ...);

// Whether a record written now would reach a file (to skip building costly messages).
bool LogEnabled();

// Closes the log file if one is open (KovraUnInit); the enabled flag is kept.
void CloseLogFile();

}  // namespace kovra
