// The fast forms of stored_field_shape, a record at a time: the bits of the
// record's 160 bytes, found sixteen at a time, give each field's length and
// kind at once, and a sound record is judged whole from them. Only what the
// bits cannot judge is read again under the plain statement's rules.
// tests/storage/stored_field_fast_test.cpp holds them to its answers.
#include "storage/stored_field.h"

#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/ascii.h"
#include "text/gb18030.h"
#include "text/text_checkers.h"

namespace {

// One bit for each byte of a record, byte i as bit i % 64 of word i / 64, for
// what the checks ask of the bytes. special marks the ASCII bytes that need a
// second look (controls, commas and quotes), odd the bytes 0x80 and 0xFF, which
// GBK text holds seldom (0x80 only as a second byte, 0xFF never).
constexpr std::size_t chunk_size = 16;
constexpr std::size_t record_chunks = record_size / chunk_size;
static_assert(record_size % chunk_size == 0, "a record is a whole number of chunks");

struct record_bits {
    std::uint64_t zero[3] = {};
    std::uint64_t high[3] = {};
    std::uint64_t special[3] = {};
    std::uint64_t odd[3] = {};
};

void add_chunk(record_bits& bits, std::size_t c, std::uint64_t zero, std::uint64_t high, std::uint64_t special,
               std::uint64_t odd)
{
    std::size_t word = c / 4;
    std::size_t shift = (c % 4) * chunk_size;
    bits.zero[word] |= zero << shift;
    bits.high[word] |= high << shift;
    bits.special[word] |= special << shift;
    bits.odd[word] |= odd << shift;
}

#if defined(__SSE2__)

// Sixteen bytes at a time: a handful of instructions for what a loop spends
// some hundred on.
[[gnu::always_inline]] inline record_bits bits_of_record(const char* record)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i space = _mm_set1_epi8(0x20);
    record_bits bits;
#pragma GCC unroll 10
    for (std::size_t c = 0; c < record_chunks; ++c) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + c * chunk_size));
        // Signed: the bytes from 0x80 count as below 0x20 too, and are taken out.
        __m128i control = _mm_andnot_si128(_mm_cmplt_epi8(v, zero), _mm_cmplt_epi8(v, space));
        __m128i others = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
        auto mask = [](__m128i test) { return static_cast<std::uint64_t>(_mm_movemask_epi8(test)); };
        __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x80))),
                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xFF))));
        add_chunk(bits, c, mask(_mm_cmpeq_epi8(v, zero)), mask(v), mask(_mm_or_si128(control, others)), mask(odd));
    }
    return bits;
}

#else

[[gnu::always_inline]] inline record_bits bits_of_record(const char* record)
{
    record_bits bits;
    for (std::size_t c = 0; c < record_chunks; ++c) {
        std::uint64_t zero = 0, high = 0, special = 0, odd = 0;
        for (std::size_t i = 0; i < chunk_size; ++i) {
            auto byte = static_cast<unsigned char>(record[c * chunk_size + i]);
            zero |= std::uint64_t{byte == 0} << i;
            high |= std::uint64_t{byte >= 0x80} << i;
            bool special_byte = is_control_byte(byte) || byte == ',' || byte == '"';
            special |= std::uint64_t{special_byte} << i;
            odd |= std::uint64_t{byte == 0x80 || byte == 0xFF} << i;
        }
        add_chunk(bits, c, zero, high, special, odd);
    }
    return bits;
}

#endif

constexpr std::uint32_t all_bytes = (std::uint32_t{1} << field_size) - 1;

// The bits of field f's bytes; f is known when compiled, so this is a shift or two.
template <std::size_t f>
std::uint32_t field_bits(const std::uint64_t (&map)[3])
{
    constexpr std::size_t at = f * field_size;
    constexpr std::size_t word = at / 64;
    constexpr std::size_t shift = at % 64;
    std::uint64_t bits = map[word] >> shift;
    if constexpr (shift + field_size > 64) bits |= map[word + 1] << (64 - shift);
    return static_cast<std::uint32_t>(bits) & all_bytes;
}

// Text that the bits do not judge, read again under the plain statement's
// rules: kept out of line, for it is seldom asked.
[[gnu::noinline]] field_problem problem_of_text(std::string_view text)
{
    return problem_of(first_fault_quick(text, stored_rules));
}

// A field's shape from the bits of its bytes: only text that holds a control,
// a comma or a quote, or other characters than ASCII and two-byte ones, is read
// again.
[[gnu::always_inline]] inline field_shape shape_from(const char* field, std::uint32_t zero, std::uint32_t high,
                                                     std::uint32_t special, std::uint32_t odd)
{
    field_shape shape;
    shape.length = static_cast<std::size_t>(__builtin_ctz(zero | (std::uint32_t{1} << field_size)));
    std::uint32_t text = (std::uint32_t{1} << shape.length) - 1;
    std::string_view bytes(field, shape.length);
    shape.ascii = (high & text) == 0;
    bool second_look = (special & text) != 0;
    shape.comma_or_quote = second_look && holds_comma_or_quote(bytes);
    shape.padded = shape.length < field_size && (zero | text) != all_bytes;
    if (shape.length == field_size) {
        shape.problem = field_problem::no_terminator;
    } else if (shape.length == 0) {
        shape.problem = field_problem::empty;
    } else if (!shape.ascii) {
        // Bytes from 0x81 to 0xFE, two by two, are two-byte characters.
        bool pairs = (high & text) == text && shape.length % 2 == 0 && (odd & text) == 0;
        if (!pairs) shape.problem = problem_of_text(bytes);
    } else if (second_look) {
        shape.problem = problem_of_text(bytes);
    }
    return shape;
}

template <std::size_t... f>
void shapes_from(const char* record, const record_bits& bits, field_shape* shapes, std::index_sequence<f...>)
{
    ((shapes[f] = shape_from(record + f * field_size, field_bits<f>(bits.zero), field_bits<f>(bits.high),
                             field_bits<f>(bits.special), field_bits<f>(bits.odd))),
     ...);
}

// Half a record's bits, four fields of 20 bytes: the sound record's common
// case is judged on each half at once, the carries of its additions standing
// for the loops over each field's bytes.
__extension__ typedef unsigned __int128 half_bits;

constexpr std::size_t half_fields = field_count / 2;
constexpr std::size_t half_size = half_fields * field_size;
static_assert(half_size == 80 && half_size % 2 == 0, "two halves of four fields, each starting on an even byte");

constexpr half_bits in_every_field(std::uint32_t field)
{
    half_bits all = 0;
    for (std::size_t f = 0; f < half_fields; ++f) all |= half_bits{field} << (f * field_size);
    return all;
}

constexpr half_bits half_mask = (half_bits{1} << half_size) - 1;
constexpr half_bits field_starts = in_every_field(1);
constexpr half_bits field_ends = in_every_field(std::uint32_t{1} << (field_size - 1));
constexpr half_bits even_bytes = in_every_field(0x55555);  // bytes 0, 2, ... 18 of each field
static_assert(field_size == 20, "even_bytes marks every other of twenty bytes");

// The bits from first (a multiple of 16) of map's three words, as half_bits.
half_bits half_of(const std::uint64_t (&map)[3], std::size_t first)
{
    std::size_t word = first / 64;
    std::size_t shift = first % 64;
    half_bits bits = map[word] >> shift;
    bits |= half_bits{map[word + 1]} << (64 - shift);
    return bits & half_mask;
}

// Whether some run of set bits is of odd length. Adding a run's first bit
// carries to the bit past its end; a run is of even length when that bit and
// the first are both at even places or both at odd ones.
bool has_odd_run(half_bits runs)
{
    half_bits starts = runs & ~(runs << 1);
    half_bits after_even_starts = (runs + (starts & even_bytes)) & ~runs;
    half_bits after_odd_starts = (runs + (starts & ~even_bytes)) & ~runs;
    return ((after_even_starts & ~even_bytes) | (after_odd_starts & even_bytes)) != 0;
}

// Whether the four fields of a half are sound in the common way: text, then
// zero bytes to the field's end; no control byte, comma or quote; characters
// other than ASCII only as two-byte GBK of bytes 0x81 to 0xFE, standing in
// runs of even length. Others are judged field by field.
bool half_is_plainly_sound(half_bits zero, half_bits high, half_bits special, half_bits odd)
{
    half_bits text = ~zero & half_mask;
    if ((zero & field_ends) != field_ends || (text & field_starts) != field_starts) return false;
    if ((text & (text + field_starts)) != 0) return false;  // padding: a byte after the terminator
    half_bits other = high & text;
    if ((special & text) != 0 || (odd & other) != 0) return false;
    return !has_odd_run(other);
}

bool is_plainly_sound(const char* record)
{
    record_bits bits = bits_of_record(record);
    for (std::size_t first : {std::size_t{0}, half_size}) {
        if (!half_is_plainly_sound(half_of(bits.zero, first), half_of(bits.high, first),
                                   half_of(bits.special, first), half_of(bits.odd, first))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void record_shapes(const char* record, field_shape shapes[field_count])
{
    shapes_from(record, bits_of_record(record), shapes, std::make_index_sequence<field_count>());
}

record_state state_of_record(const char* record)
{
    // The few records that are not plainly sound have their bits worked out
    // again: handed on instead, they cost the common case a tenth more.
    if (is_plainly_sound(record)) return record_state::sound;
    field_shape shapes[field_count];
    record_shapes(record, shapes);
    bool padded = false;
    for (const field_shape& shape : shapes) {
        if (shape.problem != field_problem::none) return record_state::damaged;
        padded = padded || shape.padded;
    }
    return padded ? record_state::padded : record_state::sound;
}

bool record_has_problems(const char* bytes)
{
    return state_of_record(bytes) == record_state::damaged;
}

bool block_has_problems(std::string_view records)
{
    for (std::size_t at = 0; at < records.size(); at += record_size) {
        if (record_has_problems(records.data() + at)) return true;
    }
    return false;
}
