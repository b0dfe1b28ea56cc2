/*
 * Turns what a data file reader reports into lines for the user and into the bools and exit status
 * its callers act on. A refused opening is worded here and ends in false, while a journal that
 * could not be confirmed is only warned about and weighs on the status later. Callers open first,
 * read, ask whether the reading broke off, and only then take the status, which joins problems met
 * in the records with those the reader itself knows of.
 */
#include "app/reports.h"

#include "app/command_line.h"
#include "app/commands.h"
#include "storage/journal.h"
#include "storage/lock_wait.h"
#include "storage/save.h"

bool opened_or_reported(const command_argument& file, data_file_reader::opening opened)
{
    switch (opened) {
    case data_file_reader::opening::opened: return true;
    case data_file_reader::opening::not_regular: report(file.text + ": 不是普通文件"); return false;
    case data_file_reader::opening::timed_out: report(file.text + ": " + lock_timeout_text()); return false;
    case data_file_reader::opening::missing:
    // These two have no wording of their own and leave the switch for the system's error below.
    case data_file_reader::opening::failed: break;
    }
    report_system_error(file);
    return false;
}

bool open_data_file(const command_argument& file, data_file_reader& reader)
{
    if (!opened_or_reported(file, reader.open(file.path, notice_to::errors))) return false;
    // Not a refusal: the records are still read, and status_after_showing asks the same again to
    // return status_problems.
    if (reader.journal_unconfirmed()) {
        report(file.text + ": 有一个无法确认的保存日志" + journal_path(file.text) + ",结果可能包含没有完成的保存");
    }
    return true;
}

bool read_failed(const command_argument& file, const data_file_reader& reader)
{
    if (!reader.failed()) return false;
    report_system_error(file);
    return true;
}

namespace {

std::string problem_file_text(const command_argument& file)
{
    return file.text + ": 文件有问题,详见 " + std::string(program_name) + " --check " + file.text;
}

}  // namespace

void report_problem_file(const command_argument& file)
{
    report(problem_file_text(file) + ",可用 " + program_name + " --repair " + file.text + " 修复");
}

bool undo_unfinished_save(const command_argument& file)
{
    // Starts at 0, for which report_undone says nothing.
    unsigned long long undone = 0;
    save_result undo = undo_unfinished_save(file.path, file.text, notice_to::errors, undone);
    if (undo.outcome != save_outcome::saved) {
        report(undo.reason);
        return false;
    }
    report_undone(file, undone);
    return true;
}

void report_undone(const command_argument& file, unsigned long long undone)
{
    if (undone > 0) report(file.text + ": 撤销了一次没有完成的保存(" + std::to_string(undone) + "字节)");
}

// After the records, a pointer to where the problems are told, as a line of its own.
int status_after_showing(const command_argument& file, const data_file_reader& reader, bool problems)
{
    problems = problems || reader.has_more_than_records();
    if (problems) write_error_line(problem_file_text(file));
    // An unconfirmed journal alone prints no line here, since open_data_file has already told of
    // it, but it still rules out status 0.
    return problems || reader.journal_unconfirmed() ? status_problems : 0;
}
