#include "storage/data_file_reader.h"

#include <cstring>

#include "text/encoding.h"

std::string_view stored_text(const char* field)
{
    const char* zero = static_cast<const char*>(std::memchr(field, 0, field_size));
    return std::string_view(field, zero != nullptr ? static_cast<std::size_t>(zero - field) : field_size);
}

void append_shown_text(const char* field, std::string& out)
{
    append_printable_gb18030(stored_text(field), out);
}

field_problem check_stored_field(const char* field)
{
    std::string_view text = stored_text(field);
    if (text.size() == field_size) return field_problem::no_terminator;
    for (std::size_t i = text.size(); i < field_size; ++i) {
        if (field[i] != 0) return field_problem::bytes_after_terminator;
    }
    // A control byte counts wherever it stands; a C1 control only as a whole character.
    for (char byte : text) {
        if (is_control_byte(static_cast<unsigned char>(byte))) return field_problem::control_character;
    }
    gb18030_checker checker;
    for (char byte : text) checker.feed(static_cast<unsigned char>(byte));
    if (checker.has_control()) return field_problem::control_character;
    return checker.valid() ? field_problem::none : field_problem::not_gb18030;
}

bool file_has_problems(std::string_view file)
{
    if (file.size() % record_size != 0) return true;
    for (std::size_t at = 0; at < file.size(); at += field_size) {
        if (check_stored_field(file.data() + at) != field_problem::none) return true;
    }
    return false;
}
