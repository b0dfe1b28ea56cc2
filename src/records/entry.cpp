#include <cstring>

#include "console/console.h"
#include "records/student.h"

namespace {

struct field_prompt {
    student_field field;
    const char* prompt;
};

constexpr field_prompt entry_prompts[] = {
    {&student::num, "请输入学生学号"},
    {&student::name, "请输入学生姓名"},
    {&student::age, "请输入学生年龄"},
    {&student::sex, "请输入学生性别(m/f)"},
    {&student::birth, "请输入学生出生年月"},
    {&student::address, "请输入学生家庭住址"},
    {&student::phone, "请输入学生的11位手机号码"},
    {&student::email, "请输入学生邮箱地址"},
};

}  // namespace

void input(student* students)
{
    clear_screen();
    if (count >= table_capacity) {
        write_line("当前已存学生信息为100个,已满,无法录入!!!");
        return;
    }
    write_line("请输入要添加的学生信息");
    // The record joins the table only once every field is in.
    student entered{};
    for (const field_prompt& entry : entry_prompts) {
        char(&field)[field_size] = entered.*entry.field;
        do {
            prompt_token(entry.prompt, field, field_size);
        } while (entry.field == &student::phone && std::strlen(field) != phone_length);
    }
    students[count] = entered;
    ++count;
}
