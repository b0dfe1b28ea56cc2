// UTF-8, the console's encoding where the locale or the terminal says so: the
// length of a character from its first byte, and decoding by the rules of a
// well-formed form (no overlong form, no surrogate, nothing beyond U+10FFFF,
// nothing cut short). What the checkers, the keys, the CSV reader and the
// converters know of UTF-8 is written here once.
//
// The decoding comes twice. utf8.cpp states the rules plainly
// (plain::decode_utf8_character: the bits put together, then the code point
// judged). What the program runs is fast: utf8_decoder below, a byte at a
// time, which narrows the range of a character's second byte by its lead
// instead and looks its lead up in a table; utf8_fast.cpp, which decodes
// short texts whole with it; and the skip over runs of Chinese at the end.
// The tests hold the fast ways to the plain one.
#pragma once

#include <cstddef>
#include <string_view>

// The bytes of the character that lead starts: 1 for ASCII, 2 for C2-DF, 3
// for E0-EF, 4 for F0-F4; 0 for a byte that starts none (a continuation byte,
// and C0, C1 and F5-FF, which could start only overlong forms or code points
// beyond U+10FFFF).
constexpr int utf8_sequence_length(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The code point's bits in a lead: after the marks of its length (all of
// ASCII, five of 110xxxxx, four of 1110xxxx, three of 11110xxx).
constexpr unsigned utf8_lead_bits(unsigned char lead)
{
    int length = utf8_sequence_length(lead);
    return length <= 1 ? lead : lead & (0x7Fu >> length);
}

// The bytes after a lead: 10xxxxxx, six bits of the code point each.
constexpr bool is_utf8_continuation(unsigned char octet)
{
    return (octet & 0xC0) == 0x80;
}

// Where the last whole character of text ends: a block read from a file may
// stop inside one.
std::size_t whole_utf8_characters(std::string_view text);

// The character at the start of a text.
struct utf8_character {
    enum class form {
        whole,
        cut,     // the text ends inside it, and its bytes so far may still start a whole one
        broken,  // no well-formed character starts so
    };
    form is;
    std::size_t length;      // whole: its bytes; cut: the bytes there are; broken: 1
    char32_t code_point;     // whole only
};

namespace plain {

// The character at the start of text, which is not empty.
utf8_character decode_utf8_character(std::string_view text);

// What decode_utf8 below does, a character at a time.
std::ptrdiff_t decode_utf8(std::string_view utf8, char32_t* code_points);

}  // namespace plain

// The range of a character's second byte, narrowed by the lead so that no
// overlong form (E0, F0), surrogate (ED) or code point beyond U+10FFFF (F4)
// gets through; every other continuation byte takes 80-BF.
struct utf8_byte_range {
    unsigned char low;
    unsigned char high;
};

constexpr utf8_byte_range utf8_second_byte_range(unsigned char lead)
{
    switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {0x80, 0xBF};
    }
}

// Whether lead starts a three-byte character and narrows nothing (E1 to EC,
// EE, EF: most of Chinese text): with two continuation bytes after it, such a
// character needs no decoding to be known well-formed.
constexpr bool starts_plain_three_byte(unsigned char lead)
{
    utf8_byte_range second = utf8_second_byte_range(lead);
    return utf8_sequence_length(lead) == 3 && second.low == 0x80 && second.high == 0xBF;
}

// What the fast ways ask of a character's first byte, for every byte, worked
// out from the rules above when compiled: one load where the rules take
// several comparisons, for every character. A table for each question, so
// that a run of Chinese reads only its own.
struct utf8_lead_table {
    unsigned char length[256] = {};  // utf8_sequence_length
    unsigned char bits[256] = {};    // utf8_lead_bits
    unsigned char second_low[256] = {};
    unsigned char second_high[256] = {};
    bool plain_three_byte[256] = {};

    constexpr utf8_lead_table()
    {
        for (unsigned at = 0; at < 256; ++at) {
            auto lead = static_cast<unsigned char>(at);
            length[at] = static_cast<unsigned char>(utf8_sequence_length(lead));
            bits[at] = static_cast<unsigned char>(utf8_lead_bits(lead));
            second_low[at] = utf8_second_byte_range(lead).low;
            second_high[at] = utf8_second_byte_range(lead).high;
            plain_three_byte[at] = starts_plain_three_byte(lead);
        }
    }
};

inline constexpr utf8_lead_table utf8_leads{};

// Decodes UTF-8 a byte at a time, so that a text of any length can be judged
// as it comes. Inline: a checker feeds it every byte that is not ASCII.
class utf8_decoder {
public:
    enum class step {
        more,    // inside a character
        whole,   // the byte ended one: code_point() tells which
        broken,  // no well-formed character goes so; the decoder starts afresh
    };

    step feed(unsigned char octet)
    {
        if (awaiting_ == 0) return start(octet);
        if (octet < low_ || octet > high_) {
            awaiting_ = 0;
            return step::broken;
        }
        code_point_ = code_point_ << 6 | (octet & 0x3Fu);
        low_ = 0x80;
        high_ = 0xBF;
        return --awaiting_ == 0 ? step::whole : step::more;
    }

    // Whether the bytes fed so far end inside a character.
    bool in_character() const { return awaiting_ > 0; }
    char32_t code_point() const { return code_point_; }

private:
    step start(unsigned char lead)
    {
        int length = utf8_leads.length[lead];
        if (length == 0) return step::broken;
        code_point_ = utf8_leads.bits[lead];
        if (length == 1) return step::whole;
        awaiting_ = length - 1;
        low_ = utf8_leads.second_low[lead];
        high_ = utf8_leads.second_high[lead];
        return step::more;
    }

    int awaiting_ = 0;         // continuation bytes still due
    char32_t code_point_ = 0;  // what the bytes of the current character give so far
    unsigned char low_ = 0x80, high_ = 0xBF;  // the allowed range of the next one
};

// The code points of well-formed UTF-8 text, into code_points (room for as
// many as there are bytes); their number, or -1 when the text is not
// well-formed.
std::ptrdiff_t decode_utf8(std::string_view utf8, char32_t* code_points);

// Whether a plain three-byte character starts at text[at]: then it is whole
// and well-formed.
inline bool is_plain_three_byte_at(std::string_view text, std::size_t at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + at;
    return text.size() - at >= 3 && utf8_leads.plain_three_byte[bytes[0]] && is_utf8_continuation(bytes[1]) &&
           is_utf8_continuation(bytes[2]);
}

// Where the run of plain three-byte characters that starts at text[at] ends.
// Inline, as the check of a whole CSV file runs it for every run of Chinese:
// is_plain_three_byte_at's test written out in the loop, which the compiler
// keeps tighter so.
inline std::size_t past_plain_three_byte(std::string_view text, std::size_t at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    while (size - at >= 3 && utf8_leads.plain_three_byte[bytes[at]] && is_utf8_continuation(bytes[at + 1]) &&
           is_utf8_continuation(bytes[at + 2])) {
        at += 3;
    }
    return at;
}
