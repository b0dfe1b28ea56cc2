// The columns of a text, from the table of wide characters.
#include "text/display_width.h"

#include "text/gb18030.h"
#include "text/range_tables.h"
#include "text/utf8.h"
#include "text/wide_ranges.h"

// Both scans walk the text character by character, adding two columns for a character found in a
// range table, by GB18030 form number or by code point, and one otherwise.
bool is_wide_code_point(char32_t code_point)
{
    return ranges_hold(wide::code_point_ranges, code_point);
}

std::size_t gb18030_display_width(std::string_view text)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = gb18030_character_length(text, at);
        // Length 1 skips the lookup; bytes D6 D0 are looked up as 0xD6D0, without decoding to
        // Unicode.
        bool wide = length > 1 && ranges_hold(wide::gb18030_ranges, gb18030_form_number(text.substr(at, length)));
        width += wide ? 2 : 1;
        at += length;
    }
    return width;
}

std::size_t utf8_display_width(std::string_view text)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        utf8_character character = plain::decode_utf8_character(text.substr(at));
        bool whole = character.is == utf8_character::form::whole;
        width += whole && is_wide_code_point(character.code_point) ? 2 : 1;
        // Stepping one byte past a malformed start keeps the next character findable: E4 B8 41
        // counts three columns.
        at += whole ? character.length : 1;
    }
    return width;
}
