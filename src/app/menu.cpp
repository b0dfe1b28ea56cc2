#include "app/menu.h"

#include "console/console.h"

namespace {

constexpr const char* menu_box =
    "┌────────────────────────────────────────────────────────────────┐\n"
    "│                欢迎使用学生信息管理系统                        │\n"
    "│      [1]录入学生信息              [2]浏览学生信息              │\n"
    "│      [3]按学号查找学生信息        [4]按姓名查找学生信息        │\n"
    "│      [5]按学号修改学生信息        [6]按姓名修改学生信息        │\n"
    "│      [7]按学号删除学生信息        [8]按姓名删除学生信息        │\n"
    "│      [9]将信息保存到文件          [10]退出程序                 │\n"
    "│                                                                │\n"
    "│               请按照您的需求输入数字（0-10）                   │\n"
    "│                                                                │\n"
    "│                                                                │\n"
    "└────────────────────────────────────────────────────────────────┘\n"
    "您所选择的功能是：";

constexpr const char* closing_lines = "退出程序\n程序结束，谢谢使用!\n";

constexpr int leave_selection = 10;

// Selections 1 to 8, in order; 9 saves.
void (*const operations[])(student*) = {
    input,
    student_printf,
    student_find_num,
    student_find_name,
    student_alter_num,
    student_alter_name,
    student_delete_num,
    student_delete_name,
};

constexpr int save_selection = 9;

}  // namespace

int run_session(student* students, const std::function<void(student*)>& save)
{
    try {
        for (;;) {
            write_text(menu_box);
            int selection = 0;
            bool is_number = read_integer(selection);
            discard_pending_input();
            if (is_number && selection == leave_selection) break;
            if (is_number && selection == save_selection) {
                save(students);
            } else if (is_number && selection >= 1 && selection < save_selection) {
                operations[selection - 1](students);
            } else {
                write_line("您输入的菜单有误。请重新输入！");
            }
        }
    } catch (const end_of_input&) {
        write_text("\n");
    }
    write_text(closing_lines);
    flush_output();
    return 0;
}
