// --import: the records of a CSV file appended to the data file, all or nothing.
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/reports.h"
#include "console/console.h"
#include "storage/csv_import.h"
#include "storage/record_digests.h"
#include "storage/save.h"
#include "storage/stored_field.h"
#include "text/converter.h"

namespace {

void report_problems(const command_argument& csv, const std::vector<csv_problem>& problems)
{
    for (const csv_problem& problem : problems) {
        std::string line = problem.line == 0 ? "" : ":" + std::to_string(problem.line);
        report(csv.text + line + ": " + problem.what);
    }
}

// The CSV's records as they come, each bad row told as it is found. After the
// first, nothing more is handed out, but every row is still read and told;
// any bad row fails the source, and with it the save, which is undone. So
// does memory that runs out while the save is under way, which is told once
// the save is undone.
class reported_rows : public record_source {
public:
    reported_rows(const command_argument& csv, csv_records& rows) : csv_(csv), rows_(rows) {}

    bool next(std::string_view& records) override
    {
        try {
            bool more = rows_.next(records);
            report_problems(csv_, rows_.problems());
            bad_ += rows_.bad_rows();
            if (bad_ > 0) records = {};
            return more;
        } catch (const std::bad_alloc&) {
            out_of_memory_ = true;
            records = {};
            return false;
        }
    }
    bool failed() const override
    {
        return bad_ > 0 || out_of_memory_ || rows_.read_failed() || rows_.not_utf8();
    }
    unsigned long long bad() const { return bad_; }
    bool out_of_memory() const { return out_of_memory_; }

private:
    const command_argument& csv_;
    csv_records& rows_;
    unsigned long long bad_ = 0;
    bool out_of_memory_ = false;
};

// Whether the data file may take more records: missing, or sound (a save
// cut short was undone before). When it may not, the exit status comes back
// in status. Its records become known, for rows equal to them to be skipped.
bool data_file_is_sound(const command_argument& file, known_records& known, int& status)
{
    data_file_reader reader;
    data_file_reader::opening opened = reader.open(file.path, notice_to::errors);
    if (opened == data_file_reader::opening::missing) return true;
    status = status_failed;
    if (!opened_or_reported(file, opened)) return false;
    bool problems = false;
    std::string_view records;
    while (reader.next_block(records)) {
        problems = problems || block_has_problems(records);
        for (std::size_t at = 0; !problems && at + record_size <= records.size(); at += record_size) {
            known.add_file_record(records.data() + at);
        }
    }
    if (read_failed(file, reader)) return false;
    known.file_read();
    if (!problems && reader.torn_bytes() == 0) return true;
    report_problem_file(file);
    status = status_problems;
    return false;
}

// Opens the CSV; false, having said why, when it cannot be read.
bool csv_opened(const command_argument& csv, csv_records& rows)
{
    switch (rows.open()) {
    case open_outcome::opened: return true;
    case open_outcome::not_regular: report(csv.text + ": 不是普通文件"); return false;
    case open_outcome::missing:
    case open_outcome::failed: break;
    }
    report_system_error(csv);
    return false;
}

void report_no_text(const command_argument& csv)
{
    report(csv.text + ": 不是UTF-8、UTF-16或GB18030文本");
}

// Reads the CSV as its byte order mark or its lines' encoding says, with the
// separator its first row has; when it cannot, says why and gives the exit
// status in status: the lines mix UTF-8 and GB18030, the file is no text of
// these encodings, or it cannot be read.
bool encoding_chosen(const command_argument& csv, csv_records& rows, int& status)
{
    csv_first_pass found;
    status = status_failed;
    if (!rows.judge_encoding(found)) {
        report_system_error(csv);
        return false;
    }
    rows.set_separator(found.separator);
    status = status_problems;
    if (found.utf16 != utf16_order::none) {
        if (found.utf16_whole) rows.read_as_utf16(found.utf16);
        if (!found.utf16_whole) report_no_text(csv);
        return found.utf16_whole;
    }
    const char* mixing = nullptr;
    switch (found.lines.end()) {
    case line_encodings::verdict::utf8: rows.read_as_utf8(true); return true;
    case line_encodings::verdict::gb18030: return true;
    case line_encodings::verdict::not_text: report_no_text(csv); return false;
    case line_encodings::verdict::not_utf8_after_utf8: mixing = "这一行不是UTF-8文本,而前面的行是"; break;
    case line_encodings::verdict::utf8_after_not_utf8: mixing = "这一行是UTF-8文本,而前面的行不是"; break;
    }
    report(csv.text + ":" + std::to_string(found.lines.breaking_line()) + ": " + mixing + ";文件混用了两种编码");
    return false;
}

}  // namespace

int import_csv(const command_argument& csv, const command_argument& file)
{
    if (!undo_unfinished_save(file)) return status_failed;
    int status = 0;
    known_records known;
    if (!data_file_is_sound(file, known, status)) return status;
    utf8_bridge converter;
    csv_records rows(csv.path, converter, &known);
    if (!csv_opened(csv, rows)) return status_failed;
    if (!encoding_chosen(csv, rows, status)) return status;
    reported_rows source(csv, rows);
    append_report appended;
    save_result saved = append_from(file.path, file.text, source, notice_to::errors, appended);
    if (source.out_of_memory()) throw std::bad_alloc();  // told where every command's is
    if (source.bad() > 0) {
        report(csv.text + ": " + std::to_string(source.bad()) + "行有问题,没有导入任何记录");
        return status_problems;
    }
    if (rows.read_failed() || rows.not_utf8()) {
        report(csv.text + ": 导入时文件被改动或无法读取,没有导入任何记录");
        return status_failed;
    }
    if (saved.outcome != save_outcome::saved) {
        report(saved.reason);
        return status_failed;
    }
    std::string skipped = rows.skipped() == 0 ? "" : ",跳过" + std::to_string(rows.skipped()) + "条已有的相同记录";
    write_data(csv.text + ": 已导入" + std::to_string(appended.appended) + "条记录到" + file.text + skipped + "\n");
    return 0;
}
