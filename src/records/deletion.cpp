#include "console/console.h"
#include "records/key.h"
#include "records/student.h"

namespace {

// Removes the first record whose key field matches; later ones with the same key stay.
void delete_first_match(student* students, student_field key_field, const char* prompt)
{
    clear_screen();
    char key[field_size];
    read_key(prompt, key);
    int found = table_find(students, 0, key_field, key);
    if (found < 0) {
        write_line("抱歉!!!没有你所需要删除的学生信息!");
        return;
    }
    table_remove(students, found);
    write_line("你已经删除成功");
}

}  // namespace

void student_delete_num(student* students)
{
    delete_first_match(students, &student::num, "请输入你想要删除学生的学号");
}

void student_delete_name(student* students)
{
    delete_first_match(students, &student::name, "请输入你想要删除学生的姓名");
}
