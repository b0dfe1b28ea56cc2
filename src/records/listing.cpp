#include "console/console.h"
#include "records/key.h"
#include "records/student.h"

namespace {

constexpr const char* header_line =
    "学号\t姓名\t年龄\t性别\t出生年月\t地址\t\t电话号码\t\tE-mail地址\t";

struct row_column {
    student_field field;
    const char* separator;
};

constexpr row_column row_columns[] = {
    {&student::num, "\t"},         {&student::name, "\t"},      {&student::age, "\t"},
    {&student::sex, "\t"},         {&student::birth, "\t\t"},   {&student::address, "\t\t"},
    {&student::phone, "\t\t"},     {&student::email, "\t\n"},
};

void print_student_row(const student& record)
{
    for (const row_column& column : row_columns) {
        write_text(record.*column.field);
        write_text(column.separator);
    }
}

void show_matches(const student* students, student_field key_field, const char* prompt)
{
    clear_screen();
    if (count == 0) {
        write_line("当前已存学生信息为0个,无法查询!!!");
        return;
    }
    char key[field_size];
    read_key(prompt, key);
    int first = table_find(students, 0, key_field, key);
    for (int i = first; i >= 0; i = table_find(students, i + 1, key_field, key)) {
        write_line(header_line);
        print_student_row(students[i]);
    }
    if (first < 0) report_no_match();
}

}  // namespace

void student_printf(student* students)
{
    clear_screen();
    if (count == 0) {
        write_line("当前已存学生信息为0个");
        return;
    }
    write_line(header_line);
    for (int i = 0; i < count; ++i) print_student_row(students[i]);
}

void student_find_num(student* students)
{
    show_matches(students, &student::num, "请输入你想要查看的学生学号");
}

void student_find_name(student* students)
{
    show_matches(students, &student::name, "请输入你想要查看的学生名字");
}
