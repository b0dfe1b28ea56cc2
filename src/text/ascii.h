// ASCII, the same in every encoding here: the control bytes, and the runs of
// ASCII and of other bytes in a text. The scans come twice: inline below the
// fast ways, sixteen bytes (SSE2) or a word at a time, which the program uses
// (the checkers and the bulk conversion call them for every run, so a call
// would cost more than many a scan); ascii.cpp states the same rules a byte
// at a time (plain::), which the tests hold the fast ones to. The word tricks
// that the fast scans share are here too, written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Control characters: C0 (0x00-0x1F), DEL and C1 (U+0080-U+009F). A typed token
// or a stored field holds none, so no record can ever drive the terminal.
constexpr bool is_control_byte(unsigned char octet)
{
    return octet < 0x20 || octet == 0x7F;
}

namespace plain {

// The length of text's first run of ASCII bytes.
std::size_t ascii_prefix(std::string_view text);

// The number of bytes at the start of text that are not ASCII.
std::size_t non_ascii_prefix(std::string_view text);

}  // namespace plain

// Eight bytes as one word, judged at once: additions and subtractions do
// what a loop over the bytes would, each byte's top bit telling of it.
namespace words {

constexpr std::size_t size = 8;
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

inline std::uint64_t load(const char* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, size);
    return word;
}

// Whether some byte of word is zero: subtracting one borrows into a byte's
// top bit, where the byte's own is clear, only at a zero byte or above one.
constexpr bool has_zero_byte(std::uint64_t word)
{
    return ((word - ones) & ~word & highs) != 0;
}

constexpr bool all_ascii(std::uint64_t word)
{
    return (word & highs) == 0;
}

constexpr bool none_ascii(std::uint64_t word)
{
    return (word & highs) == highs;
}

// Whether every byte is from 0x81 to 0xFE, a GB18030 lead or the second byte
// of a two-byte character above ASCII: none ASCII, none 0xFF, none 0x80.
constexpr bool all_pair_bytes(std::uint64_t word)
{
    return none_ascii(word) && !has_zero_byte(~word) && !has_zero_byte(word ^ highs);
}

// Whether every byte is printable ASCII, from lowest (below 0x80) to 0x7E.
// Below lowest a byte's subtraction sets its top bit; a byte at lowest can
// only be borrowed from by one below it, which is found already.
constexpr bool all_printable_ascii(std::uint64_t word, unsigned char lowest)
{
    return all_ascii(word) && ((word - lowest * ones) & highs) == 0 && !has_zero_byte(word ^ (0x7F * ones));
}

}  // namespace words

// The fast ways of plain::ascii_prefix and plain::non_ascii_prefix.
inline std::size_t ascii_prefix(std::string_view text)
{
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time; the mask of high bits tells where the first is.
    for (; at + 16 <= text.size(); at += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        if (high != 0) return at + static_cast<std::size_t>(__builtin_ctz(high));
    }
#endif
    for (; at + words::size <= text.size(); at += words::size) {
        if (!words::all_ascii(words::load(text.data() + at))) break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at;
}

inline std::size_t non_ascii_prefix(std::string_view text)
{
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 16 <= text.size(); at += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        auto ascii = ~static_cast<unsigned>(_mm_movemask_epi8(chunk)) & 0xFFFFu;
        if (ascii != 0) return at + static_cast<std::size_t>(__builtin_ctz(ascii));
    }
#endif
    while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80) ++at;
    return at;
}
