// The fast ways with UTF-8 that the program runs; utf8.cpp states their rules.
#include "text/utf8.h"

std::ptrdiff_t decode_utf8(std::string_view utf8, char32_t* code_points)
{
    utf8_decoder decoder;
    char32_t* next = code_points;
    for (char byte : utf8) {
        switch (decoder.feed(static_cast<unsigned char>(byte))) {
        case utf8_decoder::step::more: break;
        case utf8_decoder::step::whole: *next++ = decoder.code_point(); break;
        case utf8_decoder::step::broken: return -1;
        }
    }
    return decoder.in_character() ? -1 : next - code_points;
}

namespace {

constexpr bool starts_plain_three_byte(unsigned char lead)
{
    constexpr utf8_byte_range any = utf8_second_byte_range(0x80);
    utf8_byte_range second = utf8_second_byte_range(lead);
    return utf8_sequence_length(lead) == 3 && second.low == any.low && second.high == any.high;
}

}  // namespace

std::size_t past_plain_three_byte(std::string_view text, std::size_t at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    while (text.size() - at >= 3 && starts_plain_three_byte(bytes[at]) && is_utf8_continuation(bytes[at + 1]) &&
           is_utf8_continuation(bytes[at + 2])) {
        at += 3;
    }
    return at;
}
