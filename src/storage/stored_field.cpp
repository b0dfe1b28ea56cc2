#include "storage/stored_field.h"

#include <cstdint>
#include <cstring>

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

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// A field read as three little-endian words: bytes 0-7, 8-15 and 16-19 (the
// last with zero bytes above them).
struct field_words {
    std::uint64_t word[3];
};

field_words words_of(const char* field)
{
    field_words words{};
    std::memcpy(&words.word[0], field, 8);
    std::memcpy(&words.word[1], field + 8, 8);
    std::uint32_t last = 0;
    std::memcpy(&last, field + 16, 4);
    words.word[2] = last;
    return words;
}

// The high bit of each byte that is zero, exact for the lowest of them.
std::uint64_t zero_bytes(std::uint64_t word)
{
    return (word - ones) & ~word & highs;
}

// Whether the first n bytes of a word (n from 1 to 8) are printable ASCII,
// 0x20 to 0x7E; the others are taken as a harmless 'A'.
bool printable(std::uint64_t word, std::size_t n)
{
    std::uint64_t keep = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    std::uint64_t bytes = (word & keep) | (0x4141414141414141ULL & ~keep);
    std::uint64_t below_space = (bytes - 0x2020202020202020ULL) & ~bytes & highs;
    std::uint64_t del = zero_bytes(bytes ^ 0x7F7F7F7F7F7F7F7FULL);
    return ((bytes | below_space | del) & highs) == 0;
}

std::size_t text_length(const field_words& words)
{
    for (std::size_t w = 0; w < 3; ++w) {
        std::uint64_t zeros = zero_bytes(words.word[w]);
        if (zeros != 0) {
            std::size_t at = 8 * w + static_cast<std::size_t>(__builtin_ctzll(zeros)) / 8;
            return at < field_size ? at : field_size;
        }
    }
    return field_size;
}

bool zero_after(const field_words& words, std::size_t length)
{
    std::size_t word = length / 8;
    if ((words.word[word] >> (8 * (length % 8))) != 0) return false;
    for (std::size_t w = word + 1; w < 3; ++w) {
        if (words.word[w] != 0) return false;
    }
    return true;
}

bool is_printable_ascii(const field_words& words, std::size_t length)
{
    for (std::size_t w = 0; 8 * w < length; ++w) {
        if (!printable(words.word[w], length - 8 * w)) return false;
    }
    return true;
}

// The bytes of the text, the others zero.
std::uint64_t text_bytes(std::uint64_t word, std::size_t w, std::size_t length)
{
    if (8 * w >= length) return 0;
    std::size_t n = length - 8 * w;
    return n >= 8 ? word : word & ((std::uint64_t{1} << (8 * n)) - 1);
}

// The problem of a field whose text is length bytes; ascii, when known,
// spares trying the other kind of text first.
field_problem problem_of(const char* field, const field_words& words, std::size_t length, int ascii = -1)
{
    if (length == field_size) return field_problem::no_terminator;
    if (!zero_after(words, length)) return field_problem::bytes_after_terminator;
    if (length == 0) return field_problem::empty;
    bool plain = ascii == 1   ? is_printable_ascii(words, length)
                 : ascii == 0 ? is_plain_gbk(std::string_view(field, length))
                              : is_printable_ascii(words, length) || is_plain_gbk(std::string_view(field, length));
    return plain ? field_problem::none : check_characters(std::string_view(field, length));
}

}  // namespace

// A word at a time: where the text ends, that only zero bytes follow, and
// whether it is all printable ASCII, which most fields are.
field_problem check_stored_field(const char* field)
{
    field_words words = words_of(field);
    return problem_of(field, words, text_length(words));
}

field_shape shape_of(const char* field)
{
    field_words words = words_of(field);
    field_shape shape;
    shape.length = text_length(words);
    std::uint64_t high = 0;
    for (std::size_t w = 0; w < 3; ++w) {
        std::uint64_t text = text_bytes(words.word[w], w, shape.length);
        high |= text & highs;
        // A zero byte left where text ends matches neither.
        std::uint64_t comma = zero_bytes(text ^ 0x2C2C2C2C2C2C2C2CULL);
        std::uint64_t quote = zero_bytes(text ^ 0x2222222222222222ULL);
        shape.comma_or_quote = shape.comma_or_quote || (comma | quote) != 0;
    }
    shape.ascii = high == 0;
    shape.problem = problem_of(field, words, shape.length, shape.ascii ? 1 : 0);
    return shape;
}

#else

namespace {

bool zero_after(const char* field, std::size_t length)
{
    for (std::size_t i = length; i < field_size; ++i) {
        if (field[i] != 0) return false;
    }
    return true;
}

}  // namespace

field_problem check_stored_field(const char* field)
{
    std::size_t length = text_length(field);
    if (length == field_size) return field_problem::no_terminator;
    if (!zero_after(field, length)) return field_problem::bytes_after_terminator;
    if (length == 0) return field_problem::empty;
    if (is_plain_gbk(std::string_view(field, length))) return field_problem::none;
    return check_characters(std::string_view(field, length));
}

field_shape shape_of(const char* field)
{
    field_shape shape;
    std::string_view text = stored_text(field);
    shape.length = text.size();
    shape.problem = check_stored_field(field);
    for (char c : text) {
        shape.ascii = shape.ascii && static_cast<unsigned char>(c) < 0x80;
        shape.comma_or_quote = shape.comma_or_quote || c == ',' || c == '"';
    }
    return shape;
}

#endif

bool record_has_problems(const char* bytes)
{
    for (std::size_t at = 0; at < record_size; at += field_size) {
        if (check_stored_field(bytes + at) != field_problem::none) return true;
    }
    return false;
}
