// --csv: the records of the data file as CSV, to standard output or to OUT: a
// file that takes OUT's place once whole, or what OUT leads to, written into.
#include <functional>
#include <string_view>

#include "app/commands.h"
#include "app/reports.h"
#include "console/console.h"
#include "storage/csv.h"
#include "storage/data_file.h"
#include "storage/replacement.h"
#include "text/converter.h"

namespace {

using csv_sink = std::function<bool(std::string_view)>;

// The CSV of every block the reader hands out, through sink; false when the
// sink or the reader failed (the reader's failure is told here).
bool write_csv(const command_argument& file, data_file_reader& reader, const csv_sink& sink, bool& problems)
{
    utf8_bridge converter;
    csv_writer writer(converter);
    if (!sink(writer.header())) return false;
    std::string_view records;
    while (reader.next_block(records)) {
        bool block_problems = false;
        std::string_view rows = writer.rows(records, block_problems);
        problems = problems || block_problems;
        if (!sink(rows)) return false;
    }
    return !read_failed(file, reader);
}

bool write_to_output(const command_argument& file, data_file_reader& reader, bool& problems)
{
    return write_csv(file, reader, [](std::string_view bytes) {
        write_unconverted(bytes);
        return true;
    }, problems);
}

bool write_to_file(const command_argument& file, data_file_reader& reader, const command_argument& output,
                   bool& problems)
{
    auto fill = [&](replacement& out) {
        return write_csv(file, reader, [&](std::string_view bytes) { return out.write(bytes); }, problems);
    };
    switch (replace_output(output.path, fill)) {
    case replace_outcome::replaced: return true;
    case replace_outcome::failed: report_system_error(output); return false;
    case replace_outcome::content_failed: break;
    }
    return false;
}

}  // namespace

int export_csv(const command_argument& file, const command_argument* output)
{
    // A link that someone else left in a folder everyone writes in may lead
    // to any file of this user's.
    if (output != nullptr && is_planted_link(output->path)) {
        report(output->text + ": 是别人在共享文件夹中建的链接,不写入");
        return status_failed;
    }
    data_file_reader reader;
    if (!open_data_file(file, reader)) return status_failed;
    // The data file is only ever read: an export never takes its place.
    if (output != nullptr && same_file(output->path, file.path)) {
        report(output->text + ": 是要导出的数据文件本身,不能覆盖");
        return status_failed;
    }
    bool problems = false;
    bool written = output == nullptr ? write_to_output(file, reader, problems)
                                     : write_to_file(file, reader, *output, problems);
    if (!written) return status_failed;
    return status_after_showing(file, reader, problems);
}
