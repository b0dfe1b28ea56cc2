/*
 * Prints records as rows, either the whole table or those whose num or name equals a typed key.
 * Both ways go through print_student_row to print_listing_row, which hands the console pointers to
 * the record's own fields and the separators in one call. The table is only read, and count
 * decides how much of it is looked at.
 */
#include <string_view>

#include "console/console.h"
#include "records/key.h"
#include "records/listing.h"
#include "records/student.h"

namespace {

constexpr const char* header_line =
    "学号\t姓名\t年龄\t性别\t出生年月\t地址\t\t电话号码\t\tE-mail地址\t";

// What follows each field in a row: tabs, and the line end after the last.
constexpr std::string_view separators[field_count] = {"\t", "\t", "\t", "\t", "\t\t", "\t\t", "\t\t", "\t\n"};

void print_student_row(const student& record)
{
    const char* fields[field_count];
    for (int i = 0; i < field_count; ++i) fields[i] = record.*record_fields[i];
    print_listing_row(fields);
}

void show_matches(const student* students, student_field key_field, const char* prompt)
{
    clear_screen();
    // Checked before the prompt, so no key is asked for when nothing could match.
    if (count == 0) {
        write_line("当前已存学生信息为0个,无法查询!!!");
        return;
    }
    char key[field_size];
    read_key(prompt, key);
    int first = table_find(students, 0, key_field, key);
    // Each search starts one slot after the last match, so records sharing a key are all shown:
    // with matches in slots 2 and 5 the searches start at 0, 3 and 6, and the last gives -1.
    for (int i = first; i >= 0; i = table_find(students, i + 1, key_field, key)) {
        print_listing_header();
        print_student_row(students[i]);
    }
    // Asks first, not i, which is negative after the loop even when rows were printed.
    if (first < 0) report_no_match();
}

}  // namespace

void print_listing_header()
{
    write_line(header_line);
}

// One call for the row: the console keeps each field's converted form.
void print_listing_row(const char* const (&fields)[field_count])
{
    static_assert(field_size == stored_field_size, "records store fields as the console writes them");
    write_fields(fields, separators, field_count);
}

std::string_view listing_separator(int field)
{
    // field runs from 0 to field_count - 1; 4, the birth field, gives two tabs.
    return separators[field];
}

void print_empty_listing()
{
    write_line("当前已存学生信息为0个");
}

void student_printf(student* students)
{
    clear_screen();
    if (count == 0) {
        print_empty_listing();
        return;
    }
    print_listing_header();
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
