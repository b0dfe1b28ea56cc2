// A saved record as the data file holds it: 160 bytes, eight 20-byte fields,
// each its text and then zero bytes. What a field may hold, and how it is shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "records/student.h"

constexpr std::size_t record_size = sizeof(student);

// What can be wrong with a stored field, in the order it is looked for.
enum class field_problem {
    none,
    no_terminator,
    bytes_after_terminator,
    empty,
    control_character,
    not_gb18030,
    invisible_character,
};

// Appends the field's text as it may be shown: a byte that could drive a
// terminal, hide what stands beside it or that is not text becomes '?'.
void append_shown_text(const char* field, std::string& out);

// The first problem of the field_size bytes at field.
field_problem check_stored_field(const char* field);

// What a writer of a field needs to know, found in one look at its record: its
// text's length, its first problem, whether the text is all ASCII and whether
// it holds a comma or a quote.
struct field_shape {
    std::size_t length = 0;
    field_problem problem = field_problem::none;
    bool ascii = true;
    bool comma_or_quote = false;
};
// Whether text holds a comma or a quote, which a CSV cell must be quoted for.
bool holds_comma_or_quote(std::string_view text);

// The shapes of the eight fields of the record at record.
void record_shapes(const char* record, field_shape shapes[field_count]);

// Whether any field of the record at bytes has a problem.
bool record_has_problems(const char* bytes);

// Whether any record of a block of whole records has a problem.
bool block_has_problems(std::string_view records);
