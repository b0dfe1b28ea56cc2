/*
 * Cleans a record field by field, and sorts records by their flaws, damage before padding.
 */
#include "storage/padding.h"

#include <cstring>

void clear_padding(char* record)
{
    for (std::size_t at = 0; at < record_size; at += field_size) {
        char* field = record + at;
        std::size_t length = strnlen(field, field_size);
        // With 5 characters in 20 bytes, 15 are zeroed; without a terminator, none.
        std::memset(field + length, 0, field_size - length);
    }
}

record_state judge_record(const char* record)
{
    record_flaws flaws = flaws_of_record(record);
    if (flaws.problems) return record_state::damaged;
    return flaws.padding ? record_state::padded : record_state::sound;
}
