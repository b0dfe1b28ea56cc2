#include "storage/filewrite.h"

#include <string>

#include "console/console.h"
#include "storage/save.h"

namespace {

// Asks until the answer is a lower-case y or n; the rest of each line is dropped.
char ask_yes_or_no()
{
    write_line("请选择是否要存入已输入的学生信息(y/n)");
    char answer = read_character();
    discard_pending_input();
    while (answer != 'y' && answer != 'n') {
        write_line("输入错误,请重新输入");
        write_line("以下操作将会覆盖已存储的数据,确定请输入(y/n");
        answer = read_character();
        discard_pending_input();
    }
    return answer;
}

const char* outcome_text(save_outcome outcome, bool nothing_to_save)
{
    switch (outcome) {
    case save_outcome::saved: return nothing_to_save ? "没有文件，无法保存" : "数据存储完毕";
    case save_outcome::cannot_open: return "文件打开错误,信息未能保存";
    case save_outcome::write_failed: break;
    }
    return "数据存储失败,信息未能保存";
}

// The outcome, and on a failure the line that says why.
void report(const save_result& result, bool nothing_to_save)
{
    write_line(outcome_text(result.outcome, nothing_to_save));
    if (result.outcome != save_outcome::saved) write_data(result.reason + "\n");
}

}  // namespace

void filewrite(student* students)
{
    if (ask_yes_or_no() == 'n') return;
    const char* bytes = reinterpret_cast<const char*>(students);
    std::size_t size = sizeof(student) * static_cast<std::size_t>(count);
    report(append_records(default_data_file, default_data_file, bytes, size, notice_to::output), count == 0);
    pause_for_key();
}

namespace {

// The line that says why a save wrote nothing, in place of its outcome.
std::string refusal_text(const edit_save& saved)
{
    switch (saved.refused) {
    case edit_refusal::replaced_by_other: return "数据文件已被另一个程序改写,本次没有保存";
    case edit_refusal::deleted: return "数据文件已被删除,本次没有保存";
    case edit_refusal::invalid_from_others: return "文件中另有其他程序写入的无效数据,本次没有保存";
    case edit_refusal::changed_on_both_sides:
        return "数据文件已被另一个程序改写,有" + std::to_string(saved.conflicts) + "条记录两边都改了,本次没有保存";
    case edit_refusal::merge_too_large:
        return "合并后有" + std::to_string(saved.merged_records) + "条记录,超过" + std::to_string(table_capacity) +
               "条,本次没有保存";
    case edit_refusal::none: break;
    }
    return "";
}

// What the save did, and whether it stored the table.
bool tell_edit_save(const edit_save& saved)
{
    if (saved.refused != edit_refusal::none) {
        write_data(refusal_text(saved) + "\n");
        return false;
    }
    bool stored = saved.result.outcome == save_outcome::saved;
    if (stored && saved.merged) write_line("已与另一个程序的修改合并");
    if (stored && saved.kept_from_others > 0) {
        write_data("文件中另有" + std::to_string(saved.kept_from_others) + "条其他程序保存的记录,已保留在文件末尾\n");
    }
    report(saved.result, false);
    return stored;
}

// After a save that stored nothing: the table written to a new file of the
// name typed, which the session edits from then on, until one is written or
// the line is empty.
bool offer_save_as(const student* students, edited_file& file)
{
    for (;;) {
        write_text("可以把表中的记录另存为新文件,请输入文件名(直接按回车不另存):");
        command_argument name = read_name_line();
        if (name.path.empty()) return false;
        edit_save_as saved = save_edited_file_as(file, name.path, name.text, students, count);
        switch (saved.outcome) {
        case saving_as::saved: write_data("已另存为" + name.text + "\n"); return true;
        case saving_as::exists: write_data(name.text + "已存在,请换一个文件名\n"); break;
        case saving_as::failed: write_data(saved.reason + "\n"); break;
        }
    }
}

}  // namespace

bool filewrite_edited(student* students, edited_file& file)
{
    if (ask_yes_or_no() == 'n') return false;
    bool stored = tell_edit_save(save_edited_file(file, students, count));
    if (!stored) stored = offer_save_as(students, file);
    pause_for_key();
    return stored;
}
