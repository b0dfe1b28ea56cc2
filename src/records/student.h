// The student record, the record table and the operations reached from the menu.
//
// The names here (`student`, `count`, `input`, `student_printf`,
// `student_find_num`, ... and `filewrite` in storage/) are the program's
// established names, which its maintainers and documents use, so they stay as
// they are even where a newer name would read better (`student_printf` prints
// nothing with printf). `count` is the one program-wide variable, by design:
// every operation reads it, only entry and deletion change it.
#pragma once

#include <cstddef>

constexpr std::size_t field_size = 20;  // 19 bytes of text and the terminator
constexpr int table_capacity = 100;
constexpr std::size_t phone_length = 11;  // a phone number's digits, exactly

struct student {
    char num[field_size];
    char name[field_size];
    char age[field_size];
    char sex[field_size];
    char birth[field_size];
    char address[field_size];
    char phone[field_size];
    char email[field_size];
};

// One of the eight text fields of a record.
using student_field = char (student::*)[field_size];

// The fields in record order, as a record is listed and stored.
constexpr int field_count = 8;
constexpr student_field record_fields[field_count] = {
    &student::num, &student::name, &student::age, &student::sex,
    &student::birth, &student::address, &student::phone, &student::email,
};

// The column headings, in record order, as listings and the CSV name them.
constexpr const char* field_headings[field_count] = {
    "学号", "姓名", "年龄", "性别", "出生年月", "地址", "电话号码", "E-mail地址",
};

// Number of records in use: slots 0 to count - 1 of the table, in order of entry.
extern int count;

// The index of the first record, from slot `from` on, whose key field holds exactly
// the bytes of key (case-sensitive, no trimming, no prefix match); -1 when none does.
// Every field, and key, holds zero bytes after its text.
int table_find(const student* students, int from, student_field key_field, const char (&key)[field_size]);

// Removes the record at index, moving the later records down one slot.
void table_remove(student* students, int index);

// The operations of the menu; each takes the table and talks to the user itself.
void input(student* students);
void student_printf(student* students);
void student_find_num(student* students);
void student_find_name(student* students);
void student_alter_num(student* students);
void student_alter_name(student* students);
void student_delete_num(student* students);
void student_delete_name(student* students);
