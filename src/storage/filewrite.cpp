#include "storage/filewrite.h"

#include "console/console.h"
#include "storage/data_file.h"

namespace {

constexpr const char* data_file_name = "1.txt";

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

const char* outcome_text(save_result result)
{
    switch (result) {
    case save_result::saved: return count == 0 ? "没有文件，无法保存" : "数据存储完毕";
    case save_result::cannot_open: return "文件打开错误,信息未能保存";
    case save_result::write_failed: break;
    }
    return "数据存储失败,信息未能保存";
}

}  // namespace

void filewrite(student* students)
{
    if (ask_yes_or_no() == 'n') return;
    write_line(outcome_text(append_records(data_file_name, students, count)));
    pause_for_key();
}
