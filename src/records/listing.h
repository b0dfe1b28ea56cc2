// The listing's lines: the dialogue's selections 2 to 4 and the saved file's
// --list print the same header and rows.
#pragma once

#include <string_view>

#include "records/student.h"

void print_listing_header();

// One row: the eight fields in record order, each with its separator. A field
// is field_size bytes: its text, then zero bytes (or no terminator at all).
void print_listing_row(const char* const (&fields)[field_count]);

// What follows each field of a row: tabs, and the line end after the last
// (for a listing laid out elsewhere, a block of rows at a time).
std::string_view listing_separator(int field);

// What the listing says when there is nothing to list.
void print_empty_listing();
