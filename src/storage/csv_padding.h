// The white space a spreadsheet or a typist leaves around a field, which
// csv_rows takes off: spaces, tabs (where the tab does not separate fields)
// and the ideographic space, found by whole characters of GB18030, so that
// A1 A1 standing across two characters is not one.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/gb18030.h"

// The kinds of padding, one bit each.
enum csv_padding_kind : unsigned { padding_space = 1, padding_tab = 2, padding_ideographic = 4 };

// The room a run of padding inside a field is kept in: one byte more than a
// field keeps, so that a longer run always makes its field longer.
constexpr std::size_t csv_padding_room = 21;

// The bytes of the character starting at text[at]: a lead byte takes the
// next, or three when the next is a digit (a four-byte character), as far as
// the text goes.
inline std::size_t csv_unit_length(std::string_view text, std::size_t at)
{
    if (at + 1 == text.size()) return 1;
    std::size_t length =
        gb18030_sequence_length(static_cast<unsigned char>(text[at]), static_cast<unsigned char>(text[at + 1]));
    return length < text.size() - at ? length : text.size() - at;
}

// The kind of padding a character is, or 0.
inline unsigned csv_padding_of(std::string_view unit, char separator)
{
    if (unit.size() == 1) {
        if (unit[0] == ' ') return padding_space;
        return unit[0] == '\t' && separator != '\t' ? padding_tab : 0u;
    }
    return unit == "\xA1\xA1" ? padding_ideographic : 0u;
}

// One character of each kind of padding in kinds, in the order of the kinds.
template <typename Take>
void for_each_padding(unsigned kinds, Take take)
{
    if ((kinds & padding_space) != 0) take(std::string_view(" "));
    if ((kinds & padding_tab) != 0) take(std::string_view("\t"));
    if ((kinds & padding_ideographic) != 0) take(std::string_view("\xA1\xA1"));
}

// The bytes that may be the first or the last of padding, a table so that
// the look at both ends of every field costs two loads.
struct csv_padding_ends {
    bool is[256] = {};
    constexpr csv_padding_ends()
    {
        is[static_cast<unsigned char>(' ')] = true;
        is[static_cast<unsigned char>('\t')] = true;
        is[0xA1] = true;
    }
};
inline constexpr csv_padding_ends csv_padding_end_bytes{};

// Whether a byte may be the first or the last of padding.
inline bool may_pad(char byte)
{
    return csv_padding_end_bytes.is[static_cast<unsigned char>(byte)];
}

// The field without the padding around it.
inline std::string_view csv_trimmed(std::string_view field, char separator)
{
    if (field.empty() || (!may_pad(field.front()) && !may_pad(field.back()))) return field;  // nearly every field
    std::size_t at = 0;
    while (at < field.size()) {
        std::size_t unit = csv_unit_length(field, at);
        if (csv_padding_of(field.substr(at, unit), separator) == 0) break;
        at += unit;
    }
    field.remove_prefix(at);
    if (field.empty()) return field;
    if (!may_pad(field.back())) return field;
    std::size_t end = 0;  // of the last character that is not padding
    for (at = 0; at < field.size();) {
        std::size_t unit = csv_unit_length(field, at);
        if (csv_padding_of(field.substr(at, unit), separator) == 0) end = at + unit;
        at += unit;
    }
    return field.substr(0, end);
}
