// CSV and TSV lists: see list_formats.h.
#include "list_formats.h"

namespace kovractl {

// For any other word `format` keeps the value it had, so the caller's default stands.
bool ListFormatOption(const std::string& word, ListFormat* format)
{
    if (word == "--csv") *format = ListFormat::Csv;
    else if (word == "--tsv") *format = ListFormat::Tsv;
    else return false;
    return true;
}

std::string ListField(ListFormat format, const std::string& field)
{
    if (format == ListFormat::Csv) {
        if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
        std::string quoted = "\"";
        // Only the quote is doubled; commas and line ends stand as they are inside the outer
        // quotes: a"b becomes "a""b".
        for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    }
    if (format == ListFormat::Tsv) {
        std::string escaped;
        for (char c : field) {
            switch (c) {
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            case '\n': escaped += "\\n"; break;
            // Without this a backslash followed by t in the field would read the same as an
            // escaped tab.
            case '\\': escaped += "\\\\"; break;
            default: escaped += c;
            }
        }
        return escaped;
    }
    // Text has no escaping of its own.
    return field;
}

std::string ListTable(ListFormat format, const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows)
{
    // Any format but CSV gets tabs and a bare LF, Text included.
    const char* separator = format == ListFormat::Csv ? "," : "\t";
    const char* end = format == ListFormat::Csv ? "\r\n" : "\n";
    std::string text;
    auto line = [&](const std::vector<std::string>& fields) {
        // A row is written with as many fields as it has; nothing pads it to the header's width.
        for (size_t i = 0; i < fields.size(); ++i) text += (i ? separator : "") + ListField(format, fields[i]);
        text += end;
    };
    line(header);
    for (const auto& row : rows) line(row);
    return text;
}

}  // namespace kovractl
