// A class list's header row, as teachers and spreadsheets write it: its
// cells name the fields in any order, in Chinese or English, and a row is
// taken as the header when at least four of them do. The columns of the
// fields are then found by name; the others are not imported.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "storage/csv_rows.h"

// A column as the messages name it, from 0: 第C列.
std::string csv_column_name(std::size_t column);

// The field (its index in record order) that a cell's text names, or -1.
// Latin letters count in either case.
int field_named_by(std::string_view cell);

// A cell of the row that may be the header, not empty.
struct header_cell {
    std::size_t column = 0;
    std::string text;     // its first bytes
    bool longer = false;  // it held more
};

struct read_header {
    bool is_header = false;
    csv_layout layout;           // the fields' columns, each field in its slot
    std::size_t filled = 0;      // its columns up to its last one not empty
    std::vector<std::string> notes;     // the columns not imported, in order
    std::vector<std::string> problems;  // fields without a column or with two
};

// What the row makes of the columns; cells in the order of their columns,
// filled the row's columns up to its last cell that is not empty.
read_header header_of(const std::vector<header_cell>& cells, std::size_t filled);
