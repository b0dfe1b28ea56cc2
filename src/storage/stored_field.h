// A saved record as the data file holds it: 160 bytes, eight 20-byte fields,
// each its text and then zero bytes. What a field may hold, and how it is shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "records/field_rules.h"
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

// What a reader of a field needs to know: its text's length, its first
// problem, whether the text is all ASCII and whether it holds a comma or a
// quote.
struct field_shape {
    std::size_t length = 0;
    field_problem problem = field_problem::none;
    bool ascii = true;
    bool comma_or_quote = false;
};

// The rule of a stored field, stated plainly, byte by byte: the shape of the
// field_size bytes at field. Its text is its bytes up to the first zero byte
// (all of them when there is none: no_terminator); only zero bytes may follow
// (bytes_after_terminator); the text obeys the stored rules of
// records/field_rules.h.
field_shape stored_field_shape(const char* field);

// The first problem of the field_size bytes at field.
field_problem check_stored_field(const char* field);

// The problem that a fault of a stored field's text under stored_rules is.
field_problem problem_of(field_fault fault);

// Whether text holds a comma or a quote, which a CSV cell must be quoted for.
bool holds_comma_or_quote(std::string_view text);

// Appends the field's text as it may be shown: a byte that could drive a
// terminal, hide what stands beside it or that is not text becomes '?'.
void append_shown_text(const char* field, std::string& out);

// The fast forms, a record at a time (stored_field_fast.cpp): the same
// answers as stored_field_shape for each field, found from the bits of the
// record's bytes.

// The shapes of the eight fields of the record at record.
void record_shapes(const char* record, field_shape shapes[field_count]);

// Whether any field of the record at bytes has a problem.
bool record_has_problems(const char* bytes);

// Whether any record of a block of whole records has a problem.
bool block_has_problems(std::string_view records);
