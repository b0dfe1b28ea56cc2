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
