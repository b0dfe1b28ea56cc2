// The commands that read a data file back: the file is only ever read.
#include "app/commands.h"

#include <cstring>
#include <string>

#include "app/menu.h"
#include "console/console.h"
#include "records/listing.h"
#include "storage/csv.h"
#include "storage/data_file_reader.h"
#include "storage/file_primitives.h"
#include "text/encoding.h"

namespace {

constexpr const char* program_name = "student-info";

constexpr const char* help_text =
    "用法: student-info [选项]\n"
    "不带选项时进入学生信息管理系统的对话。\n"
    "\n"
    "  --list [文件]                    列出文件中保存的学生信息\n"
    "  --csv [文件] [--output 输出文件] 把文件中的学生信息导出为CSV(UTF-8),\n"
    "                                   写到标准输出,或用 --output 写到输出文件\n"
    "  --check [文件]                   检查文件,报告每条损坏的记录\n"
    "  --help                           显示本帮助\n"
    "  --version                        显示版本\n"
    "\n"
    "文件默认为当前文件夹中的 1.txt,只读不写。\n"
    "退出状态: 0 正常; 1 文件有问题; 2 命令行有误或文件无法读取。";

bool read_file(const request& asked, std::string& bytes)
{
    std::string reason;
    if (read_whole_file(asked.file.path, bytes, reason)) return true;
    report(asked.file.text + ": " + reason);
    return false;
}

// The file's problems were shown to whoever asked for the records; --check tells which.
int status_after_showing(const request& asked, const std::string& bytes)
{
    if (!file_has_problems(bytes)) return 0;
    write_error_line(asked.file.text + ": 文件有问题,详见 student-info --check " + asked.file.text);
    return status_problems;
}

// A stored field as a field of a listing's row: its shown text, then zero bytes.
void show_field(const char* field, char (&shown)[field_size])
{
    std::string text;
    append_shown_text(field, text);
    std::memset(shown, 0, field_size);
    text.copy(shown, field_size);  // one '?' a byte: never longer than the field
}

const char* problem_text(field_problem problem)
{
    switch (problem) {
    case field_problem::no_terminator: return "字段没有结束符";
    case field_problem::bytes_after_terminator: return "字段结束符后有非零字节";
    case field_problem::control_character: return "字段含有控制字符";
    case field_problem::not_gb18030: break;
    case field_problem::none: return "";
    }
    return "字段不是有效的GB18030文本";
}

// Reports each damaged field of record r; whether it had any.
bool report_damaged_fields(const std::string& name, const std::string& bytes, std::size_t r)
{
    bool damaged = false;
    std::string where = name + ": 第" + std::to_string(r + 1) + "条记录(偏移" + std::to_string(r * record_size) + "): ";
    for (int f = 0; f < field_count; ++f) {
        field_problem problem = check_stored_field(stored_field(bytes, r, f));
        if (problem == field_problem::none) continue;
        damaged = true;
        write_data(where + field_headings[f] + problem_text(problem) + "\n");
    }
    return damaged;
}

}  // namespace

int list_records(const request& asked)
{
    std::string bytes;
    if (!read_file(asked, bytes)) return status_usage;
    std::size_t records = bytes.size() / record_size;
    if (records == 0) print_empty_listing();
    if (records > 0) print_listing_header();
    for (std::size_t r = 0; r < records; ++r) {
        char texts[field_count][field_size];
        const char* fields[field_count];
        for (int f = 0; f < field_count; ++f) {
            show_field(stored_field(bytes, r, f), texts[f]);
            fields[f] = texts[f];
        }
        print_listing_row(fields);
    }
    return status_after_showing(asked, bytes);
}

int export_csv(const request& asked)
{
    std::string bytes;
    if (!read_file(asked, bytes)) return status_usage;
    // The data file is only ever read: an export never takes its place.
    if (asked.has_output && same_file(asked.output.path, asked.file.path)) {
        report(asked.output.text + ": 是要导出的数据文件本身,不能覆盖");
        return status_usage;
    }
    utf8_bridge converter;
    std::string csv = csv_header(converter);
    append_csv_rows(bytes, converter, csv);
    if (!asked.has_output) {
        write_unconverted(csv);
    } else {
        std::string reason;
        if (!replace_file(asked.output.path, csv, reason)) {
            report(asked.output.text + ": " + reason);
            return status_usage;
        }
    }
    return status_after_showing(asked, bytes);
}

int check_file(const request& asked)
{
    std::string bytes;
    if (!read_file(asked, bytes)) return status_usage;
    const std::string& name = asked.file.text;
    std::size_t records = bytes.size() / record_size;
    std::size_t damaged = 0;
    for (std::size_t r = 0; r < records; ++r) {
        if (report_damaged_fields(name, bytes, r)) ++damaged;
    }
    std::size_t tail = bytes.size() % record_size;
    if (tail > 0) {
        write_data(name + ": 文件末尾有" + std::to_string(tail) + "字节,不足一条记录(160字节)\n");
    }
    std::string summary = name + ": 共" + std::to_string(records) + "条记录,";
    bool sound = damaged == 0 && tail == 0;
    write_data(summary + (sound ? "没有发现问题" : std::to_string(damaged) + "条有问题") + "\n");
    return sound ? 0 : status_problems;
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
    switch (asked.what) {
    case action::dialogue: break;
    case action::list: return list_records(asked);
    case action::csv: return export_csv(asked);
    case action::check: return check_file(asked);
    case action::help: return show_help();
    case action::version: return show_version();
    }
    return run_session(students);
}

int run_command_line(const std::vector<command_argument>& arguments, student* students)
{
    request asked;
    if (!parse_command_line(arguments, asked)) return status_usage;
    return finish_output(run_request(asked, students));
}
