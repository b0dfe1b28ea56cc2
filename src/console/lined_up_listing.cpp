// The rows and blocks of a listing lined up for a terminal.
#include "console/lined_up_listing.h"

#include <algorithm>
#include <utility>

#include "console/console.h"
#include "text/converter.h"
#include "text/display_width.h"

lined_up_listing::lined_up_listing(std::vector<std::string> headings, bool utf8)
    : headings_(std::move(headings)), utf8_(utf8)
{
    for (const std::string& heading : headings_) {
        std::size_t width = display_width(heading, utf8_);
        heading_widths_.push_back(width);
        widths_.push_back(width);
        widest_heading_ = std::max(widest_heading_, width);
    }
}

void lined_up_listing::measure(std::size_t column, std::string_view gb18030_text)
{
    widths_[column] = std::max(widths_[column], gb18030_display_width(gb18030_text));
}

std::size_t lined_up_listing::row_width() const
{
    std::size_t width = 0;
    for (std::size_t column_width : widths_) width += column_width;
    return width + column_gap * (widths_.empty() ? 0 : widths_.size() - 1);
}

void lined_up_listing::fit(std::size_t terminal_columns)
{
    as_blocks_ = terminal_columns > 0 && row_width() > terminal_columns;
}

void lined_up_listing::append_header(std::string& out) const
{
    std::vector<std::string_view> cells(headings_.begin(), headings_.end());
    append_row(cells.data(), out);
}

void lined_up_listing::append_record(const std::string_view* cells, std::string& out)
{
    if (as_blocks_) {
        append_block(cells, out);
    } else {
        append_row(cells, out);
    }
}

// The padding is written only before a cell that has text, so that no line
// ends in spaces, even where its last cells are empty. A cell wider than its
// column (a record added after the widths were measured) pushes the rest of
// its row along.
void lined_up_listing::append_row(const std::string_view* cells, std::string& out) const
{
    std::size_t spaces = 0;
    for (std::size_t column = 0; column < columns(); ++column) {
        std::string_view cell = cells[column];
        if (!cell.empty()) {
            out.append(spaces, ' ');
            out += cell;
            spaces = 0;
        }
        std::size_t width = display_width(cell, utf8_);
        spaces += widths_[column] - std::min(width, widths_[column]) + column_gap;
    }
    out += '\n';
}

// Each value starts one column past the widest heading's colon.
void lined_up_listing::append_block(const std::string_view* cells, std::string& out)
{
    if (any_block_) out += '\n';
    any_block_ = true;
    for (std::size_t field = 0; field < columns(); ++field) {
        out += headings_[field];
        out += ':';
        if (!cells[field].empty()) {
            out.append(widest_heading_ - heading_widths_[field] + 1, ' ');
            out += cells[field];
        }
        out += '\n';
    }
}

lined_up_listing lined_up_for_output(const char* const* gb18030_headings, std::size_t count)
{
    const utf8_bridge* converter = output_converter();
    std::vector<std::string> headings;
    for (std::size_t field = 0; field < count; ++field) {
        std::string shown;
        if (converter != nullptr) {
            converter->to_utf8(gb18030_headings[field], shown);
        } else {
            shown = gb18030_headings[field];
        }
        headings.push_back(shown);
    }
    return lined_up_listing(std::move(headings), converter != nullptr);
}
