// GB18030, the program's encoding: one byte below 0x80; two bytes, a lead
// (81-FE) and a trail (40-7E or 80-FE); or four, lead, digit (30-39), lead,
// digit, within the ranges that map to Unicode (the BMP up to 84 31 A4 39,
// the other planes from 90 30 81 30 to E3 32 9A 35). What the checkers, the
// keys and the converters know of these forms is written here once.
//
// is_plain_gbk comes twice: inline below the fast way, eight bytes at a time,
// which the program uses; gb18030.cpp states the same rule a character at a
// time (plain::is_plain_gbk), which the tests hold the fast one to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/ascii.h"

constexpr bool is_gb18030_lead(unsigned char octet)
{
    return octet >= 0x81 && octet <= 0xFE;
}

// The second byte of a two-byte character.
constexpr bool is_gb18030_trail(unsigned char octet)
{
    return (octet >= 0x40 && octet <= 0x7E) || (octet >= 0x80 && octet <= 0xFE);
}

// The second and the fourth byte of a four-byte character.
constexpr bool is_gb18030_digit(unsigned char octet)
{
    return octet >= 0x30 && octet <= 0x39;
}

// Whether octet is a byte that no character's later byte can be (below 0x30,
// 0x3A to 0x3F, DEL, 0xFF): however the bytes before it are read, even as
// bytes that are not GB18030, a character ends before it.
constexpr bool never_continues_gb18030(unsigned char octet)
{
    return !is_gb18030_trail(octet) && !is_gb18030_digit(octet);
}

// The bytes of the character that starts with lead and second: 1 when lead
// is no lead byte (ASCII, 0x80, 0xFF), 4 when second is a digit, else 2.
constexpr std::size_t gb18030_sequence_length(unsigned char lead, unsigned char second)
{
    if (!is_gb18030_lead(lead)) return 1;
    return is_gb18030_digit(second) ? 4 : 2;
}

// The bytes of the whole GB18030 character at text[at] (2 or 4), or 1 where
// none starts there (ASCII, a stray byte, a character cut short).
inline std::size_t gb18030_character_length(std::string_view text, std::size_t at)
{
    auto octet = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    std::size_t left = text.size() - at;
    if (left < 2 || !is_gb18030_lead(octet(0))) return 1;
    if (is_gb18030_trail(octet(1))) return 2;
    bool four = left >= 4 && is_gb18030_digit(octet(1)) && is_gb18030_lead(octet(2)) && is_gb18030_digit(octet(3));
    return four ? 4 : 1;
}

// A character's bytes read as one big-endian number: the form by which the
// tables of characters know it.
inline std::uint32_t gb18030_form_number(std::string_view character)
{
    std::uint32_t form = 0;
    for (char octet : character) form = form << 8 | static_cast<unsigned char>(octet);
    return form;
}

// A four-byte form's place among them all, from 81 30 81 30 on: its bytes
// count as the digits of a number whose bases are their ranges.
constexpr long gb18030_four_byte_index(unsigned char first, unsigned char second, unsigned char third,
                                       unsigned char fourth)
{
    return (((first - 0x81L) * 10 + (second - 0x30)) * 126 + (third - 0x81)) * 10 + (fourth - 0x30);
}

// Whether the four-byte form of that place maps to Unicode: the first ones
// to the rest of the BMP (U+0080 on, up to 84 31 A4 39 for U+FFFF), those
// from 90 30 81 30 to the other planes (U+10000 to U+10FFFF at E3 32 9A 35).
constexpr bool is_mapped_four_byte_index(long index)
{
    constexpr long bmp_last = 39419;
    constexpr long planes_first = 189000;
    constexpr long planes_last = planes_first + 0xFFFFF;
    return index <= bmp_last || (index >= planes_first && index <= planes_last);
}

// Whether text is only printable ASCII (from lowest to 0x7E) and two-byte
// GBK characters: what nearly every field holds, and what needs no decoding to
// be judged, for no control and no invisible character has a two-byte form.
// Eight bytes at a time where they are all printable ASCII, or all lead and
// second bytes from 0x81 to 0xFE (four whole characters, for i stands at one's
// start), and one character at a time elsewhere.
inline bool is_plain_gbk(std::string_view text, unsigned char lowest = 0x20)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        while (i + words::size <= text.size()) {
            std::uint64_t word = words::load(text.data() + i);
            bool ascii = words::all_printable_ascii(word, lowest);
            if (!ascii && !words::all_pair_bytes(word)) break;
            i += words::size;
        }
        if (i == text.size()) break;
        auto octet = static_cast<unsigned char>(text[i]);
        if (octet >= lowest && octet < 0x7F) continue;
        if (!is_gb18030_lead(octet) || i + 1 == text.size()) return false;
        if (!is_gb18030_trail(static_cast<unsigned char>(text[++i]))) return false;
    }
    return true;
}

namespace plain {

bool is_plain_gbk(std::string_view text, unsigned char lowest = 0x20);

}  // namespace plain
