/*
 * Judges, clears and shows the 20-byte fields of saved records. All three start from stored_text,
 * which ends the text at the first zero byte, so they agree on where padding begins. No state is
 * kept between calls, and the views point into the caller's bytes.
 */
#include "storage/stored_field.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/gb18030.h"
#include "text/printable_text.h"
#include "text/text_checkers.h"

namespace {

// The field's text: its bytes up to the first zero byte, all 20 when it has none.
std::string_view stored_text(const char* field)
{
    std::size_t length = 0;
    while (length < field_size && field[length] != 0) ++length;
    return std::string_view(field, length);
}

bool is_ascii(std::string_view text)
{
    // Where char is signed, bytes from 0x80 up are negative, and without the cast none would pass
    // this test.
    return std::none_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
}

field_problem problem_of_text(std::string_view text)
{
    // A length of 20 means that no zero byte was found, so this comes before the text rules and
    // the longest sound text is 19 bytes.
    if (text.size() == field_size) return field_problem::no_terminator;
    return problem_of(first_fault(text, stored_rules));
}

bool is_padded(const char* field, std::string_view text)
{
    // The range starts at the terminator, which is zero and never counts; a full field leaves it
    // empty, so it is not padded.
    return std::any_of(field + text.size(), field + field_size, [](char byte) { return byte != 0; });
}

}  // namespace

field_shape stored_field_shape(const char* field)
{
    std::string_view text = stored_text(field);
    field_shape shape;
    shape.length = text.size();
    shape.problem = problem_of_text(text);
    shape.padded = is_padded(field, text);
    shape.ascii = is_ascii(text);
    shape.comma_or_quote = holds_comma_or_quote(text);
    return shape;
}

field_problem check_stored_field(const char* field)
{
    return stored_field_shape(field).problem;
}

field_problem problem_of(field_fault fault)
{
    switch (fault) {
    case field_fault::empty: return field_problem::empty;
    case field_fault::control_character: return field_problem::control_character;
    case field_fault::not_gb18030: return field_problem::not_gb18030;
    case field_fault::invisible_character: return field_problem::invisible_character;
    // Rules that stored_rules does not ask: a stored field may hold a space,
    // and its length is told by its bytes.
    case field_fault::none:
    case field_fault::white_space:
    case field_fault::too_long:
    case field_fault::wrong_phone_length: break;
    }
    return field_problem::none;
}

void clear_padding(char* record)
{
    for (std::size_t at = 0; at < record_size; at += field_size) {
        std::string_view text = stored_text(record + at);
        // A 5-byte text in the second field has bytes 25 to 39 of the record zeroed.
        std::fill(record + at + text.size(), record + at + field_size, '\0');
    }
}

bool holds_comma_or_quote(std::string_view text)
{
    return text.find_first_of(",\"") != std::string_view::npos;
}

void append_shown_text(const char* field, std::string& out)
{
    std::string_view text = stored_text(field);
    if (is_plain_gbk(text)) {
        out += text;
    } else {
        append_printable_gb18030(text, out);
    }
}
