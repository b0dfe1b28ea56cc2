#include "storage/stored_field.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/encoding.h"

namespace {

std::size_t text_length(const char* field)
{
    std::size_t length = 0;
    while (length < field_size && field[length] != 0) ++length;
    return length;
}

// The decoded check, for text that is not plain.
field_problem check_characters(std::string_view text)
{
    // A control byte counts wherever it stands; a C1 control only as a whole character.
    for (char byte : text) {
        if (is_control_byte(static_cast<unsigned char>(byte))) return field_problem::control_character;
    }
    gb18030_checker checker;
    for (char byte : text) checker.feed(static_cast<unsigned char>(byte));
    if (checker.has_control()) return field_problem::control_character;
    if (!checker.valid()) return field_problem::not_gb18030;
    return checker.has_invisible() ? field_problem::invisible_character : field_problem::none;
}

}  // namespace

std::string_view stored_text(const char* field)
{
    return std::string_view(field, text_length(field));
}

void append_shown_text(const char* field, std::string& out)
{
    std::string_view text = stored_text(field);
    if (is_plain_gbk(text)) {
        out += text;
    } else {
        append_printable_gb18030(text, out);
    }
}

namespace {

// One bit for each of a field's bytes, byte i as bit i, for what the checks
// ask of them.
struct field_masks {
    std::uint32_t zero = 0;
    std::uint32_t high = 0;            // 0x80 and above
    std::uint32_t control = 0;         // below 0x20 and 0x7F
    std::uint32_t comma_or_quote = 0;
};

constexpr std::uint32_t all_bytes = (std::uint32_t{1} << field_size) - 1;

#if defined(__SSE2__)

// Sixteen bytes at a time, then the last four: a handful of instructions for
// what a loop spends some hundred on.
field_masks masks_of(const char* field)
{
    __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field));
    std::int32_t last = 0;
    std::memcpy(&last, field + 16, 4);
    __m128i tail = _mm_cvtsi32_si128(last);
    auto bits = [](__m128i first, __m128i second) {
        auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(first));
        auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(second));
        return (low | high << 16) & all_bytes;
    };
    auto zero = [](__m128i v) { return _mm_cmpeq_epi8(v, _mm_setzero_si128()); };
    // Signed, so that the bytes from 0x80 count as below 0x20 too; they are taken out.
    auto control = [](__m128i v) {
        return _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    };
    auto comma_or_quote = [](__m128i v) {
        return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    };
    field_masks masks;
    masks.zero = bits(zero(head), zero(tail));
    masks.high = bits(head, tail);
    masks.control = bits(control(head), control(tail)) & ~masks.high;
    masks.comma_or_quote = bits(comma_or_quote(head), comma_or_quote(tail));
    return masks;
}

#else

field_masks masks_of(const char* field)
{
    field_masks masks;
    for (std::size_t i = 0; i < field_size; ++i) {
        auto byte = static_cast<unsigned char>(field[i]);
        std::uint32_t bit = std::uint32_t{1} << i;
        if (byte == 0) masks.zero |= bit;
        if (byte >= 0x80) masks.high |= bit;
        if (is_control_byte(byte)) masks.control |= bit;
        if (byte == ',' || byte == '"') masks.comma_or_quote |= bit;
    }
    return masks;
}

#endif

// Where the text ends: at the first zero byte, or at the field's end.
std::size_t text_length(const field_masks& masks)
{
    return static_cast<std::size_t>(__builtin_ctz(masks.zero | (std::uint32_t{1} << field_size)));
}

std::uint32_t text_bits(std::size_t length)
{
    return (std::uint32_t{1} << length) - 1;
}

// The problem of a field whose text is length bytes: the checks of its bytes
// come from the masks, and only text that is not ASCII is read again.
field_problem problem_of(const char* field, const field_masks& masks, std::size_t length)
{
    if (length == field_size) return field_problem::no_terminator;
    std::uint32_t text = text_bits(length);
    if ((masks.zero | text) != all_bytes) return field_problem::bytes_after_terminator;
    if (length == 0) return field_problem::empty;
    std::string_view bytes(field, length);
    if ((masks.high & text) == 0) {
        return (masks.control & text) == 0 ? field_problem::none : field_problem::control_character;
    }
    return is_plain_gbk(bytes) ? field_problem::none : check_characters(bytes);
}

}  // namespace

field_problem check_stored_field(const char* field)
{
    field_masks masks = masks_of(field);
    return problem_of(field, masks, text_length(masks));
}

field_shape shape_of(const char* field)
{
    field_masks masks = masks_of(field);
    field_shape shape;
    shape.length = text_length(masks);
    std::uint32_t text = text_bits(shape.length);
    shape.ascii = (masks.high & text) == 0;
    shape.comma_or_quote = (masks.comma_or_quote & text) != 0;
    shape.problem = problem_of(field, masks, shape.length);
    return shape;
}

bool record_has_problems(const char* bytes)
{
    for (std::size_t at = 0; at < record_size; at += field_size) {
        if (check_stored_field(bytes + at) != field_problem::none) return true;
    }
    return false;
}
