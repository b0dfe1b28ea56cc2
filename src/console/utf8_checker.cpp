/*
 * Checks UTF-8 byte by byte, so a character may be split between calls: awaiting_ counts the
 * continuation bytes still due, low_ and high_ bound the next one, and a wrong byte sets broken_,
 * after which feed ignores its input.
 */
#include "console/encoding.h"

void utf8_checker::feed(unsigned char byte)
{
    if (broken_) return;
    if (awaiting_ > 0) {
        if (byte < low_ || byte > high_) {
            broken_ = true;
            return;
        }
        --awaiting_;
        // Only the byte right after the lead has a narrowed range: E0 80 breaks, E0 A0 80 passes.
        low_ = 0x80;
        high_ = 0xBF;
        return;
    }
    if (byte < 0x80) return;
    // Lead bytes; the narrowed ranges refuse overlong forms, surrogates and
    // code points beyond U+10FFFF.
    if (byte >= 0xC2 && byte <= 0xDF) {
        awaiting_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        awaiting_ = 2;
        if (byte == 0xE0) low_ = 0xA0;
        if (byte == 0xED) high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        awaiting_ = 3;
        if (byte == 0xF0) low_ = 0x90;
        if (byte == 0xF4) high_ = 0x8F;
    } else {
        broken_ = true;
    }
}

bool utf8_checker::accepts(std::string_view text)
{
    utf8_checker checker;
    for (char octet : text) checker.feed(static_cast<unsigned char>(octet));
    return checker.valid();
}
