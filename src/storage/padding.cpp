#include "storage/padding.h"

#include <cstring>

void clear_padding(char* record)
{
    for (std::size_t at = 0; at < record_size; at += field_size) {
        char* field = record + at;
        std::size_t length = strnlen(field, field_size);
        std::memset(field + length, 0, field_size - length);
    }
}

record_state judge_record(const char* record)
{
    if (!record_has_problems(record)) return record_state::sound;
    char cleaned[record_size];
    std::memcpy(cleaned, record, record_size);
    clear_padding(cleaned);
    if (record_has_problems(cleaned)) return record_state::damaged;
    return record_state::padded;
}
