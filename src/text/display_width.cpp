// The columns of a text, from the table of wide characters.
#include "text/display_width.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "text/gb18030.h"
#include "text/utf8.h"
#include "text/wide_ranges.h"

namespace {

// Whether a range table holds key: the first range that does not end before it
// starts at or before it.
template <typename Range, std::size_t size, typename Key>
bool ranges_hold(const Range (&ranges)[size], Key key)
{
    if (key < ranges[0].first) return false;  // all of ASCII, at once
    const Range* end = std::end(ranges);
    const Range* range =
        std::lower_bound(std::begin(ranges), end, key, [](const Range& r, Key k) { return r.last < k; });
    return range != end && range->first <= key;
}

// The bytes of the GB18030 character at text[at], or 1 when no whole one starts there.
std::size_t gb18030_character_length(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    std::size_t left = text.size() - at;
    if (left < 2 || !is_gb18030_lead(byte(0))) return 1;
    if (is_gb18030_trail(byte(1))) return 2;
    bool four = left >= 4 && is_gb18030_digit(byte(1)) && is_gb18030_lead(byte(2)) && is_gb18030_digit(byte(3));
    return four ? 4 : 1;
}

// A character's bytes read as one big-endian number, as the table holds them.
std::uint32_t gb18030_form(std::string_view character)
{
    std::uint32_t form = 0;
    for (char octet : character) form = form << 8 | static_cast<unsigned char>(octet);
    return form;
}

}  // namespace

bool is_wide_code_point(char32_t code_point)
{
    return ranges_hold(wide::code_point_ranges, code_point);
}

std::size_t gb18030_display_width(std::string_view text)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = gb18030_character_length(text, at);
        bool wide = length > 1 && ranges_hold(wide::gb18030_ranges, gb18030_form(text.substr(at, length)));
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
        at += whole ? character.length : 1;
    }
    return width;
}
