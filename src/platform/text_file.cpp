/*
 * Opens, measures and writes C text files from UTF-16 arguments, using the wide CRT calls on
 * Windows and UTF-8 conversions with the standard calls elsewhere.
 */
#include "platform/text_file.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

FILE* OpenTextStream(const WCHAR* path, const WCHAR* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
#ifdef _WIN32
    return _wfopen(path, mode);
#else
    return std::fopen(ToUtf8(path).c_str(), ToUtf8(mode).c_str());
#endif
}

// On failure `*size` keeps its old value, so callers must test the result before using it.
bool QueryFileSize(const WCHAR* path, uint64_t* size) {
    if (path == nullptr || size == nullptr) return false;
#ifdef _WIN32
    struct _stat64 status;
    if (_wstat64(path, &status) != 0) return false;
#else
    struct stat status;
    if (stat(ToUtf8(path).c_str(), &status) != 0) return false;
#endif
    *size = static_cast<uint64_t>(status.st_size);
    return true;
}

// Nothing is returned; a write error shows only in the stream's own state.
void WriteStreamText(FILE* stream, const WCHAR* text) {
    if (stream == nullptr || text == nullptr) return;
#ifdef _WIN32
    fputws(text, stream);
#else
    std::fputs(ToUtf8(text).c_str(), stream);
#endif
}

}  // namespace platform
