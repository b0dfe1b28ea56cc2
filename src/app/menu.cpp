#include "app/menu.h"

#include <cstring>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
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

using operation = void (*)(student*);

// Selections 1 to 8, in order; 9 saves.
constexpr operation operations[] = {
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

// What a run of the menu keeps: its save, and for an edited file whether the
// table holds changes that no save has stored.
struct session {
    std::function<bool(student*)> save;  // whether the table is now stored
    const std::string* edited = nullptr;  // the edited file's name; none in the plain dialogue
    bool unsaved = false;
};

// Marks the session's table changed when the operation it watches changed
// it, also when the input ends inside the operation. The table is compared,
// not told: a refused or aborted operation, or a value changed to itself,
// leaves it as it was.
class change_watch {
public:
    change_watch(const student* students, session& state)
        : students_(students), before_(students, students + count), state_(state)
    {
    }
    ~change_watch()
    {
        if (!unchanged()) state_.unsaved = true;
    }
    change_watch(const change_watch&) = delete;
    change_watch& operator=(const change_watch&) = delete;

private:
    // An empty snapshot has no storage to compare (memcmp takes no null).
    bool unchanged() const
    {
        if (before_.size() != static_cast<std::size_t>(count)) return false;
        return before_.empty() || std::memcmp(before_.data(), students_, before_.size() * sizeof(student)) == 0;
    }

    const student* students_;
    std::vector<student> before_;
    session& state_;
};

// Whether leaving now loses changes: only an edited file's are kept count of.
bool loses_changes(const session& state)
{
    return state.edited != nullptr && state.unsaved;
}

// Only an edited file's changes are watched: the plain dialogue, whose
// selection 10 always leaves, pays nothing for it.
void run_operation(operation chosen, student* students, session& state)
{
    if (state.edited == nullptr) {
        chosen(students);
        return;
    }
    change_watch watch(students, state);
    chosen(students);
}

// Whether selection 10 leaves: at once, unless changes would be lost; then
// when the answer is y. The answer is read as the save's question reads it.
bool may_leave(const session& state)
{
    if (!loses_changes(state)) return true;
    for (;;) {
        write_line("表中有未保存的修改,确定要退出吗?(y/n)");
        char answer = read_character();
        discard_pending_input();
        if (answer == 'y' || answer == 'n') return answer == 'y';
    }
}

// The menu until the user leaves or the input ends.
void run_menu(student* students, session& state)
{
    for (;;) {
        write_text(menu_box);
        int selection = 0;
        bool is_number = read_integer(selection);
        discard_pending_input();
        if (is_number && selection == leave_selection) {
            if (may_leave(state)) return;
        } else if (is_number && selection == save_selection) {
            if (state.save(students)) state.unsaved = false;
        } else if (is_number && selection >= 1 && selection < save_selection) {
            run_operation(operations[selection - 1], students, state);
        } else {
            write_line("您输入的菜单有误。请重新输入！");
        }
    }
}

int run(student* students, session& state)
{
    bool input_ended = false;
    try {
        run_menu(students, state);
    } catch (const end_of_input&) {
        write_text("\n");
        input_ended = true;
    }
    write_text(closing_lines);
    flush_output();
    if (!input_ended || !loses_changes(state)) return 0;
    report(*state.edited + ": 表中有未保存的修改,没有保存");
    return status_unsaved;
}

}  // namespace

int run_session(student* students, const std::function<void(student*)>& save)
{
    session plain{[&](student* table) {
        save(table);
        return true;
    }};
    return run(students, plain);
}

int run_edit_session(student* students, const std::string& name, const std::function<bool(student*)>& save)
{
    session edited{save, &name};
    return run(students, edited);
}
