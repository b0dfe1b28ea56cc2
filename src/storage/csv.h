// The CSV export of saved records: UTF-8 with a byte order mark, CR LF line
// ends, a header row, fields quoted as RFC 4180 has it when they hold a comma or
// a quote. A byte that could drive a terminal or is not text becomes '?'. A
// field a spreadsheet would take for a formula gets one more leading quote.
#pragma once

#include <string>
#include <string_view>

class utf8_bridge;

// The byte order mark and the header row, in UTF-8.
std::string csv_header(const utf8_bridge& converter);

// Appends one row for each whole 160-byte record in records, in the program's
// encoding: its structure is ASCII, so a block of rows converts in one piece.
void append_csv_rows(std::string_view records, std::string& csv);

// Whether a field's text would start a formula in a spreadsheet: after any
// leading quotes, '=' or '@', or '+' or '-' not followed by digits only.
bool looks_like_formula(std::string_view text);
