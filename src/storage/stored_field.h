// A saved record as the data file holds it: 160 bytes, eight 20-byte fields,
// each its text and then zero bytes. What a field may hold, and how it is shown.
//
// Every reader stops at a field's terminator, so the bytes after it carry no
// meaning: programs that keep the fields as fixed arrays leave there what a
// longer text held before. They are padding, no problem; this program writes
// zero bytes there.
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
    empty,
    control_character,
    not_gb18030,
    invisible_character,
};

// What a reader of a field needs to know: its text's length, its first
// problem, whether the text is all ASCII and whether it holds a comma or a
// quote; and whether other bytes than zero follow its terminator.
struct field_shape {
    std::size_t length = 0;
    field_problem problem = field_problem::none;
    bool ascii = true;
    bool comma_or_quote = false;
    bool padded = false;
};

// The rule of a stored field, stated plainly, byte by byte: the shape of the
// field_size bytes at field. Its text is its bytes up to the first zero byte
// (all of them when there is none: no_terminator), and obeys the stored
// rules of records/field_rules.h; what follows the terminator is padding.
field_shape stored_field_shape(const char* field);

// The first problem of the field_size bytes at field.
field_problem check_stored_field(const char* field);

// The problem that a fault of a stored field's text under stored_rules is.
field_problem problem_of(field_fault fault);

// Whether text holds a comma or a quote, which a CSV cell must be quoted for.
bool holds_comma_or_quote(std::string_view text);

// Zeroes the bytes after each field's terminator (a field without one stays),
// as this program writes a record.
void clear_padding(char* record);

// Appends the field's text as it may be shown: a byte that could drive a
// terminal, hide what stands beside it or that is not text becomes '?'.
void append_shown_text(const char* field, std::string& out);

// The fast forms, a record at a time (stored_field_fast.cpp): the same
// answers as stored_field_shape for each field, found from the bits of the
// record's bytes.

// The shapes of the eight fields of the record at record.
void record_shapes(const char* record, field_shape shapes[field_count]);

// What a saved record is: sound (text, then zero bytes, in every field),
// padded (sound text, and other bytes after a terminator), or damaged (a
// field with a problem).
enum class record_state { sound, padded, damaged };
record_state state_of_record(const char* record);

// Whether any field of the record at bytes has a problem.
bool record_has_problems(const char* bytes);

// Whether any record of a block of whole records has a problem.
bool block_has_problems(std::string_view records);
