// The commands of the command line: the readers of the data file (which only
// read it), --edit and --import, --help and --version.
#include "app/commands.h"

#include <vector>
#include <string>

#include "app/menu.h"
#include "console/console.h"
#include "records/listing.h"
#include "storage/block_texts.h"
#include "storage/csv.h"
#include "storage/csv_import.h"
#include "storage/edited_file.h"
#include "storage/filewrite.h"
#include "storage/data_file_reader.h"
#include "storage/file_primitives.h"
#include "text/converter.h"

namespace {

// Carries out a parsed request and turns its result into an exit status. run_command_line parses
// the arguments, run_request picks the command, and finish_output gets the status last. The
// commands that only read the data file share one path: open_data_file, a loop over next_block,
// then read_failed, which must come after the loop because next_block returning false does not
// tell the end of the file from an error. --csv and --import stream block by block, through
// csv_sink and reported_rows, so that a failure on the way leaves the target file as it was.
constexpr const char* help_text =
    "用法: student-info [选项]\n"
    "不带选项时进入学生信息管理系统的对话。\n"
    "\n"
    "  --list [文件]                    列出文件中保存的学生信息\n"
    "  --csv [文件] [--output 输出文件] 把文件中的学生信息导出为CSV(UTF-8),\n"
    "                                   写到标准输出,或用 --output 写到输出文件;\n"
    "                                   以 = @ 开头,或以 + - 开头而后面不全是数字的\n"
    "                                   字段前加一个 ',以免电子表格当作公式\n"
    "  --check [文件]                   检查文件,报告每条损坏的记录\n"
    "  --edit [文件]                    读入文件中的学生信息(最多100条,重复的只读一次)\n"
    "                                   进入对话;保存时用表中的记录重写文件\n"
    "  --import CSV文件 [文件]          把CSV文件中的学生信息追加到文件,全部成功或一条不加;\n"
    "                                   去掉 --csv 为公式加上的 '\n"
    "  --help                           显示本帮助\n"
    "  --version                        显示版本\n"
    "\n"
    "文件默认为当前文件夹中的 1.txt。--list、--csv、--check 只读不写。\n"
    "退出状态: 0 正常; 1 文件有问题; 2 命令行有误或文件无法读取。";

// Whether the reader could open the data file; when not, says why.
bool opened_or_reported(const request& asked, data_file_reader::opening opened)
{
    // The switch has no default, so a compiler can warn when an opening value is added and not
    // handled here.
    switch (opened) {
    case data_file_reader::opening::opened: return true;
    case data_file_reader::opening::not_regular: report(asked.file.text + ": 不是普通文件"); return false;
    case data_file_reader::opening::timed_out:
        report(asked.file.text + ": " + lock_timeout_text());
        return false;
    case data_file_reader::opening::missing:
    case data_file_reader::opening::failed: break;
    }
    // Both missing and failed end here, since the system's own reason describes them best. It
    // speaks of the last system call, so no other call may come between the failed open and this
    // line.
    report_system_error(asked.file);
    return false;
}

// Opens the data file for one of the readers; false, having said why, when it cannot.
bool open_data_file(const request& asked, data_file_reader& reader)
{
    return opened_or_reported(asked, reader.open(asked.file.path, notice_to::errors));
}

// That the data file has problems, which --check tells.
std::string problem_file_text(const request& asked)
{
    return asked.file.text + ": 文件有问题,详见 student-info --check " + asked.file.text;
}

// A data file that cannot be taken as it is.
void report_problem_file(const request& asked)
{
    report(problem_file_text(asked));
}

// True means failure, the opposite sense of open_data_file. Ask only once next_block has returned
// false; before that the answer covers just the blocks read so far.
bool read_failed(const request& asked, const data_file_reader& reader)
{
    if (!reader.failed()) return false;
    report_system_error(asked.file);
    return true;
}

// The file's problems were shown to whoever asked for the records; --check tells which.
int status_after_showing(const request& asked, bool problems)
{
    // Problems do not stop the output: the records have been shown by now, and only the status and
    // one line on standard error tell of the damage.
    if (!problems) return 0;
    write_error_line(problem_file_text(asked));
    return status_problems;
}

// A block of listing rows laid out at once and written as one piece; for a
// UTF-8 console their texts are converted first, all in one call.
class listing_block {
public:
    // Returns whether the block had problems, not whether the writing succeeded.
    bool write(std::string_view records)
    {
        bool problems = texts_.take(records, output_converter());
        // An upper bound that the unchecked copies below rely on: texts of 50 bytes in 10 fields
        // need at most 50 + 2 * 10 = 70 bytes. A separator longer than two bytes would write past
        // the buffer unless the factor grows with it.
        std::size_t room = texts_.total() + 2 * texts_.fields();  // no separator is longer
        if (rows_.size() < room) rows_.resize(room);
        char* out = rows_.data();
        for (std::size_t f = 0; f < texts_.fields(); ++f) {
            std::string_view text = texts_.text(f);
            // f runs on through all records of the block, so the remainder is the column within
            // the record, and the separator depends on that column.
            std::string_view separator = listing_separator(static_cast<int>(f % field_count));
            out += text.copy(out, text.size());
            out += separator.copy(out, separator.size());
        }
        // The length comes from out, not from rows_.size(): the buffer never shrinks and may still
        // hold the end of a longer block. The texts went through output_converter already, so they
        // must not be converted again.
        write_unconverted(std::string_view(rows_.data(), static_cast<std::size_t>(out - rows_.data())));
        return problems;
    }

private:
    block_texts texts_;
    std::vector<char> rows_;  // kept from block to block: only its first growth costs
};

const char* problem_text(field_problem problem)
{
    // not_gb18030 leaves the switch for the last return, which thereby also gives a text for a
    // value outside the enumeration.
    switch (problem) {
    case field_problem::no_terminator: return "字段没有结束符";
    case field_problem::bytes_after_terminator: return "字段结束符后有非零字节";
    case field_problem::empty: return "字段为空";
    case field_problem::control_character: return "字段含有控制字符";
    case field_problem::invisible_character: return "字段含有不可见的字符";
    case field_problem::not_gb18030: break;
    case field_problem::none: return "";
    }
    return "字段不是有效的GB18030文本";
}

// Reports each damaged field of the record at bytes, number r of the file;
// whether it had any.
bool report_damaged_fields(const std::string& name, const char* bytes, unsigned long long r)
{
    bool damaged = false;
    for (int f = 0; f < field_count; ++f) {
        // Fields have a fixed width, so field f starts f * field_size bytes into the record. The
        // loop goes on after a damaged field, so one record can give several lines.
        field_problem problem = check_stored_field(bytes + static_cast<std::size_t>(f) * field_size);
        if (problem == field_problem::none) continue;
        damaged = true;
        // r counts from 0, people from 1: r = 2 is shown as record 3 at offset 2 * 160 = 320.
        write_data(name + ": 第" + std::to_string(r + 1) + "条记录(偏移" + std::to_string(r * record_size) +
                   "): " + field_headings[f] + problem_text(problem) + "\n");
    }
    return damaged;
}

// What follows the finished saves' whole records: a torn end, an unfinished save.
void report_end(const std::string& name, const data_file_reader& reader)
{
    // The two conditions are tested separately, so a file can get both lines.
    if (reader.torn_bytes() > 0) {
        write_data(name + ": 文件末尾有" + std::to_string(reader.torn_bytes()) + "字节,不足一条记录(160字节)\n");
    }
    if (reader.unfinished_bytes() > 0) {
        write_data(name + ": 末尾" + std::to_string(reader.unfinished_bytes()) +
                   "字节是一次没有完成的保存,下次保存时撤销\n");
    }
}

// Where the CSV goes: standard output, or a file that takes OUT's place once whole.
class csv_sink {
public:
    // Only a reference to the request is kept, so the request must outlive the sink.
    explicit csv_sink(const request& asked) : asked_(asked) {}
    ~csv_sink()
    {
        // Reached with open_ still set when a write or a read failed before finish; the
        // half-written replacement is then dropped and the output file keeps its old content.
        if (open_) abandon_replacement(file_);
    }
    // A copy would abandon or commit the same replacement a second time.
    csv_sink(const csv_sink&) = delete;
    csv_sink& operator=(const csv_sink&) = delete;

    bool begin()
    {
        if (!asked_.has_output) return true;
        // open_ is set only by a successful start, so the destructor never abandons a replacement
        // that was not begun.
        open_ = begin_replacement(asked_.output.path, file_);
        return open_ || failed();
    }

    bool write(std::string_view utf8)
    {
        if (!asked_.has_output) {
            write_unconverted(utf8);
            return true;
        }
        return write_replacement(file_, utf8) || failed();
    }

    bool finish()
    {
        if (!asked_.has_output) return true;
        // Cleared before the commit, so that whatever its result the destructor does not touch
        // file_ again.
        open_ = false;
        return commit_replacement(file_) || failed();
    }

private:
    bool failed()
    {
        // The fixed false lets callers write "step || failed()": the report is made only when the
        // step fails, right after it, while the system error is still the step's own.
        report_system_error(asked_.output);
        return false;
    }

    const request& asked_;
    replacement file_;
    bool open_ = false;
};

// False means the export must not be finished, and the reason has already been reported, by the
// sink or by read_failed. The header goes out before the first block, so a file without records
// still gives a CSV with its header.
bool write_csv(const request& asked, data_file_reader& reader, csv_sink& sink, bool& problems)
{
    utf8_bridge converter;
    csv_writer writer(converter);
    if (!sink.write(writer.header())) return false;
    std::string_view records;
    while (reader.next_block(records)) {
        bool block_problems = false;
        std::string_view rows = writer.rows(records, block_problems);
        problems = problems || block_problems;
        if (!sink.write(rows)) return false;
    }
    return !read_failed(asked, reader);
}

// The header waits for the first block, so that an empty file gets print_empty_listing instead of
// a header with nothing below it.
int list_records(const request& asked)
{
    data_file_reader reader;
    if (!open_data_file(asked, reader)) return status_usage;
    bool any = false;
    bool problems = false;
    listing_block rows;
    std::string_view records;
    while (reader.next_block(records)) {
        if (!any) print_listing_header();
        any = true;
        // The write stands alone in the condition on purpose: in "problems || rows.write(records)"
        // the blocks after the first problem would no longer be printed.
        if (rows.write(records)) problems = true;
    }
    // Comes before the test for an empty listing, or a file that failed on its first block would
    // be called empty.
    if (read_failed(asked, reader)) return status_usage;
    if (!any) print_empty_listing();
    return status_after_showing(asked, problems || reader.has_more_than_records());
}

int export_csv(const request& asked)
{
    data_file_reader reader;
    if (!open_data_file(asked, reader)) return status_usage;
    // The data file is only ever read: an export never takes its place.
    if (asked.has_output && same_file(asked.output.path, asked.file.path)) {
        report(asked.output.text + ": 是要导出的数据文件本身,不能覆盖");
        return status_usage;
    }
    csv_sink sink(asked);
    bool problems = false;
    // The order of the || chain matters: finish runs only when every block was read and written,
    // so a partial CSV never takes the output file's place. An early return leaves the clean-up to
    // the sink's destructor.
    if (!sink.begin() || !write_csv(asked, reader, sink, problems) || !sink.finish()) return status_usage;
    return status_after_showing(asked, problems || reader.has_more_than_records());
}

int check_file(const request& asked)
{
    data_file_reader reader;
    if (!open_data_file(asked, reader)) return status_usage;
    const std::string& name = asked.file.text;
    unsigned long long records = 0;
    unsigned long long damaged = 0;
    std::string_view block;
    while (reader.next_block(block)) {
        // at starts again with each block while records runs on, so it serves both as the number
        // of the current record in the file and, in the end, as the total.
        for (std::size_t at = 0; at < block.size(); at += record_size, ++records) {
            if (record_has_problems(block.data() + at) && report_damaged_fields(name, block.data() + at, records)) {
                ++damaged;
            }
        }
    }
    if (read_failed(asked, reader)) return status_usage;
    report_end(name, reader);
    std::string summary = name + ": 共" + std::to_string(records) + "条记录,";
    // Bytes after the whole records make the file unsound even when no record is damaged: damaged
    // is then 0 and the status still status_problems, with report_end's lines giving the cause.
    bool sound = damaged == 0 && !reader.has_more_than_records();
    write_data(summary + (sound ? "没有发现问题" : std::to_string(damaged) + "条有问题") + "\n");
    return sound ? 0 : status_problems;
}

void report_problems(const request& asked, const std::vector<csv_problem>& problems)
{
    for (const csv_problem& problem : problems) {
        report(asked.csv.text + ":" + std::to_string(problem.line) + ": " + problem.what);
    }
}

// The CSV's records as they come, each bad row told as it is found. After the
// first, nothing more is handed out, but every row is still read and told;
// any bad row fails the source, and with it the save, which is undone.
class reported_rows : public record_source {
public:
    reported_rows(const request& asked, csv_records& rows) : asked_(asked), rows_(rows) {}

    bool next(std::string_view& records) override
    {
        // The problems are read after each call and their number added to bad_, so
        // rows_.problems() has to cover the latest call only; a running list would be reported and
        // counted again.
        bool more = rows_.next(records);
        report_problems(asked_, rows_.problems());
        bad_ += rows_.problems().size();
        // Only the records are emptied, while more is still returned, so the caller keeps asking
        // and later bad rows are told too. Good rows of the same block are dropped as well.
        if (bad_ > 0) records = {};
        return more;
    }
    bool failed() const override { return bad_ > 0 || rows_.read_failed() || rows_.not_utf8(); }
    unsigned long long bad() const { return bad_; }

private:
    const request& asked_;
    csv_records& rows_;
    unsigned long long bad_ = 0;
};

// Whether the data file may take more records: missing, or sound. When it
// may not, the exit status comes back in status.
bool data_file_is_sound(const request& asked, int& status)
{
    data_file_reader reader;
    data_file_reader::opening opened = reader.open(asked.file.path, notice_to::errors);
    // A new file is fine for an import; status is left as the caller set it, and has a meaning
    // only when the result is false.
    if (opened == data_file_reader::opening::missing) return true;
    // Set ahead for the two failures below, opening and reading; damage replaces it further down.
    status = status_usage;
    if (!opened_or_reported(asked, opened)) return false;
    bool problems = false;
    std::string_view records;
    while (reader.next_block(records)) problems = problems || block_has_problems(records);
    if (read_failed(asked, reader)) return false;
    if (!problems && !reader.has_more_than_records()) return true;
    report_problem_file(asked);
    status = status_problems;
    return false;
}

int import_csv(const request& asked)
{
    int status = 0;
    if (!data_file_is_sound(asked, status)) return status;
    bool readable = false;
    // Settles the encoding in a pass of its own, before any row is read, because csv_records needs
    // the answer when it is built.
    bool utf8 = csv_is_utf8(asked.csv.path, readable);
    utf8_bridge converter;
    csv_records rows(asked.csv.path, utf8, converter);
    if (!readable || !rows.open()) {
        report_system_error(asked.csv);
        return status_usage;
    }
    reported_rows source(asked, rows);
    unsigned long long appended = 0;
    save_result saved = append_from(asked.file.path, asked.file.text, source, notice_to::errors, appended);
    // The source's own failures are tested before saved.outcome: they make the save fail too, and
    // its reason would say less than the row count or the unreadable CSV.
    if (source.bad() > 0) {
        report(asked.csv.text + ": " + std::to_string(source.bad()) + "行有问题,没有导入任何记录");
        return status_problems;
    }
    if (rows.read_failed() || rows.not_utf8()) {
        report(asked.csv.text + ": 导入时文件被改动或无法读取,没有导入任何记录");
        return status_usage;
    }
    if (saved.outcome != save_outcome::saved) {
        report(saved.reason);
        return status_usage;
    }
    write_data(asked.csv.text + ": 已导入" + std::to_string(appended) + "条记录到" + asked.file.text + "\n");
    return 0;
}

int edit_file(const request& asked, student* students)
{
    edited_file file{asked.file.path, asked.file.text, {}};
    edit_load load = load_edited_file(file, students, count);
    switch (load.outcome) {
    case edit_loading::loaded: break;
    // The result is ignored because the opening is known to have failed; the call is made for its
    // message.
    case edit_loading::not_opened: opened_or_reported(asked, load.opened); return status_usage;
    case edit_loading::read_failed: report_system_error(asked.file); return status_usage;
    case edit_loading::has_problems: report_problem_file(asked); return status_problems;
    case edit_loading::too_many:
        report(asked.file.text + ": 有" + std::to_string(load.records) + "条记录,超过100条,无法编辑");
        return status_problems;
    }
    // Duplicates are only announced and the session goes on. Since saving rewrites the file from
    // the table, the repeated records are gone after a save.
    if (load.duplicates > 0) {
        report(asked.file.text + ": 有" + std::to_string(load.duplicates) + "条重复的记录,只读入第一条");
    }
    // The lambda holds file by reference, which works because run_session returns before file goes
    // out of scope.
    return run_session(students, [&](student* table) { filewrite_edited(table, file); });
}

int show_help()
{
    write_line(help_text);
    return 0;
}

int show_version()
{
    write_data(std::string(program_name) + " " + STUDENT_INFO_VERSION + "\n");
    return 0;
}

int run_request(const request& asked, student* students)
{
    // dialogue leaves the switch for the session at the end, which saves through filewrite;
    // edit_file starts the same session with filewrite_edited.
    switch (asked.what) {
    case action::dialogue: break;
    case action::list: return list_records(asked);
    case action::csv: return export_csv(asked);
    case action::check: return check_file(asked);
    case action::edit: return edit_file(asked, students);
    case action::import: return import_csv(asked);
    case action::help: return show_help();
    case action::version: return show_version();
    }
    return run_session(students, filewrite);
}

}  // namespace

int run_command_line(const std::vector<command_argument>& arguments, student* students)
{
    // Starts as the dialogue on default_data_file, which is what stays when the arguments set
    // nothing else.
    request asked;
    if (!parse_command_line(arguments, asked)) return status_usage;
    return finish_output(run_request(asked, students));
}
