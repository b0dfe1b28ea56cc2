#include "records/student.h"

#include <cstring>

int count = 0;

int table_find(const student* students, int from, student_field key_field, const char (&key)[field_size])
{
    // Fields and keys are zero after their text, so comparing all their bytes
    // is comparing their texts, and cheaper.
    for (int i = from; i < count; ++i) {
        if (std::memcmp(students[i].*key_field, key, field_size) == 0) return i;
    }
    return -1;
}

void table_remove(student* students, int index)
{
    for (int i = index; i + 1 < count; ++i) students[i] = students[i + 1];
    students[count - 1] = student{};
    --count;
}
