// The rules of UTF-8 stated plainly, for the tests to hold the fast ways to,
// and the end of a block's whole characters.
#include "text/utf8.h"

#include <algorithm>

std::size_t whole_utf8_characters(std::string_view text)
{
    // The last character's lead stands at most three bytes before the end.
    auto byte = [text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    std::size_t lead_at = text.size();
    while (lead_at > 0 && text.size() - lead_at < 3 && is_utf8_continuation(byte(lead_at - 1))) --lead_at;
    if (lead_at == 0) return text.size();
    --lead_at;
    auto length = static_cast<std::size_t>(utf8_sequence_length(byte(lead_at)));
    return lead_at + length > text.size() ? lead_at : text.size();
}

namespace {

// The code points a form of each length may hold: a smaller one has a shorter
// form (this one would be overlong), and none is beyond U+10FFFF.
constexpr char32_t first_of_length[] = {0, 0, 0x80, 0x800, 0x10000};
constexpr char32_t last_of_length[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};

bool is_surrogate(char32_t code_point)
{
    return code_point >= 0xD800 && code_point <= 0xDFFF;
}

}  // namespace

// The lead's bits, then six from each continuation byte. A byte the text
// lacks may be any continuation byte: the code points the character may still
// become run from all of them 0x80 to all of them 0xBF, and it is cut when
// one of those would be well-formed.
utf8_character plain::decode_utf8_character(std::string_view text)
{
    constexpr utf8_character broken{utf8_character::form::broken, 1, 0};
    auto lead = static_cast<unsigned char>(text[0]);
    auto length = static_cast<std::size_t>(utf8_sequence_length(lead));
    if (length == 0) return broken;
    if (length == 1) return {utf8_character::form::whole, 1, lead};
    char32_t smallest = utf8_lead_bits(lead);
    char32_t largest = smallest;
    for (std::size_t i = 1; i < length; ++i) {
        unsigned bits_there = 0, bits_lacking = 0x3F;
        if (i < text.size()) {
            auto byte = static_cast<unsigned char>(text[i]);
            if (!is_utf8_continuation(byte)) return broken;
            bits_there = bits_lacking = byte & 0x3Fu;
        }
        smallest = smallest << 6 | bits_there;
        largest = largest << 6 | bits_lacking;
    }
    char32_t low = std::max(smallest, first_of_length[length]);
    char32_t high = std::min(largest, last_of_length[length]);
    bool may_be_well_formed = low <= high && !(is_surrogate(low) && is_surrogate(high));
    if (!may_be_well_formed) return broken;
    if (text.size() < length) return {utf8_character::form::cut, text.size(), 0};
    return {utf8_character::form::whole, length, smallest};
}

std::ptrdiff_t plain::decode_utf8(std::string_view utf8, char32_t* code_points)
{
    char32_t* next = code_points;
    while (!utf8.empty()) {
        utf8_character character = decode_utf8_character(utf8);
        if (character.is != utf8_character::form::whole) return -1;
        *next++ = character.code_point;
        utf8.remove_prefix(character.length);
    }
    return next - code_points;
}
