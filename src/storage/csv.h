// The CSV export of saved records: UTF-8 with a byte order mark, CR LF line
// ends, a header row, fields quoted as RFC 4180 has it when they hold a comma or
// a quote. A byte that could drive a terminal or is not text becomes '?'.
#pragma once

#include <string>
#include <string_view>

class utf8_bridge;

// The byte order mark and the header row.
std::string csv_header(const utf8_bridge& converter);

// Appends one row for each whole 160-byte record in records.
void append_csv_rows(std::string_view records, const utf8_bridge& converter, std::string& csv);
