// --edit: the dialogue on the records of a data file, whose save writes it anew.
#include <string>

#include "app/commands.h"
#include "app/menu.h"
#include "app/reports.h"
#include "console/console.h"
#include "storage/edited_file.h"
#include "storage/filewrite.h"

namespace {

// Before the first menu: which file the table is of, and how much of it was read.
void say_what_is_edited(const edited_file& edited)
{
    if (edited.exists) {
        write_data("正在编辑" + edited.name + ",共" + std::to_string(count) + "条记录\n");
    } else {
        write_data(edited.name + "不存在,保存时新建\n");
    }
}

}  // namespace

int edit_file(const command_argument& file, student* students)
{
    if (!undo_unfinished_save(file)) return status_failed;
    edited_file edited;
    edited.path = file.path;
    edited.name = file.text;
    edit_load load = load_edited_file(edited, students, count);
    switch (load.outcome) {
    case edit_loading::loaded: break;
    case edit_loading::not_opened: opened_or_reported(file, load.opened); return status_failed;
    case edit_loading::read_failed: report_system_error(file); return status_failed;
    case edit_loading::has_problems: report_problem_file(file); return status_problems;
    case edit_loading::too_many:
        report(file.text + ": 有" + std::to_string(load.records) + "条记录,超过" + std::to_string(table_capacity) +
               "条,无法编辑");
        return status_problems;
    }
    if (load.duplicates > 0) {
        report(file.text + ": 有" + std::to_string(load.duplicates) + "条重复的记录,只读入第一条");
    }
    say_what_is_edited(edited);
    return run_edit_session(students, edited.name, [&](student* table) { return filewrite_edited(table, edited); });
}
