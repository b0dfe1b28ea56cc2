/*
 * Changes one field of each record whose num or name equals a typed key. The two entry points
 * differ only in key field and wording: alter_matches finds the records, and alter_record asks,
 * for each one, which field to change and its new value. The new text goes straight into the table
 * in memory, and nothing here saves it.
 */
#include "console/console.h"
#include "records/key.h"
#include "records/student.h"
#include "records/typed_field.h"

namespace {

// The fields a modification may change, by type number 1 to 6.
constexpr student_field changeable_fields[] = {
    &student::age, &student::sex, &student::birth, &student::address, &student::phone, &student::email,
};
constexpr int changeable_count = sizeof changeable_fields / sizeof changeable_fields[0];

struct alter_texts {
    const char* key_prompt;
    const char* caution;  // holds its own line ends
    const char* value_prompt;
};

constexpr alter_texts by_number = {
    "请输入您想要修改的学生学号",
    "您确定要修改学生的信息吗？\n如",
    "请输入您想要修改后的数据",
};

constexpr alter_texts by_name = {
    "请输入你想要修改的学生名字",
    "你确定要修改学生的信息吗？\n如果不确定的话,请关掉本程序.\n",
    "请输入您修改后的数据",
};

// One call changes at most one field. An invalid choice leaves this record as it was, and
// alter_matches goes on to the next match.
void alter_record(student& record, const alter_texts& texts)
{
    write_text(texts.caution);
    write_line("请选择要修改的学生信息类型");
    write_line("1.年龄2.性别3.出生年月4.地址5.电话号码6.E-mail地址");
    int type = 0;
    bool is_number = read_integer(type);
    // Only 1 to changeable_count may pass, as type - 1 indexes changeable_fields: 3 picks index 2,
    // the birth field.
    if (!is_number || type < 1 || type > changeable_count) {
        write_line(texts.value_prompt);
        write_line("无效的选择!!!请重新输入!!!");
        if (!is_number) discard_pending_input();  // what was typed instead of a number
        return;
    }
    // The token read zero-fills the field, so nothing of a longer old value stays.
    prompt_field(texts.value_prompt, record.*changeable_fields[type - 1]);
}

void alter_matches(student* students, student_field key_field, const alter_texts& texts)
{
    clear_screen();
    if (count == 0) {
        write_line("当前已存学生信息为0个,无法修改!!!");
        return;
    }
    char key[field_size];
    read_key(texts.key_prompt, key);
    int first = table_find(students, 0, key_field, key);
    // Changing a record while searching is sound because num and name, the only key fields used,
    // are not among changeable_fields: no record starts or stops matching on the way.
    for (int i = first; i >= 0; i = table_find(students, i + 1, key_field, key)) {
        alter_record(students[i], texts);
    }
    if (first < 0) report_no_match();
}

}  // namespace

void student_alter_num(student* students)
{
    alter_matches(students, &student::num, by_number);
}

void student_alter_name(student* students)
{
    alter_matches(students, &student::name, by_name);
}
