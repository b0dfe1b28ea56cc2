#include "storage/stored_field.h"

#include <cstring>

#include "text/encoding.h"

namespace {

constexpr char zeros[field_size] = {};

// Printable ASCII is what most of a file holds: it needs no decoding.
bool is_plain_ascii(std::string_view text)
{
    for (char byte : text) {
        unsigned char octet = static_cast<unsigned char>(byte);
        if (octet < 0x20 || octet >= 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string_view stored_text(const char* field)
{
    const char* zero = static_cast<const char*>(std::memchr(field, 0, field_size));
    return std::string_view(field, zero != nullptr ? static_cast<std::size_t>(zero - field) : field_size);
}

void append_shown_text(const char* field, std::string& out)
{
    std::string_view text = stored_text(field);
    if (is_plain_ascii(text)) {
        out += text;
    } else {
        append_printable_gb18030(text, out);
    }
}

field_problem check_stored_field(const char* field)
{
    std::string_view text = stored_text(field);
    if (text.size() == field_size) return field_problem::no_terminator;
    if (std::memcmp(field + text.size(), zeros, field_size - text.size()) != 0) {
        return field_problem::bytes_after_terminator;
    }
    if (text.empty()) return field_problem::empty;
    if (is_plain_ascii(text)) return field_problem::none;
    // A control byte counts wherever it stands; a C1 control only as a whole character.
    for (char byte : text) {
        if (is_control_byte(static_cast<unsigned char>(byte))) return field_problem::control_character;
    }
    gb18030_checker checker;
    for (char byte : text) checker.feed(static_cast<unsigned char>(byte));
    if (checker.has_control()) return field_problem::control_character;
    return checker.valid() ? field_problem::none : field_problem::not_gb18030;
}

bool record_has_problems(const char* bytes)
{
    for (std::size_t at = 0; at < record_size; at += field_size) {
        if (check_stored_field(bytes + at) != field_problem::none) return true;
    }
    return false;
}
