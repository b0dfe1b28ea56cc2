// The command-line options: the data file listed, exported as CSV, or checked.
// The file is only ever read. Exit status: 0 when all is well, 1 when the file
// has problems, 2 when the command line is wrong or the file cannot be read.
#include "console/command_line.h"

#include <cstring>
#include <string>
#include <string_view>

#include "console/encoding.h"
#include "console/menu.h"
#include "records/listing.h"
#include "storage/data_file_reader.h"
#include "storage/file_access.h"

namespace {

constexpr int status_problems = 1;
// Returned as well when the output file of an export is refused or cannot be written.
constexpr int status_usage = 2;

constexpr const char* program_name = "student-info";
constexpr const char* see_help = ",用法见 student-info --help";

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

enum class action { dialogue, list, csv, check, help, version };

struct request {
    // Doubles as "no action chosen yet": parse takes an action option only while this value
    // stands, so --list --csv is refused at the second word.
    action what = action::dialogue;
    // First the path, by which the file is opened, then the text that messages show for it.
    command_argument file{"1.txt", "1.txt"};
    bool has_output = false;
    command_argument output;
};

struct option_name {
    const char* name;
    action what;
};

constexpr option_name actions[] = {
    {"--list", action::list}, {"--csv", action::csv},         {"--check", action::check},
    {"--help", action::help}, {"--version", action::version},
};

// A line on standard error, behind the program's name.
void report(const std::string& what)
{
    write_error_line(std::string(program_name) + ": " + what);
}

void usage_error(const std::string& what)
{
    report(what + see_help);
}

enum class word_kind { action, output, joined_output, end_of_options, unknown_option, operand };

constexpr std::string_view joined_output_prefix = "--output=";

// Sorts one word and leaves the request alone; what is set only when the result is
// word_kind::action. The operand test comes first, so that after -- even --list is a file name. A
// lone - is an operand too, being shorter than two characters.
word_kind kind_of(const std::string& word, bool options_ended, action& what)
{
    if (options_ended || word.size() < 2 || word[0] != '-') return word_kind::operand;
    if (word == "--") return word_kind::end_of_options;
    if (word == "--output") return word_kind::output;
    // Compares at most the first 9 characters, so --output=a.csv matches, while a shorter word
    // such as --out is simply unequal.
    if (word.compare(0, joined_output_prefix.size(), joined_output_prefix) == 0) return word_kind::joined_output;
    for (const option_name& option : actions) {
        if (word == option.name) {
            what = option.what;
            return word_kind::action;
        }
    }
    return word_kind::unknown_option;
}

// Reads the arguments into asked; false, having said why, when they make no sense.
bool parse(const std::vector<command_argument>& arguments, request& asked)
{
    bool has_file = false;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const command_argument& argument = arguments[i];
        action what = action::dialogue;
        word_kind kind = kind_of(argument.path, options_ended, what);
        // Cleared by a case whose place in the request is already filled; the test after the
        // switch then refuses the word, so that repeated actions, outputs and files share one
        // message.
        bool taken = true;
        switch (kind) {
        case word_kind::end_of_options: options_ended = true; break;
        case word_kind::unknown_option: usage_error("无法识别的选项 " + argument.text); return false;
        case word_kind::action:
            taken = asked.what == action::dialogue;
            if (taken) asked.what = what;
            break;
        case word_kind::output:
            // The name is the next word, so --output must not come last. This test also keeps
            // arguments[++i] below within the vector.
            if (i + 1 == arguments.size()) {
                usage_error("选项 --output 缺少输出文件名");
                return false;
            }
            [[fallthrough]];
        case word_kind::joined_output:
            taken = !asked.has_output;
            if (!taken) break;
            asked.has_output = true;
            // Stepping i here uses up the file name, so the loop never sorts it as a word of its
            // own: after --output, even a name that starts with a dash is taken as it stands.
            asked.output = kind == word_kind::output
                               ? arguments[++i]
                               : command_argument{argument.path.substr(joined_output_prefix.size()),
                                                  argument.text.substr(joined_output_prefix.size())};
            break;
        case word_kind::operand:
            taken = !has_file;
            has_file = true;
            if (taken) asked.file = argument;
            break;
        }
        if (!taken) {
            usage_error("多余的参数 " + argument.text);
            return false;
        }
    }
    // Judged only once all words are read, as a file or --output may stand before its action:
    // 1.txt --list means the same as --list 1.txt.
    bool takes_file = asked.what == action::list || asked.what == action::csv || asked.what == action::check;
    if (has_file && !takes_file) {
        usage_error("多余的参数 " + asked.file.text);
        return false;
    }
    if (asked.has_output && asked.what != action::csv) {
        usage_error("选项 --output 只能与 --csv 一起使用");
        return false;
    }
    return true;
}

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

// A stored field as it may be shown: bytes that could drive a terminal or that
// are not text become '?'.
std::string shown_field(const char* field)
{
    std::string text;
    append_printable_gb18030(stored_text(field), text);
    return text;
}

// The same as a field of a listing's row: its text, then zero bytes.
void show_field(const char* field, char (&shown)[field_size])
{
    std::string text = shown_field(field);
    // copy adds no terminator, so these zeros are what ends a text shorter than the field.
    std::memset(shown, 0, field_size);
    text.copy(shown, field_size);  // one '?' a byte: never longer than the field
}

int list_records(const request& asked)
{
    std::string bytes;
    if (!read_file(asked, bytes)) return status_usage;
    // Whole records only: with records of 160 bytes, a file of 330 bytes lists 2 and leaves the
    // last 10 bytes out.
    std::size_t records = bytes.size() / record_size;
    if (records == 0) print_empty_listing();
    if (records > 0) print_listing_header();
    for (std::size_t r = 0; r < records; ++r) {
        char texts[field_count][field_size];
        // Points into texts, which therefore has to live until the row is printed.
        const char* fields[field_count];
        for (int f = 0; f < field_count; ++f) {
            show_field(stored_field(bytes, r, f), texts[f]);
            fields[f] = texts[f];
        }
        print_listing_row(fields);
    }
    return status_after_showing(asked, bytes);
}

// One CSV field (RFC 4180): quoted, with quotes doubled, when it holds a comma or a quote.
void append_csv_field(const std::string& utf8, std::string& line)
{
    if (utf8.find_first_of(",\"") == std::string::npos) {
        line += utf8;
        return;
    }
    // The field a"b,c comes out as "a""b,c": the outer quotes protect the comma, and the doubled
    // one stands for a single quote.
    line += '"';
    for (char c : utf8) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

std::string csv_of(const std::string& bytes)
{
    utf8_bridge bridge;
    std::string csv = "\xEF\xBB\xBF";  // the byte order mark spreadsheets look for
    // text_of maps a field number to its text, so headings and records share one path: conversion
    // to UTF-8, quoting where needed, commas between fields and CR LF at the end. A file without
    // records still yields the heading row.
    auto append_row = [&](auto text_of) {
        for (int f = 0; f < field_count; ++f) {
            if (f > 0) csv += ',';
            std::string utf8;
            bridge.to_utf8(text_of(f), utf8);
            append_csv_field(utf8, csv);
        }
        csv += "\r\n";
    };
    append_row([](int f) { return std::string(field_headings[f]); });
    for (std::size_t r = 0; r < bytes.size() / record_size; ++r) {
        append_row([&](int f) { return shown_field(stored_field(bytes, r, f)); });
    }
    return csv;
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
    // Built in full before anything is written, so an output file is touched only after the data
    // has been read and converted.
    std::string csv = csv_of(bytes);
    if (!asked.has_output) {
        // The text is UTF-8 already and must not be converted again for the console.
        write_unconverted(csv);
    } else {
        std::string reason;
        if (!replace_file(asked.output.path, csv, reason)) {
            report(asked.output.text + ": " + reason);
            return status_usage;
        }
    }
    // Problems do not stop an export: the rows are written first, and the status then tells of
    // them.
    return status_after_showing(asked, bytes);
}

const char* problem_text(field_problem problem)
{
    switch (problem) {
    case field_problem::no_terminator: return "字段没有结束符";
    case field_problem::bytes_after_terminator: return "字段结束符后有非零字节";
    case field_problem::control_character: return "字段含有控制字符";
    // Leaves the switch for the return at the end, which also gives a value outside the
    // enumeration a text.
    case field_problem::not_gb18030: break;
    case field_problem::none: return "";
    }
    return "字段不是有效的GB18030文本";
}

// Goes through each field of the whole records, then the bytes left after them, then one summary
// line. The findings are the result asked for, so they go out through write_data, while report is
// left for a file that cannot be read.
int check_file(const request& asked)
{
    std::string bytes;
    if (!read_file(asked, bytes)) return status_usage;
    const std::string& name = asked.file.text;
    std::size_t records = bytes.size() / record_size;
    std::size_t damaged = 0;
    for (std::size_t r = 0; r < records; ++r) {
        bool record_damaged = false;
        // Records are counted from 1 but offsets from 0: r = 2 is shown as record 3 at offset 320.
        std::string where = name + ": 第" + std::to_string(r + 1) + "条记录(偏移" + std::to_string(r * record_size) + "): ";
        for (int f = 0; f < field_count; ++f) {
            field_problem problem = check_stored_field(stored_field(bytes, r, f));
            if (problem == field_problem::none) continue;
            record_damaged = true;
            write_data(where + field_headings[f] + problem_text(problem) + "\n");
        }
        // Counts records, not fields: two bad fields in one record print two lines but add only 1
        // here.
        if (record_damaged) ++damaged;
    }
    std::size_t tail = bytes.size() % record_size;
    if (tail > 0) {
        write_data(name + ": 文件末尾有" + std::to_string(tail) + "字节,不足一条记录(160字节)\n");
    }
    std::string summary = name + ": 共" + std::to_string(records) + "条记录,";
    // Bytes after the last whole record make the file unsound even when damaged is 0, so the
    // status is then 1.
    bool sound = damaged == 0 && tail == 0;
    write_data(summary + (sound ? "没有发现问题" : std::to_string(damaged) + "条有问题") + "\n");
    return sound ? 0 : status_problems;
}

int run_option(const request& asked, student* students)
{
    switch (asked.what) {
    // Leaves the switch for run_session, the only action that is given the table; the others work
    // from the request alone.
    case action::dialogue: break;
    case action::list: return list_records(asked);
    case action::csv: return export_csv(asked);
    case action::check: return check_file(asked);
    case action::help: write_line(help_text); return 0;
    case action::version: write_data(std::string(program_name) + " " + STUDENT_INFO_VERSION + "\n"); return 0;
    }
    return run_session(students);
}

}  // namespace

int run_command_line(const std::vector<command_argument>& arguments, student* students)
{
    request asked;
    if (!parse(arguments, asked)) return status_usage;
    // Whatever the action, its status passes through finish_output, which has the last word on the
    // exit status; a command line that parse refused returns before it.
    return finish_output(run_option(asked, students));
}
