/*
 * Builds random byte strings that lean towards the edges of ASCII, UTF-8 and GB18030, from a seed
 * that a failing run can report and reuse. A text grows piece by piece until it is long enough and
 * is then cut to length; for each piece one roll picks the adder, with odds set by the kind of
 * text. Random choices all pass through below() to one engine, so the same seed and the same order
 * of calls give the same texts, and a draw added or moved changes those after it.
 */
#include "random_text.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "text/invisible_ranges.h"

// Unset or empty, the variable leaves the fixed seed, so ordinary runs repeat each other. Base 0
// lets it be decimal, hexadecimal with 0x, or octal with a leading 0.
std::uint64_t test_seed()
{
    const char* asked = std::getenv("STUDENT_INFO_TEST_SEED");
    return asked != nullptr && *asked != '\0' ? std::strtoull(asked, nullptr, 0) : 20261226;
}

std::string seed_note(std::uint64_t seed)
{
    return "seed " + std::to_string(seed) + " (STUDENT_INFO_TEST_SEED=" + std::to_string(seed) + " repeats the run)";
}

// Gives 0 to bound - 1. The bound must not be 0, as a remainder by zero is undefined.
std::size_t random_text::below(std::size_t bound)
{
    return static_cast<std::size_t>(engine_() % bound);
}

// Both ends can come up, hence the + 1; first must not exceed last.
unsigned char random_text::byte_from(unsigned first, unsigned last)
{
    return static_cast<unsigned char>(first + below(last - first + 1));
}

// One time in three any length from 0 to 72, otherwise within four of a centre: 8 gives 4 to 12,
// 64 gives 60 to 68. Code that works by words or blocks changes over to its tail around such
// lengths. The least centre is 8, so the subtraction cannot wrap.
std::size_t random_text::short_length()
{
    constexpr std::size_t around[] = {8, 16, 24, 32, 64};
    if (below(3) == 0) return below(73);
    std::size_t centre = around[below(std::size(around))];
    return centre - 4 + below(9);
}

// The two well_formed kinds are left out and have to be asked for by name.
text_kind random_text::any_kind()
{
    constexpr text_kind kinds[] = {text_kind::utf8, text_kind::gb18030, text_kind::plain_gbk, text_kind::anything};
    return kinds[below(std::size(kinds))];
}

// Tests the size and does not count pieces, since a piece may be empty.
std::string random_text::text(std::size_t length, text_kind kind)
{
    std::string out;
    while (out.size() < length) add_piece(out, kind);
    // The cut may fall inside the last character, so even a well_formed text can end in a broken
    // one.
    out.resize(length);
    return out;
}

void random_text::add_piece(std::string& out, text_kind kind)
{
    std::size_t roll = below(100);
    switch (kind) {
    case text_kind::utf8:
        if (roll < 30) return add_ascii(out);
        if (roll < 92) return add_utf8(out);
        if (roll < 97) return add_broken_utf8(out);
        return roll < 99 ? add_gb18030(out) : add_broken_gb18030(out);
    case text_kind::gb18030:
        if (roll < 30) return add_ascii(out);
        if (roll < 90) return add_gb18030(out);
        if (roll < 96) return add_broken_gb18030(out);
        return roll < 98 ? add_utf8(out) : add_broken_utf8(out);
    case text_kind::plain_gbk:
        if (roll < 95) return add_plain_gbk(out);
        return roll < 97 ? add_ascii(out) : add_broken_gb18030(out);
    case text_kind::well_formed_utf8: return roll < 30 ? add_ascii(out) : add_utf8(out);
    case text_kind::well_formed_gb18030: return roll < 30 ? add_ascii(out) : add_gb18030(out);
    // Leaves for the second switch, where the seven choices are nearly even: of 100 rolls,
    // remainders 0 and 1 get 15 each, the others 14.
    case text_kind::anything: break;
    }
    switch (roll % 7) {
    case 0: return add_ascii(out);
    case 1: return add_utf8(out);
    case 2: return add_broken_utf8(out);
    case 3: return add_gb18030(out);
    case 4: return add_broken_gb18030(out);
    case 5: return add_plain_gbk(out);
    default: out += static_cast<char>(below(256));
    }
}

// Runs of printable ASCII, digits and letters (which GB18030 may take as a
// character's later bytes), the separators, and the controls.
void random_text::add_ascii(std::string& out)
{
    constexpr char separators[] = {'\n', '\r', '\t', ' ', ',', '"', ';', '/'};
    switch (below(5)) {
    case 0:
        for (std::size_t n = 1 + below(24); n > 0; --n) out += static_cast<char>(byte_from(0x20, 0x7E));
        return;
    case 1:
        for (std::size_t n = 1 + below(4); n > 0; --n) out += static_cast<char>(byte_from('0', '9'));
        return;
    // '@' is 0x40, the lowest trail byte of a two-byte form, so the range starts there and not at
    // 'A'.
    case 2: out += static_cast<char>(below(2) == 0 ? byte_from('a', 'z') : byte_from('@', 'Z')); return;
    case 3: out += separators[below(std::size(separators))]; return;
    default: out += static_cast<char>(below(8) == 0 ? 0x7F : byte_from(0x00, 0x1F)); return;
    }
}

namespace {

// Encodes without checking: the caller keeps to U+10FFFF and away from surrogates. U+5F20 becomes
// E5 BC A0, from its bits in groups of 4, 6 and 6.
void append_utf8(std::string& out, char32_t code_point)
{
    auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (code_point < 0x80) {
        out += byte(code_point);
    } else if (code_point < 0x800) {
        out += {byte(0xC0 | code_point >> 6), byte(0x80 | (code_point & 0x3F))};
    } else if (code_point < 0x10000) {
        out += {byte(0xE0 | code_point >> 12), byte(0x80 | (code_point >> 6 & 0x3F)), byte(0x80 | (code_point & 0x3F))};
    } else {
        out += {byte(0xF0 | code_point >> 18), byte(0x80 | (code_point >> 12 & 0x3F)),
                byte(0x80 | (code_point >> 6 & 0x3F)), byte(0x80 | (code_point & 0x3F))};
    }
}

// Code points at the edges of the forms and of the rules: the C1 controls,
// the first and last of each length, around the surrogates, invisible ones.
constexpr char32_t edge_code_points[] = {
    0x80,   0x9F,   0xA0,   0xAD,   0x7FF,  0x800,  0xFFF,   0x1000,  0x2028,  0x200B, 0x202E,
    0x3000, 0x4E2D, 0x5F20, 0xD7FF, 0xE000, 0xFEFF, 0xFFFD,  0xFFFF,  0x10000, 0x20000, 0x3FFFF,
    0x40000, 0xE0001, 0xFFFFF, 0x100000, 0x10FFFF,
};

}  // namespace

void random_text::add_utf8(std::string& out)
{
    switch (below(6)) {
    case 0: append_utf8(out, edge_code_points[below(std::size(edge_code_points))]); return;
    case 1: append_utf8(out, static_cast<char32_t>(0x80 + below(0x800 - 0x80))); return;
    case 2:
        for (std::size_t n = 1 + below(12); n > 0; --n) append_utf8(out, static_cast<char32_t>(0x4E00 + below(0x5200)));
        return;
    case 3: {
        auto code_point = static_cast<char32_t>(0x800 + below(0x10000 - 0x800));
        // Moves a surrogate up past the surrogate range, U+D800 to U+E000 and U+DFFF to U+E7FF, so
        // the form stays valid and three bytes long.
        append_utf8(out, code_point >= 0xD800 && code_point <= 0xDFFF ? code_point + 0x800 : code_point);
        return;
    }
    case 4: append_utf8(out, static_cast<char32_t>(0x10000 + below(0x100000))); return;
    default: out += static_cast<char>(byte_from(0x20, 0x7E)); return;
    }
}

// Each way a form breaks: a lone continuation byte, a byte that starts
// nothing, an overlong form, a surrogate, beyond U+10FFFF, a lead followed
// by what is no continuation, and a character cut short.
void random_text::add_broken_utf8(std::string& out)
{
    auto continuation = [this] { return static_cast<char>(byte_from(0x80, 0xBF)); };
    // The cut character, under default, takes two rolls of the ten.
    switch (below(10)) {
    case 0: out += continuation(); return;
    // Braces draw their elements from left to right; arguments of a function call have no such
    // fixed order, and one seed could then give different texts under different compilers.
    case 1: out += {static_cast<char>(byte_from(0xC0, 0xC1)), continuation()}; return;
    case 2: out += {static_cast<char>(byte_from(0xF5, 0xFF)), continuation(), continuation()}; return;
    case 3: out += {'\xE0', static_cast<char>(byte_from(0x80, 0x9F)), continuation()}; return;
    case 4: out += {'\xF0', static_cast<char>(byte_from(0x80, 0x8F)), continuation(), continuation()}; return;
    case 5: out += {'\xED', static_cast<char>(byte_from(0xA0, 0xBF)), continuation()}; return;
    case 6: out += {'\xF4', static_cast<char>(byte_from(0x90, 0xBF)), continuation(), continuation()}; return;
    case 7: out += {static_cast<char>(byte_from(0xC2, 0xF4)), static_cast<char>(byte_from(0x00, 0x7F))}; return;
    default: {
        std::string whole;
        append_utf8(whole, edge_code_points[below(std::size(edge_code_points))]);
        // At least the last byte goes, as below() stays under the size: a three-byte form keeps 0,
        // 1 or 2.
        out += whole.substr(0, below(whole.size()));  // it may be cut to nothing: then the next piece is whole
        return;
    }
    }
}

namespace {

constexpr long bmp_last_index = 39419;
constexpr long planes_first_index = 189000;
constexpr long planes_last_index = planes_first_index + 0xFFFFF;
constexpr long last_four_byte_index = 126L * 10 * 126 * 10 - 1;

// Splits the index into digits of bases 126, 10, 126 and 10. 1237575, the last mapped one, gives
// 98, 2, 25 and 5, so E3 32 9A 35. The index must lie in 0 to last_four_byte_index, or the first
// byte leaves 0x81 to 0xFE.
void append_four_byte(std::string& out, long index)
{
    out += static_cast<char>(0x81 + index / 12600);
    out += static_cast<char>(0x30 + index / 1260 % 10);
    out += static_cast<char>(0x81 + index / 10 % 126);
    out += static_cast<char>(0x30 + index % 10);
}

// Four-byte forms at the edges: the C1 controls (the first 32), the ends of
// the mapped ranges, and forms the iconv of glibc leaves unmapped though
// they lie in them (82 35 90 37 on, 84 31 82 36 on).
constexpr long edge_indices[] = {
    0, 5, 0x1F, 0x20, 0x21, bmp_last_index, planes_first_index, planes_last_index,
    (((0x82 - 0x81) * 10 + 5) * 126 + (0x90 - 0x81)) * 10 + 7,
    (((0x84 - 0x81) * 10 + 1) * 126 + (0x82 - 0x81)) * 10 + 6,
};

}  // namespace

void random_text::add_gb18030(std::string& out)
{
    // Skips 0x7F, which ends no two-byte character.
    auto trail = [this] { return static_cast<char>(below(2) == 0 ? byte_from(0x40, 0x7E) : byte_from(0x80, 0xFE)); };
    switch (below(6)) {
    case 0:
    case 1:
        for (std::size_t n = 1 + below(6); n > 0; --n) out += {static_cast<char>(byte_from(0x81, 0xFE)), trail()};
        return;
    case 2: append_four_byte(out, static_cast<long>(below(bmp_last_index + 1))); return;
    case 3: append_four_byte(out, planes_first_index + static_cast<long>(below(0x100000))); return;
    // The step of 0 to 2 crosses the ends of the ranges: from 39419 it reaches 39420 and 39421,
    // well formed but mapped to nothing. So well_formed_gb18030 promises the form, not a code
    // point.
    case 4: append_four_byte(out, edge_indices[below(std::size(edge_indices))] + static_cast<long>(below(3))); return;
    default: {
        // An invisible character's form, as the checkers' table holds it.
        std::uint32_t form = invisible::gb18030_forms[below(std::size(invisible::gb18030_forms))];
        // A form above 0xFFFF has four bytes, any other two, written from the highest: 0x8136A437
        // gives 81 36 A4 37.
        for (int shift = form > 0xFFFF ? 24 : 8; shift >= 0; shift -= 8) out += static_cast<char>(form >> shift);
        return;
    }
    }
}

// 0x80 and 0xFF, a lead before what is no trail, four-byte forms out of the
// mapped ranges or broken after their digit, and characters cut short.
void random_text::add_broken_gb18030(std::string& out)
{
    auto lead = [this] { return static_cast<char>(byte_from(0x81, 0xFE)); };
    auto digit = [this] { return static_cast<char>(byte_from('0', '9')); };
    // Picked from outside the digits and both trail ranges, with their neighbours '/', ':', '?',
    // 0x7F and 0xFF among them.
    constexpr char no_trails[] = {'\0', '\n', ' ', ',', '/', ':', '?', '\x7F', '\xFF'};
    switch (below(8)) {
    case 0: out += below(2) == 0 ? '\x80' : '\xFF'; return;
    case 1: out += {lead(), no_trails[below(std::size(no_trails))]}; return;
    case 2:
        // Covers the gap between the mapped ranges, 39420 to 188999, both included.
        append_four_byte(out, bmp_last_index + 1 + static_cast<long>(below(planes_first_index - bmp_last_index - 1)));
        return;
    case 3:
        append_four_byte(out, planes_last_index + 1 + static_cast<long>(below(last_four_byte_index - planes_last_index)));
        return;
    case 4: out += {lead(), digit(), static_cast<char>(below(2) == 0 ? byte_from(0x00, 0x80) : 0xFF)}; return;
    case 5: out += {lead(), digit(), lead(), static_cast<char>(byte_from(0x3A, 0xFF))}; return;
    // Whether a cut form stays broken depends on the next piece: a lead before 'A' becomes a whole
    // two-byte character.
    case 6: out += lead(); return;
    default: out += {lead(), digit(), lead()}; return;
    }
}

// What nearly every field holds: printable ASCII, and two-byte characters of
// bytes 0x81 to 0xFE, long runs of each.
void random_text::add_plain_gbk(std::string& out)
{
    // An ASCII run of odd length shifts the pairs after it to odd offsets. Trail bytes here start
    // at 0x81, so 0x40 to 0x80 do not come up as trails.
    if (below(3) == 0) {
        for (std::size_t n = 1 + below(20); n > 0; --n) out += static_cast<char>(byte_from(0x20, 0x7E));
        return;
    }
    for (std::size_t n = 1 + below(12); n > 0; --n) {
        out += {static_cast<char>(byte_from(0x81, 0xFE)), static_cast<char>(byte_from(0x81, 0xFE))};
    }
}

std::string hex_of(const std::string& text)
{
    std::string hex;
    char digits[4];
    // Unsigned, as a negative char would print as FFFFFF81 and be cut by the small buffer. Going
    // by the string's size, zero bytes show too.
    for (unsigned char byte : text) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        hex += digits;
    }
    return hex;
}
