// How the machine format shows a text of a file in a message: escaped, so that a message
// stays on one line and never carries what a terminal would act on to the terminal raw.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace machine_format {

// `text` with everything a terminal would act on written as a JSON escape: C0 and C1
// controls, DEL, the line and paragraph separators, and bytes that are no UTF-8; with
// `quotes` also the quote and the backslash, for a text shown in quotes. Cut after about
// `limit` bytes, at a character boundary, with "..." standing for the rest.
std::string Escaped(std::string_view text, size_t limit, bool quotes);

// In double quotes, escaped; long texts are cut.
std::string Quoted(std::string_view text, size_t limit = 76);

}  // namespace machine_format
