// A listing lined up for a terminal: each column as wide as its widest cell,
// the headings' included, two spaces apart; or, where such a row would not
// fit the terminal's lines, each record as a block of `heading: value` lines.
// Widths are counted in the columns a terminal gives the characters
// (text/display_width.h), whatever the encoding the texts are written in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t column_gap = 2;

class lined_up_listing {
public:
    // The column headings, in the encoding the cells will be written in
    // (UTF-8 when utf8, else the program's GB18030).
    lined_up_listing(std::vector<std::string> headings, bool utf8);

    std::size_t columns() const { return headings_.size(); }

    // Before the records are written: a cell's text in the program's encoding.
    void measure(std::size_t column, std::string_view gb18030_text);

    // The whole row as measured: the columns and the gaps between them.
    std::size_t row_width() const;

    // Chooses the blocks when the row is wider than terminal_columns; a
    // terminal whose width is not known (0) gets the rows.
    void fit(std::size_t terminal_columns);
    bool as_blocks() const { return as_blocks_; }

    // The headings lined up as the rows are: for the rows only, once, before them.
    void append_header(std::string& out) const;

    // One record, its cells (one a column) in the encoding the headings are
    // in: a row, or a block with a blank line before it unless it is the first.
    void append_record(const std::string_view* cells, std::string& out);

private:
    void append_row(const std::string_view* cells, std::string& out) const;
    void append_block(const std::string_view* cells, std::string& out);

    std::vector<std::string> headings_;
    std::vector<std::size_t> heading_widths_;
    std::vector<std::size_t> widths_;  // each column's widest cell so far
    std::size_t widest_heading_ = 0;
    bool utf8_;
    bool as_blocks_ = false;
    bool any_block_ = false;
};

// A listing for the console's output, its headings given in the program's
// encoding and written in the one the output takes.
lined_up_listing lined_up_for_output(const char* const* gb18030_headings, std::size_t count);
