#include "records/student.h"

#include <cstring>

int count = 0;

bool field_matches(const char (&field)[field_size], const char* key)
{
    return std::strcmp(field, key) == 0;
}

void field_store(char (&field)[field_size], const char* text)
{
    std::strncpy(field, text, field_size - 1);  // strncpy pads with zeros
    field[field_size - 1] = '\0';
}

void table_remove(student* students, int index)
{
    for (int i = index; i + 1 < count; ++i) students[i] = students[i + 1];
    students[count - 1] = student{};
    --count;
}
