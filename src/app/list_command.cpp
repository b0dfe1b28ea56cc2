// --list: the records of the data file, as the dialogue lists them.
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/reports.h"
#include "console/console.h"
#include "records/listing.h"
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

}  // namespace

int list_records(const command_argument& file)
{
    data_file_reader reader;
    if (!open_data_file(file, reader)) return status_failed;
    bool any = false;
    bool problems = false;
    listing_block rows;
    std::string_view records;
    while (reader.next_block(records)) {
        if (!any) print_listing_header();
        any = true;
        if (rows.write(records)) problems = true;
    }
    if (read_failed(file, reader)) return status_failed;
    if (!any) print_empty_listing();
    return status_after_showing(file, reader, problems);
}
