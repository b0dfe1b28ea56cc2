#include "console/console.h"
#include "records/field_rules.h"
#include "records/student.h"
#include "records/typed_field.h"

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
        write_line(table_full_text());
        return;
    }
    write_line("请输入要添加的学生信息");
    // The record joins the table only once every field is in.
    student entered{};
    for (const field_prompt& entry : entry_prompts) {
        char(&field)[field_size] = entered.*entry.field;
        // The phone is asked again, with no word of why, until it has its length.
        unsigned rules = entry.field == &student::phone ? unsigned{rule_phone_length} : 0u;
        do {
            prompt_field(entry.prompt, field);
        } while (first_fault(field, rules) != field_fault::none);
    }
    students[count] = entered;
    ++count;
}
