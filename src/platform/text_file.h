// The C run time's text streams, reached with UTF-16 paths. On Windows these are the CRT's
// wide functions (text mode, line feeds become CR LF); elsewhere the path and the text are
// converted to UTF-8 and no translation happens.
#pragma once
#include <cstdint>
#include <cstdio>
#include "platform/wide.h"

namespace platform {

// fopen with a wide path and a wide mode such as WIDE("a+"); null on failure.
FILE* OpenTextStream(const WCHAR* path, const WCHAR* mode);

// The size of the file at `path`, from the C library's file-status call.
bool QueryFileSize(const WCHAR* path, uint64_t* size);

// Writes `text` to the stream with the C library's wide output (narrowed to the system's
// code page on Windows, to UTF-8 elsewhere).
void WriteStreamText(FILE* stream, const WCHAR* text);

}  // namespace platform
