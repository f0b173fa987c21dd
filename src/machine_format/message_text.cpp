/*
 * Makes a text fit for a one-line message by walking it one UTF-8 sequence at a time.
 * SequenceLength says how many bytes belong together, Escaped works out a code from them to choose
 * between copying and escaping, and Quoted puts the result between quotes.
 */
#include "machine_format/message_text.h"

#include <cstdint>
#include <cstdio>

namespace machine_format {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `text` (1 for a byte that starts
// none, which is then shown as an escape of its own).
size_t SequenceLength(std::string_view text)
{
    unsigned char lead = static_cast<unsigned char>(text[0]);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
    if (length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    return length;
}

}  // namespace

std::string Escaped(std::string_view text, size_t limit, bool quotes)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // Checked before a character is taken, so one that starts below the limit is written
        // whole, and a text of exactly `limit` bytes gets no dots.
        if (i >= limit) {
            out += "...";
            break;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = SequenceLength(text.substr(i));
        // A four-byte sequence keeps its lead byte, 0xF0 to 0xF4, as its code, which lies in no
        // escaped range, so it is copied unchanged. The bytes E2 80 A8 give 0x2028 and are
        // escaped.
        uint32_t code = c;
        if (length == 2) code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
        if (length == 3)
            code = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        char escape[8];
        if (quotes && (code == '"' || code == '\\')) {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
                   (length == 1 && c >= 0x80)) {
            // Codes here are at most 0x2029, so six characters and the terminator fit.
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
            out += escape;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string Quoted(std::string_view text, size_t limit) { return "\"" + Escaped(text, limit, true) + "\""; }

}  // namespace machine_format
