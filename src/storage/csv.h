// The CSV export of saved records: UTF-8 with a byte order mark, CR LF line
// ends, a header row, fields quoted as RFC 4180 has it when they hold a comma or
// a quote. A byte that could drive a terminal, hide what stands beside it or is
// not text becomes '?'. A field a spreadsheet would take for a formula gets one
// more leading quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/block_texts.h"

class utf8_bridge;

// What starts a UTF-8 file, so that a spreadsheet knows its encoding.
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

class csv_writer {
public:
    explicit csv_writer(const utf8_bridge& converter) : converter_(converter) {}

    // The byte order mark and the header row.
    std::string header() const;

    // One row for each whole 160-byte record in records, valid until the next
    // call; problems tells whether any field had one. The text of all the
    // block's fields that are not ASCII is converted in one piece.
    std::string_view rows(std::string_view records, bool& problems);

private:
    const utf8_bridge& converter_;
    block_texts texts_;
    std::vector<char> rows_;  // kept from block to block: only its first growth costs
};

// Whether a field's text would start a formula in a spreadsheet: after any
// leading quotes, '=' or '@', or '+' or '-' not followed by digits only.
bool looks_like_formula(std::string_view text);
