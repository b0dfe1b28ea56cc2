// --list: the records of the data file, as the dialogue lists them; on a
// terminal, lined up.
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/reports.h"
#include "console/console.h"
#include "console/lined_up_listing.h"
#include "console/terminal_width.h"
#include "records/listing.h"
#include "records/student.h"
#include "storage/block_texts.h"

namespace {

// A block of listing rows laid out at once and written as one piece; for a
// UTF-8 console their texts are converted first, all in one call.
class listing_block {
public:
    bool write(std::string_view records)
    {
        bool problems = texts_.take(records, output_converter());
        std::size_t room = texts_.total() + 2 * texts_.fields();  // no separator is longer
        if (rows_.size() < room) rows_.resize(room);
        char* out = rows_.data();
        for (std::size_t f = 0; f < texts_.fields(); ++f) {
            std::string_view text = texts_.text(f);
            std::string_view separator = listing_separator(static_cast<int>(f % field_count));
            out += text.copy(out, text.size());
            out += separator.copy(out, separator.size());
        }
        write_unconverted(std::string_view(rows_.data(), static_cast<std::size_t>(out - rows_.data())));
        return problems;
    }

private:
    block_texts texts_;
    std::vector<char> rows_;  // kept from block to block: only its first growth costs
};

// The file read a block at a time and shown: the header before the first
// records, write_block for each block (true where a record had problems),
// the empty listing's line when there were none; then the status.
template <class Header, class WriteBlock>
int show_records(const command_argument& file, Header write_header, WriteBlock write_block)
{
    data_file_reader reader;
    if (!open_data_file(file, reader)) return status_failed;
    bool any = false;
    bool problems = false;
    std::string_view records;
    while (reader.next_block(records)) {
        if (!any) write_header();
        any = true;
        if (write_block(records)) problems = true;
    }
    if (read_failed(file, reader)) return status_failed;
    if (!any) print_empty_listing();
    return status_after_showing(file, reader, problems);
}

// The listing for a pipe or a file: the dialogue's rows, byte for byte.
int list_as_rows(const command_argument& file)
{
    listing_block rows;
    return show_records(file, print_listing_header, [&](std::string_view records) { return rows.write(records); });
}

// The first of the two reads: every record's widths. It says nothing but why
// the file could not be opened or read; the second read tells the rest.
bool measure_records(const command_argument& file, lined_up_listing& listing)
{
    data_file_reader reader;
    if (!opened_or_reported(file, reader.open(file.path, notice_to::errors))) return false;
    block_texts texts;
    std::string_view records;
    while (reader.next_block(records)) {
        texts.take(records, nullptr);
        for (std::size_t f = 0; f < texts.fields(); ++f) listing.measure(f % field_count, texts.text(f));
    }
    return !read_failed(file, reader);
}

// A block of records lined up and written as one piece.
class lined_up_block {
public:
    bool write(std::string_view records, lined_up_listing& listing)
    {
        bool problems = texts_.take(records, output_converter());
        lines_.clear();
        for (std::size_t first = 0; first < texts_.fields(); first += field_count) {
            std::string_view cells[field_count];
            for (std::size_t f = 0; f < field_count; ++f) cells[f] = texts_.text(first + f);
            listing.append_record(cells, lines_);
        }
        write_unconverted(lines_);
        return problems;
    }

private:
    block_texts texts_;
    std::string lines_;
};

// The listing for a terminal. The widths need every record before the first
// row, so the file is read twice, each time as the rows' listing reads it, and
// never held whole. Records another program adds between the two reads are
// listed with the widths found before them, and may stand out of line.
int list_lined_up(const command_argument& file, std::size_t terminal_columns)
{
    lined_up_listing listing = lined_up_for_output(field_headings, field_count);
    if (!measure_records(file, listing)) return status_failed;
    listing.fit(terminal_columns);
    auto write_header = [&] {
        if (listing.as_blocks()) return;
        std::string header;
        listing.append_header(header);
        write_unconverted(header);
    };
    lined_up_block lines;
    return show_records(file, write_header, [&](std::string_view records) { return lines.write(records, listing); });
}

}  // namespace

int list_records(const command_argument& file)
{
    output_terminal terminal = console_output_terminal();
    if (!terminal.is_terminal) return list_as_rows(file);
    return list_lined_up(file, terminal.columns);
}
