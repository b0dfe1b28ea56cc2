// How many columns a terminal gives a text: two for a wide or full-width
// character (Chinese, Japanese and Korean characters, the full-width forms),
// one for any other. The table is text/wide_ranges.h, made from Unicode's
// data by its script.
#pragma once

#include <cstddef>
#include <string_view>

bool is_wide_code_point(char32_t code_point);

// The columns of GB18030 text, the program's encoding; a byte that starts no
// whole character counts one column, as a terminal shows it as one sign.
std::size_t gb18030_display_width(std::string_view text);

// The columns of UTF-8 text; a byte that is not part of a well-formed
// character counts one column.
std::size_t utf8_display_width(std::string_view text);

// The columns of text in either encoding.
inline std::size_t display_width(std::string_view text, bool utf8)
{
    return utf8 ? utf8_display_width(text) : gb18030_display_width(text);
}
