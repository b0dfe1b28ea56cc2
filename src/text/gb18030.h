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
#include <string_view>

#include "text/ascii.h"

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
            bool pairs =
                words::none_ascii(word) && !words::has_zero_byte(~word) && !words::has_zero_byte(word ^ words::highs);
            if (!ascii && !pairs) break;
            i += words::size;
        }
        if (i == text.size()) break;
        auto octet = static_cast<unsigned char>(text[i]);
        if (octet >= lowest && octet < 0x7F) continue;
        if (octet < 0x81 || octet == 0xFF || i + 1 == text.size()) return false;
        auto trail = static_cast<unsigned char>(text[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    }
    return true;
}

namespace plain {

bool is_plain_gbk(std::string_view text, unsigned char lowest = 0x20);

}  // namespace plain
