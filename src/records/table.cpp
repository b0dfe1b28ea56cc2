#include "records/student.h"

#include <cstring>

int count = 0;

int table_find(const student* students, int from, student_field key_field, const char* key)
{
    for (int i = from; i < count; ++i) {
        if (std::strcmp(students[i].*key_field, key) == 0) return i;
    }
    return -1;
}

void table_remove(student* students, int index)
{
    for (int i = index; i + 1 < count; ++i) students[i] = students[i + 1];
    students[count - 1] = student{};
    --count;
}
