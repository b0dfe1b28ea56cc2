// The fast forms of a stored field's rule (record_shapes, record_has_problems,
// block_has_problems) against its plain statement (stored_field_shape), on
// records drawn at random: mostly sound ones, as data files hold, and fields
// of every kind of byte a field may hold or break the rule with, at every
// place of the record and so across every 16-byte chunk's boundary. The known
// hard cases are the table of stored_field_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "storage/stored_field.h"
#include "test_seed.h"

namespace {

constexpr std::uint32_t bmp_last = 39419;       // 84 31 A4 39, U+FFFF
constexpr std::uint32_t planes_first = 189000;  // 90 30 81 30, U+10000
constexpr std::uint32_t planes_last = planes_first + 0xFFFFF;  // E3 32 9A 35, U+10FFFF
constexpr std::uint32_t forms_last = 126 * 10 * 126 * 10 - 1;  // FE 39 FE 39

// A few invisible characters' GB18030 forms, from text/invisible_ranges.h: the
// first and last, and some of each plane between.
constexpr std::uint32_t invisible_forms[] = {
    0x81308532, 0x8130FE30, 0x81318238, 0x8136A437, 0x8136A531, 0x8136A639, 0x8136AC30,
    0x84319533, 0x8431A433, 0x8431A435, 0x9033B335, 0x9130CD38, 0xD3369539, 0xD336A235,
};
// Where four-byte forms change kind: C1 controls (U+0080 to U+009F) end, the
// BMP ends, the other planes begin and end, the last form.
constexpr std::uint32_t edge_indices[] = {0,  31,     32,     bmp_last,        bmp_last + 1,
                                          planes_first - 1, planes_first, planes_last, planes_last + 1, forms_last};

std::string four_byte(std::uint32_t index)
{
    std::string form(4, '\0');
    form[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    form[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    form[1] = static_cast<char>(0x30 + index % 10);
    form[0] = static_cast<char>(0x81 + index / 10);
    return form;
}

std::string big_endian(std::uint32_t form)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(form >> shift);
    return bytes;
}

class record_maker {
public:
    explicit record_maker(std::uint32_t seed) : random_(seed) {}

    // Records of sound fields only, the common case that is judged whole;
    // the same with a byte or a piece of any kind written over it anywhere, or
    // with some fields empty;
    // sound fields beside one of any kind; a mixture.
    void make(char* record)
    {
        std::uint32_t mode = below(8);
        std::size_t odd_one = below(field_count);
        bool ascii_only = below(4) == 0;  // as numbers, phones and e-mails are
        for (std::size_t f = 0; f < field_count; ++f) {
            bool any = mode == 7 ? below(2) == 0 : mode == 6 && f == odd_one;
            std::string bytes = any ? any_field() : sound_field(ascii_only ? 0 : below(3));
            if (mode == 5 && below(3) == 0) bytes.assign(field_size, '\0');
            std::memcpy(record + f * field_size, bytes.data(), field_size);
        }
        if (mode == 4) {
            std::string piece = below(2) == 0 ? std::string(1, changed_byte()) : any_piece();
            std::size_t at = below(record_size);
            piece.copy(record + at, std::min(piece.size(), record_size - at));
        }
    }

private:
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    std::uint32_t from(std::uint32_t first, std::uint32_t last) { return first + below(last - first + 1); }
    char byte_from(std::uint32_t first, std::uint32_t last) { return static_cast<char>(from(first, last)); }

    // Text as nearly every field holds it, then zero bytes: of kind 0 ASCII
    // without commas or quotes, 1 two-byte GBK, 2 both.
    std::string sound_field(std::uint32_t kind)
    {
        std::size_t length = from(1, field_size - 1);
        std::string text;
        while (text.size() < length) {
            bool pair = text.size() + 2 <= length && (kind == 1 || (kind == 2 && below(2) == 0));
            if (!pair) {
                char c = byte_from(0x20, 0x7E);
                text += c == ',' || c == '"' ? 'a' : c;
            } else {
                text += byte_from(0x81, 0xFE);
                text += below(16) == 0 ? byte_from(0x40, 0x7E) : byte_from(0x81, 0xFE);
            }
        }
        text.resize(field_size, '\0');
        return text;
    }

    // A byte that the bits tell apart, or any byte.
    char changed_byte()
    {
        static const char telling[] = {'\0', '\x01', '\x1F', ' ', ',', '"', 'a', '\x7F', '\x80', '\x81', '\xFE', '\xFF'};
        return below(2) == 0 ? telling[below(sizeof telling)] : static_cast<char>(below(256));
    }

    // Pieces of every kind, cut at any length (characters too), sometimes
    // with no terminator, bytes after it or a zero byte anywhere.
    std::string any_field()
    {
        bool sound_pieces = below(2) == 0;
        std::size_t length = below(field_size + 3);
        std::string text;
        while (text.size() < length) text += sound_pieces ? sound_piece() : any_piece();
        text.resize(std::min(length, field_size));
        text.resize(field_size, '\0');
        if (below(6) == 0 && length < field_size) {
            text[from(static_cast<std::uint32_t>(length), field_size - 1)] = static_cast<char>(below(256));
        }
        if (below(8) == 0) text[below(field_size)] = '\0';
        return text;
    }

    // Whole characters that break no rule but need a second look.
    std::string sound_piece()
    {
        switch (below(6)) {
        case 0: return std::string(1, byte_from(0x20, 0x7E));
        case 1: return std::string(1, ",\" "[below(3)]);
        case 2: return {byte_from(0x81, 0xFE), below(2) ? byte_from(0x40, 0x7E) : byte_from(0x80, 0xFE)};
        case 3: return four_byte(from(32, bmp_last));
        case 4: return four_byte(from(planes_first, planes_last));
        default: return {byte_from(0x81, 0xFE), byte_from(0x81, 0xFE)};
        }
    }

    std::string any_piece()
    {
        switch (below(15)) {
        case 0: return std::string(1, byte_from(0x20, 0x7E));
        case 1: return std::string(1, ",\" "[below(3)]);
        case 2: return std::string(1, below(4) == 0 ? '\x7F' : byte_from(0x01, 0x1F));
        case 3: return below(2) ? "\x80" : "\xFF";
        case 4: return {byte_from(0x81, 0xFE), byte_from(0x00, 0xFF)};  // every kind of trail
        case 5: return {byte_from(0x81, 0xFE), byte_from(0x81, 0xFE)};
        case 6: return four_byte(below(bmp_last + 1));
        case 7: return four_byte(from(planes_first, planes_last));
        case 8: return four_byte(below(2) ? from(bmp_last + 1, planes_first - 1) : from(planes_last + 1, forms_last));
        case 9: return four_byte(edge_indices[below(static_cast<std::uint32_t>(std::size(edge_indices)))]);
        case 10: return four_byte(below(32));  // a C1 control
        case 11:
        case 12: return big_endian(invisible_forms[below(static_cast<std::uint32_t>(std::size(invisible_forms)))]);
        case 13: return {byte_from(0x81, 0xFE), byte_from(0x30, 0x39), byte_from(0x00, 0xFF), byte_from(0x00, 0xFF)};
        default: return four_byte(below(forms_last + 1)).substr(0, from(1, 3));  // a character cut short
        }
    }

    std::mt19937 random_;
};

std::string shape_text(const field_shape& shape)
{
    return "length " + std::to_string(shape.length) + ", problem " + std::to_string(static_cast<int>(shape.problem)) +
           ", ascii " + std::to_string(shape.ascii) + ", comma or quote " + std::to_string(shape.comma_or_quote) +
           ", padded " + std::to_string(shape.padded);
}

bool same(const field_shape& a, const field_shape& b)
{
    return a.length == b.length && a.problem == b.problem && a.ascii == b.ascii && a.comma_or_quote == b.comma_or_quote &&
           a.padded == b.padded;
}

// What the fast forms and the plain statement told apart, or nothing.
std::string difference(const char* record, bool& unsound)
{
    field_shape fast[field_count];
    record_shapes(record, fast);
    unsound = false;
    bool padded = false;
    for (std::size_t f = 0; f < field_count; ++f) {
        const char* field = record + f * field_size;
        field_shape plain = stored_field_shape(field);
        unsound = unsound || plain.problem != field_problem::none;
        padded = padded || plain.padded;
        if (!same(fast[f], plain)) {
            return "field " + std::to_string(f) + " (" + hex_bytes(std::string(field, field_size)) + "): fast " +
                   shape_text(fast[f]) + "; plain " + shape_text(plain);
        }
    }
    record_state expected = unsound ? record_state::damaged : padded ? record_state::padded : record_state::sound;
    if (state_of_record(record) != expected) {
        return "state_of_record says " + std::to_string(static_cast<int>(state_of_record(record))) + " of " +
               hex_bytes(std::string(record, record_size));
    }
    if (record_has_problems(record) != unsound) {
        return "record_has_problems says " + std::to_string(!unsound) + " of " +
               hex_bytes(std::string(record, record_size));
    }
    return {};
}

TEST(stored_field_fast, gives_the_plain_statements_answers_for_random_records)
{
    const std::uint32_t seed = test_seed(20261227);
    constexpr int rounds = 100000;
    record_maker maker(seed);
    // Each in a buffer of its own size, so that the sanitizers see a read past it.
    std::unique_ptr<char[]> record(new char[record_size]);
    std::string block;
    bool block_unsound = false;
    std::size_t block_records = 1;
    constexpr int problem_kinds = static_cast<int>(field_problem::invisible_character) + 1;
    int problems[problem_kinds] = {};
    int padded_fields = 0;
    int sound_records = 0;
    for (int round = 0; round < rounds; ++round) {
        maker.make(record.get());
        bool unsound = false;
        std::string different = difference(record.get(), unsound);
        ASSERT_EQ(different, "") << "seed " << seed << ", record " << round;
        sound_records += !unsound;
        for (std::size_t f = 0; f < field_count; ++f) {
            ++problems[static_cast<int>(check_stored_field(record.get() + f * field_size))];
            padded_fields += stored_field_shape(record.get() + f * field_size).padded;
        }
        block.append(record.get(), record_size);
        block_unsound = block_unsound || unsound;
        if (block.size() == block_records * record_size) {
            std::unique_ptr<char[]> whole(new char[block.size()]);
            std::memcpy(whole.get(), block.data(), block.size());
            ASSERT_EQ(block_has_problems(std::string_view(whole.get(), block.size())), block_unsound)
                << "seed " << seed << ", the block ending at record " << round;
            block.clear();
            block_unsound = false;
            block_records = block_records % 7 + 1;
        }
    }
    // The common case came most, and every problem often.
    EXPECT_GT(sound_records, rounds / 2) << "seed " << seed;
    for (int problem = 1; problem < problem_kinds; ++problem) EXPECT_GT(problems[problem], 500) << "problem " << problem;
    EXPECT_GT(padded_fields, 500) << "seed " << seed;
}

}  // namespace
