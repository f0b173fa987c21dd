// Lists as CSV (RFC 4180) or TSV, for spreadsheets and scripts: devices --csv / --tsv.
#pragma once
#include <string>
#include <vector>

namespace kovractl {

enum class ListFormat { Text, Csv, Tsv };

// "--csv" -> Csv, "--tsv" -> Tsv; false for any other word.
bool ListFormatOption(const std::string& word, ListFormat* format);

// One field: CSV quotes a field that holds a comma, a quote, CR or LF (doubling its quotes)
// and leaves the rest bare; TSV writes a tab, CR, LF and backslash as \t, \r, \n and \\.
std::string ListField(ListFormat format, const std::string& field);
// A header and its rows, each line ended by CR LF (CSV) or LF (TSV).
std::string ListTable(ListFormat format, const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows);

}  // namespace kovractl
